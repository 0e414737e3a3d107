// The ELF files mapped into this process, from /proc/self/maps.
#include <cstring>

#include "debughelp/debughelp_internal.h"
#include "plat/debughelp.h"

namespace {

struct MapLine {
  uint64_t start, end, offset;
  char perms[5];
  const char* path;  // null for anonymous and special mappings
};

bool ParseMapLine(const char* line, MapLine& out) {
  using plat::debughelp::ParseUnsigned;
  const char* p = line;
  out.start = ParseUnsigned(p, 16);
  if (*p++ != '-') return false;
  out.end = ParseUnsigned(p, 16);
  if (*p++ != ' ') return false;
  for (int i = 0; i < 4; ++i) out.perms[i] = *p ? *p++ : '-';
  out.perms[4] = '\0';
  if (*p++ != ' ') return false;
  out.offset = ParseUnsigned(p, 16);
  // device and inode, then blanks up to the path
  for (int field = 0; field < 2; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  out.path = *p == '/' ? p : nullptr;
  return true;
}

// Not instrumented by ThreadSanitizer: its own shadow mappings ("/tmp/tsan.rodata.<pid>") are listed as files
// too, and an instrumented read of one looks up the shadow of a shadow, which faults at some layouts.
__attribute__((no_sanitize("thread"))) bool HasElfMagic(uint64_t address) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(address);
  return bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

}  // namespace

namespace plat {

int ReadModuleList(ModuleEntry* out, int max) {
  debughelp::LineReader lines("/proc/self/maps");
  int count = 0;
  while (const char* line = lines.Next()) {
    MapLine m;
    if (!ParseMapLine(line, m) || !m.path) continue;
    // A later mapping of a file already listed widens its range.
    bool known = false;
    for (int i = count - 1; i >= 0 && !known; --i) {
      if (strcmp(out[i].path, m.path) == 0 && m.start >= out[i].base) {
        if (m.end > out[i].end) out[i].end = m.end;
        known = true;
      }
    }
    if (known || m.offset != 0 || m.perms[0] != 'r' || count >= max || !HasElfMagic(m.start)) continue;
    ModuleEntry& e = out[count++];
    e.base = m.start;
    e.end = m.end;
    size_t n = strlen(m.path);
    if (n >= sizeof e.path) n = sizeof e.path - 1;
    memcpy(e.path, m.path, n);
    e.path[n] = '\0';
  }
  return count;
}

const ModuleEntry* FindModule(const ModuleEntry* list, int count, uint64_t address) {
  for (int i = 0; i < count; ++i)
    if (address >= list[i].base && address < list[i].end) return &list[i];
  return nullptr;
}

bool FindReadableMapping(uint64_t address, uint64_t reach, uint64_t& start, uint64_t& end) {
  debughelp::LineReader lines("/proc/self/maps");
  while (const char* line = lines.Next()) {
    MapLine m;
    if (ParseMapLine(line, m) && m.perms[0] == 'r' && m.end > address && m.start <= address + reach) {
      start = m.start;
      end = m.end;
      return true;
    }
  }
  return false;
}

}  // namespace plat
