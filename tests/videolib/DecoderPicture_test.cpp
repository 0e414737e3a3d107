#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "videolib/Decoder.h"
#include "videolib/support/FixtureLibrary.h"
#include "videolib/support/MediaFixtures.h"

using namespace MireluneLib;
using fixtures::fixture;

namespace {
struct TransitionProbe : Decoder {
  using Decoder::Decoder;
  SwsContext* transitionContext() const { return transitionContext_.get(); }
  int transitionWidth() const { return transitionWidth_; }
  int transitionHeight() const { return transitionHeight_; }
};

// Checks a bottom-up packed picture against the gradient of a frame; order gives the byte of R, G, B (and -1 or
// the index of an opaque alpha byte).
void expectGradient(const uint8_t* pixels, int width, int height, int frame, int bytes, const int order[4]) {
  for (int row = 0; row < height; ++row) {
    int y = height - 1 - row;  // first row in memory is the bottom row
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pixels + (size_t(row) * width + x) * bytes;
      uint8_t rgb[3];
      fixtures::gradientRGB(x, y, frame, rgb);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(p[order[c]], rgb[c]) << "x " << x << " y " << y << " channel " << c;
      if (order[3] >= 0) {
        ASSERT_EQ(p[order[3]], 255) << "x " << x << " y " << y;
      }
    }
  }
}
}  // namespace

TEST(DecoderPicture, BottomUpOutputsAreExactOnRawPictures) {
  const int bgra[4] = {2, 1, 0, 3}, rgba[4] = {0, 1, 2, 3}, bgr[4] = {2, 1, 0, -1};
  const char* files[] = {"rgb24.nut", "bgra.nut"};  // the second is delivered as BGRA by its decoder
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getRGBA(), nullptr);  // nothing decoded yet
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(d.nextFrame(), OkCode);
      const int w = 64, h = 48;
      ASSERT_EQ(d.getWidth(), uint32_t(w));
      uint8_t* out = d.getRGBA();
      ASSERT_NE(out, nullptr);
      expectGradient(out, w, h, frame, 4, bgra);
      uint8_t* out24 = d.getRGB();
      ASSERT_NE(out24, nullptr);
      expectGradient(out24, w, h, frame, 3, bgr);
      std::vector<char> mine(size_t(w) * h * 4 + 16, '\x5a');
      ASSERT_EQ(d.getRGBA(mine.data()), mine.data());
      expectGradient(reinterpret_cast<uint8_t*>(mine.data()), w, h, frame, 4, rgba);
      EXPECT_EQ(mine[size_t(w) * h * 4], '\x5a');  // nothing written past the picture
      std::vector<char> bgraMine(size_t(w) * h * 4 + 16, '\x5a');
      ASSERT_EQ(d.getBGRA(bgraMine.data()), bgraMine.data());
      expectGradient(reinterpret_cast<uint8_t*>(bgraMine.data()), w, h, frame, 4, bgra);
      EXPECT_EQ(bgraMine[size_t(w) * h * 4], '\x5a');
    }
  }
}

// Into the caller's buffer, byte for byte the decoder's own picture, through every conversion path (libyuv for
// 4:2:0, swscale for an odd height and for 4:2:2); nothing before a picture is decoded.
TEST(DecoderPicture, BgraIntoTheCallersBufferIsTheDecodersOwnPicture) {
  const char* files[] = {"av.avi", "yuv420p-44x17.nut", "yuv422p-40x24.nut"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    std::vector<char> mine(size_t(d.getWidth()) * d.getHeight() * 4 + 16, '\x5a');
    EXPECT_EQ(d.getBGRA(mine.data()), nullptr);
    EXPECT_EQ(d.getBGRA(nullptr), nullptr);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(d.nextFrame(), OkCode);
      const size_t bytes = size_t(d.getWidth()) * d.getHeight() * 4;
      ASSERT_EQ(d.getBGRA(mine.data()), mine.data());
      const uint8_t* own = d.getRGBA();
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(std::memcmp(mine.data(), own, bytes), 0);
      EXPECT_EQ(mine[bytes], '\x5a');
    }
  }
}

