// The studio as an operator runs it, on a display of the run's own with a tray (and, in one of the two runs, a
// window manager), against the fake vendor service: the guest logs in, picks the colour bank, then a video file
// as the main source (a click on the studio leaves its file dialog above it), pauses and resumes the live picture, takes a snapshot, opens the web page, chooses a preview
// in a drop list, minimises the window and brings it back, moves it, starts a second instance and quits through
// the tray (whose icon must be large enough to see). Every step is real X input on controls found by name in the
// program's control map; every check reads what the program publishes (its sections, files, web page and trace).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/DisplayNumber.h"
#include "e2e/Isolation.h"
#include "support/Programs.h"
#include "support/StudioRun.h"
#include "support/TempDir.h"
#include "support/X11Windows.h"
#include "vendor/FakeVendor.h"

namespace {

using testsupport::ChildProcess;
using testsupport::RunProgram;
using testsupport::RunProgramOutput;
using testsupport::SectionPicture;

constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr int kMainW = 800, kMainH = 572;  // the main skin's size
constexpr const char* kWebcam = "vozovovi_shmem";
constexpr const char* kRtsp = "vozovovi_shmem_rtsp";

// How long a helper program (openbox, trayer, xclip) may take to start and be ready on a busy machine: a bound
// that tells a stall only.
constexpr int kHelperReadyMs = 60000;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `done` every 50 ms for at most `ms`.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pause(50);
  }
}

bool Near(unsigned a, unsigned b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Ends a helper program as its user would (SIGTERM), so that Xvfb takes its lock files with it.
void Stop(ChildProcess& child) {
  if (child.pid() <= 0) return;
  kill(child.pid(), SIGTERM);
  child.Wait(5000);
}

// The child of the root that holds `w`: the frame a window manager put round it, or `w` itself.
Window FrameOf(Display* dpy, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// Whether `upper` is stacked above `lower` on the screen (the root lists its children bottom first).
bool StackedAbove(Display* dpy, Window upper, Window lower) {
  const Window up = FrameOf(dpy, upper), low = FrameOf(dpy, lower);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!up || !low || !XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return false;
  int upAt = -1, lowAt = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == up) upAt = static_cast<int>(i);
    if (children[i] == low) lowAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  return upAt >= 0 && lowAt >= 0 && upAt > lowAt;
}

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int cx() const { return (left + right) / 2; }
  int cy() const { return (top + bottom) / 2; }
};

enum class Manager { Bare, Openbox };

std::string ManagerName(const ::testing::TestParamInfo<Manager>& info) {
  return info.param == Manager::Bare ? "BareXvfb" : "Openbox";
}

class LiveStudio : public ::testing::TestWithParam<Manager> {
 protected:
  static void SetUpTestSuite() { isolation_ = e2e::IsolateProcess(); }

