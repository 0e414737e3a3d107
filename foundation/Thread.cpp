/*
 * Thread objects over a Win32-style thread API, plus a per-CPU load monitor. Each UIThread takes a
 * slot in a shared static handle table under SlotLock. InitThread creates the thread suspended and
 * stores its handle there, Run resumes it, ExitThread waits for it, and the destructor closes the
 * handle and frees the slot. UIThreadSafe starts one UIThread per CPU, each pinned to its CPU and
 * running ThreadUsage, which measures the process's share of CPU time and publishes it to
 * PourcentThreadSafe. ChooseCPU reads those values to place new threads on the least loaded CPU,
 * and one manual-reset event stops all monitors together.
 */
#include "foundation/Thread.h"

#include <ctime>

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

// Indexed by slot. An entry is null until InitThread stores a handle, and becomes null again once
// the destructor closes it.
HANDLE UIThread::m_hThread[UIThread::MAX_THREAD];
std::atomic<int> UIThread::m_NbInstance{0};
// The last usage published by the monitor pinned to each CPU; ChooseCPU compares these values.
std::atomic<int> UIThread::PourcentThreadSafe[UIThread::MAX_CPU];

namespace {

// Guards taking and freeing slots of m_hThread: objects are created and destroyed on several threads, and a
// thread may delete its own object.
std::mutex& SlotLock() {
  // Allocated once and never destroyed, so it stays usable by objects destroyed during program
  // exit.
  static std::mutex& m = *new std::mutex;
  return m;
}
bool g_slotTaken[UIThread::MAX_THREAD];  // guarded by SlotLock()

DWORD SystemTick() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds from the monotonic clock, truncated to 32 bits. Callers compare ticks by unsigned
  // subtraction, which stays correct across the wrap.
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

// The default measurement source. SetSource can swap in another, and null restores this one.
const UIThreadSafeSource kSystemSource = {&SystemTick, &GetSystemTimes, &GetProcessTimes};
std::atomic<const UIThreadSafeSource*> g_source{&kSystemSource};

// Joins the two 32-bit halves, so high 1 and low 5 give 4294967301.
ULONGLONG ToU64(const FILETIME& f) { return (ULONGLONG{f.dwHighDateTime} << 32) | f.dwLowDateTime; }

}  // namespace

// m_iIndex starting at MAX_THREAD means no slot, and it keeps that value when every slot is taken.
UIThread::UIThread() : m_dwThreadId(0), m_iIndex(MAX_THREAD), m_dwProcessAffinity(0), m_dwSystemAffinity(0) {
  {
    std::lock_guard<std::mutex> lock(SlotLock());
    for (int i = 0; i < MAX_THREAD; ++i) {
      if (!g_slotTaken[i]) {
        g_slotTaken[i] = true;
        m_hThread[i] = nullptr;
        m_iIndex = i;
        break;
      }
    }
    // Counted even without a slot, so the instance count can exceed the number of slots in use.
    ++m_NbInstance;
  }
  if (m_iIndex < MAX_THREAD) {
    UITraceFunc::__Trace2("UIThread::UIThread (%d) ", m_iIndex);
  } else {
    UITraceFunc::__Trace2("Limite thread (%d)", static_cast<int>(MAX_THREAD));
  }
}

