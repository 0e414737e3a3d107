#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <vector>

#include "plat/gdi.h"
#include "plat/gdi_testing.h"

namespace {

// A memory DC holding a top-down 32-bit DIB section, freed with the fixture.
struct Dib : plat::testing::MemoryDib {
  using MemoryDib::MemoryDib;
  void Set(const std::vector<uint32_t>& v) { std::memcpy(px, v.data(), v.size() * 4); }
  std::vector<uint32_t> All() const { return std::vector<uint32_t>(px, px + w * h); }
};

using Px = std::vector<uint32_t>;
const uint32_t K = 0;  // untouched

// Source pattern: each pixel distinct, alpha varied.
Px Pattern4x4() {
  Px v;
  for (int i = 0; i < 16; ++i) v.push_back(0x10000000u * (i % 16) | 0x00010101u * (i * 16 + 1));
  return v;
}

TEST(Raster, BitBltCopiesAllFourBytesAndClipsEveryEdge) {
  Dib src(4, 4), dst(4, 4);
  src.Set(Pattern4x4());
  const Px s = Pattern4x4();
  struct Case {
    const char* name;
    int x, y, w, h, sx, sy;
    Px expect;
  } cases[] = {
      {"whole", 0, 0, 4, 4, 0, 0, s},
      {"dest off left/top", -1, -1, 4, 4, 0, 0,
       {s[5], s[6], s[7], K, s[9], s[10], s[11], K, s[13], s[14], s[15], K, K, K, K, K}},
      {"dest off right/bottom", 2, 3, 4, 4, 0, 0,
       {K, K, K, K, K, K, K, K, K, K, K, K, K, K, s[0], s[1]}},
      {"source off left/top", 0, 0, 4, 4, -2, -1,
       {K, K, K, K, K, K, s[0], s[1], K, K, s[4], s[5], K, K, s[8], s[9]}},
      {"source off right/bottom", 0, 0, 4, 4, 3, 2, {s[11], K, K, K, s[15], K, K, K, K, K, K, K, K, K, K, K}},
      {"source far away", 0, 0, 4, 4, 100, 100, Px(16, K)},
      {"zero width", 0, 0, 0, 4, 0, 0, Px(16, K)},
      {"negative size", 0, 0, -3, -3, 0, 0, Px(16, K)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dst.Set(Px(16, K));
    EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY));
    EXPECT_EQ(dst.All(), c.expect);
  }
}

TEST(Raster, BitBltRopsAndClipRegion) {
  Dib src(4, 4, 0xFF0F0F0F), dst(4, 4, 0xFFF0F0FF);
  struct Case {
    DWORD rop;
    uint32_t expect;
  } cases[] = {
      {SRCPAINT, 0xFFFFFFFF}, {SRCAND, 0xFF00000F}, {SRCINVERT, 0x00FFFFF0}, {NOTSRCCOPY, 0x00F0F0F0},
      {BLACKNESS, 0}, {DSTINVERT, 0x000F0F00},
  };
  for (const Case& c : cases) {
    dst.Set(Px(16, 0xFFF0F0FF));
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.at(2, 2), c.expect) << std::hex << c.rop;
  }
  // Only the clip region is written, and the source stays aligned with the destination.
  Dib pat(4, 4);
  pat.Set(Pattern4x4());
  dst.Set(Px(16, K));
  HRGN clip = CreateRectRgn(1, 1, 3, 3);
  SelectClipRgn(dst.dc, clip);
  DeleteObject(clip);
  BitBlt(dst.dc, 0, 0, 4, 4, pat.dc, 0, 0, SRCCOPY);
  const Px s = Pattern4x4();
  EXPECT_EQ(dst.All(), (Px{K, K, K, K, K, s[5], s[6], K, K, s[9], s[10], K, K, K, K, K}));
}

TEST(Raster, BitBltOverlappingScrollReadsOriginalPixels) {
  Dib d(4, 4);
  d.Set(Pattern4x4());
  const Px s = Pattern4x4();
  BitBlt(d.dc, 0, 1, 4, 3, d.dc, 0, 0, SRCCOPY);  // scroll down by one row
  EXPECT_EQ(d.at(0, 1), s[0]);
  EXPECT_EQ(d.at(3, 3), s[11]);
  BitBlt(d.dc, 1, 0, 3, 4, d.dc, 0, 0, SRCCOPY);  // scroll right by one column
  EXPECT_EQ(d.at(1, 1), s[0]);
  EXPECT_EQ(d.at(3, 3), s[10]);
}

