/*
 * Tests UIThread's slot numbering, gated start, CPU choice and affinity, and UIThreadSafe's usage
 * measurement. UIThread objects share a pool of MAX_THREAD numbered slots and a per-CPU load table
 * set through SetPourcentThreadSafe. ChooseCPU reads that table when a thread is placed. Each test
 * that writes loads puts them back to 0 so later tests see idle CPUs. UIThreadSafe reads its clock
 * and CPU times through a source installed with SetSource, which the usage test replaces with
 * FakeTimes and removes at the end.
 */
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"
#include "support/TraceCapture.h"

namespace SkyvaneLib {
// Declared inside SkyvaneLib so it can reach UIThreadSafe's private m_lock and m_monitors; it
// takes m_lock so the swap of a monitor pointer never races a reader of the table.
struct UIThreadSafeTestAccess {
  static void SetMonitor(UIThreadSafe& safe, int cpu, UIThread* monitor) {
    std::lock_guard<std::mutex> lock(safe.m_lock);
    safe.m_monitors[cpu] = monitor;
  }
};
}  // namespace SkyvaneLib

using SkyvaneLib::UIThread;
using SkyvaneLib::UIThreadSafe;
using SkyvaneLib::UIThreadSafeSource;
using SkyvaneLib::UIThreadSafeTestAccess;

