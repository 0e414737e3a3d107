// The capture half of the sound-card source: records from a wave-in device into 16 buffers and appends every
// filled buffer to the source's FIFO.
#pragma once

#include <cstdint>
#include <memory>

#include "media/audio/AudioFifo.h"
#include "media/audio/WaveDevice.h"

namespace SkyvaneLib {

class CAudioInput : public IWaveNotifyHandler {
 public:
  enum { NUM_BUFFERS = 16 };

  CAudioInput(CAudioFifo* fifo, const WaveFormat& format);
  // Clears the handler, closes the device, unprepares and frees the buffers.
  ~CAudioInput();
  CAudioInput(const CAudioInput&) = delete;
  CAudioInput& operator=(const CAudioInput&) = delete;

  // Opens the device and queues the 16 buffers for recording; 1 when already open, else the first failure.
  HRESULT Open(int deviceId);
  // Appends a recorded buffer to the FIFO and, while recording, gives it back to the device.
  long AudioDataDone(uint64_t unused, int64_t buffer);
  void ProcessEvent(IWaveDevice* device, unsigned int message, WaveBuffer* buffer) override;
  // The same as the destructor, leaving the object for a later Open. A device that does not answer is left behind
  // with the buffers and this object, which its owner keeps (traced, and noted as a thread left running).
  void Close();
  bool DeviceLeftBehind() const { return leftBehind_; }

  WaveInDevice& Device() { return device_; }

 private:
  CAudioFifo* fifo_;
  WaveFormat format_;
  WaveInDevice device_;
  std::unique_ptr<WaveBuffer[]> buffers_;
  uint64_t bufferSize_ = 0;
  bool leftBehind_ = false;
};

}  // namespace SkyvaneLib
