#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace MireluneLib {

// Same-size planar 4:2:0 (studio or full range, even height) to packed BGRA or BGR24, bottom row first, through
// libyuv: several times faster than swscale for the preview's picture of every frame, the same picture (within 2 of
// BT.601 per channel, within 3 of swscale's own rounding). False for any other picture or format: the caller then
// converts with swscale.
bool convertYuv420BottomUp(const AVFrame* picture, uint8_t* dst, int dstLinesize, AVPixelFormat dstFormat);

}  // namespace MireluneLib