namespace {

using testsupport::TraceCapture;

struct Flag {
  std::atomic<bool> ran{false};
};

// Thread routine whose only effect is the flag, so a test can tell whether the routine ran at all.
DWORD WINAPI SetFlag(LPVOID p) {
  static_cast<Flag*>(p)->ran = true;
  return 0;
}

TEST(UIThread, TheHundredAndFirstObjectIsRefused) {
  const int live = UIThread::GetNbInstanceThread();
  std::vector<std::unique_ptr<UIThread>> threads;
  // Starts from the objects other tests still hold, so exactly enough are made to reach MAX_THREAD
  // live slots.
  for (int i = live; i < UIThread::MAX_THREAD; ++i) threads.push_back(std::make_unique<UIThread>());
  TraceCapture trace;
  UIThread extra;
  // A refused object carries MAX_THREAD, one past the last valid slot number, instead of a slot.
  EXPECT_EQ(extra.GetNumThread(), UIThread::MAX_THREAD);
  Flag flag;
  EXPECT_FALSE(extra.InitThread(&SetFlag, 0, &flag, true));
  EXPECT_FALSE(extra.Run());
  EXPECT_TRUE(trace.Has("Limite thread (100)"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIThread::InitThread", "Limite thread (100)"));
  // The refused object is still counted: MAX_THREAD held slots plus the extra one.
  EXPECT_EQ(UIThread::GetNbInstanceThread(), UIThread::MAX_THREAD + 1);
  threads.clear();
  UIThread again;
  // Clearing the vector frees slots, so the next object gets a valid number again.
  EXPECT_LT(again.GetNumThread(), UIThread::MAX_THREAD);
}

TEST(UIThread, SlotsStayUniqueWhenObjectsDieOutOfOrder) {
  auto a = std::make_unique<UIThread>();
  auto b = std::make_unique<UIThread>();
  auto c = std::make_unique<UIThread>();
  // Frees the middle slot; d may take it, but must not share a number with a or c, which are still
  // alive.
  b.reset();
  UIThread d;
  EXPECT_NE(d.GetNumThread(), a->GetNumThread());
  EXPECT_NE(d.GetNumThread(), c->GetNumThread());

  // Creation and destruction on many threads at once never hands one slot to two live objects.
  std::mutex liveLock;
  std::set<int> live;
  std::atomic<int> collisions{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        UIThread t;
        // Objects without a slot all share the out-of-range number, so they are left out of the
        // uniqueness check.
        if (t.GetNumThread() >= UIThread::MAX_THREAD) continue;
        {
          std::lock_guard<std::mutex> lock(liveLock);
          // insert reports false when another worker's live object already holds this number.
          if (!live.insert(t.GetNumThread()).second) ++collisions;
        }
        // Erased while t still owns its slot, so the set never keeps a number that has already
        // been freed and handed out again.
        std::lock_guard<std::mutex> lock(liveLock);
        live.erase(t.GetNumThread());
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(collisions, 0);
}

TEST(UIThread, NothingRunsBeforeRun) {
  Flag flag;
  {
    UIThread t;
    // The last argument true creates the thread gated: it exists and has an identifier but waits
    // for Run.
    ASSERT_TRUE(t.InitThread(&SetFlag, THREAD_PRIORITY_LOWEST, &flag, true));
    EXPECT_NE(t.GetIdentifiantThread(), 0u);
    HANDLE h = UIThread::GetHandleThreadById(t.GetNumThread());
    ASSERT_NE(h, nullptr);
    // A 20 ms wait that times out shows the gated thread has not finished.
    EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(flag.ran);
    EXPECT_TRUE(t.Run());
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(flag.ran);
    EXPECT_TRUE(t.ExitThread());
  }
  // An object destroyed before Run takes its gated thread with it, and the routine never runs.
  Flag never;
  {
    UIThread t;
    ASSERT_TRUE(t.InitThread(&SetFlag, 0, &never, true));
  }
  EXPECT_FALSE(never.ran);

  UIThread empty;
  // A null routine or a null parameter is refused, and an object without a thread refuses Run and
  // Stop.
  EXPECT_FALSE(empty.InitThread(nullptr, 0, &flag, true));
  EXPECT_FALSE(empty.InitThread(&SetFlag, 0, nullptr, true));
  EXPECT_FALSE(empty.Run());
  EXPECT_FALSE(empty.Stop());
}

// ChooseCPU returns the 0-based index of the lowest load, the first one on ties, and -1 when every
// load is 1000 or more: {30, 10, 10, 50} gives 1, and {999, 1000} gives 0.
TEST(UIThread, ChoosesTheFirstLeastLoadedCPU) {
  struct Case {
    std::vector<int> loads;
    int expected;  // 0-based, -1 for none
  };
  const Case cases[] = {
      {{30, 10, 10, 50}, 1},
      {{1000, 1000, 2000, 5000}, -1},
      {{999, 1000}, 0},
      {{0}, 0},
      {{50, 40, 30, 20}, 3},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.loads.size(); ++i) UIThread::SetPourcentThreadSafe(static_cast<int>(i), c.loads[i]);
    EXPECT_EQ(UIThread::ChooseCPU(static_cast<int>(c.loads.size())), c.expected);
  }
  // The load table is shared across tests, so every slot up to MAX_CPU is reset.
  for (int i = 0; i < UIThread::MAX_CPU; ++i) UIThread::SetPourcentThreadSafe(i, 0);
}

TEST(UIThread, PlacementPinsTheThreadOrKeepsTheProcessPlacement) {
  const int count = UIThread::GetCPUCount();
  ASSERT_GE(count, 1);
  TraceCapture trace;
  // Only the last CPU is lightly loaded.
  for (int i = 0; i < count; ++i) UIThread::SetPourcentThreadSafe(i, i == count - 1 ? 5 : 1000);
  Flag flag;
  UIThread placed;
  // The last argument false places the thread on the chosen CPU at creation.
  ASSERT_TRUE(placed.InitThread(&SetFlag, 0, &flag, false));
  cpu_set_t set;
  // The identifier is passed as a kernel thread id; the mask must hold exactly one CPU.
  ASSERT_EQ(sched_getaffinity(static_cast<pid_t>(placed.GetIdentifiantThread()), sizeof(set), &set), 0);
  EXPECT_EQ(CPU_COUNT(&set), 1);
  // The trace names CPUs from 1: the last CPU, index count - 1, appears as count.
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIThread::SetThreadOnCPU",
                               "Affinité du thread (" + std::to_string(placed.GetNumThread()) + ") CPU (" +
                                   std::to_string(count) + ")"));

  // With every CPU at 1000 there is no choice; InitThread still succeeds and traces the affinity
  // failure instead of pinning.
  for (int i = 0; i < count; ++i) UIThread::SetPourcentThreadSafe(i, 1000);
  UIThread unplaced;
  ASSERT_TRUE(unplaced.InitThread(&SetFlag, 0, &flag, false));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIThread::InitThread",
                               "Thread affinité Ko thread (" + std::to_string(unplaced.GetNumThread()) +
                                   ") identifiant (" + std::to_string(unplaced.GetIdentifiantThread()) + ") "));

  const std::string machine = " CPU machine à (" + std::to_string(count) + ") CPU";
  // SetThreadOnCPU accepts 1 to count, so both 0 and count + 1 are refused with a trace line.
  EXPECT_FALSE(placed.SetThreadOnCPU(0));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIThread::SetThreadOnCPU", "Erreur : demande (0)" + machine));
  EXPECT_FALSE(placed.SetThreadOnCPU(count + 1));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIThread::SetThreadOnCPU",
                               "Erreur : demande (" + std::to_string(count + 1) + ")" + machine));
  EXPECT_FALSE(placed.SetProcessOnCPU(0));
  for (int i = 0; i < UIThread::MAX_CPU; ++i) UIThread::SetPourcentThreadSafe(i, 0);
}

