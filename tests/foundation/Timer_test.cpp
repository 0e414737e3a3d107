// Window-less timers on the manual clock, and the duration texts.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/Time.h"
#include "foundation/Timer.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Headless.h"
#include "support/TraceCapture.h"

using SkyvaneLib::UITime;
using SkyvaneLib::UITimer;
using SkyvaneLib::UITimerCallback;
using SkyvaneLib::UITimerCallbackBase;

namespace {

// Durations format as hh:mm:ss with fractions dropped and negatives as zero: 3725.9 gives
// 01:02:05, and 360000 gives three hour digits; 1e300 is checked only for staying within lBuff.
TEST(UITimeText, DurationsAndTimes) {
  const struct {
    double seconds;
    const char* text;
  } durations[] = {{3725.9, "01:02:05"}, {-1, "00:00:00"}, {0, "00:00:00"}, {59.999, "00:00:59"},
                   {360000, "100:00:00"}, {1e300, nullptr}};
  for (const auto& d : durations) {
    SCOPED_TRACE(d.seconds);
    const char* text = UITime::GetDurationToTxt(d.seconds);
    if (d.text) {
      EXPECT_STREQ(text, d.text);
    }
    EXPECT_LT(strlen(text), sizeof UITime::lBuff);  // never past the shared buffer
  }
  UITime t;
  // The same split spelled out: 3725 s is 1 h, 2 m and 5 s.
  EXPECT_STREQ(t.GetTimeToTxt(3725), "1 h 2 m 5 s");
  EXPECT_STREQ(t.GetTimeToTxt(-5), "0 h 0 m 0 s");
  EXPECT_EQ(t.GetElapsedTime(), 0);  // never started
  t.StartTime();
  t.StopTime();
  t.StartTime();
  t.StopTime();
  // Two runs of no time in whole seconds of the day: at most one second boundary crossed on the way.
  EXPECT_GE(t.GetCumulTime(), 0);
  EXPECT_LE(t.GetCumulTime(), 1);
  const int ms = UITime::GetCurrentMiliSec();
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 999);
}

// An owner whose ticks are counted per timer identifier.
struct Owner {
  std::vector<int> ticks;
  bool throwing = false;
  // Records the timer identifier it was called with, then throws when asked, to test that the
  // dispatcher survives it.
  void OnTick(int id) {
    ticks.push_back(id);
    if (throwing) throw std::runtime_error("tick failed");
  }
};

// Counts destructor runs, to show which callbacks the timer deleted.
int g_callbacksDeleted = 0;
struct CountedCallback : UITimerCallback<Owner> {
  using UITimerCallback<Owner>::UITimerCallback;
  ~CountedCallback() override { ++g_callbacksDeleted; }
};

class TimerTest : public testsupport::HeadlessTest {
 protected:
  // Moving the manual clock alone fires nothing; ticks reach callbacks only when pending work is
  // pumped.
  static void Tick(uint32_t ms) {
    plat::testing::AdvanceClock(ms);
    plat::testing::PumpPending();
  }
};

TEST_F(TimerTest, EachTimerGetsOnlyItsOwnTicksAfterOneIsReplaced) {
  Owner a, b, c, d;
  auto timerA = std::make_unique<UITimer>();
  auto timerB = std::make_unique<UITimer>();
  auto timerC = std::make_unique<UITimer>();
  UITimerCallback<Owner> cbA(&a, &Owner::OnTick), cbB(&b, &Owner::OnTick), cbC(&c, &Owner::OnTick),
      cbD(&d, &Owner::OnTick);
  timerA->InitCallback(&cbA);
  timerB->InitCallback(&cbB);
  timerC->InitCallback(&cbC);
  timerA->UISetTimer(100, 0);
  timerB->UISetTimer(100, 0);
  timerC->UISetTimer(100, 0);
  plat::testing::AdvanceClock(100);
  EXPECT_TRUE(a.ticks.empty());  // nothing ticks until the loop dispatches
  plat::testing::PumpPending();
  EXPECT_EQ(a.ticks, std::vector<int>{timerA->GetTimerId()});

  const int oldB = timerB->GetTimerId();
  int entryB = -1;
  // Finds B's slot in the shared timer table so its reuse can be checked directly.
  for (int i = 0; i < UITimer::kMaxTimers; ++i)
    if (UITimer::enumTimer[i].id == oldB) entryB = i;
  ASSERT_GE(entryB, 0);
  timerB.reset();  // the middle one goes; its entry is taken again
  EXPECT_EQ(UITimer::enumTimer[entryB].id, -1);
  EXPECT_EQ(UITimer::enumTimer[entryB].callback, nullptr);
  auto timerD = std::make_unique<UITimer>();
  timerD->InitCallback(&cbD);
  timerD->UISetTimer(100, 0);
  // The reused slot gets a fresh identifier, so a late tick for B's old id cannot reach D.
  EXPECT_NE(timerD->GetTimerId(), oldB);
  EXPECT_EQ(UITimer::enumTimer[entryB].id, timerD->GetTimerId());
  EXPECT_EQ(UITimer::enumTimer[entryB].callback, &cbD);
  Tick(100);
  EXPECT_EQ(a.ticks.size(), 2u);
  // B's only tick came before it was destroyed.
  EXPECT_EQ(b.ticks.size(), 1u);
  EXPECT_EQ(c.ticks.size(), 2u);
  EXPECT_EQ(d.ticks, std::vector<int>{timerD->GetTimerId()});
  for (int id : c.ticks) EXPECT_EQ(id, timerC->GetTimerId());
  timerA.reset();
  Tick(100);
  EXPECT_EQ(a.ticks.size(), 2u);
  EXPECT_EQ(c.ticks.size(), 3u);
  // Only C and D are still alive.
  EXPECT_EQ(UITimer::m_NbInstance, 2);
}

