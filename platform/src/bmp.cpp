/*
 * Builds BMP headers. The info header gets its image size from BmpStride, and the file header is
 * written ahead of it into the caller's buffer, which must hold both.
 */
#include "plat/bmp.h"

#include <cstring>

namespace plat {

void WriteBmpHeaders(unsigned char* out, DWORD sizeField, DWORD offsetField, const BITMAPINFOHEADER& info) {
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = sizeField;
  file.bfOffBits = offsetField;
  std::memcpy(out, &file, sizeof(file));
  std::memcpy(out + sizeof(file), &info, sizeof(info));
}

BITMAPINFOHEADER MakeBmpInfoHeader(LONG width, LONG height, WORD bitCount) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = 0;  // BI_RGB
  // A negative height marks a top-down bitmap; the size counts its magnitude, so a height of -10
  // gives 10 rows.
  const unsigned long long rows = height < 0 ? -static_cast<long long>(height) : height;
  h.biSizeImage = static_cast<DWORD>(BmpStride(width, bitCount) * rows);
  return h;
}

}  // namespace plat
