// The process's share of the machine's CPU time, as the information line shows it.
#pragma once

#include <atomic>

#include "foundation/Thread.h"

class CpuUsage {
 public:
  // Null: the system's clock and times.
  explicit CpuUsage(const SkyvaneLib::UIThreadSafeSource* source = nullptr);

  // Percent of all processors' time spent by this process since the previous sample; samples at most every
  // 250 ms. -1 until two samples were taken. A caller that comes while another samples gets the last value.
  short GetUsage();

 private:
  const SkyvaneLib::UIThreadSafeSource* m_source;
  // Touched only by the caller that won m_lRunCount.
  ULONGLONG m_ftPrevSysKernel = 0, m_ftPrevSysUser = 0, m_ftPrevProcKernel = 0, m_ftPrevProcUser = 0;
  std::atomic<short> m_nCpuUsage{-1};
  DWORD m_dwLastRun = 0;
  std::atomic<long> m_lRunCount{0};
};