// Ticks come a whole period after the start, late ones merge into one, a new start restarts the period, and
// no period is shorter than the system's 10 ms.
TEST_F(TimerTest, TicksFollowThePeriod) {
  Owner o;
  UITimerCallback<Owner> cb(&o, &Owner::OnTick);
  UITimer t;
  t.InitCallback(&cb);
  t.UISetTimer(100, 0);
  struct Step {
    uint32_t advance;
    size_t ticks;
  };
  // Cumulative time 99, 100, 199, 200, 550 and 650 ms: the 350 ms jump covers three periods but
  // yields one tick.
  const Step steps[] = {{99, 0}, {1, 1}, {99, 1}, {1, 2}, {350, 3}, {100, 4}};
  for (const Step& s : steps) {
    Tick(s.advance);
    EXPECT_EQ(o.ticks.size(), s.ticks) << "after " << s.advance << " ms more";
  }
  for (int id : o.ticks) EXPECT_EQ(id, t.GetTimerId());
  const int firstId = t.GetTimerId();
  t.UISetTimer(300, 0);  // the earlier system timer stops; the new one counts from now
  EXPECT_NE(t.GetTimerId(), firstId);
  Tick(299);
  EXPECT_EQ(o.ticks.size(), 4u);
  Tick(1);
  EXPECT_EQ(o.ticks.size(), 5u);
  // A period of 0 is raised to the 10 ms minimum.
  t.UISetTimer(0, 0);
  Tick(9);
  EXPECT_EQ(o.ticks.size(), 5u);
  Tick(1);
  EXPECT_EQ(o.ticks.size(), 6u);
}

TEST_F(TimerTest, AThrowingCallbackKeepsTicking) {
  Owner o;
  o.throwing = true;
  UITimerCallback<Owner> cb(&o, &Owner::OnTick);
  UITimer t;
  t.InitCallback(&cb);
  t.UISetTimer(10, 0);
  // The first callback throws, yet the second period still ticks.
  Tick(10);
  Tick(10);
  EXPECT_EQ(o.ticks.size(), 2u);
}

TEST_F(TimerTest, RebindingDeletesTheEarlierCallbackThroughTheBase) {
  Owner o;
  g_callbacksDeleted = 0;
  UITimer t;
  t.InitCallback(new CountedCallback(&o, &Owner::OnTick));
  auto* second = new CountedCallback(&o, &Owner::OnTick);
  // Rebinding deletes the earlier callback but keeps the new one, which the test must delete
  // itself.
  t.InitCallback(second);
  EXPECT_EQ(g_callbacksDeleted, 1);  // the derived destructor ran
  t.UISetTimer(50, 0);
  Tick(50);
  EXPECT_EQ(o.ticks.size(), 1u);
  // Deleting through the base pointer must still run the derived destructor.
  UITimerCallbackBase* base = second;
  delete base;
  EXPECT_EQ(g_callbacksDeleted, 2);
}

TEST_F(TimerTest, ATwentyFirstTimerIsRefusedWithATraceLineAndNeverTicks) {
  testsupport::TraceCapture trace;

  std::vector<std::unique_ptr<UITimer>> full;
  std::vector<Owner> owners(UITimer::kMaxTimers);
  std::vector<std::unique_ptr<UITimerCallback<Owner>>> callbacks;
  // Every one of the kMaxTimers table entries is taken before the extra timer is made.
  for (int i = 0; i < UITimer::kMaxTimers; ++i) {
    full.push_back(std::make_unique<UITimer>());
    callbacks.push_back(std::make_unique<UITimerCallback<Owner>>(&owners[i], &Owner::OnTick));
    full.back()->InitCallback(callbacks.back().get());
    full.back()->UISetTimer(100, 0);
  }
  Owner extraOwner;
  UITimerCallback<Owner> extraCb(&extraOwner, &Owner::OnTick);
  {
    UITimer extra;
    EXPECT_FALSE(extra.HasEntry());
    extra.InitCallback(&extraCb);
    extra.UISetTimer(100, 0);
    // A timer without an entry keeps id -1, never ticks, and leaves the other timers' ticks as
    // they were.
    EXPECT_EQ(extra.GetTimerId(), -1);
    Tick(100);
    EXPECT_TRUE(extraOwner.ticks.empty());
    for (const Owner& o : owners) EXPECT_EQ(o.ticks.size(), 1u);  // the others are untouched
  }
  EXPECT_TRUE(trace.Contains("no free timer entry")) << trace.Text();
  full.clear();
}

}  // namespace
