// Whole-file reads with a size limit (images, icons, skin and settings files), and reads of a file's start
// (the headers image probes look at).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace plat {

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The first `maxBytes` bytes of an ordinary file, or all of it when `whole` (then a larger file is TooLarge).
FileRead ReadOrdinaryFile(const char* cp1252Path, size_t maxBytes, bool whole, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!cp1252Path) return FileRead::CannotOpen;
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer that may never come.
  const Descriptor file{::open(Cp1252ToUtf8(cp1252Path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat info;
  // Only ordinary files: a folder, a FIFO or a device (a link to /dev/zero) is no file to read.
  if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileRead::CannotOpen;
  if (info.st_size < 0) return FileRead::Failed;
  const auto size = static_cast<unsigned long long>(info.st_size);
  if (whole && size > maxBytes) return FileRead::TooLarge;
  try {
    bytes.resize(static_cast<size_t>(std::min<unsigned long long>(size, maxBytes)));
  } catch (const std::bad_alloc&) {
    return FileRead::NoMemory;
  }
  // The size it had when opened: a file that grows meanwhile is read no further, one that shrinks fails.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      bytes.clear();
      return FileRead::Failed;
    }
    done += static_cast<size_t>(got);
  }
  return FileRead::Ok;
}

}  // namespace

FileRead ReadWholeFile(const char* cp1252Path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  return ReadOrdinaryFile(cp1252Path, maxBytes, true, bytes);
}

FileRead ReadFileStart(const char* cp1252Path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  return ReadOrdinaryFile(cp1252Path, maxBytes, false, bytes);
}

}  // namespace plat
