// The studio itself on the test display: its login window appears (WM_CLASS "UILoginFrame") centred with the skin
// drawn, and real keys typed by xdotool log the guest in while the vendor service is down (the main window
// follows), log in an account the fake vendor accepts, or leave the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/Namespaces.h"
#include "support/Ports.h"
#include "support/Programs.h"
#include "support/StudioRun.h"
#include "support/TempDir.h"
#include "support/X11Windows.h"
#include "vendor/FakeVendor.h"

namespace {

using testsupport::RunProgram;

class LoginProgramE2E : public ::testing::Test {
 protected:
  static constexpr int kWidth = 380, kHeight = 360;  // the login skin's size
  static constexpr int kMainWidth = 800, kMainHeight = 572;  // the main skin's size
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    // A window that goes between its MapNotify and the look at its class is no reason to end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!display || !*display || !(dpy_ = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
    // The program reads its settings and writes its trace beside itself: a copy of it in a folder of the test's
    // own, beside links to what it loads.
    const std::string bin = TESSALY_BIN_FOLDER;
    run_.Write("Tessaly", testsupport::ReadFile(bin + "Tessaly"), 0755);
    for (const char* item :
         {"libCorvinel.so", "libMirelune.so", "libSablewick.so", "libplat.so", "skin", "www", "plugin"})
      ASSERT_EQ(symlink((bin + item).c_str(), run_.File(item).c_str()), 0) << item;
    run_.Write("deployment.ini",
               "[Vendor]\nHost=127.0.0.1\nHttpsPort=" + std::to_string(testsupport::ClosedLoopbackPort()) + "\nGuestAccount=invite\n",
               0600);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  // Waits for a window to take its skin's size and its place in the middle of the screen (it is mapped as soon as
  // it is made, and placed right after); false when it does not.
  bool WaitCentred(Window window, int width, int height, int& x, int& y) {
    const int screenW = DisplayWidth(dpy_, DefaultScreen(dpy_)), screenH = DisplayHeight(dpy_, DefaultScreen(dpy_));
    int w = 0, h = 0;
    for (int i = 0; i < 1500; ++i) {
      if (testsupport::WindowGeometry(dpy_, window, x, y, w, h) && w == width && h == height &&
          x == (screenW - w) / 2 && y == (screenH - h) / 2)
        return true;
      usleep(10000);
    }
    return false;
  }
  // The login skin is drawn: the white title band, the blue line under it, the light body.
  bool WaitLoginDrawn() {
    for (int i = 0; i < 1500; ++i) {
      if (testsupport::TakeScreenshot(x_, y_, w_, h_, shot_) && shot_.Pixel(w_ / 2, 5) == 0xFFFFFF &&
          shot_.Pixel(w_ / 2, 45) == 0x2E6DB4 && shot_.Pixel(5, 200) == 0xF5F7FA)
        return true;
      usleep(10000);
    }
    return false;
  }
  // The colours WaitLoginDrawn looks at, as last seen.
  std::string LoginColours() const {
    if (shot_.w < w_ || shot_.h < h_) return "not taken";
    std::ostringstream text;
    text << std::hex << shot_.Pixel(w_ / 2, 5) << " " << shot_.Pixel(w_ / 2, 45) << " " << shot_.Pixel(5, 200);
    return text.str();
  }
  // Starts the studio and waits for its login window, centred and drawn: a key typed before it is drawn may come
  // before its account field took the focus. False when it did not come so.
  bool StartAndWaitForLogin(std::vector<std::string> environment = {}) {
    // A runtime folder of its own: the single-instance lock lives there.
    environment.push_back("XDG_RUNTIME_DIR=" + runtime_.path());
    if (!studio_.Start({run_.File("Tessaly")}, environment)) return false;
    login_ = testsupport::WaitForMapNotify(dpy_, "UILoginFrame", 15000);
    if (!login_) return false;
    w_ = kWidth;
    h_ = kHeight;
    if (!WaitCentred(login_, kWidth, kHeight, x_, y_) || !WaitLoginDrawn()) return false;
    // No window manager: the keys go to the window under the pointer. (No --sync: it waits forever when the
    // pointer is there already; the server handles the move before the keys that follow anyway.)
    return RunProgram({"xdotool", "mousemove", std::to_string(x_ + w_ / 2), std::to_string(y_ + h_ / 2)}) ==
           0;
  }
  std::string Trace() { return testsupport::ReadFile(run_.File("report/trace.log")); }
  // What the program did last, for a failure's message.
  std::string TraceTail() {
    const std::string trace = Trace();
    return trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);
  }
  // Where the program's map puts a visible control of the main window (client coordinates), waited for.
  bool MainControl(const std::string& name, int& x, int& y) {
    for (int i = 0; i < 1000; ++i) {
      std::istringstream map(testsupport::ReadFile(run_.File("map/UIMainFrame.map")));
      std::string n;
      int left, top, right, bottom;
      while (map >> n >> left >> top >> right >> bottom) {
        if (n != name) continue;
        x = (left + right) / 2;
        y = (top + bottom) / 2;
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  Display* dpy_ = nullptr;
  testsupport::StudioSections sections_;  // the logged-in studio publishes under its fixed names
  testsupport::TempDir run_{"studio"};
  testsupport::TempDir runtime_{"runtime"};
  testsupport::ChildProcess studio_;
  Window login_ = 0;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  testsupport::Shot shot_;  // the login window as last seen
};

TEST_F(LoginProgramE2E, TheGuestTypesHisNameAndIsLoggedInWhileTheServiceIsDown) {
  // Centred, at its skin's size, and drawn.
  ASSERT_TRUE(StartAndWaitForLogin()) << x_ << "," << y_ << " " << LoginColours();
  // The account field has the focus; Return moves on to the empty password, Return again logs in.
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "invite"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "mot de passe"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  EXPECT_NE(testsupport::WaitForMapNotify(dpy_, "UIMainFrame", 15000), 0u);
  ASSERT_EQ(kill(studio_.pid(), SIGTERM), 0);
  EXPECT_EQ(studio_.Wait(15000), 0);
  EXPECT_NE(Trace().find("HalvorneFrameWnd 0x"), std::string::npos);
}

// An account the vendor's service accepts: the main window shows its profile on the "home" page it opens.
TEST_F(LoginProgramE2E, AnAcceptedAccountOpensHome) {
  testsupport::TempDir folder("vendor");
  vendor::VendorOptions options;
  options.folder = folder.path();
  vendor::FakeVendor service(options);
  ASSERT_TRUE(service.Running());
  service.SetAccount("demo", "demo", vendor::Account::Accepted);
  ASSERT_TRUE(service.WriteDeployment(run_.File("deployment.ini"), "invite"));
  run_.MakeDir("map");
  ASSERT_TRUE(StartAndWaitForLogin({"TESSALY_CONTROL_MAP=" + run_.File("map")}))
      << x_ << "," << y_ << " " << LoginColours();
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "demo"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "demo"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  const Window main = testsupport::WaitForMapNotify(dpy_, "UIMainFrame", 15000);
  ASSERT_NE(main, 0u) << TraceTail();
  int x = 0, y = 0, cx = 0, cy = 0;
  ASSERT_TRUE(MainControl("home", cx, cy)) << testsupport::ReadFile(run_.File("map/UIMainFrame.map"));
  // Clicked where it stands once placed, not where it was mapped.
  ASSERT_TRUE(WaitCentred(main, kMainWidth, kMainHeight, x, y));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x + cx), std::to_string(y + cy), "click", "1"}), 0);
  EXPECT_TRUE(MainControl("h_nom", cx, cy)) << testsupport::ReadFile(run_.File("map/UIMainFrame.map"));
  ASSERT_EQ(kill(studio_.pid(), SIGTERM), 0);
  EXPECT_EQ(studio_.Wait(15000), 0);
}