  void SetUp() override {
    std::cout << "[ mode     ] " << isolation_.how << std::endl;
    RecordProperty("mode", isolation_.how);
    ASSERT_TRUE(isolation_.usable) << isolation_.how;
    ASSERT_TRUE(StartDisplay());
    if (GetParam() == Manager::Openbox) {
      ASSERT_TRUE(StartWindowManager());
    }
    ASSERT_TRUE(StartTray());
    ASSERT_TRUE(vendor_.Running());
    ASSERT_TRUE(PrepareProgramFolder());
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=320x240:rate=25:duration=20", "-c:v", "mpeg4", "-q:v", "5", Clip()}),
              0);
  }

  void TearDown() override {
    if (HasFailure() && !evidenceKept_) KeepEvidence();
    if (studio_.pid() > 0) {
      kill(studio_.pid(), SIGTERM);
      studio_.Wait(15000);
    }
    if (dpy_) XCloseDisplay(dpy_);
    Stop(tray_);
    Stop(manager_);
    Stop(xvfb_);
  }

  // Xvfb tells through a pipe when it listens; the display becomes ours and every program's after. Its number is
  // chosen here: in the private network the server's own search would take the machine's :0 (see DisplayNumber.h).
  bool StartDisplay() {
    std::string number;
    for (int attempt = 0; attempt < 5 && number.empty() && !display_.empty(); ++attempt) {
      if (attempt > 0 && !display_.Next()) break;
      int fds[2];
      if (pipe2(fds, 0) != 0) return false;
      const bool started =
          xvfb_.Start({"Xvfb", display_.name(), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                       std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", "-nolisten", "tcp"});
      close(fds[1]);
      char c;
      while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
      close(fds[0]);
      if (number.empty()) xvfb_.Wait(5000);  // it refused the number: it ends on its own
    }
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // The file dialog (GTK) without an accessibility bus or a settings daemon.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // A window that goes while it is looked at is no reason to end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    dpy_ = XOpenDisplay(nullptr);
    return dpy_ != nullptr;
  }

  bool StartWindowManager() {
    if (!manager_.Start({"openbox", "--sm-disable"})) return false;
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    return WaitUntil(
        [&] {
          Atom type;
          int format;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          const bool there = XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, AnyPropertyType,
                                                &type, &format, &count, &after, &data) == Success &&
                             count == 1;
          if (data) XFree(data);
          return there;
        },
        kHelperReadyMs);
  }

  bool StartTray() {
    if (!tray_.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                      "--transparent", "false", "--expand", "true"}))
      return false;
    const Atom selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
    return WaitUntil([&] { return XGetSelectionOwner(dpy_, selection) != 0; }, kHelperReadyMs);
  }

  // A copy of the program in a folder of the run's own (its settings, trace and snapshots live beside it), with
  // links to what it loads and the deployment of the fake vendor.
  bool PrepareProgramFolder() {
    const std::string bin = TESSALY_BIN_FOLDER;
    run_.Write("Tessaly", testsupport::ReadFile(bin + "Tessaly"), 0755);
    for (const char* item :
         {"libCorvinel.so", "libMirelune.so", "libSablewick.so", "libplat.so", "skin", "www", "plugin"})
      if (symlink((bin + item).c_str(), run_.File(item).c_str()) != 0) return false;
    run_.MakeDir("map");
    run_.MakeDir("media");
    return vendor_.WriteDeployment(run_.File("deployment.ini"), "invite");
  }

  std::string Clip() const { return run_.File("media/clip.avi"); }

  bool StartStudio(ChildProcess& process) {
    return process.Start({run_.File("Tessaly")}, {"XDG_RUNTIME_DIR=" + runtime_.path(),
                                                  "TESSALY_CONTROL_MAP=" + run_.File("map")});
  }

  std::string Trace() const { return testsupport::ReadFile(run_.File("report/trace.log")); }

  // The program's map of a window's visible named controls: every place of `name`, in the map's order.
  std::vector<Rect> Places(const std::string& windowClass, const std::string& name) const {
    std::istringstream map(testsupport::ReadFile(run_.File("map/" + windowClass + ".map")));
    std::vector<Rect> out;
    std::string n;
    Rect r;
    while (map >> n >> r.left >> r.top >> r.right >> r.bottom)
      if (n == name) out.push_back(r);
    return out;
  }

  bool WaitControl(const std::string& windowClass, const std::string& name, Rect& r, int ms = 10000) const {
    return WaitUntil(
        [&] {
          const std::vector<Rect> places = Places(windowClass, name);
          if (places.empty()) return false;
          r = places.front();
          return true;
        },
        ms);
  }

  // A left click in the middle of a rectangle of a window's client area.
  bool ClickIn(Window window, const Rect& r, int button = 1) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!testsupport::WindowGeometry(dpy_, window, x, y, w, h)) return false;
    return RunProgram({"xdotool", "mousemove", std::to_string(x + r.cx()), std::to_string(y + r.cy()), "click",
                       std::to_string(button)}) == 0;
  }

  // Clicks the named control of the main window once the map shows it.
  bool Click(const std::string& name) {
    Rect r;
    if (!WaitControl("UIMainFrame", name, r)) {
      ADD_FAILURE() << "no visible control " << name;
      return false;
    }
    return ClickIn(main_, r);
  }

  static Window IdOf(const std::string& xdotoolId) {
    return xdotoolId.empty() ? 0 : static_cast<Window>(std::stoul(xdotoolId));
  }

  // Waits for both sections to hold a picture for which `ok` holds; the last one read.
  static bool WaitPicture(const std::function<bool(const SectionPicture&)>& ok, SectionPicture& seen, int ms) {
    return WaitUntil(
        [&] {
          SectionPicture webcam, rtsp;
          if (!testsupport::ReadSection(kWebcam, webcam) || !testsupport::ReadSection(kRtsp, rtsp)) return false;
          seen = webcam;
          return ok(webcam) && ok(rtsp);
        },
        ms);
  }

  // The picture changes from publication to publication: `count` different pictures in a row.
  static bool Moves(int count, int ms) {
    SectionPicture last, now;
    testsupport::ReadSection(kWebcam, last);
    int changes = 0;
    return WaitUntil(
        [&] {
          if (testsupport::ReadSection(kWebcam, now) && now.checksum != last.checksum) {
            ++changes;
            last = now;
          }
          return changes >= count;
        },
        ms);
  }

  // Where the run went wrong, for the CI log: the screen and the program's trace beside the test's output.
  void KeepEvidence() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    char cwd[4096] = ".";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '.', cwd[1] = '\0';
    const std::string folder = std::string(cwd) + "/e2e-output/" + name;
    RunProgram({"rm", "-rf", folder});
    RunProgram({"mkdir", "-p", folder});
    RunProgram({"import", "-silent", "-window", "root", folder + "/screen.png"}, testsupport::Output::Quiet);
    testsupport::WriteFile(folder + "/trace.log", Trace());
    RunProgram({"cp", "-r", run_.File("map"), folder + "/map"}, testsupport::Output::Quiet);
    std::cout << "[ evidence ] " << folder << " (screen.png, trace.log, map/)" << std::endl;
    evidenceKept_ = true;
  }

  // After each step: the first failure's evidence is the telling one.
  bool Ok() {
    if (HasFailure() && !evidenceKept_) KeepEvidence();
    return !HasFatalFailure();
  }

  void LogIn();
  void ChooseTheColourBank();
  void PlayTheVideoFile();
  void ClickTheStudioUnderItsDialog(Window dialog, int& dx, int& dy, int& dw, int& dh);
  void PauseAndResume();
  void TakeASnapshot();
  void OpenTheWebPage();
  void SaveScreenshot();
  void ChooseAPreviewInTheDropList();
  void MinimiseAndComeBack();
  void MoveTheWindowByItsBand();
  void StartASecondInstance();
  void QuitThroughTheTray();
  void LoseTheDisplay();

  static e2e::Isolation isolation_;
  testsupport::TempDir run_{"studio-run"};
  testsupport::TempDir runtime_{"runtime"};
  vendor::FakeVendor vendor_{vendor::VendorOptions{run_.File("vendor")}};
  e2e::DisplayNumber display_{e2e::FirstPrivateDisplay()};  // outlives the server
  ChildProcess xvfb_, manager_, tray_, studio_;
  Display* dpy_ = nullptr;
  Window main_ = 0;
  bool evidenceKept_ = false;
};

