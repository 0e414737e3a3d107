// Small handler-safe helpers the crash pieces share: whole writes and reads on descriptors, a line reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::debughelp {

// Writes everything (retrying on EINTR and short writes); false on an error.
bool WriteAll(int fd, const void* data, size_t length);
// Reads up to size - 1 bytes of a small file and terminates them; the length, -1 when it cannot be opened.
long ReadSmallFile(const char* path, char* out, size_t size);

// Reads a file line by line through a buffer of its own (lines longer than the buffer are skipped).
class LineReader {
 public:
  explicit LineReader(const char* path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // The next line without its line feed (terminated in place); null at the end.
  const char* Next();

 private:
  int fd_ = -1;
  char buffer_[4096];
  size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

// Parses an unsigned number in the base at *text and moves past it.
uint64_t ParseUnsigned(const char*& text, int base);

}  // namespace plat::debughelp
