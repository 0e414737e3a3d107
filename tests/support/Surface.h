// A memory surface whose pixels tests read back: a 32-bit top-down DIB section selected into a memory DC.
#pragma once

#include <algorithm>
#include <cstdint>

#include "plat/gdi_testing.h"

namespace testsupport {

class Surface {
 public:
  Surface(int width, int height, uint32_t fill = 0xFFFFFFFF) : dib_(width, height, fill) {}  // fill is 0xAARRGGBB
  HDC dc() const { return dib_.dc; }
  int width() const { return dib_.w; }
  int height() const { return dib_.h; }
  // 0xAARRGGBB of a pixel.
  uint32_t At(int x, int y) const { return dib_.px[static_cast<size_t>(y) * dib_.w + x]; }
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
  void Fill(uint32_t argb) { std::fill(dib_.px, dib_.px + static_cast<size_t>(dib_.w) * dib_.h, argb); }
  // Bounding box of the pixels whose colour differs from `background` (RGB only); empty when none.
  RECT Changed(uint32_t background) const {
    RECT r = {dib_.w, dib_.h, 0, 0};
    for (int y = 0; y < dib_.h; y++)
      for (int x = 0; x < dib_.w; x++)
        if ((At(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right == 0) r = {0, 0, 0, 0};
    return r;
  }

 private:
  plat::testing::MemoryDib dib_;
};

}  // namespace testsupport
