// Last error, clocks, CPU placement, system and process times, handle counts.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "plat/kernel.h"

namespace plat {

// Example: ENOENT becomes ERROR_FILE_NOT_FOUND and EAGAIN becomes ERROR_NOT_ENOUGH_MEMORY. Any
// errno not listed becomes ERROR_INVALID_PARAMETER.
DWORD ErrnoToError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ESRCH: return ERROR_INVALID_HANDLE;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace plat

namespace {

// Kept per thread, so each thread reads only the error its own last call set.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Pseudo-handle -1 for this process. The process functions here accept only this value.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The CPUs this process may use, as found on first use; affinity mask bit i is the i-th of them.
const std::vector<int>& AllowedCpus() {
  // Read once and never freed. At most 64 CPUs are kept, the most AllBits can cover. If affinity
  // cannot be read, CPU 0 stands alone. Example: allowed CPUs 2, 3 and 6 become bits 0, 1 and 2.
  static const std::vector<int>& cpus = *[] {
    auto* list = new std::vector<int>;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
      for (int c = 0; c < CPU_SETSIZE && list->size() < 64; ++c) {
        if (CPU_ISSET(c, &set)) list->push_back(c);
      }
    }
    if (list->empty()) list->push_back(0);
    return list;
  }();
  return cpus;
}

// Example: 3 allowed CPUs give 0b111, which is 7. With 64 the mask is all ones, which avoids a
// shift by the full width.
DWORD_PTR AllBits() {
  const size_t n = AllowedCpus().size();
  return n >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << n) - 1;
}

// Rejects 0 and any bit beyond the allowed CPUs. Example with CPUs 2, 3 and 6: mask 0b101 selects
// CPUs 2 and 6.
bool MaskToSet(DWORD_PTR mask, cpu_set_t* set) {
  if (mask == 0 || (mask & ~AllBits()) != 0) return false;
  CPU_ZERO(set);
  const auto& cpus = AllowedCpus();
  for (size_t i = 0; i < cpus.size(); ++i) {
    if (mask & (DWORD_PTR{1} << i)) CPU_SET(cpus[i], set);
  }
  return true;
}

// CPUs outside the allowed list have no bit and are dropped.
DWORD_PTR SetToMask(const cpu_set_t& set) {
  DWORD_PTR mask = 0;
  const auto& cpus = AllowedCpus();
  for (size_t i = 0; i < cpus.size(); ++i) {
    if (CPU_ISSET(cpus[i], &set)) mask |= DWORD_PTR{1} << i;
  }
  return mask;
}

// Splits the 64-bit count into the low and high 32-bit halves of a FILETIME. A null out is
// skipped.
void ToFileTime(uint64_t v, LPFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(v);
  out->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// One second is 10,000,000 units of 100 ns and one microsecond is 10. Example: 1 s and 500,000 µs
// give 15,000,000.
uint64_t TimevalTo100ns(const timeval& tv) {
  return static_cast<uint64_t>(tv.tv_sec) * 10000000u + static_cast<uint64_t>(tv.tv_usec) * 10u;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// GetThreadId gives the kernel thread id, or 0 after setting the error for a bad handle. The old
// mask is reported as AllBits when it cannot be read or maps to no allowed CPU.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return 0;
  cpu_set_t set, previous;
  if (!MaskToSet(mask, &set)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CPU_ZERO(&previous);
  DWORD_PTR old = AllBits();
  if (sched_getaffinity(static_cast<pid_t>(tid), sizeof(previous), &previous) == 0 && SetToMask(previous) != 0) {
    old = SetToMask(previous);
  }
  if (sched_setaffinity(static_cast<pid_t>(tid), sizeof(set), &set) != 0) {
    SetLastError(plat::ErrnoToError(errno));
    return 0;
  }
  return old;
}

// The process mask is read now. The system mask covers every CPU allowed at first use.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  if (process != kCurrentProcess || !processMask || !systemMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  *processMask = SetToMask(set);
  *systemMask = AllBits();
  return TRUE;
}

// Each thread is placed on its own. ESRCH means the thread ended between listing and placing, and
// is skipped. Other failures set the error, but the remaining threads are still placed.
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  cpu_set_t set;
  if (process != kCurrentProcess || !MaskToSet(mask, &set)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Linux places threads one by one: place every thread that exists now; new ones inherit from their creator.
  DIR* dir = opendir("/proc/self/task");
  if (!dir) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
    if (sched_setaffinity(tid, sizeof(set), &set) != 0 && errno != ESRCH) {
      SetLastError(plat::ErrnoToError(errno));
      ok = false;
    }
  }
  closedir(dir);
  return ok ? TRUE : FALSE;
}