// Without its skin the studio cannot start: it says so in its box and, once the box is answered, ends with a
// failure status that a script or a service manager can see.
TEST_F(LoginProgramE2E, AStartWithoutTheSkinEndsWithAFailureStatus) {
  ASSERT_EQ(unlink(run_.File("skin").c_str()), 0);
  ASSERT_TRUE(studio_.Start({run_.File("Tessaly")}, {"XDG_RUNTIME_DIR=" + runtime_.path()}));
  const std::string box = testsupport::WaitWindowNamed("Information", testsupport::kWindowStallMs);
  ASSERT_FALSE(box.empty());
  RunProgram({"xdotool", "windowactivate", "--sync", box}, testsupport::Output::Quiet);
  RunProgram({"xdotool", "key", "--window", box, "Return"});
  EXPECT_EQ(studio_.Wait(15000), 1);
  EXPECT_NE(Trace().find("login.xml : fenetre de connexion impossible"), std::string::npos) << Trace();
}

// A main window whose skin does not build cannot show the studio: once the guest logged in, the start-up failure
// box comes instead of an empty window (none stands behind it, nor an icon in the tray), and the run ends with a
// failure status.
TEST_F(LoginProgramE2E, AMainWindowWithoutItsSkinEndsWithAFailureStatus) {
  testsupport::ChildProcess tray;
  ASSERT_TRUE(tray.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--transparent", "false", "--expand", "true"}));
  const Atom traySelection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
  for (int i = 0; i < 3000 && XGetSelectionOwner(dpy_, traySelection) == 0; ++i) usleep(10000);
  ASSERT_NE(XGetSelectionOwner(dpy_, traySelection), 0u);
  ASSERT_EQ(unlink(run_.File("skin").c_str()), 0);
  const std::string skin = std::string(TESSALY_BIN_FOLDER) + "skin/TessalyRes/";
  const std::string copy = run_.MakeDir("skin/TessalyRes") + "/";
  for (const auto& entry : std::filesystem::directory_iterator(skin)) {
    const std::string name = entry.path().filename();
    if (name != "skin.xml") ASSERT_EQ(symlink((skin + name).c_str(), (copy + name).c_str()), 0) << name;
  }
  ASSERT_TRUE(StartAndWaitForLogin()) << x_ << "," << y_ << " " << LoginColours();
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "invite"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "mot de passe"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  const std::string box = testsupport::WaitWindowNamed("Information", testsupport::kWindowStallMs);
  ASSERT_FALSE(box.empty()) << TraceTail();
  int x, y, w, h;
  EXPECT_EQ(testsupport::FindMappedTopLevel(dpy_, "UIMainFrame"), 0u) << "a window stands behind the box";
  EXPECT_EQ(testsupport::FindViewable(dpy_, DefaultRootWindow(dpy_), "tessaly-tray", x, y, w, h), 0u)
      << "the icon is in the tray";
  RunProgram({"xdotool", "windowactivate", "--sync", box}, testsupport::Output::Quiet);
  RunProgram({"xdotool", "key", "--window", box, "Return"});
  EXPECT_EQ(studio_.Wait(15000), 1);
  EXPECT_EQ(testsupport::FindMappedTopLevel(dpy_, "UIMainFrame"), 0u);
  kill(tray.pid(), SIGTERM);
  tray.Wait(5000);
  EXPECT_NE(Trace().find("skin.xml : fenetre principale impossible"), std::string::npos) << TraceTail();
}

TEST_F(LoginProgramE2E, EscapeLeavesWithoutLoggingIn) {
  ASSERT_TRUE(StartAndWaitForLogin());
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "Invite"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(studio_.Wait(15000), 0);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Close Application"), std::string::npos);
  EXPECT_EQ(trace.find("HalvorneFrameWnd"), std::string::npos);  // no main window
  // The trace and the crash reports are the user's alone.
  struct stat st{};
  ASSERT_EQ(stat(run_.File("report").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(run_.File("report/trace.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
