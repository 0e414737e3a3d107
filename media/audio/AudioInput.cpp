/*
 * Drives the wave-in device of the sound-card source. Open registers this object for the device's
 * events and queues the 16 buffers. Each WIM_DATA event passes a filled buffer through
 * AudioDataDone into the FIFO and back to the device. Close undoes Open unless the device stops
 * answering.
 */
#include "media/audio/AudioInput.h"

#include <algorithm>

#include "foundation/TraceFunc.h"
#include "media/audio/WaveOutEngine.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

CAudioInput::CAudioInput(CAudioFifo* fifo, const WaveFormat& format) : fifo_(fifo), format_(format) {}

CAudioInput::~CAudioInput() { Close(); }

void CAudioInput::Close() {
  // Once left behind, the buffers belong to the device's thread and are never touched here again.
  if (leftBehind_) return;
  // Cleared first, so no event reaches this object while the device closes.
  device_.SetNotifyHandler(nullptr);
  if (device_.Close() == WaveResult(MMSYSERR_HANDLEBUSY)) {
    // Its thread is held inside the sound system and may record into the buffers once back: they stay.
    leftBehind_ = true;
    UITraceFunc::TraceAt("SkyvaneLib::CAudioInput::Close", __LINE__, "%s",
                         "WaveIn left behind: the sound device does not answer");
    plat::NoteThreadLeftRunning();
    return;
  }
  // Each buffer is unprepared before the array that holds them is freed.
  if (buffers_) {
    for (int i = 0; i < NUM_BUFFERS; ++i) device_.UnprepareBuffer(buffers_[i]);
  }
  buffers_.reset();
  bufferSize_ = 0;
}

HRESULT CAudioInput::Open(int deviceId) {
  if (device_.IsOpen()) return 1;
  device_.SetNotifyHandler(this);
  HRESULT r = device_.Open(static_cast<unsigned int>(deviceId), format_);
  if (r < 0) return r;
  bufferSize_ = WaveOutEngine::BufferSize(format_->nAvgBytesPerSec);
  buffers_.reset(new WaveBuffer[NUM_BUFFERS]);
  for (int i = 0; i < NUM_BUFFERS; ++i) {
    // A failed allocation returns 1 and keeps the array; Close frees it.
    if (!buffers_[i].Allocate(static_cast<unsigned long>(bufferSize_))) return 1;
    buffers_[i].SetFlags(0);
  }
  // Stops at the first failing prepare or add and returns that result, so some buffers may already
  // be queued.
  for (int i = 0; i < NUM_BUFFERS && r == 0; ++i) {
    r = device_.PrepareBuffer(buffers_[i]);
    if (r == 0) r = device_.AddBuffer(buffers_[i]);
  }
  return r;
}

long CAudioInput::AudioDataDone(uint64_t, int64_t buffer) {
  auto* recorded = reinterpret_cast<WaveBuffer*>(buffer);
  if (!recorded) return 1;
  // The whole buffer goes on, whatever the device says it recorded.
  fifo_->Append(recorded->GetBuffer(), std::min<uint64_t>(bufferSize_, recorded->GetBufferLength()));
  // While the device is paused or stopped, the buffer is kept out of its queue.
  if (device_.GetDeviceStatus() != WAVE_STATUS_STARTED) return 1;
  return device_.AddBuffer(*recorded);
}

void CAudioInput::ProcessEvent(IWaveDevice* device, unsigned int message, WaveBuffer* buffer) {
  UITraceFunc trace("CAudioInput::ProcessEvent");
  // Events of any other device are ignored.
  if (device != &device_) return;
  switch (message) {
    case WIM_OPEN:
      UITraceFunc::__Trace("WaveIn Device opened");
      break;
    case WIM_CLOSE:
      UITraceFunc::__Trace("WaveIn Device closed");
      break;
    case WIM_DATA:
      if (AudioDataDone(0, reinterpret_cast<int64_t>(buffer)) != 0) {
        UITraceFunc::TraceAt("SkyvaneLib::CAudioInput::ProcessEvent", __LINE__, "%s",
                             "CAudioInput::ProcessEvent Error AudioDataDone");
      }
      break;
    default:
      UITraceFunc::__Trace("WaveIn Device default");
  }
}

}  // namespace SkyvaneLib
