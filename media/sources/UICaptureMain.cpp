#include "media/sources/UICaptureMain.h"

#include <cstdint>

#include "plat/bmp.h"

namespace SkyvaneLib {

unsigned long GrabImageBytes(const BITMAPINFOHEADER* header, unsigned long length) {
  if (!header || header->biSizeImage == 0 || length < plat::kBmpHeadersSize) return 0;
  if (header->biWidth <= 0 || header->biHeight == 0 || header->biBitCount == 0) return 0;
  const uint64_t rows = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
  // The row size is worked out wide: a 32-bit one wraps for a huge width and lets a few bytes pass for it.
  const uint64_t stride = (static_cast<uint64_t>(header->biWidth) * header->biBitCount + 31) / 32 * 4;
  const uint64_t rowsBytes = stride * rows;
  if (rowsBytes > header->biSizeImage || header->biSizeImage > length - plat::kBmpHeadersSize) return 0;
  return header->biSizeImage;
}

}  // namespace SkyvaneLib