e2e::Isolation LiveStudio::isolation_;

void LiveStudio::LogIn() {
  ASSERT_TRUE(StartStudio(studio_));
  const Window login = IdOf(testsupport::WaitWindowOfClass("UILoginFrame", testsupport::kWindowStallMs));
  ASSERT_NE(login, 0u);
  // The keys go where the pointer is when no window manager gives the focus.
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitUntil([&] { return testsupport::WindowGeometry(dpy_, login, x, y, w, h) && w > 1; }, 30000));
  RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2)});
  ASSERT_TRUE(testsupport::LogInAs("invite"));
  main_ = IdOf(testsupport::WaitWindowOfClass("UIMainFrame", testsupport::kWindowStallMs));
  ASSERT_NE(main_, 0u);
  // Its skin's size, in the middle of the screen.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return testsupport::WindowGeometry(dpy_, main_, x, y, w, h) && w == kMainW && h == kMainH &&
               x == (kScreenW - kMainW) / 2 && y == (kScreenH - kMainH) / 2;
      },
      5000))
      << w << "x" << h << "+" << x << "+" << y;
  // The live picture is published in both sections as a 320x240 24-bit BMP.
  SectionPicture seen;
  EXPECT_TRUE(WaitPicture(
      [](const SectionPicture& p) { return p.bmp && p.width == 320 && p.height == 240 && p.bits == 24; }, seen,
      15000))
      << seen.bmp << " " << seen.width << "x" << seen.height << "x" << seen.bits;
}

