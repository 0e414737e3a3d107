// Bitmaps and DIB sections: creation, GetDIBits/SetDIBits, CopyImage.
#include <algorithm>
#include <cstring>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "gdi_internal.h"

using namespace plat::gdi;

namespace {

// Rows are padded to a multiple of 4 bytes: width 3 at 24 bpp gives (72 + 31) / 32 = 3 words, so
// 12 bytes, of which 3 are padding.
int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

bool SupportedDib(const BITMAPINFOHEADER& h) {
  // Only uncompressed 24- or 32-bit headers are accepted, or bitfields at 32 bits. Width must be
  // 1..32768 and the height's magnitude 1..32768; a negative height means top-down.
  return (h.biBitCount == 32 || h.biBitCount == 24) &&
         (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) && h.biWidth > 0 &&
         h.biHeight != 0 && h.biWidth <= 32768 && h.biHeight <= 32768 && h.biHeight >= -32768;
}

// Copies one row of n pixels between 24- and 32-bit layouts; a 24-bit source is opaque.
void ConvertRow(uint8_t* dst, int dstBpp, const uint8_t* src, int srcBpp, int n) {
  if (n <= 0) return;
  // Equal depths are a plain copy of n pixels. Otherwise libyuv converts in the needed direction.
  if (dstBpp == srcBpp) {
    std::memcpy(dst, src, static_cast<size_t>(n) * (dstBpp / 8));
  } else if (dstBpp == 32) {
    libyuv::RGB24ToARGB(src, n * 3, dst, n * 4, n, 1);
  } else {
    libyuv::ARGBToRGB24(src, n * 4, dst, n * 3, n, 1);
  }
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // Negative sizes are refused, and the DC is ignored.
  if (width < 0 || height < 0) return nullptr;
  // A zero size gives a 1x1 bitmap, as callers sizing from empty rectangles expect a valid handle.
  return AddBitmap(NewBitmap(width ? width : 1, height ? height : 1, 32, false));
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bpp, const void* bits) {
  if (width <= 0 || height <= 0) return nullptr;
  // Every depth other than 24 is stored as 32-bit.
  auto b = NewBitmap(width, height, bpp == 24 ? 24 : 32, false);
  if (!b) return nullptr;
  if (bits && (bpp == 32 || bpp == 24)) {
    // Device bitmaps rows are word aligned: a 32-bit row is its pixels, a 24-bit row padded to 2 bytes.
    const int srcStride = bpp == 32 ? width * 4 : ((width * 3 + 1) / 2) * 2;
    for (int y = 0; y < height; ++y)
      std::memcpy(b->bits + static_cast<size_t>(y) * b->stride, static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * srcStride,
                  static_cast<size_t>(width) * (bpp / 8));
  }
  return AddBitmap(std::move(b));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  // Only memory-backed sections are made; a file-mapping section is refused, with *bits left null.
  if (!info || section || !SupportedDib(info->bmiHeader)) return nullptr;
  const auto& h = info->bmiHeader;
  // A positive height marks the bitmap bottom-up. *bits then points at the bitmap's own pixel
  // buffer.
  auto b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, h.biHeight > 0);
  if (!b) return nullptr;
  b->dibSection = true;
  if (bits) *bits = b->bits;
  return AddBitmap(std::move(b));
}

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
  auto b = GetBitmap(bmp);
  if (!b || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    // The query form, with no bits: a zero depth fills the header from the bitmap; any other depth
    // only has its image size computed. Both return 1.
    if (h.biBitCount == 0) {
      h.biWidth = b->width;
      h.biHeight = b->height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(b->bpp);
      h.biCompression = BI_RGB;
    }
    if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Width 10 at 24 bpp with 5 rows gives stride 32 and biSizeImage 160.
    h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth > 0 ? h.biWidth : 0, h.biBitCount)) * rows;
    return 1;
  }
  if (!SupportedDib(h)) return 0;
  const bool topDown = h.biHeight < 0;
  const int outRows = topDown ? -h.biHeight : h.biHeight;
  const int stride = DibStride(h.biWidth, h.biBitCount);
  // The header's image size, when given, is the buffer's size: rows that do not fit are not written.
  size_t capacity = static_cast<size_t>(stride) * outRows;
  if (h.biSizeImage != 0 && h.biSizeImage < capacity) capacity = h.biSizeImage;
  const Canvas c = b->View();
  // Columns the bitmap lacks are not converted; they are zeroed with the padding.
  const int n = std::min<int>(h.biWidth, b->width);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    const int64_t scan = static_cast<int64_t>(start) + i;
    // Copying stops at the first scan line missing from either the header's rows or the bitmap's.
    if (scan >= outRows || scan >= b->height) break;
    const size_t offset = static_cast<size_t>(i) * stride;
    if (offset + stride > capacity) break;
    // Scan lines count from the bottom of a bottom-up DIB.
    const int srcY = topDown ? static_cast<int>(scan) : b->height - 1 - static_cast<int>(scan);
    uint8_t* dst = static_cast<uint8_t*>(bits) + offset;
    // Only what the pixels leave of the row (its padding, or columns the bitmap lacks) is cleared.
    const size_t used = static_cast<size_t>(n > 0 ? n : 0) * (h.biBitCount / 8);
    std::memset(dst + used, 0, static_cast<size_t>(stride) - used);
    ConvertRow(dst, h.biBitCount, c.Row(srcY), b->bpp, n);
    ++copied;
  }
  // biSizeImage reports the full image size, whatever number of rows was copied.
  h.biSizeImage = static_cast<DWORD>(stride) * outRows;
  return copied;
}

int SetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  auto b = GetBitmap(bmp);
  if (!b || !info || !bits || !SupportedDib(info->bmiHeader)) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool topDown = h.biHeight < 0;
  const int inRows = topDown ? -h.biHeight : h.biHeight;
  const int stride = DibStride(h.biWidth, h.biBitCount);
  const Canvas c = b->View();
  // Source columns beyond the bitmap's width are ignored. Source rows are read at the DIB's padded
  // stride.
  const int n = std::min<int>(h.biWidth, b->width);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    const int64_t scan = static_cast<int64_t>(start) + i;
    if (scan >= inRows || scan >= b->height) break;
    const int dstY = topDown ? static_cast<int>(scan) : b->height - 1 - static_cast<int>(scan);
    ConvertRow(c.Row(dstY), b->bpp, static_cast<const uint8_t*>(bits) + static_cast<size_t>(i) * stride,
               h.biBitCount, n);
    ++copied;
  }
  return copied;
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP src = static_cast<HBITMAP>(image);
  auto b = GetBitmap(src);
  if (!b || cx < 0 || cy < 0) return nullptr;
  // A zero cx or cy keeps the source's width or height.
  const int w = cx ? cx : b->width, h = cy ? cy : b->height;
  // With LR_COPYRETURNORG and an unchanged size, the same handle comes back and no copy is made.
  if ((flags & LR_COPYRETURNORG) && w == b->width && h == b->height) return image;
  auto out = NewBitmap(w, h, b->bpp, b->bottomUp);
  if (!out) return nullptr;
  out->dibSection = (flags & LR_CREATEDIBSECTION) != 0 || b->dibSection;
  HBITMAP result = AddBitmap(out);
  HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
  HGDIOBJ os = SelectObject(s, src), od = SelectObject(d, result);
  // The copy is scaled with HALFTONE through two temporary memory DCs. Their previous objects are
  // reselected before the DCs are deleted.
  SetStretchBltMode(d, HALFTONE);
  StretchBlt(d, 0, 0, w, h, s, 0, 0, b->width, b->height, SRCCOPY);
  SelectObject(s, os);
  SelectObject(d, od);
  DeleteDC(s);
  DeleteDC(d);
  // The source handle is deleted only after it has been drawn and deselected.
  if (flags & LR_COPYDELETEORG) DeleteObject(src);
  return result;
}
