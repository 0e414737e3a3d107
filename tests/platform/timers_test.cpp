// Timers on the manual clock: coalescing, kill, re-set, thread timers and their ids.
#include <set>

#include "plat/mmsystem.h"
#include "user_fixture.h"

namespace {

class TimersTest : public UserTest {
 protected:
  // Collects the wParam of every WM_TIMER the recording procedure logged for one window, in log
  // order; for a window timer that is its id, so each repeat in the result is one more tick.
  std::vector<WPARAM> TimerIds(HWND w) {
    std::vector<WPARAM> ids;
    for (const Seen& s : Of(WM_TIMER, w)) ids.push_back(s.wParam);
    return ids;
  }
};

// Ids of the thread timers whose procedure ran, in order; it is shared by the tests below, and
// each test that reads it clears it first.
std::vector<UINT_PTR> g_fired;
void CALLBACK RecordTick(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) g_fired.push_back(id);
}
// Passed only inside the lParam of a forged WM_TIMER, so any call to it means dispatch trusted a
// message that no live timer produced.
void CALLBACK NeverCalled(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged WM_TIMER called a procedure"; }

TEST_F(TimersTest, LateTicksMergeIntoOneAndNothingTicksWithoutTheClock) {
  HWND w = Top(0, 0, 10, 10);
  ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  Pump();
  EXPECT_TRUE(TimerIds(w).empty());
  plat::testing::AdvanceClock(99);
  Pump();
  EXPECT_TRUE(TimerIds(w).empty());
  // The clock is now 350 ms after the timer was set, so three whole periods have passed, yet only
  // one WM_TIMER is expected.
  plat::testing::AdvanceClock(251);  // three periods late
  Pump();
  EXPECT_EQ(TimerIds(w), (std::vector<WPARAM>{7}));
  // One more period after the merged tick gives exactly one further tick, so the merge did not
  // leave extra ticks owed.
  plat::testing::AdvanceClock(100);
  Pump();
  EXPECT_EQ(TimerIds(w), (std::vector<WPARAM>{7, 7}));
}

TEST_F(TimersTest, NoPeriodIsShorterThanTenMilliseconds) {
  HWND w = Top(0, 0, 10, 10);
  // Each of these periods must behave as 10 ms: nothing after 9 ms, and one tick once the clock
  // reaches 10 ms.
  for (UINT asked : {0u, 1u, 9u}) {
    SCOPED_TRACE(asked);
    SeenLog().clear();
    ASSERT_EQ(SetTimer(w, 4, asked, nullptr), 4u);
    plat::testing::AdvanceClock(9);
    Pump();
    EXPECT_TRUE(TimerIds(w).empty());
    plat::testing::AdvanceClock(1);
    Pump();
    EXPECT_EQ(TimerIds(w), (std::vector<WPARAM>{4}));
    KillTimer(w, 4);
  }
}

TEST_F(TimersTest, KillDropsAPendingTickAndResetReplaces) {
  HWND w = Top(0, 0, 10, 10);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<WPARAM> expected;
  };
  // Each case runs its actions, then pumps once and compares the ids w received against expected;
  // the loop then kills ids 0 to 3, so no timer carries over into the next case.
  const Case cases[] = {
      {"kill after the tick became due",
       [w] {
         SetTimer(w, 1, 100, nullptr);
         plat::testing::AdvanceClock(100);
         // The tick is due but was never pumped, so the kill must drop it; a second kill finds no
         // timer and returns false.
         EXPECT_TRUE(KillTimer(w, 1));
         EXPECT_FALSE(KillTimer(w, 1));
       },
       {}},
      {"set again with a longer period",
       [w] {
         SetTimer(w, 1, 100, nullptr);
         plat::testing::AdvanceClock(50);
         // Re-setting restarts the count: nothing by 200 ms after the first set (150 ms into the
         // new period), then one tick at 250 ms, which is 200 ms after the re-set.
         EXPECT_EQ(SetTimer(w, 1, 200, nullptr), 1u);
         plat::testing::AdvanceClock(150);  // the old period would have ticked
         Pump();
         EXPECT_TRUE(Of(WM_TIMER, w).empty());
         plat::testing::AdvanceClock(50);
         KillTimer(w, 2);  // unknown id: nothing
       },
       {1}},
      {"same id on two windows is two timers",
       [w] {
         HWND other = Top(20, 0, 10, 10);
         SetTimer(w, 3, 100, nullptr);
         SetTimer(other, 3, 100, nullptr);
         // Killing the other window's id 3 must leave w's id 3 running.
         KillTimer(other, 3);
         plat::testing::AdvanceClock(100);
       },
       {3}},
      {"window timer id 0",
       [w] {
         EXPECT_NE(SetTimer(w, 0, 100, nullptr), 0u);
         plat::testing::AdvanceClock(100);
       },
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenLog().clear();
    c.act();
    Pump();
    EXPECT_EQ(TimerIds(w), c.expected);
    for (UINT_PTR id = 0; id < 4; ++id) KillTimer(w, id);
  }
}

TEST_F(TimersTest, ThreadTimersCallTheirProcedureFromDispatch) {
  g_fired.clear();
  // Thread timers (null window) get ids chosen by the system, and those ids must differ from each
  // other.
  UINT_PTR a = SetTimer(nullptr, 0, 50, RecordTick);
  UINT_PTR b = SetTimer(nullptr, 0, 100, RecordTick);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  plat::testing::AdvanceClock(50);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_TRUE(g_fired.empty());  // only DispatchMessage runs the procedure
  DispatchMessageA(&msg);
  EXPECT_EQ(g_fired, (std::vector<UINT_PTR>{a}));
  plat::testing::AdvanceClock(50);
  Pump();
  // At 100 ms, a ticks a second time and b ticks for the first time, which makes three calls.
  EXPECT_EQ(g_fired.size(), 3u);
  EXPECT_TRUE(KillTimer(nullptr, b));
  // At 200 ms, a is due at both 150 and 200, but because nothing was pumped in between the two
  // ticks merge into one; b is killed, so the list grows by a single a.
  plat::testing::AdvanceClock(100);
  Pump();
  EXPECT_EQ(g_fired, (std::vector<UINT_PTR>{a, a, b, a}));
  KillTimer(nullptr, a);
}

TEST_F(TimersTest, ThreadTimerIdsThatWrapNeverTakeALiveTimersId) {
  const UINT_PTR live = SetTimer(nullptr, 0, 1000, RecordTick);
  ASSERT_NE(live, 0u);
  std::set<UINT_PTR> seen;
  // Each new id is killed at once, so the counter, not a lack of free ids, decides which id comes
  // next; 0x10000 rounds over a range of 0x7FFF ids.
  for (int i = 0; i < 0x10000; ++i) {
    UINT_PTR id = SetTimer(nullptr, 0, 1000, RecordTick);
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 0x7FFFu);
    ASSERT_NE(id, live);
    KillTimer(nullptr, id);
    seen.insert(id);
  }
  // Twice round the counter: every id of the range but the live one was given out.
  EXPECT_EQ(seen.size(), 0x7FFFu - 1);
  KillTimer(nullptr, live);
}

TEST_F(TimersTest, ForgedOrStaleTimerMessagesCallNothing) {
  MSG msg{};
  msg.message = WM_TIMER;
  msg.wParam = 12345;
  msg.lParam = reinterpret_cast<LPARAM>(NeverCalled);
  // The id matches no timer, so the procedure named in lParam is not called and dispatch returns
  // 0.
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  g_fired.clear();
  UINT_PTR id = SetTimer(nullptr, 0, 10, RecordTick);
  plat::testing::AdvanceClock(10);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  KillTimer(nullptr, id);
  DispatchMessageA(&msg);  // killed between retrieval and dispatch
  EXPECT_TRUE(g_fired.empty());
}

TEST_F(TimersTest, DestroyingAWindowKillsItsTimers) {
  HWND w = Top(0, 0, 10, 10);
  SetTimer(w, 1, 100, nullptr);
  plat::testing::AdvanceClock(100);
  // The tick is already due but not yet pumped; destroying the window must drop it from the queue.
  DestroyWindow(w);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);  // a stale handle gets no timer
}

}  // namespace

TEST(TimerCaps, MultimediaTimerResolution) {
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
  // A size of 4 is smaller than TIMECAPS, so the call fails just as it does for a null pointer.
  EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_NOCANDO);
}
