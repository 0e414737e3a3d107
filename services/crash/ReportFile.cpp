#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

int OpenReportFile(const char* path, int flags) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_DSYNC | O_CLOEXEC | flags, 0600);
  // A file an earlier run left readable by others is tightened too: it holds the user's memory and processes.
  plat::KeepPrivate(fd);
  return fd;
}

int OpenCompanionFile(const char* path) { return OpenReportFile(path, O_TRUNC); }
