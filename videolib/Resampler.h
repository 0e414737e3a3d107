#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "videolib/FFmpegOwners.h"

namespace MireluneLib {

// A resampler with the library's filter settings (16 taps, 10 phase bits, no linear interpolation, cutoff 0.8),
// initialised; null when FFmpeg refuses the conversion.
ResamplerPtr makeResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                           const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate);

}  // namespace MireluneLib
