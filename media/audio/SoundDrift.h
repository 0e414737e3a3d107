// Keeps a video's sound on its pictures once it is placed. A sound card's clock runs a little fast or slow
// against the pictures' (some 200 ppm is common): the sound drifts by a few ms a minute, which is taken back a
// few samples a buffer, never by silence. Each buffer's measure of the drift is rough (a device may count its
// position in whole periods, a refill may run late), so the correction follows the median of the last measures.
// A sound that fell far behind (the device ran dry) leaps forward instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace SkyvaneLib {

class SoundDrift {
 public:
  // Measures the median is taken over (about half a second of buffers).
  static constexpr size_t kWindow = 8;
  // Closer than this, the sound plays on untouched.
  static constexpr double kDeadBandMs = 2.0;
  // The sound behind the pictures by more than this leaps forward.
  static constexpr double kLeapMs = 80.0;
  // At most this share of a buffer's frames is added or left out to bring the sound back (0.5 %: unheard).
  static constexpr double kMaxShare = 0.005;

  // What to do with the next buffer: leap over `leapFrames` of sound first, then play `frames` frames of
  // sound stretched or squeezed into the buffer's length (more frames than the buffer holds: the sound catches
  // up; fewer: it waits).
  struct Plan {
    uint64_t leapFrames = 0;
    long adjustFrames = 0;  // frames of sound taken beyond the buffer's own count (negative: fewer)
  };

  // How long after `nowMs` (a tick count) the next buffer queued will start to be heard, from the frames the
  // device says it played (-1: it cannot say) and the frames queued so far. The device's clock is read at its
  // earliest start over the last buffers: a refill that runs late, or a position counted in whole periods,
  // reads the device late, not the sound early.
  double HeardAfter(double nowMs, int64_t playedFrames, uint64_t queuedFrames, unsigned long rate);
  // driftMs: where the pictures will be when the buffer is heard less where the sound is (positive: the sound
  // is behind). bufferFrames: the frames the buffer holds; rate: frames a second.
  Plan Next(double driftMs, unsigned long bufferFrames, unsigned long rate);
  // A new start (the device opened, or played again after a pause): the old measures no longer hold.
  void Reset() {
    measures_.clear();
    startedAt_.clear();
  }

 private:
  static constexpr size_t kStartWindow = 16;
  std::deque<double> measures_;
  std::deque<double> startedAt_;  // when the device started playing (ms), as read at the last refills
};

// Plays `sourceFrames` frames of 16-bit interleaved sound into `frames` frames of `destination`, stretched or
// squeezed evenly (linear interpolation between neighbouring frames).
void StretchSound(const int16_t* source, unsigned long sourceFrames, int16_t* destination, unsigned long frames,
                  unsigned channels);

}  // namespace SkyvaneLib