// All fields start zeroed. Page size comes from sysconf, and the processor fields from the allowed
// CPU list.
void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = 9;  // x64
  info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
  info->dwActiveProcessorMask = AllBits();
  info->dwNumberOfProcessors = static_cast<DWORD>(AllowedCpus().size());
  info->dwProcessorType = 8664;
  info->dwAllocationGranularity = 65536;
}

// Reads the first "cpu" line of /proc/stat: user, nice, system, idle, iowait, irq, softirq and
// steal, in clock ticks. Fewer than 4 fields fail, and missing later fields count as 0. Example:
// with 100 ticks per second one tick is 100,000 units.
BOOL GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
  plat::FilePtr f(std::fopen("/proc/stat", "re"));
  if (!f) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  unsigned long long v[8] = {};
  const int n = std::fscanf(f.get(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5], &v[6], &v[7]);
  if (n < 4) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const uint64_t tick = 10000000u / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  const uint64_t idleTicks = v[3] + v[4];
  const uint64_t userTicks = v[0] + v[1];
  const uint64_t kernelTicks = v[2] + v[5] + v[6] + v[7] + idleTicks;  // kernel time includes idle time
  ToFileTime(idleTicks * tick, idle);
  ToFileTime(kernelTicks * tick, kernel);
  ToFileTime(userTicks * tick, user);
  return TRUE;
}

// Creation and exit times are reported as 0. Only this process is accepted.
BOOL GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  ToFileTime(0, creation);
  ToFileTime(0, exit);
  ToFileTime(TimevalTo100ns(ru.ru_stime), kernel);
  ToFileTime(TimevalTo100ns(ru.ru_utime), user);
  return TRUE;
}

// classShift remembers the class now in force, and only the difference is applied to each thread's
// nice value. Example: normal to high moves each thread by -5, and high to idle by 15. Setting the
// same class again changes nothing, and refused changes are ignored.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  // Each class moves the threads' nice values by this much from the normal class.
  static std::atomic<int> classShift{0};
  int shift;
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: shift = 10; break;
    case NORMAL_PRIORITY_CLASS: shift = 0; break;
    case HIGH_PRIORITY_CLASS: shift = -5; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DIR* dir = opendir("/proc/self/task");
  if (!dir) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  const int delta = shift - classShift.exchange(shift);
  while (dirent* e = readdir(dir)) {
    if (delta == 0) break;
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const id_t tid = static_cast<id_t>(std::atoi(e->d_name));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) continue;
    // A refused raise leaves the thread as it was: the run goes on at the priority it may have.
    setpriority(PRIO_PROCESS, tid, std::max(-20, std::min(19, current + delta)));
  }
  closedir(dir);
  return TRUE;
}

// Counts the numeric entries of /proc/self/fd, then subtracts the one opendir itself holds.
BOOL GetProcessHandleCount(HANDLE process, LPDWORD count) {
  if (process != kCurrentProcess || !count) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  DWORD n = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ++n;
  }
  closedir(dir);
  *count = n > 0 ? n - 1 : 0;  // not counting the listing's own descriptor
  return TRUE;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Rounds half away from zero: MulDiv(5, 1, 2) is (5 + 1) / 2 = 3, and MulDiv(-5, 1, 2) is -3. A
// zero denominator or a result outside int gives -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;  // at most 2^62: no overflow
  const int64_t d = denominator;
  const int64_t absProduct = product < 0 ? -product : product;
  const int64_t absD = d < 0 ? -d : d;
  const int64_t quotient = (absProduct + absD / 2) / absD;
  const int64_t result = (product < 0) != (d < 0) ? -quotient : quotient;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

// Monotonic nanoseconds, which matches the frequency of 10^9 below.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

// Local time from the realtime clock. Milliseconds come from the nanoseconds of the same reading.
void GetLocalTime(LPSYSTEMTIME out) {
  if (!out) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

// The system version of a 6.1 build 7601 system: what the program's version checks expect of a current system.
DWORD GetVersion() { return (7601u << 16) | (1u << 8) | 6u; }