void LiveStudio::ChooseTheColourBank() {
  ASSERT_TRUE(Click("option_5"));
  // A red swatch sets the bank's colour, the button puts the bank on the live picture.
  ASSERT_TRUE(Click("bolour_3"));
  ASSERT_TRUE(Click("app_bankbtn"));
  SectionPicture seen;
  EXPECT_TRUE(WaitPicture([](const SectionPicture& p) { return Near(p.centre, 0xC0392B, 4); }, seen, 30000))
      << std::hex << seen.centre;
}

void LiveStudio::PlayTheVideoFile() {
  ASSERT_TRUE(Click("option_4"));
  ASSERT_TRUE(Click("sel_file_v_btn"));
  // Its menu: one file.
  const Window menu = IdOf(testsupport::WaitWindowOfClass("MenuSearchFileWindow", testsupport::kWindowStallMs));
  ASSERT_NE(menu, 0u);
  Rect file;
  ASSERT_TRUE(WaitControl("MenuSearchFileWindow", "file", file));
  ASSERT_TRUE(ClickIn(menu, file));
  // The file dialog: the path pasted into its location field, as a user would from a file manager.
  const Window dialog = IdOf(testsupport::WaitWindowOfClass("zenity", testsupport::kWindowStallMs));
  ASSERT_NE(dialog, 0u);

  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        testsupport::Shot shot;
        return testsupport::WindowGeometry(dpy_, dialog, x, y, w, h) && w > 100 &&
               testsupport::TakeScreenshot(x, y, w, h, shot) && shot.Pixel(w - 20, h - 20) != 0;  // drawn
      },
      10000));
  if (GetParam() == Manager::Openbox) ClickTheStudioUnderItsDialog(dialog, x, y, w, h);
  const std::string pathFile = run_.Write("media/path.txt", Clip());
  // The path is there to paste once xclip holds the clipboard.
  const Atom clipboardAtom = XInternAtom(dpy_, "CLIPBOARD", False);
  const Window owner = XGetSelectionOwner(dpy_, clipboardAtom);
  ChildProcess clipboard;
  ASSERT_TRUE(clipboard.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", pathFile}));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const Window now = XGetSelectionOwner(dpy_, clipboardAtom);
        return now != None && now != owner;
      },
      kHelperReadyMs));
  // On a bare display nobody raises or focuses a new window: the user clicks it; here it is raised and given the
  // keyboard.
  RunProgram({"xdotool", "windowraise", std::to_string(dialog)});
  RunProgram({"xdotool", "windowfocus", std::to_string(dialog)});
  // The menu goes when the focus leaves the studio, and leaves it there.
  ASSERT_TRUE(WaitUntil([] { return testsupport::WaitWindowOfClass("MenuSearchFileWindow", 0).empty(); }, 30000));
  RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2)});
  // GTK may take the first keys before it is ready for them: the paste is tried again while the dialog stays.
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    // The location field opens a moment after its key.
    RunProgram({"xdotool", "key", "ctrl+l"});
    Pause(300);
    RunProgram({"xdotool", "key", "ctrl+a", "ctrl+v"});
    Pause(300);
    RunProgram({"xdotool", "key", "Return"});
    closed = WaitUntil([&] { return testsupport::WaitWindowOfClass("zenity", 0).empty(); }, 10000);
  }
  ASSERT_TRUE(closed);
  // The list shows the folder; a click on it shows the file under it.
  Rect list;
  ASSERT_TRUE(WaitControl("UIMainFrame", "list_file_v", list));
  std::vector<Rect> rows;
  const auto rowsShown = [&](size_t count) {
    return WaitUntil(
        [&] {
          rows.clear();
          for (const Rect& r : Places("UIMainFrame", "nickname"))
            if (r.top >= list.top && r.bottom <= list.bottom) rows.push_back(r);
          return rows.size() >= count;
        },
        10000);
  };
  ASSERT_TRUE(rowsShown(1));
  ASSERT_TRUE(ClickIn(main_, rows[0]));
  ASSERT_TRUE(rowsShown(2));
  // The file's row chosen, then "Lecture": the video is the main source and moves the picture frame by frame.
  ASSERT_TRUE(ClickIn(main_, rows[1]));
  ASSERT_TRUE(Click("play_v_btn"));
  Rect pause;
  EXPECT_TRUE(WaitControl("UIMainFrame", "pause_v_btn", pause));
  EXPECT_TRUE(Moves(3, 10000));
}

