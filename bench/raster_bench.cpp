// Our hand-written raster loops against pixman on the same buffers: per-pixel AlphaBlend vs OVER composite,
// StretchBlt HALFTONE vs bilinear scaling, FillRect vs a solid fill.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat/gdi.h"
#include "plat/gdi_testing.h"

namespace {

struct Buffer : plat::testing::MemoryDib {
  pixman_image_t* image = nullptr;
  Buffer(int width, int height) : MemoryDib(width, height) {
    // The pixman image is built over the DIB's own pixel memory, with rows w * 4 bytes apart, so
    // our GDI calls and pixman read and write the same buffer.
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px, w * 4);
  }
  // Derived destructors run before the base one, so the pixman image is dropped while the pixels
  // it points into still exist.
  ~Buffer() { pixman_image_unref(image); }
  // Premultiplied pixels with varied alpha, so neither blend can take an all-opaque shortcut.
  void FillPattern(uint32_t seed) {
    for (int i = 0; i < w * h; ++i) {
      // Multiplying the index by a large odd constant scatters the bits, and the seed makes the
      // source and destination patterns differ.
      uint32_t v = (static_cast<uint32_t>(i) * 2654435761u) ^ seed;
      const uint32_t a = (v >> 24) & 0xFF;
      // Each channel is scaled by alpha to make the pixel premultiplied, so a channel never
      // exceeds alpha: a = 128 and a channel of 200 give 200 * 128 / 255 = 100.
      auto ch = [&](int s) { return (((v >> s) & 0xFF) * a / 255) << s; };
      px[i] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
  }
};

void BM_AlphaBlendPerPixel_Ours(benchmark::State& state) {
  Buffer src(640, 480), dst(640, 480);
  src.FillPattern(0x12345678);
  dst.FillPattern(0x9ABCDEF0);
  // With a constant alpha of 255 and AC_SRC_ALPHA, only each source pixel's own alpha weighs the
  // blend. This matches pixman's OVER on premultiplied pixels.
  const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : state) {
    AlphaBlend(dst.dc, 0, 0, 640, 480, src.dc, 0, 0, 640, 480, bf);
    // ClobberMemory keeps the compiler from treating the destination writes as dead between
    // iterations.
    benchmark::ClobberMemory();
  }
  // Throughput is counted in pixels per iteration, as in each benchmark here.
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_AlphaBlendPerPixel_Ours);

void BM_AlphaBlendPerPixel_PixmanOver(benchmark::State& state) {
  Buffer src(640, 480), dst(640, 480);
  src.FillPattern(0x12345678);
  dst.FillPattern(0x9ABCDEF0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 640, 480);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_AlphaBlendPerPixel_PixmanOver);

void BM_StretchHalftone_Ours(benchmark::State& state) {
  Buffer src(1280, 720), dst(320, 240);
  src.FillPattern(0x2468ACE0);
  // The stretch mode is set once and stays on the destination DC for every iteration.
  SetStretchBltMode(dst.dc, HALFTONE);
  for (auto _ : state) {
    // This shrinks the picture by 4 horizontally and 3 vertically.
    StretchBlt(dst.dc, 0, 0, 320, 240, src.dc, 0, 0, 1280, 720, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_StretchHalftone_Ours);

// The live preview's two stretches of each composition: a 1280x720 32-bit video picture into the 400x250 main
// layer and a 640x480 24-bit camera picture into the 200x125 inset layer, HALFTONE from bottom-up DIBs.
void BM_StretchDIBitsPreview(benchmark::State& state) {
  // The Args order is source width, height and bits per pixel, then destination width and height.
  const int sw = int(state.range(0)), sh = int(state.range(1)), bits = int(state.range(2));
  const int dw = int(state.range(3)), dh = int(state.range(4));
  plat::testing::MemoryDib dst(dw, dh);
  // DIB rows are padded to 4 bytes: 640 * 24 = 15360 bits gives (15360 + 31) / 32 * 4 = 1920
  // bytes, and 1280 * 32 gives 5120.
  const int stride = ((sw * bits + 31) / 32) * 4;
  std::vector<uint8_t> pixels(size_t(stride) * sh);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2654435761u) >> 13);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = sw;
  // A positive height makes the DIB bottom-up.
  info.bmiHeader.biHeight = sh;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bits);
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dst.dc, HALFTONE);
  for (auto _ : state) {
    StretchDIBits(dst.dc, 0, 0, dw, dh, 0, 0, sw, sh, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    benchmark::ClobberMemory();
  }
  // Unlike the other stretches, items here count source pixels.
  state.SetItemsProcessed(state.iterations() * int64_t(sw) * sh);
}
BENCHMARK(BM_StretchDIBitsPreview)->Args({1280, 720, 32, 400, 250})->Args({640, 480, 24, 200, 125})
    ->Unit(benchmark::kMicrosecond);

void BM_StretchHalftone_PixmanBilinear(benchmark::State& state) {
  Buffer src(1280, 720), dst(320, 240);
  src.FillPattern(0x2468ACE0);
  pixman_transform_t t;
  // pixman's transform maps destination coordinates to source ones, so the scales are source over
  // destination: 4 and 3.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 320), pixman_double_to_fixed(720.0 / 240));
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    // OP_SRC replaces the destination outright, as SRCCOPY does.
    pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 320, 240);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_StretchHalftone_PixmanBilinear);

// The same area average as HALFTONE's shrink, done by pixman: a separable box convolution.
void BM_StretchHalftone_PixmanBoxAverage(benchmark::State& state) {
  Buffer src(1280, 720), dst(320, 240);
  src.FillPattern(0x2468ACE0);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 320), pixman_double_to_fixed(720.0 / 240));
  pixman_image_set_transform(src.image, &t);
  int n = 0;
  // An impulse reconstruction with a box sampling kernel averages each output over the 4 x 3
  // source area it covers. n receives the parameter count.
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(1280.0 / 320), pixman_double_to_fixed(720.0 / 240), PIXMAN_KERNEL_IMPULSE,
      PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  free(params);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, 320, 240);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_StretchHalftone_PixmanBoxAverage);

void BM_FillRect_Ours(benchmark::State& state) {
  Buffer dst(640, 480);
  // The brush is made once, outside the timed loop, and deleted after it.
  HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  const RECT rc{0, 0, 640, 480};
  for (auto _ : state) {
    FillRect(dst.dc, &rc, brush);
    benchmark::ClobberMemory();
  }
  DeleteObject(brush);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FillRect_Ours);

void BM_FillRect_PixmanFill(benchmark::State& state) {
  Buffer dst(640, 480);
  for (auto _ : state) {
    // pixman_fill takes its stride in 32-bit words, so 640 here. 0xFF336699 is the a8r8g8b8 colour
    // with the brush's channels and full alpha.
    pixman_fill(dst.px, 640, 32, 0, 0, 640, 480, 0xFF336699);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FillRect_PixmanFill);

}  // namespace

BENCHMARK_MAIN();
