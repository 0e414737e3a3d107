// Test and benchmark hooks of the wave back-end: choosing the back-end, the null devices' pace and signal, what
// the null wave-out played, underruns, the null mixer's call log, and one-shot failures of the wave functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat/mmsystem.h"

namespace plat::wave::testing {

// Chooses the back-end again: "null", "alsa", or nullptr for the automatic choice. Only while no device is open.
void UseBackend(const char* name);

// Pace of the null devices opened from now on: 1.0 is real time, 4.0 four times faster; 0 freezes them
// (a queued buffer comes back only through a reset).
void SetNullSpeed(double speed);

// The null wave-in signal: frame f, channel c. 16 bits: 1 + f % 32000, negated on odd channels; 8 bits:
// 129 + f % 100. Other widths record silence.
int16_t NullInputSample16(uint64_t frame, int channel);
uint8_t NullInputSample8(uint64_t frame, int channel);

// While on, every byte a null wave-out device plays is kept (at most 64 MB).
void RecordPlayback(bool on);
std::vector<uint8_t> TakePlayback();

// Times a started output ran dry (null and ALSA devices alike), since the last reset of the count.
uint64_t Underruns();
void ResetUnderruns();

// While on, a wave-out write made off the device's own thread returns only once the device handed the header
// back through the callback (at most 10 s): the order a device that takes buffers at once gives a caller that
// the machine left waiting.
void HoldWritesUntilHandedBack(bool on);

// While on, the null devices stop answering, as a sound server that was stopped (kill -STOP) does: a device's
// thread that reaches its sound (playing, recording, a reset, a pause, the position), and an open, wait there until
// it is turned off.
void HoldDevices(bool on);

// While on, null wave-out devices opened meanwhile take nothing (their position stays 0) until it is turned off,
// then play what they were given: a device whose stream is slow to start (a sound server's new stream may take a
// second) hands its first buffers back late. Once started, a reset restarts them at once.
void HoldStarts(bool on);

// The null wave-out devices open now fail as a sound server that went away makes them fail: their stream ends at
// its next transfer. Devices opened afterwards play.
void BreakOutputs();

// The null mixer: how many mixer devices it offers (1 by default), and its calls, one text each, such as
// "open 0", "get volume 0", "set volume 0 65535", "set mute 0 0", "close 0".
void SetNullMixerCount(UINT count);
std::vector<std::string> MixerCalls();
void ClearMixerCalls();

// The next call of the named function ("waveOutOpen", "waveOutWrite", "waveOutReset", "waveOutPause",
// "waveOutRestart", "waveOutPrepareHeader", "waveOutUnprepareHeader", "waveOutGetPosition", "waveOutClose", the
// same names for wave-in, "mixerOpen", "mixerClose", "mixerGetLineInfoA", "mixerGetLineControlsA",
// "mixerGetControlDetailsA", "mixerSetControlDetails") fails with the code, without doing anything else.
void FailNext(const char* function, MMRESULT code);
void ClearFailures();

}  // namespace plat::wave::testing