// A click on the studio while its dialog is open, where the dialog leaves the main window bare: the window
// manager keeps the dialog above it, so the operator still sees the dialog. The file dialog opens larger than the
// studio: it is made smaller and put in the screen's corner first, as an operator may.
void LiveStudio::ClickTheStudioUnderItsDialog(Window dialog, int& dx, int& dy, int& dw, int& dh) {
  int mx = 0, my = 0, mw = 0, mh = 0;
  ASSERT_TRUE(testsupport::WindowGeometry(dpy_, main_, mx, my, mw, mh));
  ASSERT_TRUE(StackedAbove(dpy_, dialog, main_)) << "the dialog opened under the studio";
  RunProgram({"xdotool", "windowsize", std::to_string(dialog), "600", "450", "windowmove", std::to_string(dialog), "0",
              "0"});
  ASSERT_TRUE(WaitUntil(
      [&] { return testsupport::WindowGeometry(dpy_, dialog, dx, dy, dw, dh) && dx + dw < mx + mw && dy + dh < my + mh; },
      10000))
      << dw << "x" << dh << "+" << dx << "+" << dy;
  // A corner of the main window (its border) out of the dialog's reach.
  const int corners[][2] = {{mx + 3, my + mh - 3}, {mx + mw - 3, my + mh - 3}, {mx + 3, my + 3}, {mx + mw - 3, my + 3}};
  const int* bare = nullptr;
  for (const auto& c : corners)
    if (!bare && (c[0] < dx || c[0] >= dx + dw || c[1] < dy || c[1] >= dy + dh)) bare = c;
  ASSERT_NE(bare, nullptr) << "the dialog covers the whole studio: " << dw << "x" << dh << "+" << dx << "+" << dy;
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(bare[0]), std::to_string(bare[1]), "click", "1"}), 0);
  // A raise of the studio would follow the click at once; a second leaves room for a busy machine.
  Pause(1000);
  EXPECT_TRUE(StackedAbove(dpy_, dialog, main_)) << "a click on the studio buried its dialog";
}

void LiveStudio::PauseAndResume() {
  ASSERT_TRUE(Click("pause_btn"));
  Rect play;
  ASSERT_TRUE(WaitControl("UIMainFrame", "play_btn", play));
  // The sections keep the last picture while the video goes on.
  SectionPicture first, later;
  ASSERT_TRUE(testsupport::ReadSection(kWebcam, first));
  for (int i = 0; i < 10; ++i) {
    Pause(100);
    ASSERT_TRUE(testsupport::ReadSection(kWebcam, later));
    EXPECT_EQ(later.checksum, first.checksum) << "published while paused";
  }
  ASSERT_TRUE(ClickIn(main_, play));
  EXPECT_TRUE(Moves(2, 10000));
}

void LiveStudio::TakeASnapshot() {
  ASSERT_TRUE(Click("snapshot"));
  const std::string path = run_.File("snapshot/1.bmp");
  std::string bytes;
  EXPECT_TRUE(WaitUntil(
      [&] {
        bytes = testsupport::ReadFile(path);
        return bytes.size() > 54 && bytes.compare(0, 2, "BM") == 0;
      },
      10000))
      << path;
}

