// The refill engine every audio source plays through: one wave-out device fed by 16 buffers of about 60 ms that
// the source refills from its own data each time the device hands one back, with the software volume, silence
// after the data, the spectrum analysis of what was played, and the shutdown handshake.
//
// Threads: the device's callback thread runs ProcessEvent and the refill; the owner's thread opens, plays,
// pauses, sets the volume and terminates. The closing and pausing flags and the returned-buffer count are the
// handshake between them; the refill lock keeps the source's data, the analysis and the buffers left out of the
// queue to one thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "media/audio/AudioAnalysis.h"
#include "media/audio/WaveDevice.h"

namespace SkyvaneLib {

// What an engine writes in the trace: its class name and its device's open, close and other-message texts.
struct WaveOutTexts {
  const char* className;
  const char* opened;
  const char* closed;
  const char* other;
};

class WaveOutEngine : public IWaveNotifyHandler {
 public:
  enum { NUM_BUFFERS = 16 };

  explicit WaveOutEngine(const WaveOutTexts& texts);
  virtual ~WaveOutEngine();
  WaveOutEngine(const WaveOutEngine&) = delete;
  WaveOutEngine& operator=(const WaveOutEngine&) = delete;

  // The device's events: open, close and other messages are traced; a returned buffer is refilled through
  // AudioDataDone, or only counted once the engine is closing.
  void ProcessEvent(IWaveDevice* device, unsigned int message, WaveBuffer* buffer) override;
  virtual long AudioDataDone(uint64_t unused, int64_t buffer) = 0;

  // About 60 ms of sound: the smallest power of two not below trunc(byte rate x 0.06); 0 when that is 0.
  static uint64_t BufferSize(unsigned long avgBytesPerSec);

  void SetEngineVolume(float percent) { volume_.store(percent); }
  float GetEngineVolume() const { return volume_.load(); }
  WaveStatus EngineStatus() const { return device_.GetDeviceStatus(); }
  unsigned int EngineDeviceId() const { return static_cast<unsigned int>(device_.GetId()); }
  uint64_t GetBufferSize() const { return bufferSize_; }
  const CAudioAnalysis& Analysis() const { return analysis_; }
  // The device did not answer its close (a sound server that stopped answering): its thread may still be using
  // this engine, its buffers and its source, so the owner keeps the engine for the rest of the run instead of
  // destroying it.
  bool DeviceLeftBehind() const { return leftBehind_.load(); }
  // The device went while it played (a sound server gone): it refuses what is written to it, and the source is
  // silent for good. `lost` runs once, when that is found, on the device's thread: it must not wait. Set before
  // the device opens.
  void SetDeviceLostHandler(std::function<void()> lost) { lostHandler_ = std::move(lost); }
  bool DeviceLost() const { return lost_.load(); }

 protected:
  // The source's data for a returned buffer: at most capacity bytes; returns how many were written.
  virtual unsigned long FillFromSource(char* destination, unsigned long capacity) = 0;
  // Whether a returned buffer is refilled at all; one that is not stays out of the queue.
  virtual bool RefillAllowed() { return true; }
  // Called while filling: the buffer is queued with only its first `bytes` (the source's last sound, then
  // nothing), so that it comes back from the device as soon as that has played.
  void QueueOnly(unsigned long bytes) { queueOnly_ = bytes; }

  // Open: registers the engine as the device's handler and opens the device with the format (kept for the volume
  // and the analysis). The caller returns 1 when the device is already open.
  HRESULT OpenDevice(int deviceId, const WaveFormat& format);
  bool IsDeviceOpen() const { return device_.IsOpen(); }
  // Replaces the buffers with 16 of `bytes` holding silence, and sizes the analysis arrays.
  bool CreateBuffers(uint64_t bytes, size_t analysisLength);
  WaveBuffer& Buffer(int i) { return buffers_[i]; }
  // Prepares and queues a buffer; the first failure or the add's result.
  HRESULT QueueBuffer(WaveBuffer& buffer);
  // Bytes queued since the device was opened: where the next buffer queued starts in what the device plays.
  uint64_t QueuedBytes() const { return queuedBytes_.load(); }
  // Bytes the device has played since it was opened; -1 when it cannot say (closed).
  int64_t PlayedBytes();
  // While filling a buffer: the bytes the device had played when the refill began (-1 when it cannot say).
  int64_t PlayedBeforeFill();

  // The refill of a returned buffer: unprepare, analyse what was played (when started), fill from the source,
  // and when started apply the volume, pad with silence and queue it again.
  long Refill(WaveBuffer* buffer);
  // The volume over the first `filled` bytes and silence after them; false for a buffer without memory.
  // Failures are traced under `operation`.
  bool PutAudioData(WaveBuffer& buffer, unsigned long filled, const char* operation);
  // A failure line "SkyvaneLib::<class>::<operation>.<line>: <message>".
  void TraceFailure(const char* operation, int line, const char* message) const;

