#include "media/audio/WaveOutEngine.h"

#include <cstring>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioVolume.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

constexpr int kWaitStepMs = 5;
constexpr int kWaitSteps = 200;  // 1 s

}  // namespace

WaveOutEngine::WaveOutEngine(const WaveOutTexts& texts) : texts_(texts) {
  for (std::atomic<bool>& parked : parked_) parked.store(true);
}

WaveOutEngine::~WaveOutEngine() {
  // The sources terminate first; if one did not, no callback may reach a half-destroyed object.
  closing_.store(true);
  device_.SetNotifyHandler(nullptr);
  device_.Close();
}

uint64_t WaveOutEngine::BufferSize(unsigned long avgBytesPerSec) {
  uint64_t v = static_cast<uint64_t>(avgBytesPerSec * 0.06);
  if (v == 0) return 0;
  --v;
  for (int shift = 1; shift <= 16; shift <<= 1) v |= v >> shift;
  return v + 1;
}

void WaveOutEngine::TraceFailure(const char* operation, int line, const char* message) const {
  CStdString name = CStdString("SkyvaneLib::") + texts_.className + "::" + operation;
  UITraceFunc::TraceAt(name.GetData(), line, "%s", message);
}

HRESULT WaveOutEngine::OpenDevice(int deviceId, const WaveFormat& format) {
  format_ = format;
  closing_.store(false);
  returned_.store(0);
  device_.SetNotifyHandler(this);
  return device_.Open(static_cast<unsigned int>(deviceId), format);
}

bool WaveOutEngine::CreateBuffers(uint64_t bytes, size_t analysisLength) {
  buffers_.reset();
  std::unique_ptr<WaveBuffer[]> buffers(new WaveBuffer[NUM_BUFFERS]);
  const char silence = format_->wBitsPerSample == 8 ? static_cast<char>(128) : 0;
  for (int i = 0; i < NUM_BUFFERS; ++i) {
    if (!buffers[i].Allocate(static_cast<unsigned long>(bytes))) return false;
    // A zero-filled block is silence for 16 bits only.
    if (silence) std::memset(buffers[i].GetBuffer(), silence, bytes);
    buffers[i].SetFlags(0);
    parked_[i].store(true);
  }
  buffers_ = std::move(buffers);
  bufferSize_ = bytes;
  std::lock_guard<std::mutex> lock(refill_);
  analysis_.Resize(analysisLength);
  return true;
}

HRESULT WaveOutEngine::QueueBuffer(WaveBuffer& buffer) {
  HRESULT r = device_.PrepareBuffer(buffer);
  if (r == 0) r = device_.AddBuffer(buffer);
  Park(&buffer, r != 0);
  return r;
}

void WaveOutEngine::Park(WaveBuffer* buffer, bool parked) {
  const ptrdiff_t i = buffer - buffers_.get();
  if (buffers_ && i >= 0 && i < NUM_BUFFERS) parked_[i].store(parked);
}

int WaveOutEngine::Queued() const {
  int queued = 0;
  for (const std::atomic<bool>& parked : parked_) queued += parked.load() ? 0 : 1;
  return queued;
}

bool WaveOutEngine::PutAudioData(WaveBuffer& buffer, unsigned long filled, const char* operation) {
  char* data = buffer.GetBuffer();
  const unsigned long length = buffer.GetBufferLength();
  if (!data || length == 0) return false;
  if (filled > length) filled = length;
  if (!ComputeVolume(data, filled, format_, volume_.load())) {
    const CStdString message = CStdString(texts_.className) + "::" + operation + " Error compute volume";
    TraceFailure(operation, __LINE__, message.GetData());
  }
  std::memset(data + filled, format_->wBitsPerSample == 8 ? 128 : 0, length - filled);
  return true;
}

long WaveOutEngine::Refill(WaveBuffer* buffer) {
  if (!buffer) return 1;
  std::lock_guard<std::mutex> lock(refill_);
  const HRESULT unprepared = device_.UnprepareBuffer(*buffer);
  const bool started = device_.GetDeviceStatus() == WAVE_STATUS_STARTED;
  if (!RefillAllowed()) {
    Park(buffer, true);
    return unprepared;
  }
  if (started) analysis_.ComputeFFT(buffer->GetBuffer(), buffer->GetBufferLength(), format_);
  const unsigned long filled = FillFromSource(buffer->GetBuffer(), static_cast<unsigned long>(bufferSize_));
  if (!started) {
    Park(buffer, true);
    return unprepared;
  }
  if (!PutAudioData(*buffer, filled, "AudioDataDone")) {
    const CStdString message = CStdString(texts_.className) + "::AudioDataDone Error PutAudioData";
    TraceFailure("AudioDataDone", __LINE__, message.GetData());
  }
  return QueueBuffer(*buffer);
}

void WaveOutEngine::RequeueParked() {
  std::lock_guard<std::mutex> lock(refill_);
  if (!buffers_ || device_.GetDeviceStatus() != WAVE_STATUS_STARTED) return;
  for (int i = 0; i < NUM_BUFFERS; ++i) {
    if (!parked_[i].load() || !RefillAllowed()) continue;
    WaveBuffer& buffer = buffers_[i];
    PutAudioData(buffer, FillFromSource(buffer.GetBuffer(), static_cast<unsigned long>(bufferSize_)), "Play");
    QueueBuffer(buffer);
  }
}

HRESULT WaveOutEngine::RestartDevice() {
  const HRESULT r = device_.Start();
  // Buffers handed back while the device was not playing were left out; a late play brings them back.
  if (r == 0) RequeueParked();
  return r;
}

void WaveOutEngine::ProcessEvent(IWaveDevice* device, unsigned int message, WaveBuffer* buffer) {
  UITraceFunc trace(CStdString(texts_.className) + "::ProcessEvent");
  if (device != &device_) return;
  switch (message) {
    case WOM_OPEN:
      UITraceFunc::__Trace(texts_.opened);
      break;
    case WOM_CLOSE:
      UITraceFunc::__Trace(texts_.closed);
      break;
    case WOM_DONE:
      if (closing_.load()) {
        Park(buffer, true);
        returned_.fetch_add(1);
        break;
      }
      if (AudioDataDone(0, reinterpret_cast<int64_t>(buffer)) != 0) {
        const CStdString text = CStdString(texts_.className) + "::ProcessEvent Error AudioDataDone";
        TraceFailure("ProcessEvent", __LINE__, text.GetData());
      }
      if (pausing_.load()) returned_.fetch_add(1);
      break;
    default:
      UITraceFunc::__Trace(texts_.other);
  }
}

void WaveOutEngine::TerminateEngine() {
  if (!device_.IsOpen() && !buffers_) return;  // nothing left to stop
  UITraceFunc trace(CStdString(texts_.className) + "::Terminate");
  UITraceFunc::__Trace("WaveOut Close");
  closing_.store(true);
  UITraceFunc::__Trace("WaveOut En attente ...");
  // The queued buffers come back as the device plays them; a device that holds them (paused) gives them all
  // back when it is closed.
  for (int step = 0; step < kWaitSteps && device_.IsOpen() && returned_.load() < NUM_BUFFERS && Queued() > 0; ++step) {
    Sleep(kWaitStepMs);
  }
  device_.Close();
  UITraceFunc::__Trace("WaveOut Terminer");
  device_.SetNotifyHandler(nullptr);
  std::lock_guard<std::mutex> lock(refill_);
  buffers_.reset();
  bufferSize_ = 0;
  analysis_.Clear();
}

}  // namespace SkyvaneLib