void LiveStudio::OpenTheWebPage() {
  std::string page;
  ASSERT_EQ(RunProgramOutput({"curl", "-sS", "--max-time", "10", "http://127.0.0.1:8080/"}, page), 0);
  // The page of the web folder: its text up to its first keyword, then every keyword filled.
  const std::string source = testsupport::ReadFile(std::string(TESSALY_SOURCE_FOLDER) + "www/TessalyWeb/index.html");
  const size_t firstKeyword = std::min(source.find("{$"), source.find("{@"));
  ASSERT_NE(firstKeyword, std::string::npos) << "the page uses no keyword";
  EXPECT_EQ(page.compare(0, firstKeyword, source, 0, firstKeyword), 0) << page.substr(0, 400);
  EXPECT_EQ(page.find("{$"), std::string::npos) << page;
  EXPECT_EQ(page.find("{@"), std::string::npos) << page;
}

// With TESSALY_SCREENSHOT naming a PNG, the main window as it is now (the live page playing the video).
void LiveStudio::SaveScreenshot() {
  const char* path = getenv("TESSALY_SCREENSHOT");
  if (!path || !*path || GetParam() != Manager::Bare) return;
  RunProgram({"xdotool", "mousemove", "0", "0"});  // no hover on the picture
  EXPECT_EQ(RunProgram({"import", "-silent", "-window", std::to_string(main_), std::string("png:") + path}), 0);
}

// The preview chooser's drop list: its second entry shows the second preview in place of the live one, its first
// brings the live one back.
void LiveStudio::ChooseAPreviewInTheDropList() {
  for (const int entry : {1, 0}) {
    ASSERT_TRUE(Click("lst_prev"));
    const Window drop = IdOf(testsupport::WaitWindowOfClass("ComboWnd", testsupport::kWindowStallMs));
    ASSERT_NE(drop, 0u);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WaitUntil([&] { return testsupport::WindowGeometry(dpy_, drop, x, y, w, h) && h > 8; }, 30000));
    // Four entries of one height.
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h * (2 * entry + 1) / 8),
                          "click", "1"}),
              0);
    const char* shown = entry == 0 ? "live" : "preview";
    const char* hidden = entry == 0 ? "preview" : "live";
    EXPECT_TRUE(WaitUntil([&] { return !Places("UIMainFrame", shown).empty() && Places("UIMainFrame", hidden).empty(); },
                          5000))
        << shown;
  }
}

// "Réduire" hands the window to the window manager, which shows it again when asked (a taskbar's click); on a bare
// display nothing can take it and it stays. Either way it then answers its clicks: a page tab shows its page.
void LiveStudio::MinimiseAndComeBack() {
  const auto viewable = [&] {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(dpy_, main_, &attrs) && attrs.map_state == IsViewable;
  };
  ASSERT_TRUE(Click("minbtn"));
  if (GetParam() == Manager::Openbox) {
    EXPECT_TRUE(WaitUntil([&] { return !viewable(); }, 30000)) << "still on the screen";
    RunProgram({"xdotool", "windowactivate", std::to_string(main_)}, testsupport::Output::Quiet);
    ASSERT_TRUE(WaitUntil(viewable, 30000)) << "not shown again";
  } else {
    Pause(500);
    ASSERT_TRUE(viewable());
  }
  Rect page;
  ASSERT_TRUE(Click("calandar"));
  EXPECT_TRUE(WaitControl("UIMainFrame", "cal_general", page, 30000)) << "the click did not reach the window";
  ASSERT_TRUE(Click("skyvane"));
  EXPECT_TRUE(WaitControl("UIMainFrame", "live", page, 30000));
}

// The main window has no caption of the window manager's: its own top band moves it, bare or managed.
void LiveStudio::MoveTheWindowByItsBand() {
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(testsupport::WindowGeometry(dpy_, main_, x, y, w, h));
  const int fromX = x + w / 2, fromY = y + 20;  // between the title and the frame buttons
  std::vector<std::string> drag = {"xdotool", "mousemove", std::to_string(fromX), std::to_string(fromY),
                                   "mousedown", "1"};
  for (int step = 1; step <= 6; ++step)
    for (const std::string& arg : {std::string("mousemove"), std::to_string(fromX - 10 * step),
                                   std::to_string(fromY - 8 * step), std::string("sleep"), std::string("0.05")})
      drag.push_back(arg);
  drag.insert(drag.end(), {"mouseup", "1"});
  ASSERT_EQ(RunProgram(drag), 0);
  int nx = 0, ny = 0;
  EXPECT_TRUE(WaitUntil([&] { return testsupport::WindowGeometry(dpy_, main_, nx, ny, w, h) && nx == x - 60 && ny == y - 48; },
                        5000))
      << "from " << x << "," << y << " to " << nx << "," << ny;
}

