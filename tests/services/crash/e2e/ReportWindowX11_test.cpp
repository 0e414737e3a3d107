// The report window on the X display: its skin is shown (title band, tabs, buttons) and a real click on its send
// button, with no relay configured, reports "Internal Smtp Error" and leaves the report zip for the handler; its
// save button's folder dialog is tied to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plat/display.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "services/crash/ExceptionFrameWnd.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/core/UIControl.h"
// Xlib last: its macros (None, Status, ...) clash with other headers.
#include "support/X11Windows.h"

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;
using testsupport::Shot;
using testsupport::TakeScreenshot;

namespace {

const int kX = 40, kY = 30, kW = 800, kH = 572;
std::vector<std::string> g_boxes;

int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

TEST(ReportWindowE2E, SkinIsShownAndTheSendButtonAnswersARealClick) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  testsupport::TempDir report;
  report.Write("trace.log", "trace of the run\r\n");
  report.Write("crash.log", "Exception code: C0000005 ACCESS_VIOLATION\r\n");
  SetReportFolder(report.path().c_str());
  SetDeploymentPath(report.File("no-deployment.ini").c_str());
  plat::testing::SetMessageBoxHook(RecordBox);
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);

  CExceptionFrameWnd frame;
  ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, kX, kY, kW, kH),
            nullptr);
  frame.ShowWindow(true, true);
  CControlUI* send = frame.PaintManager().FindControl("btnsend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return send->GetPos().right > 0; }));
  const RECT rc = send->GetPos();

  Shot shot;
  ASSERT_TRUE(PumpUntil([&] { return TakeScreenshot(kX, kY, kW, kH, shot) && shot.Pixel(kW / 2, 5) == 0x2F4558; }))
      << std::hex << (shot.rgb.empty() ? 0 : shot.Pixel(kW / 2, 5));
  EXPECT_EQ(shot.Pixel(rc.left + 4, (rc.top + rc.bottom) / 2), 0x2F7D32u);

  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kX + (rc.left + rc.right) / 2),
                        std::to_string(kY + (rc.top + rc.bottom) / 2), "click", "1"}),
            0);
  ASSERT_TRUE(PumpUntil([&] { return !g_boxes.empty(); }));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Internal Smtp Error"});
  EXPECT_FALSE(report.Read("RapportCrash.zip").empty());
  EXPECT_TRUE(IsWindow(frame.GetHWND()));

  DestroyWindow(frame.GetHWND());
  plat::testing::PumpPending();
  plat::testing::SetMessageBoxHook(nullptr);
  SetDeploymentPath(nullptr);
  SetReportFolder("");
}

// What the folder dialog is asked, and when it answers: a stand-in for zenity on PATH that hands its arguments
// over a pipe and waits for the folder on another.
class FakeDialogProgram {
 public:
  FakeDialogProgram() {
    mkfifo(dir_.File("args").c_str(), 0600);
    mkfifo(dir_.File("answer").c_str(), 0600);
    dir_.Write("zenity",
               "#!/bin/sh\nhere=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$here/args\"\n"
               "read -r folder < \"$here/answer\"\nprintf '%s\\n' \"$folder\"\n",
               0700);
  }
  // The arguments of the dialog that started (waits for it).
  std::string Arguments() {
    std::string text;
    const int fd = open(dir_.File("args").c_str(), O_RDONLY | O_CLOEXEC);
    char buf[1024];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
    return text;
  }
  void Answer(const std::string& folder) {
    const int fd = open(dir_.File("answer").c_str(), O_WRONLY | O_CLOEXEC);
    const std::string line = folder + "\n";
    if (fd >= 0 && write(fd, line.data(), line.size()) < 0) ADD_FAILURE() << "answer not written";
    if (fd >= 0) close(fd);
  }

 private:
  testsupport::TempDir dir_{"fake-zenity"};
  testsupport::FirstOnPath path_{dir_.path()};
};

// "Enregistrer" asks for the folder with the dialog tied to the report window (modal, attached to its X window):
// the window takes no input while the dialog is open, and goes on handling its messages (it repaints).
TEST(ReportWindowE2E, TheFolderDialogIsTheWindowsOwnAndTheWindowGoesOnMeanwhile) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  testsupport::TempDir report, saved("crash-saved");
  for (const char* name : {"trace.log", "crash.log", "module.mdl", "process.proc", "dump.dmp"})
    report.Write(name, name, 0600);
  SetReportFolder(report.path().c_str());
  plat::testing::SetMessageBoxHook(RecordBox);
  g_boxes.clear();
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  FakeDialogProgram dialog;

  CExceptionFrameWnd frame;
  ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH), nullptr);
  frame.ShowWindow(true, true);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (xid = testsupport::FindMappedTopLevel(display, "UIExceptionFrame")) != 0; }));
  XCloseDisplay(display);

  // Seen on the window's thread while the dialog is open.
  struct During {
    std::promise<void> ran;
    bool enabled = true;
  };
  auto during = std::make_shared<During>();
  std::future<void> ran = during->ran.get_future();
  const DWORD ui = GetCurrentThreadId();
  const HWND window = frame.GetHWND();
  std::string arguments;
  std::thread answerer([&, during] {
    arguments = dialog.Arguments();
    plat::PostToThread(ui, [during, window] {
      during->enabled = IsWindowEnabled(window) != FALSE;
      during->ran.set_value();
    });
    ran.wait_for(std::chrono::seconds(30));
    dialog.Answer(saved.path());
  });
  frame.PaintManager().SendNotify(frame.PaintManager().FindControl("btnsave"), "click");
  answerer.join();
  EXPECT_EQ(ran.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "no message was handled meanwhile";
  plat::testing::PumpPending();
  EXPECT_FALSE(during->enabled);
  EXPECT_TRUE(IsWindowEnabled(window));
  EXPECT_NE(arguments.find("--file-selection\n--modal\n--attach=" + std::to_string(xid) + "\n"), std::string::npos)
      << arguments;
  EXPECT_NE(arguments.find("--directory\n"), std::string::npos) << arguments;
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(saved.Read("RapportCrash.zip").empty());

  DestroyWindow(window);
  plat::testing::PumpPending();
  plat::testing::SetMessageBoxHook(nullptr);
  SetReportFolder("");
}

}  // namespace
