#include "media/audio/WaveOutEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <numeric>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioVolume.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

WaveOutEngine::WaveOutEngine(const WaveOutTexts& texts) : texts_(texts) {
  for (std::atomic<bool>& parked : parked_) parked.store(true);
  for (unsigned long& held : held_) held = kNothingHeld;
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
  queuedBytes_.store(0);
  device_.SetNotifyHandler(this);
  const HRESULT r = device_.Open(static_cast<unsigned int>(deviceId), format);
  // Its thread is left to end on its own (noted by the device layer).
  if (r == WaveResult(MMSYSERR_HANDLEBUSY))
    TraceFailure("Open", __LINE__, "WaveOut Open left behind: the sound device does not answer");
  return r;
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
    held_[i] = kNothingHeld;
  }
  buffers_ = std::move(buffers);
  bufferSize_ = bytes;
  std::lock_guard<std::mutex> lock(refill_);
  analysis_.Resize(analysisLength);
  return true;
}

HRESULT WaveOutEngine::QueueBuffer(WaveBuffer& buffer) {
  // Counted as queued before the device has it: a device that takes it at once may hand it back, and park it,
  // or play part of it, before the write returns here.
  Park(&buffer, false);
  queuedBytes_.fetch_add(buffer.GetBufferLength());
  HRESULT r = device_.PrepareBuffer(buffer);
  if (r == 0) r = device_.AddBuffer(buffer);
  if (r != 0) {
    Park(&buffer, true);
    queuedBytes_.fetch_sub(buffer.GetBufferLength());
    // An open device that no longer takes anything is gone: its owner is told, once.
    if (r == WaveResult(MMSYSERR_NODRIVER) && device_.IsOpen() && !lost_.exchange(true)) {
      TraceFailure("AudioDataDone", __LINE__, "WaveOut lost: the sound device is gone");
      if (lostHandler_) lostHandler_();
    }
  }
  return r;
}

int64_t WaveOutEngine::PlayedBytes() {
  WaveTime time;
  time.SetType(TIME_BYTES);
  if (device_.GetPosition(time) != 0 || time.GetType() != TIME_BYTES) return -1;
  // The device counts in 32 bits; what it played lies less than that behind what was queued.
  const uint64_t queued = queuedBytes_.load();
  const uint32_t behind = static_cast<uint32_t>(queued) - static_cast<uint32_t>(time.GetTimeInfo());
  return static_cast<int64_t>(queued - behind);
}

int64_t WaveOutEngine::PlayedBeforeFill() { return playedBeforeFill_ >= 0 ? playedBeforeFill_ : PlayedBytes(); }

int WaveOutEngine::IndexOf(const WaveBuffer* buffer) const {
  const ptrdiff_t i = buffer - buffers_.get();
  return buffers_ && i >= 0 && i < NUM_BUFFERS ? static_cast<int>(i) : -1;
}

void WaveOutEngine::Park(WaveBuffer* buffer, bool parked) {
  const int i = IndexOf(buffer);
  if (i >= 0) parked_[i].store(parked);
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
  if (replacing_ || !RefillAllowed()) {
    Park(buffer, true);
    return unprepared;
  }
  if (started) analysis_.ComputeFFT(buffer->GetBuffer(), buffer->GetBufferLength(), format_);
  const unsigned long filled = FillBuffer(*buffer);
  if (!started) {
    queueOnly_ = 0;
    // What it took from the source is the next sound to play: a late play queues it as it is, in its turn.
    const int i = IndexOf(buffer);
    if (i >= 0 && filled > 0) {
      held_[i] = filled;
      heldTurn_[i] = ++heldTurns_;
    }
    Park(buffer, true);
    return unprepared;
  }
  if (!PutAudioData(*buffer, filled, "AudioDataDone")) {
    const CStdString message = CStdString(texts_.className) + "::AudioDataDone Error PutAudioData";
    TraceFailure("AudioDataDone", __LINE__, message.GetData());
  }
  TrimToSound(*buffer);
  return QueueBuffer(*buffer);
}

unsigned long WaveOutEngine::FillBuffer(WaveBuffer& buffer) {
  buffer.SetBufferLength(static_cast<unsigned long>(bufferSize_));  // a buffer cut short before is whole again
  queueOnly_ = 0;
  return FillFromSource(buffer.GetBuffer(), static_cast<unsigned long>(bufferSize_));
}

void WaveOutEngine::TrimToSound(WaveBuffer& buffer) {
  if (queueOnly_ > 0) buffer.SetBufferLength(queueOnly_);
  queueOnly_ = 0;
}

