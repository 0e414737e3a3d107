// The studio program on the X display: the guest of the deployment settings logs in without the vendor's
// service and reaches the main window with the live picture published; SIGTERM ends the run through the tray's
// quit path; a second instance shows its box and ends with 0, on its button or on SIGTERM, but one started while
// another is closing waits for it; leaving the login opens no main window.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/main/Startup.h"
#include "foundation/Mutex.h"
#include "support/Namespaces.h"
#include "support/Programs.h"
#include "app/main/support/StudioProcess.h"
#include "support/TempDir.h"

using testsupport::SectionPicture;
using testsupport::StudioProcess;

namespace {

class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "no display";
    guest_ = StudioProcess::GuestAccount();
    if (guest_.empty()) GTEST_SKIP() << "deployment.ini has no guest account";
  }
  // Lines of the trace in order; the position of each, -1 when missing.
  static long At(const std::string& trace, const std::string& line, long from = 0) {
    const size_t at = trace.find(line, static_cast<size_t>(from));
    return at == std::string::npos ? -1 : static_cast<long>(at);
  }
  testsupport::StudioSections sections_;  // the studio publishes under its fixed names
  testsupport::TempDir runtime_{"runtime"};
  std::string guest_;
};

TEST_F(StudioTest, GuestReachesTheLivePictureAndSigtermEndsTheRun) {
  StudioProcess studio(runtime_.path());
  ASSERT_TRUE(studio.Start());
  ASSERT_TRUE(StudioProcess::LogInAs(guest_));
  ASSERT_FALSE(StudioProcess::WaitWindow("UIMainFrame", 15000).empty());
  // The live picture: both sections hold a 320x240 24-bit BMP.
  SectionPicture webcam, rtsp;
  bool published = false;
  for (int i = 0; i < 100 && !published; ++i) {
    published = testsupport::ReadSection("vozovovi_shmem", webcam) && webcam.bmp &&
                testsupport::ReadSection("vozovovi_shmem_rtsp", rtsp) && rtsp.bmp;
    if (!published) testsupport::RunProgram({"sleep", "0.1"});
  }
  ASSERT_TRUE(published);
  EXPECT_EQ(webcam.width, 320);
  EXPECT_EQ(webcam.height, 240);
  EXPECT_EQ(webcam.bits, 24);
  EXPECT_EQ(rtsp.width, 320);

  // A second instance shows its box and ends with 0; the first one goes on.
  {
    StudioProcess second(runtime_.path());
    ASSERT_TRUE(second.Start());
    const std::string box = StudioProcess::WaitWindowNamed("Information", 15000);
    ASSERT_FALSE(box.empty());
    testsupport::RunProgram({"xdotool", "windowactivate", "--sync", box}, testsupport::Output::Quiet);
    testsupport::RunProgram({"xdotool", "key", "--window", box, "Return"});
    EXPECT_EQ(second.WaitExit(15000), 0);
  }
  EXPECT_EQ(studio.WaitExit(0), -2);  // still running

  ASSERT_TRUE(studio.Signal(SIGTERM));
  EXPECT_EQ(studio.WaitExit(15000), 0);
  const std::string trace = StudioProcess::TraceText();
  const long signal = At(trace, "Signal 15 : arret demande");
  ASSERT_GE(signal, 0);
  EXPECT_EQ(testsupport::FirstMissingInOrder(trace, static_cast<size_t>(signal), testsupport::ShutdownLines()), "");
}

// SIGTERM ends a second instance while its box is open, as its button would.
TEST_F(StudioTest, SigtermEndsASecondInstanceWhoseBoxIsOpen) {
  StudioProcess first(runtime_.path());
  ASSERT_TRUE(first.Start());
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", 15000).empty());
  StudioProcess second(runtime_.path());
  ASSERT_TRUE(second.Start());
  ASSERT_FALSE(StudioProcess::WaitWindowNamed("Information", 15000).empty());
  ASSERT_TRUE(second.Signal(SIGTERM));
  EXPECT_EQ(second.WaitExit(15000), 0);
  EXPECT_EQ(first.WaitExit(0), -2);  // still running
}

