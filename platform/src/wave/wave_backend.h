// The seam between the wave and mixer functions and a sound system. A back-end moves bytes and reports when it
// can move more; queues, headers, callbacks, states and the worker thread live in the core (wave_device.cpp),
// so the null and ALSA back-ends behave the same to the system.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/mmsystem.h"

namespace plat::wave {

// One open device, in one direction. Created on the opener's thread, then used only by the device's worker
// thread, so a stream needs no lock of its own.
class Stream {
 public:
  virtual ~Stream() = default;

  // Moves at most `bytes` (whole frames) without blocking: plays them (output) or records into them (input).
  // Returns the count moved, 0 when nothing can move now, or -1 on a failure that ends the stream.
  virtual long Transfer(uint8_t* data, size_t bytes) = 0;
  // How long the worker may wait before `wanted` more bytes can move, in microseconds; -1 when only a
  // descriptor or a wake-up can tell.
  virtual int64_t WaitUs(size_t wanted) = 0;
  // Descriptors the worker polls besides its own wake-up, and whether they say data can move.
  virtual int PollFds(pollfd* fds, int max) { return 0; }
  virtual bool Ready(pollfd* fds, int count) { return false; }

  // Output: the worker has nothing queued; a later Transfer that comes too late is an underrun.
  virtual void Starved() {}
  // Output pause and resume; input start and stop (Pause(true) stops recording).
  virtual void Pause(bool paused) = 0;
  // Forgets what the device holds and restarts the position at 0; the pause state stays.
  virtual void Drop() = 0;
  // Bytes played or recorded since opening or the last Drop.
  virtual uint64_t Position() = 0;
};

struct DeviceInfo {
  std::string name;  // what the back-end opens
  std::string description;  // CP1252, what the user sees
};

// One open mixer: the speakers line's volume (0 to 65535) and mute. Its calls are serialised by the core.
class MixerSession {
 public:
  virtual ~MixerSession() = default;
  virtual bool HasSpeakers() = 0;
  virtual MMRESULT GetVolume(DWORD& volume) = 0;
  virtual MMRESULT SetVolume(DWORD volume) = 0;
  virtual MMRESULT GetMute(bool& mute) = 0;
  virtual MMRESULT SetMute(bool mute) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Devices by index; the same list serves every caller, so indexes agree between them.
  virtual const std::vector<DeviceInfo>& Devices(bool input) = 0;
  // deviceId is an index of Devices(input) or WAVE_MAPPER (the default device). The format is checked PCM.
  virtual MMRESULT Open(bool input, UINT deviceId, const WAVEFORMATEX& format, std::unique_ptr<Stream>& stream) = 0;

  virtual UINT MixerCount() = 0;
  virtual std::string MixerName(UINT mixerId) = 0;
  virtual MMRESULT OpenMixer(UINT mixerId, std::unique_ptr<MixerSession>& session) = 0;
};

// The process's back-end, chosen on first use (TESSALY_SOUND, else ALSA when its default device opens).
Backend& CurrentBackend();
std::unique_ptr<Backend> MakeNullBackend();
// Null when ALSA cannot open its default output.
std::unique_ptr<Backend> MakeAlsaBackend(bool probe);

// Shared with the back-ends: counts, the playback recording and the one-shot failures.
void CountUnderrun();
double NullSpeed();
void RecordPlayed(const uint8_t* data, size_t bytes);
void RecordMixerCall(const std::string& call);
UINT NullMixerCount();
MMRESULT InjectedFailure(const char* function);
bool WritesWaitForHandBack();
// Whether null wave-out devices opened now take nothing until it is turned off (HoldStarts).
bool StartsHeld();
// Returns once the null devices are not held (HoldDevices).
void WaitWhileHeld();
// How many times BreakOutputs was called: a null output opened before the last call fails.
uint64_t OutputBreaks();

// The frames of a format, or false when the layer cannot play it (PCM, 1 to 8 channels of 8, 16, 24 or 32 bits,
// consistent block align and byte rate).
bool FormatPlayable(const WAVEFORMATEX& format);

}  // namespace plat::wave
