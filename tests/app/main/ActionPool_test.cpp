// The pool of user-action workers: twenty at once, the twenty-first waiting for the first freed slot without
// holding the UI thread, and the bounded shutdown wait that leaves a late worker its pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/main/ActionPool.h"
#include "app/main/RunSleep.h"
#include "plat/thread_stop.h"
#include "support/Headless.h"
#include "support/Pump.h"
#include "support/TraceCapture.h"

namespace {

// Workers that run until the test lets their action (arg1) go.
class Gate {
 public:
  void Wait(int id) {
    std::unique_lock<std::mutex> lock(m_);
    ++running_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_.count(id) != 0 || all_; });
    --running_;
  }
  void Open(int id) {
    std::lock_guard<std::mutex> lock(m_);
    open_.insert(id);
    cv_.notify_all();
  }
  void OpenAll() {
    std::lock_guard<std::mutex> lock(m_);
    all_ = true;
    cv_.notify_all();
  }
  bool WaitRunning(int n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return running_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::set<int> open_;
  bool all_ = false;
  int running_ = 0;
};

class ActionPoolTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    plat::testing::PumpPending();  // the UI thread's queue exists before workers post to it
    pool_ = CActionPool::Create([this](const ActionSlot& s) { Run(s); },
                                [this](const ActionSlot& queued) {
                                  retried_.push_back(queued.arg1);
                                  pool_->StartAction(queued.action, queued.arg1, queued.arg2);
                                });
  }
  void TearDown() override {
    gate_.OpenAll();
    testsupport::PumpUntil([&] { return pool_->LiveCount() == 0; });
    pool_->Detach();
    SetRunSleep(nullptr);
    HeadlessTest::TearDown();
  }
  void Run(const ActionSlot& s) {
    if (s.action == kThrow) throw 42;
    if (s.action == kSleep || s.action == kAwait) {
      waiting_++;
      if (s.action == kSleep) {
        if (!plat::SleepUnlessStopped(600000)) stopped_++;
      } else {
        // What the actions' own waits do: a condition nobody else fulfils, and the thread's token.
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock<std::mutex> lock(mutex);
        never.wait(lock, plat::ThreadStopToken(), [] { return false; });
        stopped_ += plat::ThreadStopRequested() ? 1 : 0;
      }
      return;
    }
    gate_.Wait(s.arg1);
  }
  int SlotOf(int id) {
    for (int i = 0; i < CActionPool::MAX_ACTIONS; ++i)
      if (pool_->SlotInUse(i) && pool_->SlotAt(i).arg1 == id) return i;
    return -1;
  }

  static constexpr int kThrow = 99;
  static constexpr int kSleep = 98;  // sleeps ten minutes unless told to stop
  static constexpr int kAwait = 97;  // waits for nothing but the stop
  std::atomic<int> waiting_{0}, stopped_{0};
  testsupport::TraceCapture trace_;
  Gate gate_;
  std::shared_ptr<CActionPool> pool_;
  std::vector<int> retried_;
};

TEST_F(ActionPoolTest, TheTwentyFirstWaitsAndTakesTheFreedSlot) {
  for (int id = 0; id < 20; ++id) EXPECT_EQ(pool_->StartAction(5, id, 0), CActionPool::StartResult::Started);
  ASSERT_TRUE(gate_.WaitRunning(20));
  EXPECT_EQ(pool_->LiveCount(), 20);
  EXPECT_EQ(pool_->StartAction(8, 20, 1), CActionPool::StartResult::Queued);
  EXPECT_TRUE(trace_.Has("Limite traitement atteint (idThreadActionUser)"));
  EXPECT_EQ(pool_->QueuedCount(), 1);

  const int freed = SlotOf(7);
  ASSERT_GE(freed, 0);
  gate_.Open(7);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !retried_.empty(); }));
  EXPECT_EQ(retried_, std::vector<int>{20});
  EXPECT_EQ(SlotOf(20), freed);
  const ActionSlot slot = pool_->SlotAt(freed);
  EXPECT_EQ(slot.action, 8);
  EXPECT_EQ(slot.arg2, 1);
  EXPECT_NE(slot.threadId, 0);
  EXPECT_EQ(pool_->LiveCount(), 20);
  EXPECT_EQ(pool_->QueuedCount(), 0);
}

// Workers end in any order: the count follows, and a new action never takes a slot in use.
TEST_F(ActionPoolTest, WorkersEndingInAnyOrderFreeExactlyTheirSlots) {
  for (int id = 0; id < 3; ++id) pool_->StartAction(5, id, 0);
  ASSERT_TRUE(gate_.WaitRunning(3));
  const int first = SlotOf(0), last = SlotOf(2);
  gate_.Open(2);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return pool_->LiveCount() == 2; }));
  EXPECT_FALSE(pool_->SlotInUse(last));
  pool_->StartAction(5, 3, 0);
  EXPECT_EQ(SlotOf(3), last);
  gate_.Open(0);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return pool_->LiveCount() == 2; }));
  EXPECT_FALSE(pool_->SlotInUse(first));
  EXPECT_NE(SlotOf(1), -1);
  EXPECT_NE(SlotOf(3), -1);
}