TEST(DecoderPicture, ConversionIsReusedWithinOneFramePeriod) {
  Decoder d(fixture("av.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.nextFrame(), OkCode);
  uint8_t* first = d.getRGBA();
  ASSERT_NE(first, nullptr);
  uint8_t* rgb = d.getRGB();
  ASSERT_NE(rgb, nullptr);
  first[0] = 0x11;  // a mark that a new conversion would overwrite
  rgb[0] = 0x22;
  EXPECT_EQ(d.getRGBA(), first);
  EXPECT_EQ(first[0], 0x11);
  EXPECT_EQ(d.getRGB(), rgb);
  EXPECT_EQ(rgb[0], 0x22);
  ASSERT_EQ(d.nextFrame(), OkCode);
  EXPECT_EQ(d.getRGBA(), first);
  EXPECT_NE(first[0], 0x11);
  EXPECT_EQ(fixtures::indexFromBottomUpBGRA(first, 160, 120), 1);
}

TEST(DecoderPicture, LuminanceAndChromaPlanes) {
  const char* files[] = {"av.avi", "rgb24.nut"};  // 4:2:0 as decoded, and converted to it
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getLuminance(), nullptr);
    ASSERT_EQ(d.nextFrame(), OkCode);
    ASSERT_EQ(d.nextFrame(), OkCode);
    uint8_t* luma = d.getLuminance();
    ASSERT_NE(luma, nullptr);
    EXPECT_EQ(d.getLuminance(), luma);
    EXPECT_NE(d.getCr(), nullptr);
    EXPECT_NE(d.getCb(), nullptr);
    EXPECT_NE(d.getCr(), d.getCb());
    EXPECT_EQ(d.getCbFactor(), 2);
    EXPECT_EQ(d.getCrFactor(), 2);
  }
  Decoder blocks(fixture("av.avi").c_str());
  ASSERT_EQ(blocks.open(), OkCode);
  Picture none;
  int noFormat = -1;
  EXPECT_EQ(blocks.getRawFrame(&none, &noFormat), NotInitializedError);  // no picture decoded yet
  for (int i = 0; i < 6; ++i) ASSERT_EQ(blocks.nextFrame(), OkCode);
  EXPECT_EQ(fixtures::indexFromLuma(blocks.getLuminance(), 160, 120, 160), 5);
  Picture raw;
  int format = -1;
  ASSERT_EQ(blocks.getRawFrame(&raw, &format), OkCode);
  EXPECT_EQ(format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(fixtures::indexFromLuma(raw.data[0], 160, 120, raw.linesize[0]), 5);
}

namespace {
// BT.601 studio-range chroma of the gradient, averaged over the 2x2 pixels a chroma sample covers.
void gradientChroma(int cx, int cy, int frame, double* u, double* v) {
  *u = *v = 0;
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      uint8_t rgb[3];
      fixtures::gradientRGB(2 * cx + dx, 2 * cy + dy, frame, rgb);
      *u += (-0.148 * rgb[0] - 0.291 * rgb[1] + 0.439 * rgb[2] + 128) / 4;
      *v += (0.439 * rgb[0] - 0.368 * rgb[1] - 0.071 * rgb[2] + 128) / 4;
    }
}
}  // namespace

// The chroma planes are handed out as the luminance is: half width and half height with no padding between rows,
// U from getCr and V from getCb, whether the decoder gives 4:2:0 itself or the picture is converted to it.
TEST(DecoderPicture, ChromaPlanesAreCompactWithUFromGetCr) {
  const char* files[] = {"gradient.avi", "rgb24.nut"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    ASSERT_EQ(d.nextFrame(), OkCode);
    ASSERT_EQ(d.nextFrame(), OkCode);
    const int cw = int(d.getWidth() + 1) / 2, ch = int(d.getHeight() + 1) / 2;
    const uint8_t* u = d.getCr();
    const uint8_t* v = d.getCb();
    ASSERT_NE(u, nullptr);
    ASSERT_NE(v, nullptr);
    // Where the gradient's bytes do not wrap (x * 7 and y * 13 below 256), and away from the lossy edges.
    for (int cy = 1; cy < std::min(ch, 9); ++cy)
      for (int cx = 1; cx < std::min(cw, 18); ++cx) {
        double eu, ev;
        gradientChroma(cx, cy, 1, &eu, &ev);
        ASSERT_NEAR(u[cy * cw + cx], eu, 6) << "U at " << cx << "," << cy;
        ASSERT_NEAR(v[cy * cw + cx], ev, 6) << "V at " << cx << "," << cy;
      }
    Picture raw;
    int format = -1;
    ASSERT_EQ(d.getRawFrame(&raw, &format), OkCode);
    if (format == AV_PIX_FMT_YUV420P) {
      for (int cy = 0; cy < ch; ++cy) {
        ASSERT_EQ(std::memcmp(u + cy * cw, raw.data[1] + cy * raw.linesize[1], cw), 0) << "row " << cy;
        ASSERT_EQ(std::memcmp(v + cy * cw, raw.data[2] + cy * raw.linesize[2], cw), 0) << "row " << cy;
      }
    }
  }
}

// Sizes for which swscale writes blocks past the end of a row: every converted picture is still whole, and
// nothing is written past it (the caller's own buffer included).
TEST(DecoderPicture, ConvertedPicturesStayInsideTheirBuffers) {
  const char* files[] = {"yuv420p-44x17.nut", "yuv422p-40x24.nut"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(d.nextFrame(), OkCode);
    const int w = int(d.getWidth()), h = int(d.getHeight());
    std::vector<char> mine(size_t(w) * h * 4 + 64, '\x5a');
    ASSERT_EQ(d.getRGBA(mine.data()), mine.data());
    EXPECT_EQ(std::count(mine.begin() + size_t(w) * h * 4, mine.end(), '\x5a'), 64);
    struct Result {
      const uint8_t* pixels;
      int bytes;
    } results[] = {{d.getRGBA(), 4}, {d.getRGB(), 3}, {reinterpret_cast<const uint8_t*>(mine.data()), 4}};
    for (const Result& r : results) {
      ASSERT_NE(r.pixels, nullptr);
      // Frame 2: only the second block of the top row is white (swscale rounds its grey a few levels off).
      for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
          int y = h - 1 - row, bit = std::min(y / (h / 3), 2) * 4 + std::min(x / (w / 4), 3);
          int expected = bit == 1 ? 255 : 0;
          const uint8_t* p = r.pixels + (size_t(row) * w + x) * r.bytes;
          for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], expected, 8) << "x " << x << " y " << y;
        }
    }
  }
}

