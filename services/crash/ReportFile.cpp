#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "services/crash/CrashLog.h"

void ReportFile::Write(const char* text, size_t length) {
  if (m_fd < 0) return;
  while (length > 0) {
    size_t n = sizeof m_buffer - m_used;
    if (n > length) n = length;
    memcpy(m_buffer + m_used, text, n);
    m_used += n, text += n, length -= n;
    if (m_used == sizeof m_buffer) Flush();
  }
}

void ReportFile::Flush() {
  const char* p = m_buffer;
  size_t left = m_used;
  while (left > 0) {
    const ssize_t n = write(m_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a file that cannot be written fails silently
    p += n;
    left -= static_cast<size_t>(n);
  }
  m_used = 0;
}

void ReportFile::Close() {
  if (m_fd < 0) return;
  Flush();
  close(m_fd);
  m_fd = -1;
}

int OpenCompanionFile(const char* path, FreshName& fresh) {
  static int s_made = 0;  // names made by this process
  fresh.path[0] = '\0';
  if (!path || !*path) return -1;
  for (int tries = 0; tries < 100; ++tries) {
    const int number = __atomic_add_fetch(&s_made, 1, __ATOMIC_RELAXED);
    if (plat::SafeFormatF(fresh.path, sizeof fresh.path, "%s.%d.%d", path, static_cast<int>(getpid()), number) >=
        static_cast<int>(sizeof fresh.path))
      break;
    const int fd = open(fresh.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_DSYNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      plat::KeepPrivate(fd);  // whatever the umask left
      return fd;
    }
    if (errno != EEXIST) break;
  }
  fresh.path[0] = '\0';
  return -1;
}

bool PlaceCompanionFile(const FreshName& fresh, const char* path) {
  if (!fresh.path[0]) return false;
  if (rename(fresh.path, path) == 0) return true;
  unlink(fresh.path);
  return false;
}

int OpenReportFile(const char* path, int flags) {
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_DSYNC | O_CLOEXEC | flags, 0600);
  if (fd < 0 && errno == ELOOP) {
    // A link at its name: the linked file is left alone and a file of the report's own takes the link's place.
    FreshName fresh;
    fd = OpenCompanionFile(path, fresh);
    if (fd >= 0 && !PlaceCompanionFile(fresh, path)) {
      close(fd);
      fd = -1;
    }
    return fd;
  }
  // A file an earlier run left readable by others is tightened too: it holds the user's memory and processes.
  plat::KeepPrivate(fd);
  return fd;
}
