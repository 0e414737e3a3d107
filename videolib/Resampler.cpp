/*
 * Builds one initialised libswresample context between two sample layouts, formats and rates, with
 * fixed filter options. The context is owned by a ResamplerPtr from the start.
 */
#include "videolib/Resampler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace MireluneLib {

ResamplerPtr makeResampler(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                           const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate) {
  SwrContext* raw = nullptr;
  // FFmpeg 5.1 declares the layouts non-const but only reads them.
  if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&outLayout), outFormat, outRate,
                          const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate, 0, nullptr) < 0)
    return nullptr;
  ResamplerPtr resampler(raw);
  if (!resampler) return nullptr;
  // The options must be set before swr_init, which reads them.
  av_opt_set_int(raw, "filter_size", 16, 0);
  av_opt_set_int(raw, "phase_shift", 10, 0);
  av_opt_set_int(raw, "linear_interp", 0, 0);
  av_opt_set_double(raw, "cutoff", 0.8, 0);
  // Returning null destroys `resampler`, freeing the half-made context.
  if (swr_init(raw) < 0) return nullptr;
  return resampler;
}

}  // namespace MireluneLib