TEST(Raster, StretchBltNearestAndHalftone) {
  Dib src(2, 2), dst(4, 4);
  src.Set({0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF404040});
  // Nearest: each source pixel becomes a 2x2 block.
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
  const uint32_t A = 0xFF000000, B = 0xFFFFFFFF, C = 0xFF808080, D = 0xFF404040;
  EXPECT_EQ(dst.All(), (Px{A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}));

  // Halftone shrink averages the covered pixels.
  Dib big(4, 4), one(2, 2);
  big.Set({0xFF000000, 0xFF000000, 0xFF102030, 0xFF102030, 0xFF000000, 0xFF000000, 0xFF102030, 0xFF102030,
           0xFFFFFFFF, 0xFF000000, 0x80808080, 0x80808080, 0xFF000000, 0xFFFFFFFF, 0x80808080, 0x80808080});
  SetStretchBltMode(one.dc, HALFTONE);
  StretchBlt(one.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(one.All(), (Px{0xFF000000, 0xFF102030, 0xFF808080, 0x80808080}));

  // A shrink by a fraction: column 0 covers source [0, 1), column 1 covers [1, 3).
  Dib three(3, 1), two(2, 1);
  three.Set({0xFF303030, 0xFF606060, 0xFF909090});
  SetStretchBltMode(two.dc, HALFTONE);
  StretchBlt(two.dc, 0, 0, 2, 1, three.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(two.All(), (Px{0xFF303030, 0xFF787878}));
  // Whole factors under a clip: only the clipped pixels change.
  one.Set(Px(4, K));
  HRGN clip = CreateRectRgn(1, 0, 2, 2);
  SelectClipRgn(one.dc, clip);
  DeleteObject(clip);
  StretchBlt(one.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(one.All(), (Px{K, 0xFF102030, K, 0x80808080}));

  // Halftone growth interpolates between neighbours and keeps the end pixels.
  Dib row(2, 1), wide(4, 1);
  row.Set({0xFF000000, 0xFFC8C8C8});
  SetStretchBltMode(wide.dc, HALFTONE);
  StretchBlt(wide.dc, 0, 0, 4, 1, row.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(wide.at(0, 0), 0xFF000000u);
  EXPECT_EQ(wide.at(3, 0), 0xFFC8C8C8u);
  EXPECT_GT(wide.at(1, 0) & 0xFF, 0u);
  EXPECT_LT(wide.at(1, 0) & 0xFF, wide.at(2, 0) & 0xFF);
  EXPECT_LT(wide.at(2, 0) & 0xFF, 0xC8u);
}

// A smooth stretch that grows a whole picture (the output scaling of the live picture) is the bilinear
// interpolation between the source pixel centres, within a few levels, from 32-bit and 24-bit sources alike.
TEST(Raster, HalftoneGrowthOfAWholePictureMatchesBilinearReference) {
  const int sw = 37, sh = 23;
  auto channel = [](int x, int y, int c) {
    return 128.0 + 100.0 * std::sin(x / (4.0 + c) + c) * std::cos(y / (3.0 + c));
  };
  Px bgra(static_cast<size_t>(sw) * sh);
  const int stride24 = ((sw * 3 + 3) / 4) * 4;
  std::vector<uint8_t> bgr(static_cast<size_t>(stride24) * sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      uint32_t v = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const auto b = static_cast<uint8_t>(std::lround(channel(x, y, c)));
        v |= static_cast<uint32_t>(b) << (8 * c);
        bgr[static_cast<size_t>(y) * stride24 + x * 3 + c] = b;
      }
      bgra[static_cast<size_t>(y) * sw + x] = v;
    }
  auto source = [&](int x, int y, int c) {
    x = std::clamp(x, 0, sw - 1);
    y = std::clamp(y, 0, sh - 1);
    return static_cast<double>((bgra[static_cast<size_t>(y) * sw + x] >> (8 * c)) & 0xFF);
  };
  BITMAPINFO b24{}, b32{};
  b24.bmiHeader = {sizeof(BITMAPINFOHEADER), sw, -sh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  b32.bmiHeader = {sizeof(BITMAPINFOHEADER), sw, -sh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  for (const auto& [dw, dh] : {std::pair{150, 70}, std::pair{74, 46}, std::pair{41, 90}}) {
    for (int bits : {32, 24}) {
      Dib out(dw, dh);
      SetStretchBltMode(out.dc, HALFTONE);
      StretchDIBits(out.dc, 0, 0, dw, dh, 0, 0, sw, sh, bits == 32 ? static_cast<const void*>(bgra.data()) : bgr.data(),
                    bits == 32 ? &b32 : &b24, DIB_RGB_COLORS, SRCCOPY);
      int worst = 0;
      for (int j = 0; j < dh; ++j)
        for (int i = 0; i < dw; ++i) {
          const double fx = std::max(0.0, (i + 0.5) * sw / dw - 0.5), fy = std::max(0.0, (j + 0.5) * sh / dh - 0.5);
          const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
          const double ax = fx - x0, ay = fy - y0;
          for (int c = 0; c < 3; ++c) {
            const double want = (1 - ay) * ((1 - ax) * source(x0, y0, c) + ax * source(x0 + 1, y0, c)) +
                                ay * ((1 - ax) * source(x0, y0 + 1, c) + ax * source(x0 + 1, y0 + 1, c));
            const int got = static_cast<int>((out.at(i, j) >> (8 * c)) & 0xFF);
            worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - want))));
          }
        }
      EXPECT_LE(worst, 3) << sw << "x" << sh << " to " << dw << "x" << dh << " from " << bits << " bits";
    }
  }
}

// A 24-bit source reads as the same opaque pixels as its 32-bit twin, whatever the path and the row length
// (rows of odd widths end in the middle of a 4-pixel step).
TEST(Raster, TwentyFourBitSourcesStretchLikeTheirThirtyTwoBitTwin) {
  for (int width : {1, 5, 6, 7, 37}) {
    const int height = 9;
    const int stride24 = ((width * 3 + 3) / 4) * 4;
    std::vector<uint8_t> bgr(static_cast<size_t>(stride24) * height);
    Px bgra(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t v = (static_cast<uint32_t>(y * width + x) * 2654435761u) & 0xFFFFFFu;
        std::memcpy(&bgr[static_cast<size_t>(y) * stride24 + x * 3], &v, 3);
        bgra[static_cast<size_t>(y) * width + x] = v | 0xFF000000u;
      }
    BITMAPINFO b24{}, b32{};
    b24.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    b32.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    struct Case {
      int mode, w, h;
    };
    for (const Case& c : {Case{HALFTONE, std::max(1, width / 3), 4}, Case{HALFTONE, width * 2, 18},
                          Case{COLORONCOLOR, width, height}, Case{HALFTONE, width, height}}) {
      Dib from24(c.w, c.h), from32(c.w, c.h);
      SetStretchBltMode(from24.dc, c.mode);
      SetStretchBltMode(from32.dc, c.mode);
      StretchDIBits(from24.dc, 0, 0, c.w, c.h, 0, 0, width, height, bgr.data(), &b24, DIB_RGB_COLORS, SRCCOPY);
      StretchDIBits(from32.dc, 0, 0, c.w, c.h, 0, 0, width, height, bgra.data(), &b32, DIB_RGB_COLORS, SRCCOPY);
      EXPECT_EQ(from24.All(), from32.All()) << "width " << width << " to " << c.w << "x" << c.h;
    }
  }
}

// Every HALFTONE shrink pixel is the mean of the source block it covers, columns [i * sw / dw, (i + 1) * sw / dw)
// and rows likewise, rounded as float(sum) * (1 / count); 24-bit sources read as opaque, bottom-up rows count from
// the bottom. Sizes: the live preview's (fractional factors), blocks past 256 pixels, a source rectangle hanging off
// the bitmap. (Whole factors of 32-bit pictures take their own path, rounding halves up.)
TEST(Raster, HalftoneShrinkIsTheMeanOfEachCoveredBlock) {
  struct Case {
    int sw, sh, bits, xs, ys, ws, hs, dw, dh;
    bool bottomUp;
  } cases[] = {
      {1280, 720, 32, 0, 0, 1280, 720, 400, 250, true},  // the preview's main slot
      {640, 480, 24, 0, 0, 640, 480, 200, 125, true},    // its inset, from a camera
      {400, 300, 32, 0, 0, 400, 300, 320, 240, false},   // its publication
      {37, 23, 24, 0, 0, 37, 23, 5, 4, false},
      {600, 3, 32, 0, 0, 600, 3, 2, 1, false},           // 900-pixel blocks
      {5, 700, 24, 0, 0, 5, 700, 1, 3, true},            // 1165-pixel blocks
      {40, 30, 32, 30, 5, 20, 20, 6, 7, false},          // half of the source is off the bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "x" << c.bits << " to " << c.dw << "x" << c.dh);
    const int bytes = c.bits / 8, stride = ((c.sw * c.bits + 31) / 32) * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * c.sh);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    // The pixel at (x, y) counted from the top of the picture.
    auto pixel = [&](int x, int y) {
      const uint8_t* p = bits.data() + static_cast<size_t>(c.bottomUp ? c.sh - 1 - y : y) * stride + x * bytes;
      return bytes == 4 ? static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                        : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | 0xFF000000u);
    };
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), c.sw, c.bottomUp ? c.sh : -c.sh, 1, WORD(c.bits), BI_RGB, 0, 0, 0,
                      0, 0};
    Dib out(c.dw, c.dh);
    out.Set(Px(static_cast<size_t>(c.dw) * c.dh, K));
    SetStretchBltMode(out.dc, HALFTONE);
    // ySrc of a bottom-up DIB counts from its bottom row.
    const int ys = c.bottomUp ? c.sh - c.ys - c.hs : c.ys;
    StretchDIBits(out.dc, 0, 0, c.dw, c.dh, c.xs, ys, c.ws, c.hs, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    for (int j = 0; j < c.dh; ++j)
      for (int i = 0; i < c.dw; ++i) {
        const int x0 = std::max(0, c.xs + i * c.ws / c.dw), x1 = std::min(c.sw, c.xs + (i + 1) * c.ws / c.dw);
        const int y0 = std::max(0, c.ys + j * c.hs / c.dh), y1 = std::min(c.sh, c.ys + (j + 1) * c.hs / c.dh);
        uint32_t expect = K;
        if (x1 > x0 && y1 > y0) {
          uint32_t sum[4] = {};
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
              for (int k = 0; k < 4; ++k) sum[k] += (pixel(x, y) >> (8 * k)) & 0xFF;
          const float scale = 1.0f / static_cast<float>((x1 - x0) * (y1 - y0));
          expect = 0;
          for (int k = 0; k < 4; ++k)
            expect |= static_cast<uint32_t>(std::nearbyint(static_cast<float>(sum[k]) * scale)) << (8 * k);
        }
        ASSERT_EQ(out.at(i, j), expect) << "at " << i << "," << j;
      }
  }
}

