// One open wave device: its queue of headers, its state and the worker thread that moves the bytes through the
// back-end's stream and hands finished headers to the callback. The worker stands in for the multimedia
// callback thread: every callback runs on it, in order, with no lock of the layer held.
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

class Device {
 public:
  Device(bool input, std::unique_ptr<Stream> stream, const WAVEFORMATEX& format, DWORD_PTR callback,
         DWORD_PTR instance);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Starts the worker and returns once it delivered the open message.
  bool Begin(uintptr_t handle);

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
  struct Command {
    Work work;
    bool finished = false;
  };

  bool OnWorker() const { return std::this_thread::get_id() == workerId_.load(); }
  // Runs work on the worker and waits for it (inline when already there), then hands back what it returned.
  // False when the device is closing.
  bool Exec(const Work& work);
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
  bool broken_ = false;             // the stream failed; worker only

  std::mutex mutex_;  // guards the queue, the head offset, the pause state, the commands and the flags
  std::condition_variable finished_;  // a command finished, or the open message was delivered
  std::deque<WAVEHDR*> queue_;
  size_t headOffset_ = 0;
  bool paused_;
  bool opened_ = false;  // the open message was delivered
  bool closing_ = false;
  std::deque<Command*> commands_;
  uint64_t written_ = 0;     // output headers queued, and those handed back through the callback, in order;
  uint64_t handedBack_ = 0;  // counted while writes wait for their hand-back only

  int wakeFd_ = -1;
  std::thread worker_;
  std::atomic<std::thread::id> workerId_{};
};

}  // namespace plat::wave