UIThread::~UIThread() {
  HANDLE handle = nullptr;
  if (m_iIndex < MAX_THREAD) {
    std::lock_guard<std::mutex> lock(SlotLock());
    handle = m_hThread[m_iIndex];
  }
  DWORD count = 0;
  // A missing handle or a failed query reports a count of 0.
  if (!handle || !GetProcessHandleCount(handle, &count)) count = 0;
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::~UIThread", __LINE__, "HandleCount du thread (%d) identifiant (%d) count(%d)",
                       m_iIndex, static_cast<int>(m_dwThreadId), static_cast<int>(count));
  TraceCountHandleProcess();
  if (m_iIndex < MAX_THREAD) {
    if (handle) {
      // A thread still running goes on, detached; one still at its gate leaves without running.
      if (CloseHandle(handle)) {
        UITraceFunc::TraceAt("SkyvaneLib::UIThread::~UIThread", __LINE__, "CloseHandle du thread (%d) identifiant (%d)",
                             m_iIndex, static_cast<int>(m_dwThreadId));
      } else {
        UITraceFunc::TraceAt("SkyvaneLib::UIThread::~UIThread", __LINE__,
                             "Impossible de CloseHandle le thread (%d) identifiant (%d) error (%d)", m_iIndex,
                             static_cast<int>(m_dwThreadId), static_cast<int>(GetLastError()));
      }
    }
    std::lock_guard<std::mutex> lock(SlotLock());
    // The slot is cleared and released in one locked step, so another constructor can reuse it
    // only after its handle is gone.
    m_hThread[m_iIndex] = nullptr;
    g_slotTaken[m_iIndex] = false;
  }
  // Every object is uncounted here, slotted or not, matching the constructor.
  std::lock_guard<std::mutex> lock(SlotLock());
  --m_NbInstance;
}

bool UIThread::InitThread(LPTHREAD_START_ROUTINE start, int priority, void* parameter, bool keepAffinity) {
  static const char kName[] = "SkyvaneLib::UIThread::InitThread";
  // A null parameter is refused, as well as a null routine.
  if (!start || !parameter) return false;
  if (m_iIndex >= MAX_THREAD) {
    UITraceFunc::TraceAt(kName, __LINE__, "Limite thread (%d)", static_cast<int>(MAX_THREAD));
    return false;
  }
  DWORD id = 0;
  // Created suspended so that priority and affinity apply before the routine runs; Run resumes it.
  HANDLE handle = CreateThread(nullptr, 0, start, parameter, CREATE_SUSPENDED, &id);
  if (!handle) {
    UITraceFunc::TraceAt(kName, __LINE__, "Impossible de creer le thread (%d) error (%d)", m_iIndex,
                         static_cast<int>(GetLastError()));
    return false;
  }
  // A handle left in the slot by an earlier InitThread on this object is closed after the new one
  // is stored.
  HANDLE previous;
  {
    std::lock_guard<std::mutex> lock(SlotLock());
    previous = m_hThread[m_iIndex];
    m_hThread[m_iIndex] = handle;
  }
  if (previous) CloseHandle(previous);
  m_dwThreadId = id;
  UITraceFunc::TraceAt(kName, __LINE__, "Creation du thread (%d) identifiant (%d) ", m_iIndex, static_cast<int>(id));

  const bool prioritySet = SetThreadPriority(handle, priority) != FALSE;
  // error keeps the first failure's code, so a priority failure is not overwritten by a later mask
  // failure.
  DWORD error = prioritySet ? 0 : GetLastError();
  if (prioritySet) UITraceFunc::TraceAt(kName, __LINE__, "Initialisation de la priorite %d", priority);
  const bool masksRead = GetProcessAffinityMask(GetCurrentProcess(), &m_dwProcessAffinity, &m_dwSystemAffinity) != FALSE;
  if (!masksRead && prioritySet) error = GetLastError();
  UITraceFunc::TraceAt(kName, __LINE__, "Process affinité (%d) (%d)", static_cast<int>(m_dwProcessAffinity),
                       static_cast<int>(m_dwSystemAffinity));
  // On this path the new thread stays in the slot, still suspended, until its handle is closed.
  if (!prioritySet || !masksRead) {
    UITraceFunc::TraceAt(kName, __LINE__, "Impossible d'initialiser la priorite %d", static_cast<int>(error));
    return false;
  }
  // keepAffinity leaves placement to the caller, as UseThreadSafe does with SetThreadOnCPU.
  if (keepAffinity) return true;

  const int cpu = ChooseCPU(GetCPUCount());
  if (cpu >= 0) {
    // ChooseCPU counts from 0 and SetThreadOnCPU from 1.
    SetThreadOnCPU(cpu + 1);
  } else {
    UITraceFunc::TraceAt(kName, __LINE__, "Thread affinité Ko thread (%d) identifiant (%d) ", m_iIndex,
                         static_cast<int>(id));
  }
  return true;
}