void WaveOutEngine::RequeueParked() {
  const int64_t played = PlayedBytes();
  std::lock_guard<std::mutex> lock(refill_);
  if (replacing_ || !buffers_ || device_.GetDeviceStatus() != WAVE_STATUS_STARTED) return;
  playedBeforeFill_ = played < 0 ? 0 : played;
  // Buffers that hold the source's data go first, in the order they took it; the others are refilled after them.
  int order[NUM_BUFFERS];
  std::iota(std::begin(order), std::end(order), 0);
  std::stable_sort(std::begin(order), std::end(order), [this](int a, int b) {
    const bool heldA = held_[a] != kNothingHeld, heldB = held_[b] != kNothingHeld;
    return heldA != heldB ? heldA : heldA && heldTurn_[a] < heldTurn_[b];
  });
  for (int i : order) {
    if (!parked_[i].load() || !RefillAllowed()) continue;
    WaveBuffer& buffer = buffers_[i];
    unsigned long filled = held_[i];
    if (filled == kNothingHeld) filled = FillBuffer(buffer);
    held_[i] = kNothingHeld;
    PutAudioData(buffer, filled, "Play");
    TrimToSound(buffer);
    QueueBuffer(buffer);
  }
  playedBeforeFill_ = -1;
}

void WaveOutEngine::QueueSilence(unsigned long bytes) {
  std::lock_guard<std::mutex> lock(refill_);
  if (replacing_ || !buffers_) return;
  for (int i = 0; i < NUM_BUFFERS; ++i) {
    if (!parked_[i].load()) continue;
    WaveBuffer& buffer = buffers_[i];
    buffer.SetBufferLength(static_cast<unsigned long>(bufferSize_));
    PutAudioData(buffer, 0, "Open");
    buffer.SetBufferLength(static_cast<unsigned long>(std::min<uint64_t>(bytes, bufferSize_)));
    held_[i] = kNothingHeld;
    if (QueueBuffer(buffer) != 0) break;
  }
}

void WaveOutEngine::ReplaceQueued() {
  if (closing_.load() || leftBehind_.load() || !buffers_) return;
  {
    // A play's requeue or a refill on another thread waits until the count starts again.
    std::lock_guard<std::mutex> lock(refill_);
    replacing_ = true;
  }
  dropping_.store(true);
  const HRESULT reset = device_.Reset();
  dropping_.store(false);
  {
    std::lock_guard<std::mutex> lock(refill_);
    replacing_ = false;
    // A device that does not answer keeps what it holds, and the sound is placed behind it.
    if (reset == 0) {
      queuedBytes_.store(0);
      for (unsigned long& held : held_) held = kNothingHeld;
    }
    OnReplaceEnded(reset == 0);
  }
  if (reset == 0) RequeueParked();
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
        NotifyReturned();
        break;
      }
      if (dropping_.load()) {
        Park(buffer, true);
        break;
      }
      // A lost device refuses every refill: said once, when it was found.
      if (AudioDataDone(0, reinterpret_cast<int64_t>(buffer)) != 0 && !lost_.load()) {
        const CStdString text = CStdString(texts_.className) + "::ProcessEvent Error AudioDataDone";
        TraceFailure("ProcessEvent", __LINE__, text.GetData());
      }
      if (pausing_.load()) {
        returned_.fetch_add(1);
        NotifyReturned();
      }
      if (TakeReplaceRequest()) ReplaceQueued();
      break;
    default:
      UITraceFunc::__Trace(texts_.other);
  }
}

void WaveOutEngine::NotifyReturned() {
  // Taken so that a change made between the waiter's check and its sleep is not lost.
  { std::lock_guard<std::mutex> lock(returnedMutex_); }
  returnedChanged_.notify_all();
}

void WaveOutEngine::WaitForBuffers(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(returnedMutex_);
  returnedChanged_.wait_for(lock, limit, done);
}

void WaveOutEngine::TerminateEngine() {
  if (leftBehind_.load() || (!device_.IsOpen() && !buffers_)) return;  // nothing left to stop
  UITraceFunc trace(CStdString(texts_.className) + "::Terminate");
  UITraceFunc::__Trace("WaveOut Close");
  closing_.store(true);
  // No wait for the queued buffers to play out: a stop is heard at once, and the caller (the message loop at a
  // video's loop point, the end of the program) is never held by a device. Closing resets the device, which hands
  // every queued buffer back through the callback first, where it is only counted.
  if (device_.Close() == WaveResult(MMSYSERR_HANDLEBUSY)) {
    // The device's thread is held inside the sound system: it keeps the buffers, and may be in a refill.
    leftBehind_.store(true);
    device_.SetNotifyHandler(nullptr);
    TraceFailure("Terminate", __LINE__, "WaveOut left behind: the sound device does not answer");
    plat::NoteThreadLeftRunning();
    return;
  }
  UITraceFunc::__Trace("WaveOut Terminer");
  device_.SetNotifyHandler(nullptr);
  std::lock_guard<std::mutex> lock(refill_);
  buffers_.reset();
  bufferSize_ = 0;
  analysis_.Clear();
}

}  // namespace SkyvaneLib
