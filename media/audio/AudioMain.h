// The interface of every audio source of the live mixer: the sound-card monitor (9), the robot's sound (3), a
// video file's sound track (5) and an audio file (10). Each plays through one wave-out device.
#pragma once

#include <cstdint>

#include "media/MediaKinds.h"
#include "media/audio/WaveRecords.h"
#include "media/audio/WaveStatus.h"

namespace SkyvaneLib {

// The rates and channel counts sound devices play. A file's sound outside them is refused before anything is
// sized from its rate (a header may claim any number).
constexpr long kMinPlayableRate = 8000;
constexpr long kMaxPlayableRate = 384000;
constexpr long kMaxPlayableChannels = 8;
inline bool IsPlayableSound(long samplesPerSec, long channels) {
  return samplesPerSec >= kMinPlayableRate && samplesPerSec <= kMaxPlayableRate && channels >= 1 &&
         channels <= kMaxPlayableChannels;
}

class CAudioMainUI {
 public:
  CAudioMainUI();
  CAudioMainUI(const CAudioMainUI& other) = default;
  CAudioMainUI& operator=(const CAudioMainUI& other) = default;

  // A source implements the one InitAudio form named for it; the others do nothing.
  virtual long InitAudio(int first, int second) = 0;
  virtual long InitAudio(int output, int number, void* data) = 0;
  virtual long InitAudio() = 0;
  virtual EEnumTypeMedia TypeMedia() = 0;
  virtual void Terminate() = 0;
  virtual long Open() = 0;
  virtual long Play() = 0;
  virtual void Playstop() = 0;
  virtual long Pause() = 0;
  // Refills and queues again a buffer the device handed back (the buffer's address in the second argument).
  virtual long AudioDataDone(uint64_t unused, int64_t buffer) = 0;
  virtual unsigned int GetIdWaveOut() = 0;
  virtual WaveStatus GetDeviceStatus() = 0;
  virtual double GetTime() = 0;
  virtual bool IsAudioFileEnd() = 0;
  virtual void SetTime(double seconds) = 0;
  virtual void SetVolume(float percent) = 0;
  // Its sound device did not answer when it was stopped: the device's thread may still use the source, which its
  // owner then keeps for the rest of the run instead of deleting it.
  virtual bool DeviceLeftBehind() const { return false; }
  // Its sound device went while it played (a sound server gone): the source plays nothing any more.
  virtual bool DeviceLost() const { return false; }
  virtual ~CAudioMainUI() = default;

  // PCM: block align = channels x bits / 8, byte rate = channels x bits x rate / 8.
  void WaveInitFormat(unsigned short channels, unsigned long samplesPerSec, unsigned short bitsPerSample);
  const WaveFormat& GetWaveFormat() const { return m_WaveFormat; }

 protected:
  WaveFormat m_WaveFormat;
};

}  // namespace SkyvaneLib