// A studio started while another one is closing (its window and icon gone, its process still ending) waits for
// that one rather than pointing at an icon that is gone, then starts.
TEST_F(StudioTest, ARestartWaitsForAStudioThatIsClosing) {
  // The closing studio: a process of this test's own that holds the single-instance guard and says it is closing,
  // as a studio does from the start of its shutdown, until the test lets it end.
  int ready[2], end[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(end), 0);
  const pid_t closing = fork();
  ASSERT_GE(closing, 0);
  if (closing == 0) {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    SkyvaneLib::UIMutex guard;
    char name[] = "Mutex Tessaly";
    char c = guard.InitMutex(name) ? '1' : '0';
    SkyvaneLib::AnnounceClosing();
    if (write(ready[1], &c, 1) != 1 || read(end[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, '1');
  StudioProcess restart(runtime_.path());
  ASSERT_TRUE(restart.Start());
  EXPECT_TRUE(StudioProcess::WaitWindowNamed("Information", 3000).empty()) << "the restart points at an icon";
  EXPECT_EQ(restart.WaitExit(0), -2);  // it waits
  ASSERT_EQ(write(end[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(closing, &status, 0), closing);
  EXPECT_FALSE(StudioProcess::WaitWindow("UILoginFrame", 30000).empty());
  ASSERT_TRUE(restart.Signal(SIGTERM));
  EXPECT_EQ(restart.WaitExit(15000), 0);
  for (int fd : {ready[0], ready[1], end[0], end[1]}) close(fd);
}

// A studio started while another one still writes its trace (here its single-instance guard out of sight: another
// runtime folder) opens the trace only once that one has closed it: the other's lines are never cut off under it.
TEST_F(StudioTest, AStartOpensTheTraceOnlyOnceTheStudioWritingItHasClosedIt) {
  StudioProcess first(runtime_.path());
  ASSERT_TRUE(first.Start());
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", 15000).empty());
  const std::string firstLines = " " + std::to_string(first.Pid()) + " WinMain\r\n";
  ASSERT_GE(At(StudioProcess::TraceText(), firstLines), 0);
  testsupport::TempDir otherRuntime{"runtime2"};
  StudioProcess second(otherRuntime.path());
  ASSERT_TRUE(second.Start());
  const std::string secondLines = " " + std::to_string(second.Pid()) + " WinMain\r\n";
  // Bounded: time enough for a start that does not wait to reach its trace and its login window.
  for (int i = 0; i < 30; ++i) testsupport::RunProgram({"sleep", "0.1"});
  EXPECT_GE(At(StudioProcess::TraceText(), firstLines), 0) << "the start cut off the trace being written";
  EXPECT_EQ(second.WaitExit(0), -2);  // it waits
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.WaitExit(15000), 0);
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", 30000).empty());
  ASSERT_TRUE(second.Signal(SIGTERM));
  EXPECT_EQ(second.WaitExit(15000), 0);
  const std::string trace = StudioProcess::TraceText();
  EXPECT_EQ(trace.find('\0'), std::string::npos);
  EXPECT_GE(At(trace, secondLines), 0);
}

TEST_F(StudioTest, LeavingTheLoginEndsTheRunWithoutAMainWindow) {
  StudioProcess studio(runtime_.path());
  ASSERT_TRUE(studio.Start());
  const std::string login = StudioProcess::WaitWindow("UILoginFrame", 15000);
  ASSERT_FALSE(login.empty());
  testsupport::RunProgram({"xdotool", "windowactivate", "--sync", login}, testsupport::Output::Quiet);
  testsupport::RunProgram({"xdotool", "key", "--window", login, "Escape"});
  EXPECT_EQ(studio.WaitExit(15000), 0);
  const std::string trace = StudioProcess::TraceText();
  EXPECT_GE(At(trace, "Close Application"), 0);
  EXPECT_EQ(At(trace, "HalvorneFrameWnd 0x"), -1);
  EXPECT_EQ(At(trace, "CHalvorneFrameWnd::Init"), -1);
}

}  // namespace
