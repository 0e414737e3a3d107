// Worker threads in a process-wide table of 100, created gated with a priority and placed on the least-loaded
// CPU; and the per-CPU load monitors that feed that placement.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "plat/kernel.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class UIThread {
 public:
  enum { MAX_THREAD = 100, MAX_CPU = 64 };

  UIThread();
  ~UIThread();
  UIThread(const UIThread&) = delete;
  UIThread& operator=(const UIThread&) = delete;

  // Creates the thread waiting at its start gate, sets its priority and, unless keepAffinity, pins it to the
  // least-loaded CPU. True when the thread exists with its priority set.
  bool InitThread(LPTHREAD_START_ROUTINE start, int priority, void* parameter, bool keepAffinity);
  bool Run();
  // Threads are never suspended from outside here: Stop always fails and says so in the trace.
  bool Stop();
  // Threads are never killed: waits a bounded time for the thread to end and traces the outcome; one still
  // running goes on, detached, when the object is destroyed. True in both cases.
  bool ExitThread();
  bool SetThreadOnCPU(int cpu);      // counted from 1
  bool SetProcessOnCPU(int count);

  DWORD GetIdentifiantThread();
  int GetNumThread();

  static HANDLE GetHandleThreadById(int i);
  static HANDLE* GetHandleThread();
  static int GetNbInstanceThread();
  static HANDLE GetProcess();
  static int GetCPUCount();
  static void SetPourcentThreadSafe(int cpu, int percent);
  static void TraceCountHandleProcess();
  // The 0-based CPU of the lowest published load among the first `count` (the first one wins a tie), or -1
  // when none is under 1000.
  static int ChooseCPU(int count);

  static HANDLE m_hThread[MAX_THREAD];            // guarded by the slot lock
  static std::atomic<int> m_NbInstance;
  static std::atomic<int> PourcentThreadSafe[MAX_CPU];

  static const DWORD kExitWaitMs = 2000;

 private:
  DWORD m_dwThreadId;
  int m_iIndex;  // MAX_THREAD when the table was full
  DWORD_PTR m_dwProcessAffinity;
  DWORD_PTR m_dwSystemAffinity;
};

// Where the load monitors read the clock and the CPU times; tests put fixed values in.
struct UIThreadSafeSource {
  DWORD (*tickCount)();
  BOOL (*systemTimes)(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user);
  BOOL (*processTimes)(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user);
};

class UIThreadSafe {
 public:
  UIThreadSafe();
  ~UIThreadSafe();  // stops monitors still running
  UIThreadSafe(const UIThreadSafe&) = delete;
  UIThreadSafe& operator=(const UIThreadSafe&) = delete;

  bool UseThreadSafe();
  bool CloseThreadSafe();
  // The process's share of the machine's time, in percent, as measured for the CPU whose monitor runs on
  // threadId (at most every 250 ms); cpu receives that CPU.
  short GetUsage(unsigned long threadId, int& cpu);
  bool IsFirstRun(int cpu);
  bool EnoughTimePassed(int cpu);
  static ULONGLONG SubtractTimes(const FILETIME& a, const FILETIME& b);
  static DWORD WINAPI ThreadUsage(LPVOID parameter);

  // Null restores the system's clock and times.
  static void SetSource(const UIThreadSafeSource* source);

 private:
  friend struct UIThreadSafeTestAccess;

  std::mutex m_lock;  // guards everything below but m_busy, which is atomic
  ULONGLONG m_systemKernel, m_systemUser, m_processKernel, m_processUser;  // snapshot of the last measurement
  short m_usage[UIThread::MAX_CPU];
  DWORD m_lastTick[UIThread::MAX_CPU];
  std::atomic<long> m_busy[UIThread::MAX_CPU];
  UIThread* m_monitors[UIThread::MAX_CPU];
  HANDLE m_hStop;  // wakes the monitors when they are to end
};

}  // namespace SkyvaneLib
