/*
 * Parses a minidump held in memory into the MiniDump fields the crash tests check, and fails with
 * a reason rather than read past the end. Bytes wraps the buffer and refuses any fixed-size read
 * or length-prefixed string that would not fit. ReadMiniDump checks the header, walks the stream
 * directory, and copies fields at fixed offsets from the stream types it handles, skipping all
 * others.
 */
#include "services/crash/support/MiniDumpReader.h"

#include <cstring>

namespace crashtest {

namespace {

class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  template <typename T>
  bool Get(uint64_t at, T& out) const {
    // Written as a subtraction so a huge `at` cannot wrap the sum: in a 10-byte buffer a 4-byte
    // read at 8 fails, because 4 > 2.
    if (at > b_.size() || sizeof(T) > b_.size() - at) return false;
    memcpy(&out, b_.data() + at, sizeof(T));
    return true;
  }
  // Reads a 32-bit byte count, then that many bytes of 16-bit units; an odd count fails, and each
  // unit at or above 0x80 becomes '?', so a count of 6 gives three characters.
  bool String(uint32_t rva, std::string& out) const {
    uint32_t length = 0;
    if (!Get(rva, length) || length % 2 || uint64_t{rva} + 4 + length > b_.size()) return false;
    out.clear();
    for (uint32_t i = 0; i < length; i += 2) {
      uint16_t unit;
      Get(rva + 4 + i, unit);
      out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return true;
  }

 private:
  // Only a reference, so a Bytes must not outlive the string it was built from.
  const std::string& b_;
};

}  // namespace

bool ReadMiniDump(const std::string& bytes, MiniDump& dump, std::string& error) {
  const Bytes in(bytes);
  uint32_t signature = 0, version = 0, streams = 0, directory = 0;
  if (!in.Get(0, signature) || signature != 0x504D444D) return error = "no MDMP signature", false;
  in.Get(4, version);
  in.Get(8, streams);
  in.Get(12, directory);
  if ((version & 0xFFFF) != 0xA793) return error = "unknown version", false;
  for (uint32_t i = 0; i < streams; ++i) {
    uint32_t type = 0, size = 0, rva = 0;
    // Each directory entry is 12 bytes (type, size, offset), and 64-bit arithmetic keeps a large
    // index from wrapping.
    const uint64_t entry = directory + uint64_t{i} * 12;
    if (!in.Get(entry, type) || !in.Get(entry + 4, size) || !in.Get(entry + 8, rva))
      return error = "directory outside the file", false;
    if (uint64_t{rva} + size > bytes.size()) return error = "stream outside the file", false;
    switch (type) {
      case 7:
        in.Get(rva, dump.architecture);
        in.Get(rva + 20, dump.platform);
        break;
      case 15: in.Get(rva + 8, dump.processId); break;
      case 6: {
        uint32_t contextSize = 0, contextRva = 0;
        in.Get(rva, dump.exceptionThread);
        in.Get(rva + 8, dump.exceptionCode);
        in.Get(rva + 24, dump.exceptionAddress);
        in.Get(rva + 160, contextSize);
        in.Get(rva + 164, contextRva);
        // The exception stream is refused unless its context is exactly 1232 bytes and both
        // registers can be read inside the file.
        if (contextSize != 1232 || !in.Get(contextRva + 0xF8, dump.contextRip) || !in.Get(contextRva + 0x98, dump.contextRsp))
          return error = "bad exception context", false;
        break;
      }
      case 3: {
        uint32_t count = 0;
        in.Get(rva, count);
        // The count is checked against the stream's own size: 2 threads of 48 bytes need 100
        // bytes.
        if (4 + uint64_t{count} * 48 > size) return error = "thread list too short", false;
        for (uint32_t t = 0; t < count; ++t) {
          const uint64_t at = rva + 4 + uint64_t{t} * 48;
          uint32_t id = 0, stackSize = 0, stackRva = 0;
          uint64_t stackStart = 0;
          in.Get(at, id);
          in.Get(at + 24, stackStart);
          in.Get(at + 32, stackSize);
          in.Get(at + 36, stackRva);
          if (uint64_t{stackRva} + stackSize > bytes.size()) return error = "stack outside the file", false;
          dump.threads.push_back(id);
          // These are overwritten for each thread, so the stack kept is the last thread's.
          dump.stackStart = stackStart;
          dump.stackSize = stackSize;
        }
        break;
      }
      case 4: {
        uint32_t count = 0;
        in.Get(rva, count);
        if (4 + uint64_t{count} * 108 > size) return error = "module list too short", false;
        for (uint32_t m = 0; m < count; ++m) {
          const uint64_t at = rva + 4 + uint64_t{m} * 108;
          DumpModule module;
          uint32_t nameRva = 0, cvSize = 0, cvRva = 0;
          in.Get(at, module.base);
          in.Get(at + 8, module.size);
          in.Get(at + 20, nameRva);
          in.Get(at + 76, cvSize);
          in.Get(at + 80, cvRva);
          if (!in.String(nameRva, module.name)) return error = "bad module name", false;
          uint32_t cvSignature = 0;
          // A build id is taken only when the record starts with this signature, and stays empty
          // otherwise; each later byte becomes two lowercase hex digits, so 0x0a gives "0a".
          if (cvSize > 4 && in.Get(cvRva, cvSignature) && cvSignature == 0x4C457042) {
            for (uint32_t k = 4; k < cvSize; ++k) {
              uint8_t byte = 0;
              if (!in.Get(cvRva + k, byte)) return error = "bad build id", false;
              static const char* hex = "0123456789abcdef";
              module.buildId += hex[byte >> 4];
              module.buildId += hex[byte & 15];
            }
          }
          dump.modules.push_back(module);
        }
        break;
      }
      default: break;
    }
  }
  return true;
}

}  // namespace crashtest