TEST(Raster, StretchBltSourceOutOfRangeAndNegativeSizes) {
  Dib src(2, 2, 0xFF112233), dst(4, 4);
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    SCOPED_TRACE(mode);
    SetStretchBltMode(dst.dc, mode);
    dst.Set(Px(16, K));
    // The source rectangle hangs off the bitmap by half: only the half that exists is drawn.
    StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 1, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dst.at(0, 0), 0xFF112233u);
    EXPECT_EQ(dst.at(1, 3), 0xFF112233u);
    EXPECT_EQ(dst.at(2, 0), K);
    EXPECT_EQ(dst.at(3, 3), K);
    dst.Set(Px(16, K));
    // Nine-grid callers can compute negative pieces: nothing is drawn, nothing read.
    StretchBlt(dst.dc, 0, 0, -4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
    StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, -2, SRCCOPY);
    StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, -100, -100, 50, 50, SRCCOPY);
    EXPECT_EQ(dst.All(), Px(16, K));
  }
}

TEST(Raster, AlphaBlendFormulas) {
  struct Case {
    const char* name;
    uint32_t src, dst;
    BYTE constant, format;
    uint32_t expect;
  } cases[] = {
      // Per-pixel, premultiplied: d = s + d * (255 - sa) / 255.
      {"opaque source", 0xFF336699, 0xFF000000, 255, AC_SRC_ALPHA, 0xFF336699},
      {"transparent source", 0x00000000, 0xFF336699, 255, AC_SRC_ALPHA, 0xFF336699},
      {"half source", 0x80400000, 0xFF0000FF, 255, AC_SRC_ALPHA, 0xFF40007F},
      {"half source over white", 0x80808080, 0xFFFFFFFF, 255, AC_SRC_ALPHA, 0xFFFFFFFF},
      // With a constant too, the source is scaled first: s' = s * ca / 255.
      {"half of opaque", 0xFFFF0000, 0xFF0000FF, 128, AC_SRC_ALPHA, 0xFF80007F},
      // Constant only: every byte d = (s * ca + d * (255 - ca)) / 255.
      {"constant half", 0xFFFF0000, 0x000000FF, 128, 0, 0x8080007F},
      {"constant zero", 0xFFFF0000, 0x000000FF, 0, 0, 0x000000FF},
      {"constant full ignores alpha", 0x10FF0000, 0xFF0000FF, 255, 0, 0x10FF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4x4 runs through the wide loop, 3x1 through the tail: both must agree.
    for (int w : {4, 3}) {
      Dib src(w, w == 4 ? 4 : 1, c.src), dst(w, w == 4 ? 4 : 1, c.dst);
      BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
      EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, dst.w, dst.h, src.dc, 0, 0, src.w, src.h, bf));
      for (uint32_t p : dst.All()) EXPECT_EQ(p, c.expect) << std::hex << p << " width " << w;
    }
  }
  Dib src(4, 4, 0xFFFFFFFF), dst(4, 4, K);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_TRUE(AlphaBlend(dst.dc, 2, 2, 4, 4, src.dc, 1, 1, 4, 4, bf));  // hangs off both bitmaps
  EXPECT_EQ(dst.at(1, 1), K);
  EXPECT_EQ(dst.at(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(dst.at(3, 3), 0xFFFFFFFFu);
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, -1, 4, src.dc, 0, 0, 4, 4, bf));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, 4, 4, bf));
}

