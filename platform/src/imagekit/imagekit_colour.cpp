// The image kit's colour adjustments. Each works on the red, green and blue bytes of 0xAARRGGBB pixels and
// keeps alpha; the ones that are the same for every channel go through a 256-entry table.
#include <algorithm>
#include <array>
#include <cstdint>

#include "plat/imagekit.h"

namespace plat {
namespace {

inline uint8_t Clamp(long v) { return static_cast<uint8_t>(std::clamp<long>(v, 0, 255)); }

// grey = (77 r + 150 g + 29 b) / 256: the luma weights, summing to 256.
inline uint32_t Luma(uint32_t p) {
  return (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
}

template <typename F>
void ForEachPixel(std::vector<uint32_t>& pixels, F&& f) {
  for (uint32_t& p : pixels) p = f(p);
}

void ApplyTable(std::vector<uint32_t>& pixels, const std::array<uint8_t, 256>& t) {
  ForEachPixel(pixels, [&](uint32_t p) {
    return (p & 0xFF000000u) | (static_cast<uint32_t>(t[(p >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(t[(p >> 8) & 0xFF]) << 8) | t[p & 0xFF];
  });
}

}  // namespace

bool CxImage::GrayScale() {
  if (!IsValid()) return false;
  ForEachPixel(pixels_, [](uint32_t p) {
    const uint32_t g = Luma(p);
    return (p & 0xFF000000u) | (g << 16) | (g << 8) | g;
  });
  gray_ = true;
  return true;
}

// out = (in - 128) * (100 + contrast) / 100 + 128 + brightness
bool CxImage::Light(long brightness, long contrast) {
  if (!IsValid()) return false;
  brightness = std::clamp<long>(brightness, -255, 255);
  contrast = std::clamp<long>(contrast, -100, 100);
  std::array<uint8_t, 256> t;
  for (long v = 0; v < 256; ++v) t[v] = Clamp((v - 128) * (100 + contrast) / 100 + 128 + brightness);
  ApplyTable(pixels_, t);
  return true;
}

// out = grey + (in - grey) * (100 + saturation) / 100, per channel
bool CxImage::Saturate(long saturation, long) {
  if (!IsValid()) return false;
  if (gray_) return true;  // no colour to move: the picture stays grey
  const long f = 100 + std::clamp<long>(saturation, -100, 100);
  // The scaled difference for every in - grey (-255..255), worked out once rather than at every pixel.
  std::array<long, 511> scaled;
  for (long d = -255; d <= 255; ++d) scaled[static_cast<size_t>(d + 255)] = d * f / 100;
  ForEachPixel(pixels_, [&scaled](uint32_t p) {
    const long g = static_cast<long>(Luma(p));
    auto ch = [&](int shift) {
      return static_cast<uint32_t>(Clamp(g + scaled[static_cast<size_t>(static_cast<long>((p >> shift) & 0xFF) - g + 255)]))
             << shift;
    };
    return (p & 0xFF000000u) | ch(16) | ch(8) | ch(0);
  });
  return true;
}

// out = in + shift, per channel
bool CxImage::ShiftRGB(long red, long green, long blue) {
  if (!IsValid()) return false;
  if (gray_) return true;  // the picture stays grey, as its flag says
  std::array<uint8_t, 256> r, g, b;
  for (long v = 0; v < 256; ++v) {
    r[static_cast<size_t>(v)] = Clamp(v + red);
    g[static_cast<size_t>(v)] = Clamp(v + green);
    b[static_cast<size_t>(v)] = Clamp(v + blue);
  }
  ForEachPixel(pixels_, [&](uint32_t p) {
    return (p & 0xFF000000u) | (static_cast<uint32_t>(r[(p >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(g[(p >> 8) & 0xFF]) << 8) | b[p & 0xFF];
  });
  return true;
}

}  // namespace plat