// Injected clock and CPU times.
struct FakeTimes {
  static inline DWORD tick = 0;
  static inline ULONGLONG systemTotal = 0, processTotal = 0;
  static inline int reads = 0;
  static DWORD Tick() { return tick; }
  // Splits a 64-bit count into the FILETIME low and high halves.
  static void Put(ULONGLONG v, LPFILETIME f) {
    f->dwLowDateTime = static_cast<DWORD>(v);
    f->dwHighDateTime = static_cast<DWORD>(v >> 32);
  }
  // Idle is always 0 and kernel plus user equals systemTotal; reads counts how often the system
  // times were fetched.
  static BOOL System(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
    ++reads;
    Put(0, idle);
    Put(systemTotal / 2, kernel);
    Put(systemTotal - systemTotal / 2, user);
    return TRUE;
  }
  // Kernel plus user equals processTotal, split three to one.
  static BOOL Process(HANDLE, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
    Put(0, creation);
    Put(0, exit);
    Put(processTotal / 4, kernel);
    Put(processTotal - processTotal / 4, user);
    return TRUE;
  }
};

DWORD WINAPI Idle(LPVOID) { return 0; }

TEST(UIThreadSafe, UsageFromInjectedTimes) {
  // Static, so the source stays valid for as long as UIThreadSafe may still read it after
  // SetSource.
  static const UIThreadSafeSource source = {&FakeTimes::Tick, &FakeTimes::System, &FakeTimes::Process};
  UIThreadSafe::SetSource(&source);
  UIThreadSafe safe;
  int dummy = 0;
  UIThread monitor;  // gated, never run: only its identifier matters here
  ASSERT_TRUE(monitor.InitThread(&Idle, 0, &dummy, true));
  // Only CPU 0 gets a monitor, so GetUsage should report cpu 0 for this identifier.
  UIThreadSafeTestAccess::SetMonitor(safe, 0, &monitor);
  const DWORD id = monitor.GetIdentifiantThread();

  struct Step {
    DWORD tick;
    ULONGLONG systemTotal, processTotal;
    short usage;
    int reads;  // system-time reads so far
  };
  const Step steps[] = {
      {1000, 10000, 1000, 0, 1},    // first measurement: snapshot only
      {1200, 20000, 9000, 0, 1},    // within 250 ms: the same value, times not read
      {1300, 11000, 1250, 25, 2},   // 250 of 1000
      {1600, 11000, 1250, 25, 3},   // no system time passed: the value stays
      {1900, 13000, 2250, 50, 4},   // 1000 of 2000
  };
  // Usage is 100 times the process-time delta over the system-time delta since the last read: the
  // third step gives 100 * (1250 - 1000) / (11000 - 10000) = 25, measured against the first step
  // because the second was never read.
  FakeTimes::reads = 0;
  EXPECT_TRUE(safe.IsFirstRun(0));
  for (const Step& s : steps) {
    FakeTimes::tick = s.tick;
    FakeTimes::systemTotal = s.systemTotal;
    FakeTimes::processTotal = s.processTotal;
    int cpu = -1;
    EXPECT_EQ(safe.GetUsage(id, cpu), s.usage) << "tick " << s.tick;
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(FakeTimes::reads, s.reads) << "tick " << s.tick;
  }
  EXPECT_FALSE(safe.IsFirstRun(0));
  // The last measurement was at 1900; 200 ms later is too soon, and 251 ms later is enough.
  FakeTimes::tick = 2100;
  EXPECT_FALSE(safe.EnoughTimePassed(0));
  FakeTimes::tick = 2151;
  EXPECT_TRUE(safe.EnoughTimePassed(0));

  int untouched = -7;
  // An identifier no monitor owns yields 0 and leaves the cpu argument as it was.
  EXPECT_EQ(safe.GetUsage(id + 1000000, untouched), 0);
  EXPECT_EQ(untouched, -7);

  FILETIME a{5, 1}, b{7, 0};
  // a is 0x1_00000005 and b is 7, so the difference is 0x100000000 - 2.
  EXPECT_EQ(UIThreadSafe::SubtractTimes(a, b), 0x100000000ull - 2);
  // Clears the monitor pointer before the stack monitor dies and restores the default time source
  // for later tests.
  UIThreadSafeTestAccess::SetMonitor(safe, 0, nullptr);
  UIThreadSafe::SetSource(nullptr);
}

TEST(UIThreadSafe, MonitorsStartAndStopOnRequest) {
  const int before = UIThread::GetNbInstanceThread();
  UIThreadSafe safe;
  EXPECT_FALSE(safe.UseThreadSafe());
  // Starting the monitors adds one UIThread per CPU, capped at MAX_CPU, and closing them removes
  // exactly those.
  EXPECT_EQ(UIThread::GetNbInstanceThread(), before + std::min(UIThread::GetCPUCount(), int{UIThread::MAX_CPU}));
  EXPECT_FALSE(safe.CloseThreadSafe());
  EXPECT_EQ(UIThread::GetNbInstanceThread(), before);
  EXPECT_EQ(UIThreadSafe::ThreadUsage(nullptr), 0u);
  for (int i = 0; i < UIThread::MAX_CPU; ++i) UIThread::SetPourcentThreadSafe(i, 0);
}

}  // namespace
