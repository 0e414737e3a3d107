// The information thread and the CPU share it shows: its cadence on the test's clock, the first -1 %, and the
// bounded wait at shutdown that leaves a late thread its state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/main/CpuUsage.h"
#include "app/main/InfoThread.h"
#include "app/main/RunSleep.h"
#include "support/TraceCapture.h"

using SkyvaneLib::UIThread;
using SkyvaneLib::UIThreadSafeSource;

namespace {

// A machine whose process takes a quarter of all processors' time: 40 units of system time and 10 of the
// process's per 10 ms of the clock.
std::atomic<DWORD> g_tick{1000};
FILETIME Units(ULONGLONG v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }
DWORD FakeTick() { return g_tick.load(); }
BOOL FakeSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
  *idle = Units(0);
  *kernel = Units(g_tick.load() * 3);
  *user = Units(g_tick.load());
  return TRUE;
}
BOOL FakeProcessTimes(HANDLE, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
  *creation = *exit = Units(0);
  *kernel = Units(0);
  *user = Units(g_tick.load());
  return TRUE;
}
const UIThreadSafeSource kQuarter = {&FakeTick, &FakeSystemTimes, &FakeProcessTimes};

class InfoThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { g_tick = 1000; }
  void TearDown() override { SetRunSleep(nullptr); }
  testsupport::TraceCapture trace_;
};

TEST_F(InfoThreadTest, CpuShareStartsAtMinusOneAndSamplesAtMostEvery250Ms) {
  CpuUsage usage(&kQuarter);
  EXPECT_EQ(usage.GetUsage(), -1);  // the baseline only
  g_tick += 250;
  EXPECT_EQ(usage.GetUsage(), -1);  // not yet: 250 ms is not more than 250
  g_tick += 1;
  EXPECT_EQ(usage.GetUsage(), 25);
  g_tick += 1010;
  EXPECT_EQ(usage.GetUsage(), 25);
}

TEST_F(InfoThreadTest, CpuShareOfTheRealProcessIsAPercentage) {
  CpuUsage usage;
  EXPECT_EQ(usage.GetUsage(), -1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < end) spin = spin + 1;
  const short share = usage.GetUsage();
  EXPECT_GE(share, 0);
  EXPECT_LE(share, 100);
}

// The thread refreshes once per 101 sleeps of 10 ms; the first refresh shows -1 %.
TEST_F(InfoThreadTest, RefreshesEvery101SleepsAndTheFirstShowsMinusOne) {
  auto state = std::make_shared<InfoThreadState>();
  state->cpu = std::make_unique<CpuUsage>(&kQuarter);
  int sleeps = 0;
  std::vector<int> refreshedAt;
  std::vector<short> shares;
  state->publish = [&](short cpu) {
    refreshedAt.push_back(sleeps);
    shares.push_back(cpu);
  };
  SetRunSleep([&](DWORD ms) {
    EXPECT_EQ(ms, 10u);
    ++sleeps;
    g_tick += ms;
    if (sleeps == 3 * 101) state->stop = true;
  });
  ThreadInfoCPU(new std::shared_ptr<InfoThreadState>(state));
  EXPECT_EQ(refreshedAt, (std::vector<int>{100, 201, 302}));
  EXPECT_EQ(shares, (std::vector<short>{-1, 25, 25}));
  EXPECT_TRUE(state->done);
  EXPECT_TRUE(trace_.Has("Exit ThreadInfoCPU"));
}

TEST_F(InfoThreadTest, WithoutCpuUsageTheThreadStillRefreshes) {
  auto state = std::make_shared<InfoThreadState>();
  std::vector<short> shares;
  state->publish = [&](short cpu) { shares.push_back(cpu); };
  int sleeps = 0;
  SetRunSleep([&](DWORD) {
    if (++sleeps == 101) state->stop = true;
  });
  ThreadInfoCPU(new std::shared_ptr<InfoThreadState>(state));
  EXPECT_EQ(shares, (std::vector<short>{-1}));
}

TEST_F(InfoThreadTest, AThrowingRefreshEndsTheLoopAndIsTraced) {
  auto state = std::make_shared<InfoThreadState>();
  state->publish = [](short) { throw 1; };
  SetRunSleep([](DWORD) {});
  ThreadInfoCPU(new std::shared_ptr<InfoThreadState>(state));
  EXPECT_TRUE(state->done);
  EXPECT_TRUE(trace_.Has("catch exception "));
  EXPECT_TRUE(trace_.Has("Exit ThreadInfoCPU"));
}

// The stop waits of 5 ms are the test's clock; the thread stays in its 10 ms sleep until the test lets it go.
TEST_F(InfoThreadTest, StopWaitsAtMostOneSecondAndALateThreadKeepsItsState) {
  struct Case {
    int endsAfterWaits;  // -1: holds on past the waits
    bool waitError;
  };
  for (const Case c : {Case{0, false}, Case{199, false}, Case{200, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.endsAfterWaits);
    auto state = std::make_shared<InfoThreadState>();
    std::atomic<bool> release{false};
    std::atomic<bool> sleeping{false};
    state->publish = [](short) {};
    std::weak_ptr<InfoThreadState> watch = state;
    int waits = 0;
    // Calls of the sleeper not yet returned: the test swaps the sleeper only once the late thread is out of it.
    std::atomic<int> inSleeper{0};
    SetRunSleep([&](DWORD ms) {
      inSleeper.fetch_add(1);
      struct Leave {
        std::atomic<int>& n;
        ~Leave() { n.fetch_sub(1, std::memory_order_release); }
      } leave{inSleeper};
      if (ms == 10) {
        // The thread lingers in its sleep until released.
        sleeping = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
      }
      ++waits;
      if (waits == c.endsAfterWaits) {
        release = true;
        auto s = watch.lock();
        while (s && !s->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    if (c.endsAfterWaits == 0) release = true;
    UIThread* thread = nullptr;
    ASSERT_TRUE(StartInfoThread(thread, state));
    while (!sleeping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (c.endsAfterWaits == 0) {
      state->stop = true;
      while (!state->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int before = trace_.Count("Wait error Sortie info CPU ");
    StopInfoThread(thread, state);
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(trace_.Count("Wait error Sortie info CPU ") - before, c.waitError ? 1 : 0);
    if (c.endsAfterWaits < 0) {
      // The late thread still holds the state.
      EXPECT_FALSE(watch.expired());
      release = true;
    }
    for (int i = 0; i < 10000 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.expired());
    while (inSleeper.load(std::memory_order_acquire) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetRunSleep(nullptr);
  }
}

}  // namespace
