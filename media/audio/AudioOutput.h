// The playback half of the sound-card source: plays the FIFO's chunks through the refill engine.
#pragma once

#include "media/audio/AudioFifo.h"
#include "media/audio/WaveOutEngine.h"

namespace SkyvaneLib {

class CAudioOutput : public WaveOutEngine {
 public:
  CAudioOutput(const WaveFormat& format, CAudioFifo* fifo);
  // Runs the shutdown handshake.
  ~CAudioOutput() override;

  // Opens the device and queues 16 buffers, each filled from the FIFO's front chunk when there is one.
  long Open(int deviceId);
  long AudioDataDone(uint64_t unused, int64_t buffer) override;
  void Terminate() { TerminateEngine(); }
  HRESULT Play() { return RestartDevice(); }
  HRESULT Pause() { return PauseDevice(); }
  void SetVolume(float percent) { SetEngineVolume(percent); }

 protected:
  unsigned long FillFromSource(char* destination, unsigned long capacity) override;

 private:
  WaveFormat format_;
  CAudioFifo* fifo_;
};

}  // namespace SkyvaneLib