TEST(Raster, GradientFillEndsAndDirection) {
  Dib d(4, 4);
  TRIVERTEX v[2] = {{0, 0, 0x0000, 0x0000, 0xFF00, 0}, {4, 4, 0xFF00, 0x3000, 0x0000, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(d.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  // Ends are exactly the vertex colours; alpha is opaque.
  EXPECT_EQ(d.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(d.at(3, 3), 0xFFFF3000u);
  EXPECT_EQ(d.at(1, 0), 0xFF5510AAu);
  EXPECT_EQ(d.at(1, 0), d.at(1, 3));
  ASSERT_TRUE(GradientFill(d.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(d.at(3, 0), 0xFF0000FFu);
  EXPECT_EQ(d.at(0, 3), 0xFFFF3000u);
  EXPECT_EQ(d.at(0, 1), d.at(3, 1));
  // Vertices given right to left keep their colours.
  TRIVERTEX rev[2] = {v[1], v[0]};
  rev[0].x = 4;
  rev[1].x = 0;
  ASSERT_TRUE(GradientFill(d.dc, rev, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(d.at(0, 0), 0xFF0000FFu);
  GRADIENT_RECT bad{0, 7};
  EXPECT_FALSE(GradientFill(d.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
}

TEST(Raster, FillsWriteOpaqueAlpha) {
  Dib d(4, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT rc{1, 1, 3, 3};
  FillRect(d.dc, &rc, red);
  EXPECT_EQ(d.All(), (Px{K, K, K, K, K, 0xFFFF0000, 0xFFFF0000, K, K, 0xFFFF0000, 0xFFFF0000, K, K, K, K, K}));
  RECT inverted{3, 3, 1, 1};
  d.Set(Px(16, K));
  FillRect(d.dc, &inverted, red);
  EXPECT_EQ(d.All(), Px(16, K));
  // An opaque empty text output is a fill with the background colour.
  SetBkColor(d.dc, RGB(0, 0, 255));
  SetBkMode(d.dc, TRANSPARENT);
  RECT all{-5, -5, 2, 9};
  ExtTextOutA(d.dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
  EXPECT_EQ(d.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(d.at(1, 3), 0xFF0000FFu);
  EXPECT_EQ(d.at(2, 0), K);
  DeleteObject(red);
}

TEST(Raster, InsideFramePenAndRectangleEdges) {
  Dib d(6, 6);
  HPEN pen = CreatePen(PS_INSIDEFRAME, 2, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(d.dc, pen);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(d.dc, brush);
  Rectangle(d.dc, 0, 0, 6, 6);
  const uint32_t W = 0xFFFFFFFF, B = 0xFF0000FF;
  EXPECT_EQ(d.All(), (Px{W, W, W, W, W, W, W, W, W, W, W, W, W, W, B, B, W, W, W, W, B, B, W, W, W, W, W, W, W, W,
                         W, W, W, W, W, W}));
  // The hollow brush leaves the inside alone; a 1-pixel pen draws on the rectangle's edge pixels.
  SelectObject(d.dc, GetStockObject(HOLLOW_BRUSH));
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  d.Set(Px(36, K));
  Rectangle(d.dc, 1, 1, 5, 5);
  EXPECT_EQ(d.at(1, 1), 0xFF000000u);
  EXPECT_EQ(d.at(4, 4), 0xFF000000u);
  EXPECT_EQ(d.at(2, 2), K);
  EXPECT_EQ(d.at(5, 5), K);
  SelectObject(d.dc, oldPen);
  SelectObject(d.dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(Raster, RoundRectCornersAndEllipse) {
  Dib d(10, 10);
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  RoundRect(d.dc, 0, 0, 10, 10, 6, 6);
  struct Case {
    int x, y;
    uint32_t expect;
  } cases[] = {
      {0, 0, K},          {9, 0, K},          {0, 9, K},          {9, 9, K},  // cut corners
      {5, 0, 0xFF000000}, {0, 5, 0xFF000000}, {9, 5, 0xFF000000}, {5, 9, 0xFF000000},  // edges
      {5, 5, 0xFFFFFFFF}, {2, 2, 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(d.at(c.x, c.y), c.expect) << c.x << "," << c.y;
  d.Set(Px(100, K));
  Ellipse(d.dc, 0, 0, 10, 10);
  EXPECT_EQ(d.at(0, 0), K);
  EXPECT_EQ(d.at(0, 1), K);
  EXPECT_EQ(d.at(1, 1), 0xFF000000u);
  EXPECT_EQ(d.at(5, 0), 0xFF000000u);
  EXPECT_EQ(d.at(5, 5), 0xFFFFFFFFu);
}

TEST(Raster, DashedLineAndLineEnds) {
  Dib d(30, 2);
  HPEN dash = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  SelectObject(d.dc, dash);
  SetBkMode(d.dc, TRANSPARENT);
  MoveToEx(d.dc, 0, 0, nullptr);
  LineTo(d.dc, 30, 0);
  // 18 on, 6 off, then on again.
  for (int x = 0; x < 30; ++x) EXPECT_EQ(d.at(x, 0), (x < 18 || x >= 24) ? 0xFFFF0000u : K) << x;
  // An opaque background fills the gaps with the background colour.
  SetBkMode(d.dc, OPAQUE);
  SetBkColor(d.dc, RGB(0, 255, 0));
  MoveToEx(d.dc, 0, 1, nullptr);
  LineTo(d.dc, 30, 1);
  EXPECT_EQ(d.at(20, 1), 0xFF00FF00u);
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dash);
  // LineTo leaves out the end point.
  Dib s(4, 1);
  SelectObject(s.dc, GetStockObject(WHITE_PEN));
  MoveToEx(s.dc, 0, 0, nullptr);
  LineTo(s.dc, 3, 0);
  EXPECT_EQ(s.All(), (Px{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, K}));
  POINT cur;
  MoveToEx(s.dc, 0, 0, &cur);
  EXPECT_EQ(cur.x, 3);
}

TEST(Raster, LineDdaVisitsEveryPointButTheLast) {
  std::vector<POINT> pts;
  LineDDA(0, 0, 4, 2, [](int x, int y, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<POINT>*>(p)->push_back(POINT{x, y});
    return TRUE;
  }, reinterpret_cast<LPARAM>(&pts));
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts.front().x, 0);
  EXPECT_EQ(pts.back().x, 3);
  EXPECT_EQ(pts.back().y, 1);
}

TEST(Raster, DrawFocusRectTogglesADottedFrame) {
  Dib d(4, 4, 0xFF000000);
  RECT rc{0, 0, 4, 4};
  DrawFocusRect(d.dc, &rc);
  EXPECT_EQ(d.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(d.at(1, 0), 0xFF000000u);
  EXPECT_EQ(d.at(1, 1), 0xFF000000u);  // inside untouched
  DrawFocusRect(d.dc, &rc);
  EXPECT_EQ(d.All(), Px(16, 0xFF000000));
}

// A top-down 24-bit DIB section whose rows end in padding filled with a marker, to catch writes past a row.
struct Dib24 {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int w, h, stride;
  static constexpr uint8_t kPadding = 0xAB;
  Dib24(int width, int height) : w(width), h(height), stride(((width * 3 + 3) / 4) * 4) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    std::memset(bits, kPadding, static_cast<size_t>(stride) * h);
  }
  ~Dib24() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* q = bits + static_cast<size_t>(y) * stride + x * 3;
    return static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
  }
  void SetRgb(int x, int y, uint32_t rgb) {
    uint8_t* q = bits + static_cast<size_t>(y) * stride + x * 3;
    q[0] = static_cast<uint8_t>(rgb), q[1] = static_cast<uint8_t>(rgb >> 8), q[2] = static_cast<uint8_t>(rgb >> 16);
  }
  bool PaddingKept() const {
    for (int y = 0; y < h; ++y)
      for (int i = w * 3; i < stride; ++i)
        if (bits[static_cast<size_t>(y) * stride + i] != kPadding) return false;
    return true;
  }
};

// Every drawing operation gives a 24-bit destination the colours it gives a 32-bit one, at widths whose rows end
// in padding and in the middle of the wide loops, and never writes the padding.
TEST(Raster, TwentyFourBitDestinationsMatchTheirThirtyTwoBitTwin) {
  struct Op {
    const char* name;
    void (*draw)(HDC dst, HDC src, int w, int h);
  };
  static const Op ops[] = {
      {"BitBlt copy off the right edge", [](HDC d, HDC s, int w, int h) { BitBlt(d, 2, 1, w, h, s, 0, 0, SRCCOPY); }},
      {"BitBlt invert", [](HDC d, HDC s, int w, int h) { BitBlt(d, 0, 0, w, h, s, 1, 0, SRCINVERT); }},
      {"StretchBlt nearest",
       [](HDC d, HDC s, int w, int h) {
         SetStretchBltMode(d, COLORONCOLOR);
         StretchBlt(d, 0, 0, w, h, s, 0, 0, w / 2 + 1, h / 2 + 1, SRCCOPY);
       }},
      {"StretchBlt halftone",
       [](HDC d, HDC s, int w, int h) {
         SetStretchBltMode(d, HALFTONE);
         StretchBlt(d, 0, 0, w - 1, h, s, 0, 0, w, h, SRCCOPY);
       }},
      {"AlphaBlend constant",
       [](HDC d, HDC s, int w, int h) { AlphaBlend(d, 1, 0, w - 1, h, s, 0, 0, w - 1, h, {AC_SRC_OVER, 0, 100, 0}); }},
      {"AlphaBlend per pixel",
       [](HDC d, HDC s, int w, int h) {
         AlphaBlend(d, 0, 0, w, h, s, 0, 0, w, h, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
       }},
      {"TransparentBlt",
       [](HDC d, HDC s, int w, int h) { TransparentBlt(d, 0, 0, w, h, s, 0, 0, w, h, RGB(0x30, 0x20, 0x10)); }},
      {"FillRect",
       [](HDC d, HDC, int w, int h) {
         RECT rc{1, 1, w + 3, h - 1};
         FillRect(d, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
       }},
      {"PatBlt invert",
       [](HDC d, HDC, int w, int h) {
         SelectObject(d, GetStockObject(LTGRAY_BRUSH));
         PatBlt(d, 0, 0, w, h, PATINVERT);
       }},
      {"InvertRect",
       [](HDC d, HDC, int w, int h) {
         RECT rc{0, 0, w, h};
         InvertRect(d, &rc);
       }},
      {"FrameRect",
       [](HDC d, HDC, int w, int h) {
         RECT rc{0, 0, w, h};
         FrameRect(d, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
       }},
      {"Polygon",
       [](HDC d, HDC, int w, int h) {
         const POINT tri[] = {{0, 0}, {w - 1, h / 2}, {0, h - 1}};
         SelectObject(d, GetStockObject(BLACK_PEN));
         SelectObject(d, GetStockObject(WHITE_BRUSH));
         Polygon(d, tri, 3);
       }},
      {"GradientFill",
       [](HDC d, HDC, int w, int h) {
         TRIVERTEX v[2] = {{0, 0, 0x1000, 0x8000, 0xFF00, 0}, {w, h, 0xFF00, 0x2000, 0x0000, 0}};
         GRADIENT_RECT r{0, 1};
         GradientFill(d, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
       }},
  };
  for (int w : {5, 7, 9}) {
    const int h = 4;
    Dib src(w, h);
    for (int i = 0; i < w * h; ++i) src.px[i] = (i % 3 == 0) ? 0x00302010u : (0x40000000u * (i % 4)) | (0x00070B0Du * i);
    for (const Op& op : ops) {
      SCOPED_TRACE(::testing::Message() << op.name << ", width " << w);
      Dib wide(w, h);
      Dib24 narrow(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t rgb = (0x00123456u * (x + 1) + 0x00010203u * y) & 0x00FFFFFFu;
          wide.at(x, y) = 0xFF000000u | rgb;  // a 24-bit pixel reads as opaque
          narrow.SetRgb(x, y, rgb);
        }
      op.draw(wide.dc, src.dc, w, h);
      op.draw(narrow.dc, src.dc, w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(narrow.Rgb(x, y), wide.at(x, y) & 0xFFFFFFu) << x << "," << y;
      EXPECT_TRUE(narrow.PaddingKept());
    }
  }
}

TEST(Raster, PatBltRopsClipsAndRefusals) {
  Dib d(4, 1, 0xFF0F0F0F);
  HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0x00, 0xFF));
  SelectObject(d.dc, brush);
  struct Case {
    DWORD rop;
    uint32_t expect;
  } cases[] = {
      {PATCOPY, 0xFFF000FF},    // the brush, opaque
      {PATINVERT, 0x00FF0FF0},  // brush ^ destination, every byte
      {DSTINVERT, 0x00F0F0F0},
      {BLACKNESS, 0x00000000},
      {WHITENESS, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    d.Set(Px(4, 0xFF0F0F0F));
    EXPECT_TRUE(PatBlt(d.dc, 1, 0, 2, 1, c.rop)) << std::hex << c.rop;
    EXPECT_EQ(d.All(), (Px{0xFF0F0F0F, c.expect, c.expect, 0xFF0F0F0F})) << std::hex << c.rop;
  }
  d.Set(Px(4, K));
  EXPECT_FALSE(PatBlt(d.dc, 0, 0, 4, 1, SRCCOPY));  // a ROP that reads a source needs one
  EXPECT_FALSE(PatBlt(d.dc, 0, 0, 4, 1, 0x00AA0029));  // not a ROP the layer knows
  EXPECT_TRUE(PatBlt(d.dc, 0, 0, 0, 1, PATCOPY));
  EXPECT_TRUE(PatBlt(d.dc, 4, 0, -2, 1, PATCOPY));
  HRGN clip = CreateRectRgn(3, 0, 4, 1);
  SelectClipRgn(d.dc, clip);
  DeleteObject(clip);
  EXPECT_TRUE(PatBlt(d.dc, 0, 0, 4, 1, PATCOPY));
  EXPECT_EQ(d.All(), (Px{K, K, K, 0xFFF000FF}));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(Raster, TransparentBltSkipsTheKeyColourOnly) {
  Dib src(2, 2), dst(4, 4, 0xFF0000FF);
  // The key matches whatever the alpha byte holds.
  src.Set({0x00FF00FF, 0xFF112233, 0xFFFF00FF, 0x80445566});
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, RGB(0xFF, 0x00, 0xFF)));
  EXPECT_EQ(dst.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(dst.at(1, 0), 0xFF112233u);
  EXPECT_EQ(dst.at(0, 1), 0xFF0000FFu);
  EXPECT_EQ(dst.at(1, 1), 0x80445566u);
  // Stretched twice its size, each source pixel is a 2x2 block, key blocks skipped.
  dst.Set(Px(16, K));
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, RGB(0xFF, 0x00, 0xFF)));
  EXPECT_EQ(dst.All(), (Px{K, K, 0xFF112233, 0xFF112233, K, K, 0xFF112233, 0xFF112233, K, K, 0x80445566,
                           0x80445566, K, K, 0x80445566, 0x80445566}));
  // Empty sizes draw nothing; a missing source fails.
  dst.Set(Px(16, K));
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 0, 2, src.dc, 0, 0, 2, 2, 0));
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, -2, 2, 0));
  EXPECT_EQ(dst.All(), Px(16, K));
  EXPECT_FALSE(TransparentBlt(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, 2, 2, 0));
}

TEST(Raster, FrameRectAndInvertRect) {
  Dib d(5, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT rc{0, 0, 4, 4};
  EXPECT_NE(FrameRect(d.dc, &rc, red), 0);
  const uint32_t R = 0xFFFF0000;
  // A one-pixel frame inside the rectangle; the inside and the column past it untouched.
  EXPECT_EQ(d.All(), (Px{R, R, R, R, K, R, K, K, R, K, R, K, K, R, K, R, R, R, R, K}));
  d.Set(Px(20, K));
  RECT empty{2, 2, 2, 4};
  EXPECT_NE(FrameRect(d.dc, &empty, red), 0);
  EXPECT_EQ(d.All(), Px(20, K));
  EXPECT_EQ(FrameRect(d.dc, nullptr, red), 0);
  DeleteObject(red);

  // Inverting flips the colour bytes and leaves the pixel opaque; twice gives the colours back.
  d.Set(Px(20, 0x40123456));
  RECT part{1, 1, 3, 2};
  EXPECT_TRUE(InvertRect(d.dc, &part));
  EXPECT_EQ(d.at(1, 1), 0xFFEDCBA9u);
  EXPECT_EQ(d.at(2, 1), 0xFFEDCBA9u);
  EXPECT_EQ(d.at(0, 1), 0x40123456u);
  EXPECT_EQ(d.at(1, 0), 0x40123456u);
  EXPECT_TRUE(InvertRect(d.dc, &part));
  EXPECT_EQ(d.at(1, 1), 0xFF123456u);
  EXPECT_FALSE(InvertRect(d.dc, nullptr));
}

TEST(Raster, PolygonFillsAlternateAndOutlinesEveryEdge) {
  Dib d(8, 8);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  const POINT square[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
  EXPECT_TRUE(Polygon(d.dc, square, 4));
  int filled = 0;
  for (uint32_t p : d.All()) filled += p == 0xFFFFFFFF;
  EXPECT_EQ(filled, 25);  // the 5x5 pixels whose centres are inside
  EXPECT_EQ(d.at(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(d.at(6, 6), K);

  // A bow tie crossing itself: both lobes filled, with an outline along every edge including the closing one.
  d.Set(Px(64, K));
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  const POINT bow[] = {{0, 0}, {7, 7}, {7, 0}, {0, 7}};
  EXPECT_TRUE(Polygon(d.dc, bow, 4));
  EXPECT_EQ(d.at(7, 3), 0xFF000000u);  // the edge from (7,7) up to (7,0)
  EXPECT_EQ(d.at(0, 3), 0xFF000000u);  // the closing edge, from (0,7) back to (0,0)
  EXPECT_EQ(d.at(3, 3), 0xFF000000u);  // the crossing
  EXPECT_EQ(d.at(1, 3), 0xFFFFFFFFu);  // inside the left lobe
  EXPECT_EQ(d.at(6, 3), 0xFFFFFFFFu);  // inside the right lobe
  EXPECT_EQ(d.at(3, 1), K);            // above the crossing, outside both lobes
  EXPECT_EQ(d.at(3, 6), K);            // below it
  EXPECT_FALSE(Polygon(d.dc, bow, 1));
  EXPECT_FALSE(Polygon(d.dc, nullptr, 4));
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
}

TEST(Raster, WindowOriginMovesDrawing) {
  Dib d(4, 4);
  SetWindowOrgEx(d.dc, 2, 1, nullptr);
  RECT rc{2, 1, 3, 2};
  FillRect(d.dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(d.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GetPixel(d.dc, 2, 1), RGB(255, 255, 255));
}

}  // namespace

namespace {

// The pixels of a dashed line by the step-by-step walk: LineDDA's points, each on or off by its index in the
// 18-on 6-off pattern, kept where they fall in a w x h canvas.
Px WalkedDashedLine(int w, int h, int x0, int y0, int x1, int y1, uint32_t on) {
  struct Walk {
    Px px;
    int w, h, index = 0;
    uint32_t on;
  } walk{Px(static_cast<size_t>(w * h), K), w, h, 0, on};
  LineDDA(x0, y0, x1, y1, [](int x, int y, LPARAM p) -> BOOL {
    auto* wk = reinterpret_cast<Walk*>(p);
    if (wk->index++ % 24 < 18 && x >= 0 && y >= 0 && x < wk->w && y < wk->h) wk->px[y * wk->w + x] = wk->on;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&walk));
  return walk.px;
}

}  // namespace

// Lines are walked only where they can meet the clip: segments that start far outside the canvas, in every
// octant, land on the same pixels, with the dash pattern in the same phase, as the full walk.
TEST(Raster, LinesFromFarOutsideMatchTheFullWalk) {
  struct Case {
    int x0, y0, x1, y1;
  } cases[] = {
      {-5000, 3, 5000, 17},   {5000, 17, -5000, 3},   {7, -9000, 13, 9000},    {13, 9000, 7, -9000},
      {-3000, -2000, 90, 60}, {90, 60, -3000, -2000}, {-2000, 3000, 50, -100}, {50, -100, -2000, 3000},
      {-7001, 5, 40, 5},      {20, -6001, 20, 40},    {0, 0, 39, 39},          {39, 0, 0, 39},
  };
  HPEN dash = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  for (const Case& c : cases) {
    Dib d(40, 40);
    HGDIOBJ old = SelectObject(d.dc, dash);
    SetBkMode(d.dc, TRANSPARENT);
    MoveToEx(d.dc, c.x0, c.y0, nullptr);
    LineTo(d.dc, c.x1, c.y1);
    EXPECT_EQ(d.All(), WalkedDashedLine(40, 40, c.x0, c.y0, c.x1, c.y1, 0xFFFF0000u))
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    SelectObject(d.dc, old);
  }
  DeleteObject(dash);
}

// Shapes of any size cost what the clip shows: an ellipse, a rounded box and a diamond two billion pixels
// across are drawn (their insides cover the small canvas) without walking their whole outline.
TEST(Raster, HugeShapesDrawOnlyWhatTheClipShows) {
  const int big = 1000000000;
  Dib d(16, 16);
  SelectObject(d.dc, GetStockObject(BLACK_PEN));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  Ellipse(d.dc, -big, -big, big, big);
  EXPECT_EQ(d.All(), Px(256, 0xFFFFFFFF));
  d.Set(Px(256, K));
  RoundRect(d.dc, -big, -big, big, big, big / 2, big / 2);
  EXPECT_EQ(d.All(), Px(256, 0xFFFFFFFF));
  d.Set(Px(256, K));
  const POINT diamond[] = {{8, -big}, {big, 8}, {8, big}, {-big, 8}};
  Polygon(d.dc, diamond, 4);
  EXPECT_EQ(d.All(), Px(256, 0xFFFFFFFF));
  // The outline is still where it belongs: the left edge of a huge box is drawn at x = 0.
  d.Set(Px(256, K));
  Rectangle(d.dc, 0, -big, big, big);
  EXPECT_EQ(d.at(0, 8), 0xFF000000u);
  EXPECT_EQ(d.at(1, 8), 0xFFFFFFFFu);
}
