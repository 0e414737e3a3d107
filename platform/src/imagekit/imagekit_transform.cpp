// The image kit's geometric transforms. Rows are top-down 32-bit pixels.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "plat/imagekit.h"

namespace plat {

bool CxImage::Flip() {
  if (!IsValid()) return false;
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels_.begin() + static_cast<ptrdiff_t>(top) * width_,
                     pixels_.begin() + static_cast<ptrdiff_t>(top + 1) * width_,
                     pixels_.begin() + static_cast<ptrdiff_t>(bottom) * width_);
  return true;
}

bool CxImage::Mirror() {
  if (!IsValid()) return false;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
    std::reverse(row, row + width_);
  }
  return true;
}

bool CxImage::Rotate180() {
  if (!IsValid()) return false;
  std::reverse(pixels_.begin(), pixels_.end());
  return true;
}

// Each destination pixel centre, turned back by the angle about the picture's centre, picks the source pixel
// it falls in: src = c + R(-a) (dst - c). Along a row the source moves by a constant step, so the inner loop
// only adds.
namespace {
// floor(v + 0.5) as an integer without a library call per pixel (the live mixer turns every frame).
inline long Nearest(double v) {
  const double f = v + 0.5;
  const long i = static_cast<long>(f);
  return i - (f < static_cast<double>(i) ? 1 : 0);
}
}  // namespace

bool CxImage::Rotate(float degrees) {
  if (!IsValid()) return false;
  const double a = static_cast<double>(degrees) * M_PI / 180.0;
  double cs = std::cos(a), sn = std::sin(a);
  // Whole quarter turns exactly, so they move pixels without rounding noise.
  if (std::fabs(cs) < 1e-12) cs = 0;
  if (std::fabs(sn) < 1e-12) sn = 0;
  const double cx = (width_ - 1) / 2.0, cy = (height_ - 1) / 2.0;
  std::vector<uint32_t> out;
  try {
    out.assign(pixels_.size(), 0xFF000000u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = 0; y < height_; ++y) {
    const double dy = y - cy;
    double sx = cx - cx * cs + dy * sn;
    double sy = cy + cx * sn + dy * cs;
    uint32_t* dst = out.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x, sx += cs, sy -= sn) {
      const long ix = Nearest(sx), iy = Nearest(sy);
      if (ix >= 0 && iy >= 0 && ix < width_ && iy < height_) dst[x] = pixels_[static_cast<size_t>(iy) * width_ + ix];
    }
  }
  pixels_.swap(out);
  return true;
}

}  // namespace plat
