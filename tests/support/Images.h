// Pictures made at test time: RGBA pixels written as PNG or BMP bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// RGBA pixels, row by row from the top.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  Rgba(int w, int h, uint32_t rgba = 0x000000FF);
  void Set(int x, int y, uint32_t rgba);  // 0xRRGGBBAA
};

std::vector<unsigned char> PngBytes(const Rgba& image);
std::vector<unsigned char> BmpBytes(const Rgba& image);
// The same uncompressed BMP stored top-down: rows in the other order and a negative height.
std::vector<unsigned char> TopDownBmp(std::vector<unsigned char> bottomUp);
// A PNG of one pixel whose header claims width x height (its checksum made to match): a few dozen bytes that a
// decoder believes until it reads the pixels.
std::vector<unsigned char> PngClaiming(int width, int height);
// Baseline JPEG (alpha ignored), quality 1 to 100.
std::vector<unsigned char> JpegBytes(const Rgba& image, int quality = 90);

}  // namespace testsupport
