// BSTR texts: a 32-bit byte count, the UTF-16 units, then a zero unit; the text pointer is to the units.
#include <cstdlib>
#include <cstring>

#include "plat/com.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Steps back from the text pointer to the start of the malloc block, where the byte count is
// stored. That block start is the pointer free needs.
uint32_t* Header(BSTR bstr) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefix); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  // Rejects any length whose count, units and terminator would not fit in the 32-bit prefix, and
  // returns nullptr, as it does when malloc fails.
  if (cch > (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  const size_t bytes = size_t{cch} * sizeof(OLECHAR);
  char* block = static_cast<char*>(malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t count = static_cast<uint32_t>(bytes);
  memcpy(block, &count, kPrefix);
  BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
  // A null source gives cch zero units instead of a copy.
  if (pch != nullptr) memcpy(text, pch, bytes);
  else memset(text, 0, bytes);
  // The terminator lies outside the stored byte count, so SysStringLen never includes it.
  text[cch] = 0;
  return text;
}

// Counts units up to the first zero, so the result holds no zero unit of its own.
BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  UINT n = 0;
  while (psz[n] != 0) ++n;
  return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) free(Header(bstr));
}

// A null BSTR has length 0, which lets callers treat it as empty text.
UINT SysStringLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t bytes;
  memcpy(&bytes, Header(bstr), kPrefix);
  return bytes / sizeof(OLECHAR);
}
