// The studio program on the X display: the guest of the deployment settings logs in without the vendor's
// service and reaches the main window with the live picture published; SIGTERM ends the run through the tray's
// quit path; a second instance shows its box and ends with 0, on its button or on SIGTERM, but one started while
// another is closing waits for it; leaving the login opens no main window.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/main/Startup.h"
#include "foundation/Mutex.h"
#include "support/Namespaces.h"
#include "support/Programs.h"
#include "app/main/support/StudioProcess.h"
#include "support/TempDir.h"

using testsupport::SectionPicture;
using testsupport::StudioProcess;

namespace {

using Clock = std::chrono::steady_clock;

// How long a studio's program may take to start on a busy machine: a bound that tells a stall only.
constexpr int kStartWaitMs = 60000;
// The part of a start's 15 s wait for another studio that the tests watch (a window poll begun within it ends well
// within the wait, however long xdotool takes to start).
constexpr auto kWatched = std::chrono::seconds(3);

// The files of a folder opened from now on, as the kernel reports them: a studio's start is seen reaching a lock
// whose file lives there (its own clock starts at that lock), whatever the time its program took to start.
class FolderOpens {
 public:
  explicit FolderOpens(const std::string& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderOpens() {
    if (fd_ >= 0) close(fd_);
  }
  FolderOpens(const FolderOpens&) = delete;
  FolderOpens& operator=(const FolderOpens&) = delete;

  // Whether the file `name` (any file of the folder when empty) is opened within kStartWaitMs.
  bool Opened(const std::string& name = "") {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) < 0) return false;
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(fd_, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && (name.empty() || name == event->name)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

// Whether a window of that title shows within the time watched from now.
bool ShowsWithin(const std::string& title) {
  const Clock::time_point from = Clock::now();
  while (Clock::now() - from < kWatched) {
    if (!StudioProcess::WaitWindowNamed(title, 0).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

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
  ASSERT_FALSE(StudioProcess::WaitWindow("UIMainFrame", testsupport::kWindowStallMs).empty());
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
    const std::string box = StudioProcess::WaitWindowNamed("Information", testsupport::kWindowStallMs);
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
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", testsupport::kWindowStallMs).empty());
  StudioProcess second(runtime_.path());
  ASSERT_TRUE(second.Start());
  ASSERT_FALSE(StudioProcess::WaitWindowNamed("Information", testsupport::kWindowStallMs).empty());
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
  // The restart's wait counts from its first try of the guard, whose lock lives in the runtime folder.
  FolderOpens locks(runtime_.path());
  StudioProcess restart(runtime_.path());
  ASSERT_TRUE(restart.Start());
  ASSERT_TRUE(locks.Opened());
  EXPECT_FALSE(ShowsWithin("Information")) << "the restart points at an icon";
  EXPECT_EQ(restart.WaitExit(0), -2);  // it waits
  ASSERT_EQ(write(end[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(closing, &status, 0), closing);
  EXPECT_FALSE(StudioProcess::WaitWindow("UILoginFrame", testsupport::kWindowStallMs).empty());
  ASSERT_TRUE(restart.Signal(SIGTERM));
  EXPECT_EQ(restart.WaitExit(15000), 0);
  for (int fd : {ready[0], ready[1], end[0], end[1]}) close(fd);
}

// A studio started while another one still writes its trace (here its single-instance guard out of sight: another
// runtime folder) opens the trace only once that one has closed it: the other's lines are never cut off under it.
TEST_F(StudioTest, AStartOpensTheTraceOnlyOnceTheStudioWritingItHasClosedIt) {
  StudioProcess first(runtime_.path());
  ASSERT_TRUE(first.Start());
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", testsupport::kWindowStallMs).empty());
  const std::string firstLines = " " + std::to_string(first.Pid()) + " WinMain\r\n";
  ASSERT_GE(At(StudioProcess::TraceText(), firstLines), 0);
  testsupport::TempDir otherRuntime{"runtime2"};
  // The second start's wait counts from its first try of the trace's lock.
  FolderOpens report(StudioProcess::ProgramFolder() + "report");
  StudioProcess second(otherRuntime.path());
  ASSERT_TRUE(second.Start());
  const std::string secondLines = " " + std::to_string(second.Pid()) + " WinMain\r\n";
  ASSERT_TRUE(report.Opened("trace.lock"));
  // Bounded: time enough for a start that does not wait to reach its trace and its login window.
  std::this_thread::sleep_for(kWatched);
  EXPECT_GE(At(StudioProcess::TraceText(), firstLines), 0) << "the start cut off the trace being written";
  EXPECT_EQ(second.WaitExit(0), -2);  // it waits
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.WaitExit(15000), 0);
  ASSERT_FALSE(StudioProcess::WaitWindow("UILoginFrame", testsupport::kWindowStallMs).empty());
  ASSERT_TRUE(second.Signal(SIGTERM));
  EXPECT_EQ(second.WaitExit(15000), 0);
  const std::string trace = StudioProcess::TraceText();
  EXPECT_EQ(trace.find('\0'), std::string::npos);
  EXPECT_GE(At(trace, secondLines), 0);
}

TEST_F(StudioTest, LeavingTheLoginEndsTheRunWithoutAMainWindow) {
  StudioProcess studio(runtime_.path());
  ASSERT_TRUE(studio.Start());
  const std::string login = StudioProcess::WaitWindow("UILoginFrame", testsupport::kWindowStallMs);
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