TEST(DecoderPicture, TransitionPictureRebuiltOnlyWhenTheSizeChanges) {
  TransitionProbe d(fixture("av.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.nextFrame(), OkCode);
  ASSERT_EQ(d.nextFrame(), OkCode);
  ASSERT_NE(d.getRGB(320, 240), nullptr);
  SwsContext* context = d.transitionContext();
  ASSERT_NE(context, nullptr);
  uint8_t* again = d.getRGB(320, 240);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(d.transitionContext(), context);
  // Top row first, scaled up: in frame 1 only the top-left block (bit 0) is white.
  EXPECT_GT(again[(10 * 320 + 10) * 3], 192);
  EXPECT_LT(again[(230 * 320 + 310) * 3], 64);
  ASSERT_NE(d.getRGB(80, 60), nullptr);
  EXPECT_EQ(d.transitionWidth(), 80);
  EXPECT_EQ(d.transitionHeight(), 60);
  EXPECT_EQ(d.getRGB(0, 0), nullptr);
}

namespace {
// The frame index of a bottom-up packed picture of `bytes` per pixel, read from its green channel.
int indexFromBottomUp(const uint8_t* pixels, int width, int height, int bytes) {
  std::vector<uint8_t> luma(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) luma[size_t(y) * width + x] = pixels[(size_t(height - 1 - y) * width + x) * bytes + 1];
  return fixtures::indexFromLuma(luma.data(), width, height, width);
}
}  // namespace

// A stream may change its picture size mid-way: every picture, buffer and size getter follows the new size.
TEST(DecoderSizeChange, EveryPictureFollowsTheNewSize) {
  Decoder d(fixture("size-change.m4v").c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.getWidth(), 96u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(d.nextFrame(), OkCode);
    const int w = i < 5 ? 96 : 160, h = i < 5 ? 72 : 120, index = i % 5;
    ASSERT_EQ(d.getWidth(), uint32_t(w));
    ASSERT_EQ(d.getHeight(), uint32_t(h));
    EXPECT_EQ(fixtures::indexFromLuma(d.getLuminance(), w, h, w), index);
    ASSERT_NE(d.getCr(), nullptr);
    ASSERT_NE(d.getCb(), nullptr);
    ASSERT_NE(d.getRGBA(), nullptr);
    EXPECT_EQ(fixtures::indexFromBottomUpBGRA(d.getRGBA(), w, h), index);
    ASSERT_NE(d.getRGB(), nullptr);
    EXPECT_EQ(indexFromBottomUp(d.getRGB(), w, h, 3), index);
    std::vector<char> mine(size_t(w) * h * 4 + 16, '\x5a');
    ASSERT_EQ(d.getRGBA(mine.data()), mine.data());
    EXPECT_EQ(indexFromBottomUp(reinterpret_cast<uint8_t*>(mine.data()), w, h, 4), index);
    EXPECT_EQ(mine[size_t(w) * h * 4], '\x5a');
    Picture raw;
    int format = -1;
    ASSERT_EQ(d.getRawFrame(&raw, &format), OkCode);
    EXPECT_EQ(format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(fixtures::indexFromLuma(raw.data[0], w, h, raw.linesize[0]), index);
    uint8_t* scaled = d.getRGB(80, 60);  // the transition context follows too
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ((scaled[(10 * 80 + 10) * 3] > 128), (index & 1) != 0);
  }
  EXPECT_EQ(d.nextFrame(), VideoEndError);
  // A backward seek reopens the file: the stream's first size again.
  ASSERT_EQ(d.setFrameByTime(int64_t(80)), OkCode);
  EXPECT_EQ(d.getWidth(), 96u);
  EXPECT_EQ(fixtures::indexFromBottomUpBGRA(d.getRGBA(), 96, 72), 2);
}

// An input that wrote past the buffers sized at opening (kept from fuzzing).
TEST(DecoderSizeChange, FuzzedStreamThatGrowsMidWay) {
  Decoder d(VIDEOLIB_FUZZ_FIXTURES "/video-size-change.m4v");
  ASSERT_EQ(d.open(), OkCode);
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  while (d.nextFrame() == OkCode) {
    sizes.emplace_back(d.getWidth(), d.getHeight());
    ASSERT_NE(d.getLuminance(), nullptr);
    ASSERT_NE(d.getRGBA(), nullptr);
    ASSERT_NE(d.getRGB(), nullptr);
  }
  std::vector<std::pair<uint32_t, uint32_t>> expected(3, {16u, 16u});
  expected.insert(expected.end(), 3, {64u, 48u});
  EXPECT_EQ(sizes, expected);
}
