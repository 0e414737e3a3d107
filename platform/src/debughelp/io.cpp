/*
 * Descriptor helpers that use only raw system calls and fixed buffers: whole writes, bounded reads
 * of small files, a line reader and a number parser. LineReader keeps unread bytes in its own
 * buffer between calls, so each line it returns lives only until the next call to Next.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "debughelp/debughelp_internal.h"

namespace plat::debughelp {

bool WriteAll(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = write(fd, p, length);
    // A zero-byte write counts as failure so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

long ReadSmallFile(const char* path, char* out, size_t size) {
  if (size == 0) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got + 1 < size) {
    const ssize_t n = read(fd, out + got, size - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends reading like end of file: the bytes so far are kept and counted, not
    // reported as -1.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out[got] = '\0';
  return static_cast<long>(got);
}

LineReader::LineReader(const char* path) { fd_ = open(path, O_RDONLY | O_CLOEXEC); }

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

const char* LineReader::Next() {
  if (fd_ < 0) return nullptr;
  for (;;) {
    // Unread bytes lie in [start_, end_); a complete line there is cut in place and returned.
    char* newline = static_cast<char*>(memchr(buffer_ + start_, '\n', end_ - start_));
    if (newline) {
      *newline = '\0';
      const char* line = buffer_ + start_;
      start_ = static_cast<size_t>(newline - buffer_) + 1;
      return line;
    }
    if (eof_) {
      if (start_ == end_) return nullptr;
      buffer_[end_] = '\0';
      const char* line = buffer_ + start_;
      start_ = end_;
      return line;
    }
    if (start_ > 0) {  // keep the partial line at the front
      memmove(buffer_, buffer_ + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    // A full buffer with no line feed: the line is dropped and input is discarded through its line
    // feed, keeping what follows.
    if (end_ >= sizeof(buffer_) - 1) {  // a line longer than the buffer: cut it
      buffer_[end_] = '\0';
      start_ = end_ = 0;
      // skip to its end
      for (;;) {
        const ssize_t n = read(fd_, buffer_, sizeof(buffer_) - 1);
        if (n <= 0) {
          eof_ = true;
          break;
        }
        char* nl = static_cast<char*>(memchr(buffer_, '\n', static_cast<size_t>(n)));
        if (nl) {
          start_ = static_cast<size_t>(nl - buffer_) + 1;
          end_ = static_cast<size_t>(n);
          break;
        }
      }
      continue;
    }
    // One byte always stays free for the terminator written on a last or cut line.
    const ssize_t n = read(fd_, buffer_ + end_, sizeof(buffer_) - 1 - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    end_ += static_cast<size_t>(n);
  }
}

// Stops at the first non-digit, leaving text there: "7f-x" in base 16 gives 0x7f with text at '-'.
// Only base 16 takes letters, in either case.
uint64_t ParseUnsigned(const char*& text, int base) {
  uint64_t value = 0;
  for (;;) {
    const char c = *text;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    ++text;
  }
  return value;
}

}  // namespace plat::debughelp