// Picks the lowest load among the first count CPUs, with ties going to the lower index, so loads
// 40, 15, 15 give CPU 1. Returns -1 when count is 0 or every load is 1000 or more.
int UIThread::ChooseCPU(int count) {
  int best = 1000;
  int chosen = -1;
  for (int i = 0; i < count && i < MAX_CPU; ++i) {
    const int load = PourcentThreadSafe[i].load();
    if (load < best) {
      best = load;
      chosen = i;
    }
  }
  return chosen;
}

bool UIThread::Run() {
  HANDLE handle = GetHandleThreadById(m_iIndex);
  // ResumeThread reports failure as (DWORD)-1.
  if (handle && ResumeThread(handle) != static_cast<DWORD>(-1)) {
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::Run", __LINE__, "Demarrage du thread (%d) identifiant (%d)", m_iIndex,
                         static_cast<int>(m_dwThreadId));
    return true;
  }
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::Run", __LINE__,
                       "Impossible de demarrer du thread (%d) identifiant (%d) error (%d)", m_iIndex,
                       static_cast<int>(m_dwThreadId), static_cast<int>(handle ? GetLastError() : ERROR_INVALID_HANDLE));
  return false;
}

bool UIThread::Stop() {
  // Never stops the thread and always returns false. The logged code is ERROR_NOT_SUPPORTED when a
  // handle exists and ERROR_INVALID_HANDLE otherwise.
  const DWORD error = GetHandleThreadById(m_iIndex) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE;
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::Stop", __LINE__,
                       "Impossible d'arreter du thread (%d) identifiant (%d) error (%d)", m_iIndex,
                       static_cast<int>(m_dwThreadId), static_cast<int>(error));
  return false;
}

// Only waits, up to kExitWaitMs, and always returns true; it never ends the thread itself. The
// routine must return on its own, as ThreadUsage does once the stop event is set.
bool UIThread::ExitThread() {
  HANDLE handle = GetHandleThreadById(m_iIndex);
  const DWORD wait = handle ? WaitForSingleObject(handle, kExitWaitMs) : WAIT_FAILED;
  if (wait == WAIT_OBJECT_0) {
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::ExitThread", __LINE__, "TerminateThread (%d) identifiant (%d)",
                         m_iIndex, static_cast<int>(m_dwThreadId));
  } else {
    const DWORD error = wait == WAIT_TIMEOUT ? WAIT_TIMEOUT : handle ? GetLastError() : ERROR_INVALID_HANDLE;
    // Only a timeout is passed to plat::NoteThreadLeftRunning; a failed wait is just logged.
    if (wait == WAIT_TIMEOUT) plat::NoteThreadLeftRunning();
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::ExitThread", __LINE__,
                         "Impossible TerminateThread (%d) identifiant (%d) error (%d)", m_iIndex,
                         static_cast<int>(m_dwThreadId), static_cast<int>(error));
  }
  return true;
}

bool UIThread::SetThreadOnCPU(int cpu) {
  const int count = GetCPUCount();
  // cpu is 1-based and may not exceed the machine's count or MAX_CPU; cpu 3 sets mask bit 2, value
  // 4.
  if (cpu < 1 || cpu > count || cpu > MAX_CPU) {
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::SetThreadOnCPU", __LINE__, "Erreur : demande (%d) CPU machine à (%d) CPU",
                         cpu, count);
    return false;
  }
  HANDLE handle = GetHandleThreadById(m_iIndex);
  if (handle && SetThreadAffinityMask(handle, DWORD_PTR{1} << (cpu - 1)) != 0) {
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::SetThreadOnCPU", __LINE__, "Affinité du thread (%d) CPU (%d)", m_iIndex,
                         cpu);
    return true;
  }
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::SetThreadOnCPU", __LINE__,
                       "Impossible de lier l'affinité du Thread (%d) error (%d)", m_iIndex,
                       static_cast<int>(handle ? GetLastError() : ERROR_INVALID_HANDLE));
  return false;
}

