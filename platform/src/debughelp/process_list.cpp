// The processes of the system from /proc, read with getdents64 so that no allocation happens.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "debughelp/debughelp_internal.h"
#include "plat/debughelp.h"

namespace plat {

namespace {

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// "pid (name) state ppid ... num_threads": the name is everything between the first "(" and the last ")".
bool ReadProcess(const char* pid, ProcessEntry& entry) {
  char path[64];
  SafeFormatF(path, sizeof path, "/proc/%s/stat", pid);
  char text[1024];
  if (debughelp::ReadSmallFile(path, text, sizeof text) <= 0) return false;
  const char* open = strchr(text, '(');
  const char* close = strrchr(text, ')');
  if (!open || !close || close < open) return false;
  size_t n = static_cast<size_t>(close - open - 1);
  if (n >= sizeof entry.name) n = sizeof entry.name - 1;
  memcpy(entry.name, open + 1, n);
  entry.name[n] = '\0';
  const char* p = pid;
  entry.pid = static_cast<int>(debughelp::ParseUnsigned(p, 10));
  // Fields after the name: 3 state, 4 ppid, ..., 20 num_threads.
  p = close + 1;
  for (int field = 3; field <= 20 && *p; ++field) {
    while (*p == ' ') ++p;
    if (field == 4) entry.parent = static_cast<int>(debughelp::ParseUnsigned(p, 10));
    if (field == 20) entry.threads = static_cast<int>(debughelp::ParseUnsigned(p, 10));
    while (*p && *p != ' ') ++p;
  }
  return true;
}

}  // namespace

bool ForEachProcess(void (*visit)(const ProcessEntry& entry, void* data), void* data) {
  const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buffer[8192];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += d->d_reclen;
      if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
      ProcessEntry entry{};
      if (ReadProcess(d->d_name, entry)) visit(entry, data);
    }
  }
  close(fd);
  return true;
}

}  // namespace plat
