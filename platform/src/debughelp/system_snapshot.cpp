// The system information of a crash report: what does not change is read once when the filter is installed;
// memory is read at the crash from /proc.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "civil_days.h"
#include "debughelp/debughelp_internal.h"
#include "plat/debughelp.h"

namespace {

// Written by TakeSystemSnapshot. GetSystemSnapshot and LocalTimeOf read it, so they depend on a
// snapshot having been taken first.
plat::SystemSnapshot g_snapshot;

// The PRETTY_NAME of os-release, without its quotes; empty when there is none.
void DistributionName(char* out, size_t size) {
  out[0] = '\0';
  plat::debughelp::LineReader lines("/etc/os-release");
  // Output stays empty when the file is missing or has no PRETTY_NAME line.
  if (!lines.IsOpen()) return;
  while (const char* line = lines.Next()) {
    if (strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
    const char* value = line + 12;
    size_t n = strlen(value);
    // Only a matching pair of quotes is removed: "Foo OS" becomes Foo OS, and an unquoted value is
    // kept whole.
    if (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0]) {
      ++value;
      n -= 2;
    }
    if (n >= size) n = size - 1;
    memcpy(out, value, n);
    out[n] = '\0';
    return;
  }
}

// The value in kB of one /proc/meminfo field, in bytes.
uint64_t MemInfoField(const char* text, const char* name) {
  // Uses the first place the name appears in the text. An absent field gives 0. The kB number is
  // multiplied by 1024.
  const char* at = strstr(text, name);
  if (!at) return 0;
  at += strlen(name);
  while (*at == ' ' || *at == ':') ++at;
  return plat::debughelp::ParseUnsigned(at, 10) * 1024;
}

}  // namespace

namespace plat {

// Gathers the fixed facts once and copies them into g_snapshot in one assignment.
void TakeSystemSnapshot() {
  SystemSnapshot s{};
  char distribution[128];
  DistributionName(distribution, sizeof distribution);
  struct utsname names{};
  uname(&names);
  // Without a distribution name the text starts straight at "Linux".
  SafeFormatF(s.description, sizeof s.description, "%s%sLinux %s (%s), %s", distribution,
              distribution[0] ? ", " : "", names.release, names.version,
              sizeof(void*) == 8 ? "64-bit" : "32-bit");
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // A failed or zero count from sysconf still reports one processor.
  s.processors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  s.processorType = 8664;
  const time_t now = time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  // The offset in force at this moment is applied to every time LocalTimeOf converts later.
  s.utcOffsetSeconds = local.tm_gmtoff;
  g_snapshot = s;
}

const SystemSnapshot& GetSystemSnapshot() { return g_snapshot; }

// Returns false only when meminfo cannot be read. The fields are zeroed first, so a missing entry
// reads as 0.
bool GetMemoryStatus(MemoryStatus& status) {
  memset(&status, 0, sizeof status);
  char text[4096];
  if (debughelp::ReadSmallFile("/proc/meminfo", text, sizeof text) <= 0) return false;
  status.totalPhys = MemInfoField(text, "MemTotal");
  status.availPhys = MemInfoField(text, "MemAvailable");
  status.totalPageFile = MemInfoField(text, "SwapTotal");
  status.availPageFile = MemInfoField(text, "SwapFree");
  // Example: 8000 kB total and 2000 kB available give a load of 75.
  if (status.totalPhys > 0)
    status.memoryLoad = static_cast<DWORD>((status.totalPhys - status.availPhys) * 100 / status.totalPhys);
  // The user half of the 47-bit address space, less what this process has mapped.
  status.totalVirtual = 0x7FFFFFFEFFFFull - 0x10000 + 1;
  char statm[128];
  if (debughelp::ReadSmallFile("/proc/self/statm", statm, sizeof statm) > 0) {
    const char* p = statm;
    // The first statm field counts pages, so it is scaled by the page size.
    const uint64_t used = debughelp::ParseUnsigned(p, 10) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    status.availVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
  }
  return true;
}

void LocalTimeOf(int64_t unixSeconds, SYSTEMTIME& out) {
  const int64_t t = unixSeconds + g_snapshot.utcOffsetSeconds;
  // Rounds toward minus infinity. For t = -1, days is -1 and secs is 86399, which is 23:59:59 on
  // 1969-12-31.
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const int64_t secs = t - days * 86400;
  int year = 0, month = 0, day = 0;
  plat::civil::CivilFromDays(days, year, month, day);
  memset(&out, 0, sizeof out);
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(day);
  // Day 0 was a Thursday, so adding 4 makes 0 mean Sunday.
  out.wDayOfWeek = static_cast<WORD>(((unixSeconds + g_snapshot.utcOffsetSeconds) / 86400 + 4) % 7);
  out.wHour = static_cast<WORD>(secs / 3600);
  out.wMinute = static_cast<WORD>(secs / 60 % 60);
  out.wSecond = static_cast<WORD>(secs % 60);
}

}  // namespace plat