  // Starts the device, then refills and queues the buffers that were left out while it was not playing.
  HRESULT RestartDevice();
  // Queues every buffer left out as `bytes` of silence, whatever the device's state: a device whose stream is slow
  // to start starts on it.
  void QueueSilence(unsigned long bytes);
  // Drops what the device holds (its reset hands every queued buffer back unplayed, and its position starts again
  // at 0), then fills and queues the buffers anew; OnReplaceEnded runs in between. A device that refuses the reset
  // keeps what it holds, and the sound follows it.
  void ReplaceQueued();
  // From a refill (the refill lock held): ReplaceQueued once the refill is over, on the device's thread.
  void RequestReplace() { replaceWanted_.store(true); }
  // A replacement asked for and not yet done, taken (by one caller only).
  bool TakeReplaceRequest() { return replaceWanted_.exchange(false); }
  // A replacement ended, what the device held dropped or, refused, kept (the refill lock held): the source places
  // its sound anew from its next fill.
  virtual void OnReplaceEnded(bool /*dropped*/) {}
  HRESULT PauseDevice() { return device_.Pause(); }
  // The shutdown handshake: closing flag, the device closed (its reset hands the queued buffers back unplayed),
  // the buffers and arrays freed. A device that does not answer is left behind with the buffers (traced, and
  // noted as a thread left running).
  void TerminateEngine();

  // Waits until `done` holds, checked again each time a buffer is counted back, for at most `limit` on the
  // clock (not a count of sleeps, which a loaded machine stretches).
  void WaitForBuffers(std::chrono::milliseconds limit, const std::function<bool()>& done);
  void SetPausing(bool pausing) { pausing_.store(pausing); }
  void ResetReturned() { returned_.store(0); }
  int Returned() const { return returned_.load(); }
  std::mutex& RefillLock() { return refill_; }
  // Buffers in the device's queue.
  int Queued() const;
  // Refills and queues every buffer left out of the queue, when the device plays; the caller holds no lock.
  void RequeueParked();

  int outputDevice_ = -1;

 private:
  // The source's data into a returned buffer, at its whole length again; the bytes filled.
  unsigned long FillBuffer(WaveBuffer& buffer);
  // Cuts the buffer to what QueueOnly asked while it was filled.
  void TrimToSound(WaveBuffer& buffer);
  // The buffer's place in the array, or -1 for one that is not the engine's.
  int IndexOf(const WaveBuffer* buffer) const;
  void Park(WaveBuffer* buffer, bool parked);
  // Wakes a wait for the queued buffers.
  void NotifyReturned();

  WaveOutTexts texts_;
  WaveFormat format_;
  WaveOutDevice device_;
  std::unique_ptr<WaveBuffer[]> buffers_;
  uint64_t bufferSize_ = 0;
  CAudioAnalysis analysis_;
  std::atomic<float> volume_{100.0f};
  std::atomic<bool> closing_{false};
  std::atomic<bool> pausing_{false};
  std::atomic<bool> leftBehind_{false};
  std::atomic<bool> lost_{false};
  std::function<void()> lostHandler_;
  std::atomic<bool> dropping_{false};  // a replacement's reset hands the buffers back: they are only left out
  std::atomic<bool> replaceWanted_{false};
  std::atomic<int> returned_{0};
  std::atomic<uint64_t> queuedBytes_{0};
  std::mutex returnedMutex_;  // pairs with returnedChanged_, signalled when a buffer is counted back
  std::condition_variable returnedChanged_;

  std::mutex refill_;  // guards the source's data and analysis_
  std::atomic<bool> parked_[NUM_BUFFERS];  // out of the device's queue (all of them before the first queueing)
  // Bytes of the source a parked buffer already holds (taken when it came back before the first play), or
  // kNothingHeld; guarded by refill_.
  static constexpr unsigned long kNothingHeld = ~0ul;
  unsigned long held_[NUM_BUFFERS];
  uint64_t heldTurn_[NUM_BUFFERS] = {};  // when each took it, counted by heldTurns_; guarded by refill_
  uint64_t heldTurns_ = 0;
  unsigned long queueOnly_ = 0;  // set by QueueOnly during a fill, 0 for the whole buffer; guarded by refill_
  // From before a replacement's reset until the queue's count starts again: nothing else is queued meanwhile (a
  // buffer queued then would play ahead of the replacement without being counted). Guarded by refill_.
  bool replacing_ = false;
  // The device's played bytes as read before a fill off the device's thread, which may not ask the device while it
  // holds refill_ (the device's thread may be waiting for it); -1 to ask. Guarded by refill_.
  int64_t playedBeforeFill_ = -1;
};

}  // namespace SkyvaneLib
