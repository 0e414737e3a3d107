// The seam between the window system and the drawing code: a window's pixels, and the DCs drawn on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

#include "plat/wintypes.h"

namespace plat {

// The most pixels a surface holds (1 GiB of them): 16384 x 16384, beyond any screen's.
constexpr size_t kMaxSurfacePixels = size_t(1) << 28;

// 32-bit BGRA pixels, top-down, stride in bytes. A top-level window owns one; its children draw into it.
struct Surface {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint32_t> pixels;
  std::mutex mutex;  // guards resizing against a backend reading the pixels to present them

  // False, with the surface left as it was, when the pixels cannot be had.
  bool Resize(int w, int h) {
    const int newWidth = w > 0 ? w : 0, newHeight = h > 0 ? h : 0;
    const size_t count = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
    if (count > kMaxSurfacePixels) return false;
    if (count <= pixels.capacity()) {
      pixels.assign(count, 0);
    } else {
      try {
        std::vector<uint32_t> fresh(count, 0);
        pixels.swap(fresh);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    width = newWidth;
    height = newHeight;
    stride = width * 4;
    return true;
  }
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

// Provided by the drawing code (DCs): a DC over a surface whose device origin is `origin` (a child window's
// offset inside its top-level surface) and whose system clip is `clip` in surface coordinates (copied; null
// means the whole surface). The window system releases it with DeleteSurfaceDC.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN clip);
void DeleteSurfaceDC(HDC dc);
// Marks a DC made by CreateSurfaceDC as the window DC of the top-level window `top`: blits onto it present the
// rectangle they drew (through PresentSurfaceRect).
void SetPresentWindow(HDC dc, HWND top);

// Provided by the window system: shows a rectangle (surface coordinates) of a top-level window that was drawn
// outside painting.
void PresentSurfaceRect(HWND top, const RECT& rect);

// Provided by the region code: whether a region (in its own coordinates) holds a point; false for a bad handle.
bool RegionContainsPoint(HRGN rgn, int x, int y);

}  // namespace plat
