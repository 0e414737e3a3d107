// Fixtures made at test time for the framework core tests: temporary folders, PNG images, zip archives and
// 32-bit memory surfaces whose pixels can be read back.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plat/gdi.h"

namespace uicore_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // path + "/" + name
  std::string File(const std::string& name) const;
  void Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// RGBA pixels, row by row.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  Rgba(int w, int h, uint32_t rgba = 0x000000FF);
  void Set(int x, int y, uint32_t rgba);  // 0xRRGGBBAA
};

std::vector<unsigned char> PngBytes(const Rgba& image);
std::vector<unsigned char> BmpBytes(const Rgba& image);

// Writes a zip archive of (name, bytes) items.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items);

// A memory DC holding a top-down 32-bit DIB section.
class Surface {
 public:
  Surface(int width, int height, uint32_t fill = 0xFFFFFFFF);  // fill is 0xAARRGGBB
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // 0xAARRGGBB of a pixel.
  uint32_t At(int x, int y) const;
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
  void Fill(uint32_t argb);
  // Bounding box of the pixels whose colour differs from `background` (RGB only); empty when none.
  RECT Changed(uint32_t background) const;

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_;
};

}  // namespace uicore_test
