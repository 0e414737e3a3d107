// The sound-card source (kind 9): monitors a capture device on an output device. Its input records into a FIFO
// of chunks that its output plays with the software volume.
#pragma once

#include <memory>

#include "media/audio/AudioFifo.h"
#include "media/audio/AudioInput.h"
#include "media/audio/AudioMain.h"
#include "media/audio/AudioOutput.h"

namespace SkyvaneLib {

class CAudioDeviceUI : public CAudioMainUI {
 public:
  // PCM, 2 channels, 22050 Hz, 16 bits.
  CAudioDeviceUI();
  ~CAudioDeviceUI() override;

  long InitAudio(int inputDevice, int outputDevice) override;
  long InitAudio(int, int, void*) override { return 1; }
  long InitAudio() override { return 1; }
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_HARDWARE_AUDIO; }
  // Destroys both engines (each stops its device) and empties the FIFO.
  void Terminate() override;
  // Opens and starts the input, then opens the output; 1 when a step fails.
  long Open() override;
  long Play() override;
  long Pause() override;
  // Stops both devices and frees their buffers; the engines stay until Terminate.
  void Playstop() override;
  long AudioDataDone(uint64_t, int64_t) override { return 0; }
  unsigned int GetIdWaveOut() override;
  WaveStatus GetDeviceStatus() override;
  double GetTime() override { return 0.0; }
  bool IsAudioFileEnd() override { return false; }
  void SetTime(double) override {}
  void SetVolume(float percent) override;
  bool DeviceLeftBehind() const override;

  CAudioFifo& Fifo() { return fifo_; }

 private:
  std::unique_ptr<CAudioOutput> output_;
  std::unique_ptr<CAudioInput> input_;
  int inputDevice_ = -1;
  int outputDevice_ = -1;
  CAudioFifo fifo_;
};

}  // namespace SkyvaneLib
