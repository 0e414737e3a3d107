/*
 * Reads the process's and the system's CPU times through a replaceable source and turns their
 * growth between samples into a percentage. An atomic counter lets only one caller sample at a
 * time.
 */
#include "app/main/CpuUsage.h"

#include "plat/kernel.h"
#include "plat/user.h"

using SkyvaneLib::UIThreadSafeSource;

namespace {

const UIThreadSafeSource kSystem = {&GetTickCount, &GetSystemTimes, &GetProcessTimes};

// Joins the two 32-bit halves of a FILETIME into one 64-bit count.
ULONGLONG ToU64(const FILETIME& f) { return (ULONGLONG{f.dwHighDateTime} << 32) | f.dwLowDateTime; }

}  // namespace

CpuUsage::CpuUsage(const UIThreadSafeSource* source) : m_source(source ? source : &kSystem) {}

short CpuUsage::GetUsage() {
  short result = m_nCpuUsage.load();
  // Works as a try-lock: only the caller that raises the count from 0 samples; the others undo
  // their increment and return the last value.
  if (m_lRunCount.fetch_add(1, std::memory_order_acquire) != 0) {
    m_lRunCount.fetch_sub(1, std::memory_order_release);
    return result;
  }
  FILETIME idle, sysKernel, sysUser, creation, exit, procKernel, procUser;
  if (m_source->tickCount() - m_dwLastRun > 250 && m_source->systemTimes(&idle, &sysKernel, &sysUser) &&
      m_source->processTimes(GetCurrentProcess(), &creation, &exit, &procKernel, &procUser)) {
    // The first sample only stores the baseline, so the value stays -1 until the second sample.
    if (m_dwLastRun != 0) {
      // The system's kernel time includes its idle time: this is the share of all processors.
      const ULONGLONG system = (ToU64(sysKernel) - m_ftPrevSysKernel) + (ToU64(sysUser) - m_ftPrevSysUser);
      const ULONGLONG process = (ToU64(procKernel) - m_ftPrevProcKernel) + (ToU64(procUser) - m_ftPrevProcUser);
      // Example: if the system's times grew by 4000 and the process's by 1000, the result is 1000
      // * 100 / 4000 = 25.
      if (system != 0) m_nCpuUsage = static_cast<short>(process * 100 / system);
    }
    m_ftPrevSysKernel = ToU64(sysKernel);
    m_ftPrevSysUser = ToU64(sysUser);
    m_ftPrevProcKernel = ToU64(procKernel);
    m_ftPrevProcUser = ToU64(procUser);
    m_dwLastRun = m_source->tickCount();
    result = m_nCpuUsage.load();
  }
  m_lRunCount.fetch_sub(1, std::memory_order_release);
  return result;
}
