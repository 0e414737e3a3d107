// Owners of the C resources the web server holds, so that every path releases them.
#pragma once

#include <dirent.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "foundation/OpenSslOwners.h"
#include "plat/kernel.h"

namespace tessaly_web {

// Deleter that lets DirPtr close a directory stream with closedir.
struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
// Deleter for AddrInfoPtr; freeaddrinfo releases the whole result list.
struct AddrInfoFree {
  void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};
// Deleter for MallocPtr, for buffers released with free rather than delete.
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

using SkyvaneLib::SslCtxPtr;
using SkyvaneLib::SslPtr;
using plat::FilePtr;
using DirPtr = std::unique_ptr<DIR, DirClose>;
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;
using MallocPtr = std::unique_ptr<char, MallocFree>;

// A failed fopen yields an empty FilePtr, so callers test it before use, as write_error_log does.
inline FilePtr open_file(const char* path, const char* mode) { return FilePtr(std::fopen(path, mode)); }

// A file descriptor closed when its owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  // Moving takes the descriptor and leaves the source at -1, so only one owner closes it.
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  // Closes the descriptor held before adopting the other's.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor back without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes any held descriptor, then adopts fd.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  // -1 means nothing is held, which valid() tests.
  int fd_ = -1;
};

}  // namespace tessaly_web
