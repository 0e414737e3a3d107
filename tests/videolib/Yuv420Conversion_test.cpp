/*
 * Compares convertYuv420BottomUp against swscale and against the BT.601 formula. testPattern
 * builds planar 4:2:0 frames in studio or full range. swscaleBottomUp makes the reference with a
 * same-size fast-bilinear conversion and then reverses its rows. bt601 computes each pixel's
 * expected blue, green and red directly from the planes. The first test bounds the largest
 * per-channel difference and checks a guard byte after the output. The second test expects false
 * for an odd height, other chroma layouts, higher bit depths and RGB channel orders.
 */
#include "videolib/Yuv420Conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "videolib/FFmpegOwners.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace MireluneLib;

namespace {
// A 4:2:0 picture whose planes sweep the format's whole range: 16-235 / 16-240 in studio range, 0-255 in full.
FramePtr testPattern(AVPixelFormat format, int width, int height) {
  FramePtr frame = makeFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  bool full = format == AV_PIX_FMT_YUVJ420P;
  // Example in studio range: v = 250 for luma gives 16 + 250 % 220 = 46, so luma cycles through 16
  // to 235; chroma uses 225 steps, 16 to 240.
  auto sweep = [full](int v, int studioTop) { return uint8_t(full ? v % 256 : 16 + v % (studioTop - 15)); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = sweep(x * 5 + y * 3, 235);
  // Rounding up covers odd sizes: width 37 has 19 chroma columns, and the last one serves a single
  // luma column.
  for (int y = 0; y < (height + 1) / 2; ++y)
    for (int x = 0; x < (width + 1) / 2; ++x) {
      frame->data[1][y * frame->linesize[1] + x] = sweep(x * 9 + y, 240);
      frame->data[2][y * frame->linesize[2] + x] = sweep(y * 11 + x * 2, 240);
    }
  return frame;
}

// What the decoder's swscale path gives: the same size, fast bilinear, into a padded picture, rows then reversed.
std::vector<uint8_t> swscaleBottomUp(const AVFrame* frame, AVPixelFormat format, int bytes) {
  FramePtr packed = makeFrame();
  packed->format = format;
  packed->width = frame->width;
  packed->height = frame->height;
  av_frame_get_buffer(packed.get(), 0);
  ScalerPtr context(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, format, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  sws_scale(context.get(), frame->data, frame->linesize, 0, frame->height, packed->data, packed->linesize);
  // Tight row size, e.g. 37 × 4 = 148 bytes; packed->linesize may be larger, so rows are copied
  // one at a time.
  size_t row = size_t(frame->width) * bytes;
  std::vector<uint8_t> out(row * frame->height);
  for (int y = 0; y < frame->height; ++y)
    std::memcpy(&out[(frame->height - 1 - y) * row], packed->data[0] + y * packed->linesize[0], row);
  return out;
}

// Rounds to nearest and clamps to one byte; the formula can overshoot, e.g. full-range blue with
// luma 255 and u = 127.
int clip(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v)); }

// BT.601 as a formula: blue, green, red of one pixel.
void bt601(const AVFrame* frame, int x, int y, int bgr[3]) {
  double luma = frame->data[0][y * frame->linesize[0] + x];
  // Each chroma sample serves a 2×2 block of pixels, hence x / 2 and y / 2, and is centred on 128.
  double u = frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128.0;
  double v = frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128.0;
  if (frame->format == AV_PIX_FMT_YUVJ420P) {
    bgr[0] = clip(luma + 1.772 * u);
    bgr[1] = clip(luma - 0.344136 * u - 0.714136 * v);
    bgr[2] = clip(luma + 1.402 * v);
  } else {
    // Studio luma spans 219 steps from 16, and 1.164383 stretches that span to 255: luma 235 gives
    // about 255.
    double l = 1.164383 * (luma - 16);
    bgr[0] = clip(l + 2.017232 * u);
    bgr[1] = clip(l - 0.391762 * u - 0.812968 * v);
    bgr[2] = clip(l + 1.596027 * v);
  }
}
}  // namespace

// libyuv's picture is swscale's: within 2 per channel of the BT.601 formula, and within 3 of swscale, whose own
// table rounding strays up to 3 from the formula.
TEST(Yuv420Conversion, SamePictureAsSwscale) {
  struct Case {
    AVPixelFormat source, target;
    int bytes, width, height;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 4, 320, 240},  {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, 3, 320, 240},
      {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 4, 37, 24},    {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, 3, 44, 24},
      {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_BGRA, 4, 320, 240}, {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_BGR24, 3, 37, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.source) << " -> " << av_get_pix_fmt_name(c.target)
                                    << " " << c.width << "x" << c.height);
    FramePtr frame = testPattern(c.source, c.width, c.height);
    ASSERT_TRUE(frame);
    std::vector<uint8_t> theirs = swscaleBottomUp(frame.get(), c.target, c.bytes);
    // The 64 extra bytes are filled with 0x5a so that a write past the picture shows up at
    // ours[theirs.size()].
    std::vector<uint8_t> ours(theirs.size() + 64, 0x5a);
    // The stride is exactly width × bytes, so the picture fills the first theirs.size() bytes with
    // no row padding.
    ASSERT_TRUE(convertYuv420BottomUp(frame.get(), ours.data(), c.width * c.bytes, c.target));
    int fromSwscale = 0, fromFormula = 0;
    for (int row = 0; row < c.height; ++row)
      for (int x = 0; x < c.width; ++x) {
        size_t at = (size_t(row) * c.width + x) * c.bytes;
        int bgr[3];
        bt601(frame.get(), x, c.height - 1 - row, bgr);  // the first row in memory is the bottom one
        for (int ch = 0; ch < c.bytes; ++ch) {
          fromSwscale = std::max(fromSwscale, std::abs(int(ours[at + ch]) - int(theirs[at + ch])));
          // BGRA's fourth byte is alpha and must be opaque, 255.
          int expected = ch < 3 ? bgr[ch] : 255;
          fromFormula = std::max(fromFormula, std::abs(int(ours[at + ch]) - expected));
        }
      }
    // Two limits apply: at most 2 from the exact formula, and at most 3 from swscale, whose own
    // rounding strays further.
    EXPECT_LE(fromFormula, 2);
    EXPECT_LE(fromSwscale, 3);
    EXPECT_EQ(ours[theirs.size()], 0x5a);  // nothing past the picture
  }
}

TEST(Yuv420Conversion, OtherFormatsAreLeftToSwscale) {
  struct Case {
    AVPixelFormat source, target;
    // Height defaults to 8; only the first case overrides it with the odd height 17.
    int height = 8;
  } cases[] = {{AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 17},  // odd height: swscale's picture differs there
               {AV_PIX_FMT_YUV422P, AV_PIX_FMT_BGRA},
               {AV_PIX_FMT_NV12, AV_PIX_FMT_BGRA},
               {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_BGR24},
               {AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA},
               {AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24}};
  for (const Case& c : cases) {
    FramePtr frame = makeFrame();
    frame->format = c.source;
    frame->width = 16;
    frame->height = c.height;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    // Large enough for the biggest case, 16 × 17 pixels at 4 bytes, although each call is expected
    // to refuse the frame.
    std::vector<uint8_t> out(16 * 17 * 4);
    EXPECT_FALSE(convertYuv420BottomUp(frame.get(), out.data(), 16 * 4, c.target))
        << av_get_pix_fmt_name(c.source) << " -> " << av_get_pix_fmt_name(c.target);
  }
}
