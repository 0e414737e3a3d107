// The state of a wave device, and of the audio or video file source playing through it.
#pragma once

namespace SkyvaneLib {

enum WaveStatus {
  WAVE_STATUS_CLOSED = 0,   // closed (a file source: none)
  WAVE_STATUS_STOPPED = 1,  // open and stopped
  WAVE_STATUS_STARTED = 2,  // started, playing
  WAVE_STATUS_PAUSED = 3,
};

static_assert(sizeof(WaveStatus) == 4, "a 32-bit value");

}  // namespace SkyvaneLib
