#include "e2e/DisplayNumber.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace e2e {
namespace {

constexpr int kTries = 200;

std::string LockPath(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
std::string SocketPath(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The lock's usual content: the owner's pid in ten columns. O_EXCL makes the claim atomic between runs.
bool TakeLock(int n) {
  const int fd = open(LockPath(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  char text[16];
  const int len = std::snprintf(text, sizeof(text), "%10d\n", static_cast<int>(getpid()));
  const bool ok = write(fd, text, static_cast<size_t>(len)) == len;
  close(fd);
  if (!ok) unlink(LockPath(n).c_str());
  return ok;
}

}  // namespace

DisplayNumber::DisplayNumber(int first) { Claim(first); }

DisplayNumber::~DisplayNumber() { Release(); }

bool DisplayNumber::Next() {
  const int from = number_ + 1;
  Release();
  return Claim(from);
}

bool DisplayNumber::Claim(int from) {
  for (int n = from; n < from + kTries; ++n) {
    if (Exists(SocketPath(n)) || !TakeLock(n)) continue;
    // A server may have come up between the look and the lock.
    if (Exists(SocketPath(n))) {
      unlink(LockPath(n).c_str());
      continue;
    }
    number_ = n;
    return true;
  }
  return false;
}

void DisplayNumber::Release() {
  if (number_ >= 0) unlink(LockPath(number_).c_str());
  number_ = -1;
}

int FirstPrivateDisplay() { return 3000 + static_cast<int>(getpid() % 3000) * 2; }

}  // namespace e2e
