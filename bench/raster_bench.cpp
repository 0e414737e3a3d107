// Our hand-written raster loops against pixman on the same buffers: per-pixel AlphaBlend vs OVER composite,
// StretchBlt HALFTONE vs bilinear scaling, FillRect vs a solid fill.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plat/gdi.h"
#include "plat/gdi_testing.h"

namespace {

struct Buffer : plat::testing::MemoryDib {
  pixman_image_t* image = nullptr;
  Buffer(int width, int height) : MemoryDib(width, height) {
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px, w * 4);
  }
  ~Buffer() { pixman_image_unref(image); }
  // Premultiplied pixels with varied alpha, so neither blend can take an all-opaque shortcut.
  void FillPattern(uint32_t seed) {
    for (int i = 0; i < w * h; ++i) {
      uint32_t v = (static_cast<uint32_t>(i) * 2654435761u) ^ seed;
      const uint32_t a = (v >> 24) & 0xFF;
      auto ch = [&](int s) { return (((v >> s) & 0xFF) * a / 255) << s; };
      px[i] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
  }
};

void BM_AlphaBlendPerPixel_Ours(benchmark::State& state) {
  Buffer src(640, 480), dst(640, 480);
  src.FillPattern(0x12345678);
  dst.FillPattern(0x9ABCDEF0);
  const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (auto _ : state) {
    AlphaBlend(dst.dc, 0, 0, 640, 480, src.dc, 0, 0, 640, 480, bf);
    benchmark::ClobberMemory();
  }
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
  SetStretchBltMode(dst.dc, HALFTONE);
  for (auto _ : state) {
    StretchBlt(dst.dc, 0, 0, 320, 240, src.dc, 0, 0, 1280, 720, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_StretchHalftone_Ours);

void BM_StretchHalftone_PixmanBilinear(benchmark::State& state) {
  Buffer src(1280, 720), dst(320, 240);
  src.FillPattern(0x2468ACE0);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1280.0 / 320), pixman_double_to_fixed(720.0 / 240));
  pixman_image_set_transform(src.image, &t);
  pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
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
    pixman_fill(dst.px, 640, 32, 0, 0, 640, 480, 0xFF336699);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FillRect_PixmanFill);

}  // namespace

BENCHMARK_MAIN();
