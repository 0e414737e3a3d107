// The image kit's pictures: loading through the shared decoder, copying GDI bitmaps, drawing and probing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "plat/bmp.h"
#include "plat/gdi.h"
#include "plat/imagedecode.h"
#include "plat/imagekit.h"
#include "plat/kernel.h"

namespace plat {
namespace {

// Any format other than the four known ones maps to the unknown type.
uint32_t TypeOf(ImageFormat f) {
  switch (f) {
    case ImageFormat::Bmp: return CXIMAGE_FORMAT_BMP;
    case ImageFormat::Gif: return CXIMAGE_FORMAT_GIF;
    case ImageFormat::Jpeg: return CXIMAGE_FORMAT_JPG;
    case ImageFormat::Png: return CXIMAGE_FORMAT_PNG;
    default: return CXIMAGE_FORMAT_UNKNOWN;
  }
}

// The whole file, or why it could not be read.
bool ReadImageFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
  // The read is capped at kMaxImageFileBytes; each known failure gets its own message, and any
  // other result gets a generic one.
  switch (ReadWholeFile(path, kMaxImageFileBytes, bytes)) {
    case FileRead::Ok: return true;
    case FileRead::CannotOpen: error = "cannot open the file"; break;
    case FileRead::TooLarge: error = "file too large for an image"; break;
    case FileRead::NoMemory: error = "out of memory"; break;
    default: error = "cannot read the file"; break;
  }
  return false;
}

}  // namespace

CxImage::CxImage(uint32_t imageType) : type_(imageType) {}

// Leaves an empty picture holding the reason, and always returns false so that callers can write
// `return Fail(...)`.
bool CxImage::Fail(const std::string& why) {
  width_ = height_ = 0;
  pixels_.clear();
  gray_ = false;
  error_ = why;
  return false;
}

// Callers check the size before calling: this does not. If allocation fails, the picture is left
// empty rather than half built.
bool CxImage::Assign(int width, int height) {
  try {
    pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
  width_ = width;
  height_ = height;
  gray_ = false;
  error_.clear();
  return true;
}

bool CxImage::Load(const char* path, uint32_t imageType) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadImageFile(path, bytes, why)) return Fail(why);
  // The type argument is passed on, but Decode does not use it.
  return Decode(bytes.data(), bytes.size(), imageType);
}

// The stored type comes from the bytes themselves, not from the type the caller names.
bool CxImage::Decode(const void* data, size_t size, uint32_t) {
  DecodedImage decoded;
  std::string why;
  if (!data || !DecodeImage(data, size, decoded, &why)) return Fail(why.empty() ? "cannot decode the image" : why);
  if (!Assign(decoded.width, decoded.height)) return false;
  // DecodeImage has already checked that the BGRA data is exactly width times height times 4
  // bytes, which is the size of the pixel buffer.
  std::memcpy(pixels_.data(), decoded.bgra.data(), pixels_.size() * 4);
  type_ = TypeOf(ProbeImageFormat(data, size));
  return true;
}

bool CxImage::Create(int width, int height, uint32_t argb) {
  // The size is checked before anything is allocated; the product is taken in 64 bits, so widths
  // and heights near INT_MAX cannot overflow.
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * height > kMaxImagePixels)
    return Fail("bad picture size");
  if (!Assign(width, height)) return false;
  std::fill(pixels_.begin(), pixels_.end(), argb);
  return true;
}

bool CxImage::CreateFromHBITMAP(HBITMAP bitmap, HPALETTE) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return Fail("not a bitmap");
  if (static_cast<uint64_t>(bm.bmWidth) * bm.bmHeight > kMaxImagePixels) return Fail("bitmap too large");
  if (!Assign(bm.bmWidth, bm.bmHeight)) return false;
  BITMAPINFO bi{};
  // A negative height asks GetDIBits for rows from the top down; it returns the number of lines
  // copied, and anything short of the full height fails.
  bi.bmiHeader = MakeBmpInfoHeader(bm.bmWidth, -bm.bmHeight, 32);  // top-down, as the kit keeps its rows
  if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels_.data(), &bi, DIB_RGB_COLORS) !=
      bm.bmHeight)
    return Fail("cannot read the bitmap");
  return true;
}

long CxImage::Draw(HDC dc, long x, long y, long cx, long cy, const RECT* clip, bool smooth) const {
  if (!dc || !IsValid()) return 0;
  // A negative width or height means the picture's own size.
  if (cx < 0) cx = width_;
  if (cy < 0) cy = height_;
  BITMAPINFO bi{};
  bi.bmiHeader = MakeBmpInfoHeader(width_, -height_, 32);
  // SaveDC and RestoreDC around the clip and stretch mode leave the device context as the caller
  // had it; the result is 1 whether or not StretchDIBits succeeds.
  const int saved = SaveDC(dc);
  if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
  SetStretchBltMode(dc, smooth ? HALFTONE : COLORONCOLOR);
  StretchDIBits(dc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx), static_cast<int>(cy), 0, 0,
                width_, height_, pixels_.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  RestoreDC(dc, saved);
  return 1;
}

uint32_t CxImage::GetTypeIdFromName(const char* extension) {
  if (!extension) return CXIMAGE_FORMAT_UNKNOWN;
  // A leading dot is optional and case is ignored, so ".JPEG" and "jpg" both map to the JPEG type.
  if (*extension == '.') ++extension;
  std::string ext(extension);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "bmp") return CXIMAGE_FORMAT_BMP;
  if (ext == "gif") return CXIMAGE_FORMAT_GIF;
  if (ext == "jpg" || ext == "jpeg") return CXIMAGE_FORMAT_JPG;
  if (ext == "png") return CXIMAGE_FORMAT_PNG;
  return CXIMAGE_FORMAT_UNKNOWN;
}

bool CxImage::ProbeFile(const char* path, uint32_t& imageType, int& width, int& height) {
  // The outputs are reset first, so any failure leaves the type unknown and the size zero.
  imageType = CXIMAGE_FORMAT_UNKNOWN;
  width = height = 0;
  // The header is near the start: a first read of 64 KiB, and the whole file only when the size lies further
  // (a JPEG with large metadata segments before its frame header).
  constexpr size_t kFirstRead = 65536;
  std::vector<uint8_t> bytes;
  // Only an ordinary file: a FIFO would hold the caller until a writer came.
  if (ReadFileStart(path, kFirstRead, bytes) != FileRead::Ok) return false;
  // A read shorter than 64 KiB holds the whole file, so reading the file again could not find a
  // header that is not already there.
  const bool whole = bytes.size() < kFirstRead;
  imageType = TypeOf(ProbeImageFormat(bytes.data(), bytes.size()));
  if (imageType == CXIMAGE_FORMAT_UNKNOWN) return false;
  if (ReadImageSize(bytes.data(), bytes.size(), width, height)) return true;
  std::string why;
  // The second read takes the whole file, up to kMaxImageFileBytes.
  if (whole || !ReadImageFile(path, bytes, why)) return false;
  return ReadImageSize(bytes.data(), bytes.size(), width, height);
}

}  // namespace plat
