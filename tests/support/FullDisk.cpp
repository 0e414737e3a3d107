#include "support/FullDisk.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "foundation/TraceFunc.h"
#include "support/Namespaces.h"

using SkyvaneLib::UITraceFunc;

namespace testsupport {

namespace {

constexpr size_t kDiskBytes = 512 * 1024;
constexpr int64_t kNoLimit = INT64_MAX;

// Where the log's writes stop while the stand-in disk is full.
std::atomic<int64_t> g_fullDiskEnd{kNoLimit};

// As pwritev on a disk that holds nothing past g_fullDiskEnd: short across it, ENOSPC at it. Called from a crash's
// signal handler too: system calls only.
ssize_t WriteUpToTheFullDisk(int fd, const iovec* parts, int count, off_t at) {
  const int64_t end = g_fullDiskEnd.load();
  if (end == kNoLimit) return pwritev(fd, parts, count, at);
  ssize_t done = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t room = end - (at + done);
    if (room <= 0) break;
    const size_t n = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(parts[i].iov_len)));
    const ssize_t wrote = pwrite(fd, parts[i].iov_base, n, at + done);
    if (wrote < 0) return done ? done : -1;
    done += wrote;
    if (static_cast<size_t>(wrote) < parts[i].iov_len) break;
  }
  if (done == 0) errno = ENOSPC;
  return done ? done : -1;
}

std::string FillerOf(const std::string& folder) { return folder + "/filler"; }

}  // namespace

FullDisk::FullDisk(const std::string& folder)
    : folder_(folder), real_(MountSmallDisk(folder, kDiskBytes)) {
  if (!real_) UITraceFunc::SetFileWriteForTest(WriteUpToTheFullDisk);
}

FullDisk::~FullDisk() {
  Free();
  if (!real_) UITraceFunc::SetFileWriteForTest(nullptr);
}

const char* FullDisk::Kind() const {
  return real_ ? "a file system of 512 KiB" : "the trace's writes stopped at the log's size (no mount allowed)";
}

void FullDisk::Fill(const std::string& log) {
  if (!real_) {
    struct stat st {};
    stat(log.c_str(), &st);
    g_fullDiskEnd.store(st.st_size + 100);  // room for a part of a line: the next write is short
    return;
  }
  const int fd = open(FillerOf(folder_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

void FullDisk::Free() {
  if (real_) unlink(FillerOf(folder_).c_str());
  else g_fullDiskEnd.store(kNoLimit);
}

}  // namespace testsupport
