// One open wave device: its queue of headers, its state and the worker thread that moves the bytes through the
// back-end's stream and hands finished headers to the callback. The worker stands in for the multimedia
// callback thread: every callback runs on it, in order, with no lock of the layer held.
//
// A sound server may stop answering (a stopped PulseAudio holds the worker inside its stream's call): a caller
// waits for the worker at most kAnswerWaitMs, then the device is left behind. Its calls answer
// MMSYSERR_HANDLEBUSY from then on, it keeps itself alive for its worker, and the worker, once back, ends without
// another callback; what the worker was doing at the time may still touch the headers and call the callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wave_backend.h"

namespace plat::wave {

class Device : public std::enable_shared_from_this<Device> {
 public:
  // How long a caller waits for the worker to carry out its call.
  static constexpr int kAnswerWaitMs = 2000;

  Device(bool input, std::unique_ptr<Stream> stream, const WAVEFORMATEX& format, DWORD_PTR callback,
         DWORD_PTR instance);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Starts the worker and returns once it delivered the open message.
  bool Begin(uintptr_t handle);

  // Every call answers MMSYSERR_HANDLEBUSY once the device is left behind.
  MMRESULT Queue(WAVEHDR* header);
  // Returns every queued header through the callback before it returns; input stops recording.
  MMRESULT Reset();
  // Output: pause or resume playback. Input: start or stop recording; stopping returns the header being filled.
  MMRESULT SetPaused(bool paused);
  MMRESULT Position(MMTIME& time);
  // Refused while headers are queued; otherwise ends the worker after it delivered the close message.
  MMRESULT Close();

 private:
  using Work = std::function<void(std::vector<WAVEHDR*>& returned)>;
  // Shared with the worker: a caller that stopped waiting leaves it to the worker.
  struct Command {
    Work work;
    bool finished = false;
  };

  bool OnWorker() const { return std::this_thread::get_id() == workerId_.load(); }
  // Runs work on the worker and waits for it (inline when already there), then hands back what it returned:
  // MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE when the device is closing, MMSYSERR_HANDLEBUSY when it is left behind
  // (now, the worker not having answered in time, or before).
  MMRESULT Exec(Work work);
  // The worker did not answer in time: the device keeps itself for it. The caller holds mutex_.
  void LeaveBehind();
  void Run();
  void RunCommands();
  bool Move(std::vector<WAVEHDR*>& returned);
  void Wait();
  void Wake();
  void Notify(UINT message, WAVEHDR* header);
  void Deliver(const std::vector<WAVEHDR*>& returned);
  // Marks a header handed back; the caller holds mutex_.
  void Finish(WAVEHDR* header, DWORD recorded, std::vector<WAVEHDR*>& returned);

  const bool input_;
  const WAVEFORMATEX format_;
  const DWORD_PTR callback_;
  const DWORD_PTR instance_;
  std::unique_ptr<Stream> stream_;  // used on the worker only
  uintptr_t handle_ = 0;

  std::mutex mutex_;  // guards the queue, the head offset, the pause state, the commands and the flags
  std::condition_variable finished_;  // a command finished, or the open message was delivered
  std::deque<WAVEHDR*> queue_;
  size_t headOffset_ = 0;
  bool paused_;
  bool opened_ = false;  // the open message was delivered
  bool closing_ = false;
  bool leftBehind_ = false;
  bool broken_ = false;  // the stream failed: output writes are refused (MMSYSERR_NODRIVER)
  bool ended_ = false;  // the worker is past its last use of the device
  std::shared_ptr<Device> self_;  // while left behind: the worker's hold on the device
  std::deque<std::shared_ptr<Command>> commands_;
  uint64_t written_ = 0;     // output headers queued, and those handed back through the callback, in order;
  uint64_t handedBack_ = 0;  // counted while writes wait for their hand-back only

  int wakeFd_ = -1;
  std::thread worker_;
  std::atomic<std::thread::id> workerId_{};
};

}  // namespace plat::wave
