// The studio itself on the test display: its login window appears (WM_CLASS "UILoginFrame") centred with the skin
// drawn, and real keys typed by xdotool log the guest in while the vendor service is down (the main window
// follows), log in an account the fake vendor accepts, or leave the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
  static constexpr int kWidth = 380, kHeight = 360;  // the skin's size
  void SetUp() override {
    const char* display = getenv("DISPLAY");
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
  // Starts the studio and waits for its login window; false when it did not appear.
  bool StartAndWaitForLogin(std::vector<std::string> environment = {}) {
    // A runtime folder of its own: the single-instance lock lives there.
    environment.push_back("XDG_RUNTIME_DIR=" + runtime_.path());
    if (!studio_.Start({run_.File("Tessaly")}, environment)) return false;
    login_ = testsupport::WaitForMapNotify(dpy_, "UILoginFrame", 15000);
    if (!login_) return false;
    // Mapped as soon as it is made; it takes the skin's size and its place in the middle of the screen right
    // after.
    const int screenW = DisplayWidth(dpy_, DefaultScreen(dpy_)), screenH = DisplayHeight(dpy_, DefaultScreen(dpy_));
    for (int i = 0; i < 1500; ++i) {
      XWindowAttributes attrs{};
      Window child;
      XGetWindowAttributes(dpy_, login_, &attrs);
      XTranslateCoordinates(dpy_, login_, DefaultRootWindow(dpy_), 0, 0, &x_, &y_, &child);
      w_ = attrs.width;
      h_ = attrs.height;
      if (w_ == kWidth && h_ == kHeight && x_ == (screenW - w_) / 2 && y_ == (screenH - h_) / 2) break;
      usleep(10000);
    }
    // No window manager: the keys go to the window under the pointer. (No --sync: it waits forever when the
    // pointer is there already; the server handles the move before the keys that follow anyway.)
    return RunProgram({"xdotool", "mousemove", std::to_string(x_ + w_ / 2), std::to_string(y_ + h_ / 2)}) ==
           0;
  }
  std::string Trace() { return testsupport::ReadFile(run_.File("report/trace.log")); }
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
};

TEST_F(LoginProgramE2E, TheGuestTypesHisNameAndIsLoggedInWhileTheServiceIsDown) {
  ASSERT_TRUE(StartAndWaitForLogin());
  ASSERT_EQ(w_, kWidth);
  ASSERT_EQ(h_, kHeight);
  EXPECT_EQ(x_, (DisplayWidth(dpy_, DefaultScreen(dpy_)) - kWidth) / 2);  // centred
  // The skin is drawn: the white title band, the blue line under it, the light body.
  testsupport::Shot shot;
  bool drawn = false;
  for (int i = 0; i < 300 && !drawn; ++i) {
    drawn = testsupport::TakeScreenshot(x_, y_, w_, h_, shot) && shot.Pixel(w_ / 2, 5) == 0xFFFFFF &&
            shot.Pixel(w_ / 2, 45) == 0x2E6DB4 && shot.Pixel(5, 200) == 0xF5F7FA;
    if (!drawn) usleep(10000);
  }
  EXPECT_TRUE(drawn) << std::hex << shot.Pixel(w_ / 2, 5) << " " << shot.Pixel(w_ / 2, 45) << " "
                     << shot.Pixel(5, 200);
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
  ASSERT_TRUE(StartAndWaitForLogin({"TESSALY_CONTROL_MAP=" + run_.File("map")}));
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "demo"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "demo"}), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  const Window main = testsupport::WaitForMapNotify(dpy_, "UIMainFrame", 15000);
  ASSERT_NE(main, 0u);
  int x = 0, y = 0, w = 0, h = 0, cx = 0, cy = 0;
  ASSERT_TRUE(MainControl("home", cx, cy));
  ASSERT_TRUE(testsupport::WindowGeometry(dpy_, main, x, y, w, h));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x + cx), std::to_string(y + cy), "click", "1"}), 0);
  EXPECT_TRUE(MainControl("h_nom", cx, cy));
  ASSERT_EQ(kill(studio_.pid(), SIGTERM), 0);
  EXPECT_EQ(studio_.Wait(15000), 0);
}

// Without its skin the studio cannot start: it says so in its box and, once the box is answered, ends with a
// failure status that a script or a service manager can see.
TEST_F(LoginProgramE2E, AStartWithoutTheSkinEndsWithAFailureStatus) {
  ASSERT_EQ(unlink(run_.File("skin").c_str()), 0);
  ASSERT_TRUE(studio_.Start({run_.File("Tessaly")}, {"XDG_RUNTIME_DIR=" + runtime_.path()}));
  const std::string box = testsupport::WaitWindowNamed("Information", 15000);
  ASSERT_FALSE(box.empty());
  RunProgram({"xdotool", "windowactivate", "--sync", box}, testsupport::Output::Quiet);
  RunProgram({"xdotool", "key", "--window", box, "Return"});
  EXPECT_EQ(studio_.Wait(15000), 1);
  EXPECT_NE(Trace().find("login.xml : fenetre de connexion impossible"), std::string::npos) << Trace();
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
