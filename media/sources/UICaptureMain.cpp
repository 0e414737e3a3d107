#include "media/sources/UICaptureMain.h"

#include <cstdint>

#include "plat/bmp.h"

namespace SkyvaneLib {

unsigned long GrabImageBytes(const BITMAPINFOHEADER* header, unsigned long length) {
  if (!header || header->biSizeImage == 0 || length < plat::kBmpHeadersSize) return 0;
  if (header->biWidth <= 0 || header->biHeight == 0 || header->biBitCount == 0) return 0;
  const uint64_t rows = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
  const uint64_t rowsBytes = static_cast<uint64_t>(plat::BmpStride(header->biWidth, header->biBitCount)) * rows;
  if (rowsBytes > header->biSizeImage || header->biSizeImage > length - plat::kBmpHeadersSize) return 0;
  return header->biSizeImage;
}

}  // namespace SkyvaneLib
