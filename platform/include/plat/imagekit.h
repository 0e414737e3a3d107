// The image kit: 32-bit pictures loaded from image files or taken from GDI bitmaps, with the transforms and
// colour adjustments the live mixer's layers apply, drawing into a DC, and probing of image files by extension
// and by their first bytes. Files are decoded by plat/imagedecode.h, under its pixel cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plat/wintypes.h"

// Format identifiers, as the system passes them.
#define CXIMAGE_FORMAT_UNKNOWN 0
#define CXIMAGE_FORMAT_BMP 1
#define CXIMAGE_FORMAT_GIF 2
#define CXIMAGE_FORMAT_JPG 3
#define CXIMAGE_FORMAT_PNG 4

namespace plat {

class CxImage {
 public:
  // An empty picture that will hold the given format.
  explicit CxImage(uint32_t imageType = CXIMAGE_FORMAT_UNKNOWN);

  // Decodes a file (CP1252 path). The picture's own first bytes decide how it is decoded; `imageType` is what
  // the caller expects (0: any). False, with an empty picture and GetLastError, when it cannot be read.
  bool Load(const char* path, uint32_t imageType = CXIMAGE_FORMAT_UNKNOWN);
  bool Decode(const void* data, size_t size, uint32_t imageType = CXIMAGE_FORMAT_UNKNOWN);
  // Copies a 24- or 32-bit GDI bitmap (a DIB section or a device bitmap). The palette is not used.
  bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette = nullptr);
  // A picture of one colour (0xAARRGGBB).
  bool Create(int width, int height, uint32_t argb = 0xFF000000u);

  bool IsValid() const { return width_ > 0 && height_ > 0; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  uint32_t GetType() const { return type_; }
  const char* GetLastError() const { return error_.c_str(); }
  // Pixels: top-down rows of 0xAARRGGBB (BGRA bytes), width * height.
  const uint32_t* GetBits() const { return pixels_.data(); }
  uint32_t* GetBits() { return pixels_.data(); }
  uint32_t GetPixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // Vertical flip (top row to bottom) and horizontal mirror.
  bool Flip();
  bool Mirror();
  bool Rotate180();
  // Turns the picture clockwise by `degrees` about its centre, keeping its size: nearest-neighbour samples,
  // black where the turned picture does not reach, the corners cut off.
  bool Rotate(float degrees);

  // Grey levels (luma); the picture is then grey until it is replaced, and saturation and channel shifts leave
  // it as it is.
  bool GrayScale();
  bool IsGrayScale() const { return gray_; }
  // brightness -255..255 added; contrast -100..100 percent around mid-grey.
  bool Light(long brightness, long contrast = 0);
  // saturation -100..100 percent: away from (positive) or towards (negative) each pixel's grey level.
  // Colour space 1 (HSL) is the one the system asks for; the others give the same result.
  bool Saturate(long saturation, long colorSpace = 1);
  // Adds to the red, green and blue channels, clamped to 0..255.
  bool ShiftRGB(long red, long green, long blue);

  // Draws the picture stretched into (x, y, cx, cy) of the DC (cx or cy < 0: the picture's own size), only
  // inside `clip` when given; smooth asks for filtering instead of nearest pixels. Returns 1, or 0 when empty.
  long Draw(HDC dc, long x, long y, long cx = -1, long cy = -1, const RECT* clip = nullptr, bool smooth = false) const;

  // The format of a file extension ("jpg", ".PNG"; the case does not matter); 0 when unknown.
  static uint32_t GetTypeIdFromName(const char* extension);
  // The format and size of an image file from its first bytes and header; nothing is decoded.
  static bool ProbeFile(const char* path, uint32_t& imageType, int& width, int& height);

 private:
  bool Fail(const std::string& why);
  bool Assign(int width, int height);

  int width_ = 0;
  int height_ = 0;
  uint32_t type_;
  bool gray_ = false;
  std::vector<uint32_t> pixels_;
  std::string error_;
};

}  // namespace plat
