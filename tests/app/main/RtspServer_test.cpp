// The RTSP library's binding against a fake library whose loop returns when the test says: the start, the
// stop with its fifty waits of 10 ms (on the test's clock), and what is kept when the loop does not end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/main/RtspServer.h"
#include "app/main/RunSleep.h"
#include "app/main/fake_sablewick/FakeSablewick.h"
#include "foundation/Thread.h"
#include "support/TraceCapture.h"

using namespace SablewickLib;

namespace {

bool WaitLoopDone(CSablewick& server) {
  for (int i = 0; i < 10000; ++i) {
    if (LoopDoneOf(server).load() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class RtspServerTest : public ::testing::Test {
 protected:
  void SetUp() override { fakesablewick::Reset(); }
  void TearDown() override {
    SetRunSleep(nullptr);
    fakesablewick::ReleaseLoops();
  }
  testsupport::TraceCapture trace_;
};

TEST_F(RtspServerTest, StartMakesInitialisesAndRunsTheLoopInOrder) {
  CSablewick* server = StartRtspServer();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(fakesablewick::WaitLoopsEntered(1));
  const auto counts = fakesablewick::GetCounts();
  EXPECT_EQ(counts.constructed, 1);
  EXPECT_EQ(counts.init, 1);
  EXPECT_EQ(counts.start, 1);
  EXPECT_NE(LoopThreadOf(*server).load(), nullptr);
  EXPECT_EQ(LoopDoneOf(*server).load(), 0);
  EXPECT_FALSE(StopRequested(server->m_cStop));
  exit_srv(server);
  ReleaseRtspServer(server);
  EXPECT_EQ(server, nullptr);
  EXPECT_EQ(fakesablewick::GetCounts().destroyed, 1);
  EXPECT_FALSE(trace_.Contains("RTSP ko"));
}

// The loop returns `returnAtMs` after the stop request (-1: never); exit_srv's waits advance the test's clock.
struct ExitCase {
  int returnAtMs;
  bool ok;
  int sleeps;
};

TEST_F(RtspServerTest, ExitWaitsAtMost500MsAndKeepsWhatALiveLoopUses) {
  const ExitCase cases[] = {{0, true, 1}, {350, true, 35}, {500, false, 50}, {-1, false, 50}};
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.returnAtMs);
    fakesablewick::Reset();
    fakesablewick::HoldLoops();
    CSablewick* server = StartRtspServer();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(fakesablewick::WaitLoopsEntered(1));
    CSablewick* const object = server;
    int elapsed = 0, sleeps = 0;
    SetRunSleep([&](DWORD ms) {
      elapsed += static_cast<int>(ms);
      ++sleeps;
      if (c.returnAtMs >= 0 && elapsed >= c.returnAtMs) {
        fakesablewick::ReleaseLoops();
        ASSERT_TRUE(WaitLoopDone(*object));
      }
    });
    const int okBefore = trace_.Count("Exit fonction exit_srv ok");
    const int errorsBefore = trace_.Count("Error exit_srv cmp == 5");
    EXPECT_TRUE(exit_srv(server));
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(trace_.Count("Exit fonction exit_srv ok") - okBefore, c.ok ? 1 : 0);
    EXPECT_EQ(trace_.Count("Error exit_srv cmp == 5") - errorsBefore, c.ok ? 0 : 1);
    for (int i = 0; i < CSablewick::STOP_BYTES; ++i) EXPECT_EQ(StopByte(server->m_cStop, i).load(), 1);
    SetRunSleep(nullptr);

    ReleaseRtspServer(server);
    EXPECT_EQ(server, nullptr);
    if (c.returnAtMs >= 0) {
      EXPECT_EQ(fakesablewick::GetCounts().destroyed, 1);
    } else {
      // The loop still runs: the object stays for it until it returns.
      EXPECT_EQ(fakesablewick::GetCounts().destroyed, 0);
      fakesablewick::ReleaseLoops();
      ASSERT_TRUE(WaitLoopDone(*object));
      delete object;
    }
  }
}

TEST_F(RtspServerTest, LoopThatEndedBeforeTheStopNeedsNoWait) {
  CSablewick* server = StartRtspServer();
  ASSERT_TRUE(fakesablewick::WaitLoopsEntered(1));
  StopByte(server->m_cStop, 0).store(1);
  ASSERT_TRUE(WaitLoopDone(*server));
  int sleeps = 0;
  SetRunSleep([&](DWORD) { ++sleeps; });
  exit_srv(server);
  EXPECT_EQ(sleeps, 0);
  EXPECT_TRUE(trace_.Has("Exit fonction exit_srv ok"));
  ReleaseRtspServer(server);
}

// With the thread table full the loop cannot start: both failures are traced and the object is still stopped
// and freed as usual.
TEST_F(RtspServerTest, LoopThreadThatCannotStartIsTracedAndTheObjectStillFreed) {
  std::vector<std::unique_ptr<SkyvaneLib::UIThread>> fill;
  while (SkyvaneLib::UIThread::GetNbInstanceThread() < SkyvaneLib::UIThread::MAX_THREAD)
    fill.push_back(std::make_unique<SkyvaneLib::UIThread>());
  CSablewick* server = StartRtspServer();
  fill.clear();
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(trace_.Has("init_srv RTSP ko"));
  EXPECT_TRUE(trace_.Has("start_srv RTSP ko"));
  EXPECT_EQ(fakesablewick::GetCounts().start, 1);
  int sleeps = 0;
  SetRunSleep([&](DWORD) { ++sleeps; });
  exit_srv(server);
  EXPECT_EQ(sleeps, 0);
  ReleaseRtspServer(server);
  EXPECT_EQ(fakesablewick::GetCounts().destroyed, 1);
}

}  // namespace