void LiveStudio::StartASecondInstance() {
  ChildProcess second;
  ASSERT_TRUE(StartStudio(second));
  const Window box = IdOf(testsupport::WaitWindowNamed("Information", testsupport::kWindowStallMs));
  ASSERT_NE(box, 0u);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitUntil([&] { return testsupport::WindowGeometry(dpy_, box, x, y, w, h) && w > 1; }, 30000));
  RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2)});
  RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(box)}, testsupport::Output::Quiet);
  RunProgram({"xdotool", "key", "--window", std::to_string(box), "Return"});
  EXPECT_EQ(second.Wait(15000), 0);
  EXPECT_EQ(studio_.Wait(0), -2);  // the first one goes on
}

void LiveStudio::QuitThroughTheTray() {
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return testsupport::FindViewable(dpy_, DefaultRootWindow(dpy_), "tessaly-tray", x, y, w, h) && w > 0; },
      10000));
  // The tray gave the icon room to be seen.
  EXPECT_GE(w, 16);
  EXPECT_GE(h, 16);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "3"}),
            0);
  // "Quitter" is the menu's last item; its bottom edge is two pixels above the menu's.
  int mx = 0, my = 0, mw = 0, mh = 0;
  ASSERT_TRUE(WaitUntil(
      [&] { return testsupport::FindViewable(dpy_, DefaultRootWindow(dpy_), "#32768", mx, my, mw, mh) && mh > 40; },
      10000));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(mx + mw / 2), std::to_string(my + mh - 12), "click",
                        "1"}),
            0);
  // Asked once xdotool has clicked, however long it took to start.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(studio_.Wait(15000), 0);
  EXPECT_LE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
  EXPECT_EQ(testsupport::FirstMissingInOrder(Trace(), 0, testsupport::ShutdownLines()), "");
}

// The X server ends under the running studio (the session closed): the studio ends as on a quit, within seconds,
// and no crash report is made.
void LiveStudio::LoseTheDisplay() {
  // The test's own connection goes first: Xlib would end this process when the server goes.
  XCloseDisplay(dpy_);
  dpy_ = nullptr;
  Stop(xvfb_);
  EXPECT_EQ(studio_.Wait(15000), 0);
  EXPECT_EQ(testsupport::FirstMissingInOrder(Trace(), 0, testsupport::ShutdownLines()), "");
  EXPECT_NE(access(run_.File("report/crash.log").c_str(), F_OK), 0) << testsupport::ReadFile(run_.File("report/crash.log"));
}

TEST_P(LiveStudio, LosingTheDisplayEndsTheRunWithoutACrashReport) {
  LogIn();
  if (!Ok()) return;
  LoseTheDisplay();
}

TEST_P(LiveStudio, AnOperatorsSessionFromLoginToTheTraysQuit) {
  LogIn();
  if (!Ok()) return;
  ChooseTheColourBank();
  if (!Ok()) return;
  PlayTheVideoFile();
  if (!Ok()) return;
  PauseAndResume();
  if (!Ok()) return;
  TakeASnapshot();
  OpenTheWebPage();
  SaveScreenshot();
  ChooseAPreviewInTheDropList();
  if (!Ok()) return;
  MinimiseAndComeBack();
  if (!Ok()) return;
  MoveTheWindowByItsBand();
  StartASecondInstance();
  if (!Ok()) return;
  QuitThroughTheTray();
}

INSTANTIATE_TEST_SUITE_P(Screens, LiveStudio, ::testing::Values(Manager::Bare, Manager::Openbox), ManagerName);

}  // namespace
