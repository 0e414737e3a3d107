// BMP images in memory: the 14-byte file header and the 40-byte info header before the pixel rows. The
// system's writers differ in what they put in the file header's size and offset fields, so both are given.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace plat {

inline constexpr size_t kBmpHeadersSize = 54;

// Writes "BM", sizeField, two zero words and offsetField, then the info header, at the start of `out`.
void WriteBmpHeaders(unsigned char* out, DWORD sizeField, DWORD offsetField, const BITMAPINFOHEADER& info);

// A BI_RGB info header of one plane (a negative height means top-down rows), with its image size.
BITMAPINFOHEADER MakeBmpInfoHeader(LONG width, LONG height, WORD bitCount);

// Bytes of one row of pixels, padded to 4 bytes.
inline DWORD BmpStride(LONG width, WORD bitCount) {
  return static_cast<DWORD>(((static_cast<unsigned long long>(width > 0 ? width : 0) * bitCount + 31) / 32) * 4);
}

}  // namespace plat