TEST_F(ActionPoolTest, AThrowingActionIsTracedAndFreesItsSlot) {
  pool_->StartAction(kThrow, 0, 0);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return pool_->LiveCount() == 0; }));
  EXPECT_TRUE(trace_.Has("catch exception "));
  EXPECT_TRUE(trace_.Has("Entered ThreadActionUser"));
}

TEST_F(ActionPoolTest, StoppingDropsTheQueueAndRefusesNewStarts) {
  for (int id = 0; id < 20; ++id) pool_->StartAction(5, id, 0);
  ASSERT_TRUE(gate_.WaitRunning(20));
  pool_->StartAction(5, 20, 0);
  pool_->RequestStop();
  EXPECT_TRUE(pool_->Stopping());
  EXPECT_EQ(pool_->QueuedCount(), 0);
  EXPECT_EQ(pool_->StartAction(5, 21, 0), CActionPool::StartResult::Refused);
  gate_.Open(3);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return pool_->LiveCount() == 19; }));
  plat::testing::PumpPending();
  EXPECT_TRUE(retried_.empty());
}

TEST_F(ActionPoolTest, ShutdownWaitSignalsWhenTheWorkersEnd) {
  pool_->StartAction(5, 0, 0);
  ASSERT_TRUE(gate_.WaitRunning(1));
  int sleeps = 0;
  SetRunSleep([&](DWORD ms) {
    EXPECT_EQ(ms, 10u);
    if (++sleeps == 50) {
      gate_.Open(0);
      while (pool_->LiveCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  pool_->RequestStop();
  EXPECT_TRUE(pool_->ShutdownWait());
  EXPECT_EQ(sleeps, 50);
  const std::vector<std::string> lines = trace_.Texts();
  const auto at = [&](const char* text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
  const long enter = at("Enter WaitForMultipleObjects UIThread"), signaled = at("Event was signaled"),
             leave = at("Leave WaitForMultipleObjects UIThread");
  EXPECT_LT(enter, signaled);
  EXPECT_LT(signaled, leave);
  EXPECT_LT(leave, static_cast<long>(lines.size()));
}

TEST_F(ActionPoolTest, AWorkerPastTenSecondsIsLeftWithThePoolAlive) {
  pool_->StartAction(5, 0, 0);
  ASSERT_TRUE(gate_.WaitRunning(1));
  DWORD waited = 0;
  SetRunSleep([&](DWORD ms) { waited += ms; });
  pool_->RequestStop();
  EXPECT_FALSE(pool_->ShutdownWait());
  EXPECT_EQ(waited, 10000u);
  EXPECT_TRUE(trace_.Has("Wait timed out"));
  EXPECT_FALSE(trace_.Has("Event was signaled"));
  EXPECT_TRUE(trace_.Has("Leave WaitForMultipleObjects UIThread"));
  // The owner lets go; the late worker still finds its pool when it ends.
  std::weak_ptr<CActionPool> watch = pool_;
  auto keep = pool_;
  pool_->Detach();
  pool_.reset();
  keep.reset();
  EXPECT_FALSE(watch.expired());
  gate_.OpenAll();
  for (int i = 0; i < 10000 && !watch.expired(); ++i) {
    plat::testing::PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watch.expired());
  pool_ = CActionPool::Create(nullptr, nullptr);  // for TearDown
}

// At the shutdown the running actions are told to stop: what each one waits for lets it go, so the wait for the
// workers ends with them rather than at its 10 s.
TEST_F(ActionPoolTest, StoppingEndsTheWaitsOfTheRunningActions) {
  EXPECT_EQ(pool_->StartAction(kSleep, 0, 0), CActionPool::StartResult::Started);
  EXPECT_EQ(pool_->StartAction(kAwait, 1, 0), CActionPool::StartResult::Started);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return waiting_.load() == 2; }));
  pool_->RequestStop();
  EXPECT_TRUE(pool_->ShutdownWait());
  EXPECT_EQ(stopped_.load(), 2);
  EXPECT_TRUE(trace_.Has("Event was signaled"));
  // A thread that is no worker of the pool is told nothing.
  EXPECT_FALSE(plat::ThreadStopRequested());
  EXPECT_EQ(plat::ThreadStopDescriptor(), -1);
}

TEST_F(ActionPoolTest, NoWorkerNoWait) {
  int sleeps = 0;
  SetRunSleep([&](DWORD) { ++sleeps; });
  EXPECT_TRUE(pool_->ShutdownWait());
  EXPECT_EQ(sleeps, 0);
  EXPECT_FALSE(trace_.Has("Event was signaled"));
  EXPECT_FALSE(trace_.Has("Wait timed out"));
}

}  // namespace