bool UIThread::SetProcessOnCPU(int count) {
  const int cpus = GetCPUCount();
  if (count < 1 || count > cpus || count > MAX_CPU) {
    UITraceFunc::TraceAt("SkyvaneLib::UIThread::SetProcessOnCPU", __LINE__,
                         "Erreur : demande (%d) CPU machine à (%d) CPU", count, cpus);
    return false;
  }
  // Covers the first count CPUs, so 4 gives 0xF; a count of 64 or more sets all bits without
  // shifting.
  const DWORD_PTR mask = count >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;
  if (SetProcessAffinityMask(GetCurrentProcess(), mask)) return true;
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::SetProcessOnCPU", __LINE__,
                       "Impossible de l'affinité du Process (%d) error (%d)", m_iIndex,
                       static_cast<int>(GetLastError()));
  return false;
}

DWORD UIThread::GetIdentifiantThread() { return m_dwThreadId; }
int UIThread::GetNumThread() { return m_iIndex; }

HANDLE UIThread::GetHandleThreadById(int i) {
  if (i < 0 || i >= MAX_THREAD) return nullptr;
  std::lock_guard<std::mutex> lock(SlotLock());
  return m_hThread[i];
}

// Returns the table itself, which callers then read without SlotLock.
HANDLE* UIThread::GetHandleThread() { return m_hThread; }
int UIThread::GetNbInstanceThread() { return m_NbInstance.load(); }
HANDLE UIThread::GetProcess() { return GetCurrentProcess(); }

int UIThread::GetCPUCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

void UIThread::SetPourcentThreadSafe(int cpu, int percent) {
  // Out-of-range CPUs are ignored.
  if (cpu >= 0 && cpu < MAX_CPU) PourcentThreadSafe[cpu] = percent;
}

void UIThread::TraceCountHandleProcess() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) count = 0;
  UITraceFunc::TraceAt("SkyvaneLib::UIThread::TraceCountHandleProcess", __LINE__, "HandleCount du processus (0x%X) count(%d)",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetCurrentProcess())),
                       static_cast<int>(count));
}

// ---------------------------------------------------------------------------------------------------------------

UIThreadSafe::UIThreadSafe()
    : m_systemKernel(0), m_systemUser(0), m_processKernel(0), m_processUser(0), m_usage{}, m_lastTick{},
      m_monitors{} {
  for (auto& b : m_busy) b = 0;
  // Manual reset and initially clear: once set it stays set, so one SetEvent wakes every monitor.
  m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

UIThreadSafe::~UIThreadSafe() {
  CloseThreadSafe();
  if (m_hStop) CloseHandle(m_hStop);
}

void UIThreadSafe::SetSource(const UIThreadSafeSource* source) { g_source = source ? source : &kSystemSource; }

bool UIThreadSafe::UseThreadSafe() {
  const int count = UIThread::GetCPUCount();
  // Clearing the event lets monitors started after an earlier CloseThreadSafe keep running.
  if (m_hStop) ResetEvent(m_hStop);
  for (int i = 0; i < count && i < UIThread::MAX_CPU; ++i) {
    UIThread* monitor = new (std::nothrow) UIThread();
    if (!monitor) {
      UITraceFunc::__Trace2("mp_ThreadActionUser null");
      continue;
    }
    // this is the parameter ThreadUsage receives. keepAffinity is true because the monitor is
    // pinned just below.
    monitor->InitThread(&UIThreadSafe::ThreadUsage, THREAD_PRIORITY_NORMAL, this, true);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Stored before Run, because the thread, still suspended, finds its CPU by looking up its
      // own id in this table.
      m_monitors[i] = monitor;
    }
    monitor->SetThreadOnCPU(i + 1);
    monitor->Run();
  }
  // Returns false even when monitors started.
  return false;
}

bool UIThreadSafe::CloseThreadSafe() {
  // Every monitor is woken first, then each one is waited for.
  if (m_hStop) SetEvent(m_hStop);
  for (int i = 0; i < UIThread::MAX_CPU; ++i) {
    UIThread* monitor;
    {
      // Out of the table before it goes: the other monitors look up their own thread in it.
      std::lock_guard<std::mutex> lock(m_lock);
      monitor = m_monitors[i];
      m_monitors[i] = nullptr;
    }
    if (!monitor) continue;
    monitor->ExitThread();
    delete monitor;
  }
  return false;
}

