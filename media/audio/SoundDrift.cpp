/*
 * Turns per-buffer timing into a correction. HeardAfter estimates when the next queued buffer will
 * be heard, and the caller forms the drift from that. Next keeps the last kWindow drift measures
 * and, from their median, chooses a leap, a small stretch or nothing. StretchSound then resamples
 * a buffer's source frames to its length.
 */
#include "media/audio/SoundDrift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace SkyvaneLib {

double SoundDrift::HeardAfter(double nowMs, int64_t playedFrames, uint64_t queuedFrames, unsigned long rate) {
  // When the device cannot report a position, or the rate is 0, the result is 0 and no start time
  // is recorded.
  if (playedFrames < 0 || rate == 0) return 0;
  const uint64_t played = static_cast<uint64_t>(playedFrames);
  // This is the not-yet-played part of the queue in ms: queued 96000 and played 48000 at 48000 Hz
  // gives 1000.
  const double ahead = queuedFrames > played ? (queuedFrames - played) * 1000.0 / rate : 0;
  // This is when the device began playing, as seen now: now 5000 ms with 48000 frames played at
  // 48000 Hz gives 4000.
  const double started = nowMs - played * 1000.0 / rate;
  if (startedAt_.size() == kStartWindow) startedAt_.pop_front();
  startedAt_.push_back(started);
  // A read later than the window's earliest start shortens the wait: starts 4000 and 4030 take 30
  // ms off ahead.
  return ahead - (started - *std::min_element(startedAt_.begin(), startedAt_.end()));
}

SoundDrift::Plan SoundDrift::Next(double driftMs, unsigned long bufferFrames, unsigned long rate) {
  Plan plan;
  if (measures_.size() == kWindow) measures_.pop_front();
  measures_.push_back(driftMs);
  // A few measures first: one alone may be a late refill's.
  if (measures_.size() < kWindow / 2 || rate == 0) return plan;
  std::vector<double> sorted(measures_.begin(), measures_.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  // For an even count the two middle values are averaged: {1, 2, 3, 4} gives 2.5.
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  if (median > kLeapMs) {
    // For example, a median of 100 ms at 48000 Hz leaps 4800 frames.
    plan.leapFrames = static_cast<uint64_t>(std::llround(median * rate / 1000.0));
    measures_.clear();  // they were taken before the leap
    return plan;
  }
  if (std::fabs(median) <= kDeadBandMs) return plan;
  // A 4800-frame buffer allows 24 frames; the floor of 1 still corrects tiny buffers.
  const long most = std::max(1L, std::lround(bufferFrames * kMaxShare));
  // For example, 10 ms at 48000 Hz asks for 480 frames, which is clamped to ±24.
  plan.adjustFrames = std::clamp(std::lround(median * rate / 1000.0), -most, most);
  // The measures so far were taken before this buffer's correction: it moves them.
  const double moved = plan.adjustFrames * 1000.0 / rate;
  // For example, 24 frames at 48000 Hz take 0.5 ms off every stored measure.
  for (double& m : measures_) m -= moved;
  return plan;
}

void StretchSound(const int16_t* source, unsigned long sourceFrames, int16_t* destination, unsigned long frames,
                  unsigned channels) {
  if (frames == 0 || sourceFrames == 0) return;
  if (sourceFrames == frames) {
    std::memcpy(destination, source, static_cast<size_t>(frames) * channels * sizeof(int16_t));
    return;
  }
  const double step = static_cast<double>(sourceFrames) / frames;
  for (unsigned long i = 0; i < frames; ++i) {
    const double at = i * step;
    // Since at stays below sourceFrames, j is the left neighbour; at the last frame k equals j, so
    // that frame is copied.
    const unsigned long j = std::min(static_cast<unsigned long>(at), sourceFrames - 1);
    const unsigned long k = std::min(j + 1, sourceFrames - 1);
    const double f = at - j;
    for (unsigned c = 0; c < channels; ++c) {
      const double a = source[j * channels + c], b = source[k * channels + c];
      // The interpolated value lies between the two neighbours, so it fits in int16.
      destination[i * channels + c] = static_cast<int16_t>(std::lround(a + (b - a) * f));
    }
  }
}

}  // namespace SkyvaneLib
