#include "videolib/Yuv420Conversion.h"

#include <libyuv/convert_argb.h>

namespace MireluneLib {

namespace {
using Converter = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);

// libyuv names packed formats by their 32-bit word: its ARGB is bytes B, G, R, A and its RGB24 bytes B, G, R.
// I420 is BT.601 studio range, as swscale reads plain 4:2:0; J420 is the full range of the JPEG formats.
Converter converterFor(int source, AVPixelFormat dstFormat) {
  bool full = source == AV_PIX_FMT_YUVJ420P;
  if (source != AV_PIX_FMT_YUV420P && !full) return nullptr;
  if (dstFormat == AV_PIX_FMT_BGRA) return full ? libyuv::J420ToARGB : libyuv::I420ToARGB;
  if (dstFormat == AV_PIX_FMT_BGR24) return full ? libyuv::J420ToRGB24 : libyuv::I420ToRGB24;
  return nullptr;
}
}  // namespace

bool convertYuv420BottomUp(const AVFrame* picture, uint8_t* dst, int dstLinesize, AVPixelFormat dstFormat) {
  // With an odd height swscale interpolates the chroma of the last row pair instead, a visibly different picture.
  Converter convert = picture->height % 2 == 0 ? converterFor(picture->format, dstFormat) : nullptr;
  if (!convert) return false;
  // A negative height makes libyuv write the rows last to first.
  return convert(picture->data[0], picture->linesize[0], picture->data[1], picture->linesize[1], picture->data[2],
                 picture->linesize[2], dst, dstLinesize, picture->width, -picture->height) == 0;
}

}  // namespace MireluneLib