// Identifies the calling monitor by its thread id and sets cpu to its index. An unknown id returns
// 0 and leaves cpu unchanged.
short UIThreadSafe::GetUsage(unsigned long threadId, int& cpu) {
  const int count = UIThread::GetCPUCount();
  int found = -1;
  short result = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < count && i < UIThread::MAX_CPU; ++i) {
      if (m_monitors[i] && m_monitors[i]->GetIdentifiantThread() == threadId) {
        found = i;
        break;
      }
    }
    if (found < 0) return 0;
    result = m_usage[found];
  }
  cpu = found;
  // m_busy admits one measurement per CPU at a time; a second caller for the same CPU gets the
  // cached value instead of waiting.
  if (m_busy[found].fetch_add(1) != 0) {
    --m_busy[found];
    return result;
  }
  const UIThreadSafeSource* source = g_source.load();
  {
    // One measurement at a time: each one needs the previous snapshot and replaces it.
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD now = source->tickCount();
    FILETIME idle, sysKernel, sysUser, creation, exit, procKernel, procUser;
    // Measures only on a CPU's first call or after more than 250 ms. The first call just records
    // the snapshot, so the usage keeps its previous value, 0 at first.
    if ((m_lastTick[found] == 0 || now - m_lastTick[found] > 250) &&
        source->systemTimes(&idle, &sysKernel, &sysUser) &&
        source->processTimes(GetCurrentProcess(), &creation, &exit, &procKernel, &procUser)) {
      const ULONGLONG systemKernel = ToU64(sysKernel), systemUser = ToU64(sysUser);
      const ULONGLONG processKernel = ToU64(procKernel), processUser = ToU64(procUser);
      if (m_lastTick[found] != 0) {
        // Unsigned differences against a snapshot shared by all CPUs, so each measurement compares
        // with the last one taken by any monitor. A system delta of 4,000,000 and a process delta
        // of 1,000,000 give 25.
        const ULONGLONG systemDelta = (systemKernel + systemUser) - (m_systemKernel + m_systemUser);
        const ULONGLONG processDelta = (processKernel + processUser) - (m_processKernel + m_processUser);
        // A zero system delta keeps the last usage rather than dividing by zero.
        if (systemDelta != 0) {
          m_usage[found] = static_cast<short>(100.0 * static_cast<double>(processDelta) / static_cast<double>(systemDelta));
        }
      }
      m_systemKernel = systemKernel;
      m_systemUser = systemUser;
      m_processKernel = processKernel;
      m_processUser = processUser;
      m_lastTick[found] = now;
      result = m_usage[found];
    }
  }
  --m_busy[found];
  return result;
}

bool UIThreadSafe::IsFirstRun(int cpu) {
  if (cpu < 0 || cpu >= UIThread::MAX_CPU) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  // True until the CPU's first measurement has stored a tick.
  return m_lastTick[cpu] == 0;
}

bool UIThreadSafe::EnoughTimePassed(int cpu) {
  if (cpu < 0 || cpu >= UIThread::MAX_CPU) return false;
  const DWORD now = g_source.load()->tickCount();
  std::lock_guard<std::mutex> lock(m_lock);
  // The same 250 ms rule as GetUsage, in unsigned arithmetic so it holds across the tick wrap.
  return now - m_lastTick[cpu] > 250;
}

ULONGLONG UIThreadSafe::SubtractTimes(const FILETIME& a, const FILETIME& b) { return ToU64(a) - ToU64(b); }

DWORD WINAPI UIThreadSafe::ThreadUsage(LPVOID parameter) {
  if (!parameter) return 0;
  auto* self = static_cast<UIThreadSafe*>(parameter);
  for (;;) {
    int cpu = -1;
    const short usage = self->GetUsage(GetCurrentThreadId(), cpu);
    // Publishes the value where ChooseCPU reads it.
    if (cpu >= 0) UIThread::SetPourcentThreadSafe(cpu, usage);
    // A second between measurements; the stop event ends the wait (and the monitor) at once.
    if (WaitForSingleObject(self->m_hStop, 1000) != WAIT_TIMEOUT) break;
  }
  return 0;
}

}  // namespace SkyvaneLib
