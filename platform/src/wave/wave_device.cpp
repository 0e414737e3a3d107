#include "wave_device.h"

#include "plat/debughelp.h"

#include <chrono>
#include <cstring>

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace plat::wave {

Device::Device(bool input, std::unique_ptr<Stream> stream, const WAVEFORMATEX& format, DWORD_PTR callback,
               DWORD_PTR instance)
    : input_(input), format_(format), callback_(callback), instance_(instance), stream_(std::move(stream)),
      paused_(input) {}  // wave-out plays what it is given at once; wave-in records from waveInStart

Device::~Device() {
  if (worker_.joinable() && OnWorker()) {
    worker_.detach();  // the last reference went inside a callback: the worker ends on its own
  } else if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    Wake();
    worker_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool Device::Begin(uintptr_t handle) {
  handle_ = handle;
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return false;
  worker_ = std::thread([this] {
    plat::PrepareThreadSignalStack();  // the callbacks run the system's code: a crash here is reported too
    Run();
    // A device left behind is let go here, last: when nothing else holds it, it ends on this thread.
    std::shared_ptr<Device> kept;
    std::lock_guard<std::mutex> lock(mutex_);
    kept = std::move(self_);
  });
  // The open message is delivered before the open call returns.
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return opened_; });
  return true;
}

void Device::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void Device::Notify(UINT message, WAVEHDR* header) {
  if (!callback_) return;
  const DWORD_PTR param = reinterpret_cast<DWORD_PTR>(header);
  if (input_) {
    reinterpret_cast<LPWAVEINCALLBACK>(callback_)(reinterpret_cast<HWAVEIN>(handle_), message, instance_, param, 0);
  } else {
    reinterpret_cast<LPWAVEOUTCALLBACK>(callback_)(reinterpret_cast<HWAVEOUT>(handle_), message, instance_, param, 0);
  }
}

void Device::Deliver(const std::vector<WAVEHDR*>& returned) {
  for (WAVEHDR* header : returned) {
    Notify(input_ ? WIM_DATA : WOM_DONE, header);
    if (input_ || !WritesWaitForHandBack()) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++handedBack_;
    }
    finished_.notify_all();
  }
}

void Device::Finish(WAVEHDR* header, DWORD recorded, std::vector<WAVEHDR*>& returned) {
  if (input_) header->dwBytesRecorded = recorded;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  returned.push_back(header);
}

MMRESULT Device::Queue(WAVEHDR* header) {
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  const bool counted = !input_ && WritesWaitForHandBack();
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (leftBehind_) return MMSYSERR_HANDLEBUSY;
    if (broken_) return MMSYSERR_NODRIVER;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (closing_) return MMSYSERR_INVALHANDLE;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (input_) header->dwBytesRecorded = 0;
    queue_.push_back(header);
    if (counted) ticket = ++written_;
  }
  Wake();
  if (counted && !OnWorker()) {
    // Output headers come back in the order they were queued.
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait_for(lock, std::chrono::seconds(10),
                       [&] { return handedBack_ >= ticket || closing_ || leftBehind_; });
  }
  return MMSYSERR_NOERROR;
}

MMRESULT Device::Exec(Work work) {
  if (OnWorker()) {
    std::vector<WAVEHDR*> returned;
    work(returned);
    Deliver(returned);
    return MMSYSERR_NOERROR;
  }
  auto command = std::make_shared<Command>();
  command->work = std::move(work);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (leftBehind_) return MMSYSERR_HANDLEBUSY;
    if (closing_) return MMSYSERR_INVALHANDLE;
    commands_.push_back(command);
  }
  Wake();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait_for(lock, std::chrono::milliseconds(kAnswerWaitMs),
                     [&] { return command->finished || leftBehind_; });
  if (command->finished) return MMSYSERR_NOERROR;
  LeaveBehind();
  return MMSYSERR_HANDLEBUSY;
}

void Device::LeaveBehind() {
  if (leftBehind_) return;
  leftBehind_ = true;
  self_ = shared_from_this();
  finished_.notify_all();
}

MMRESULT Device::Reset() {
  return Exec([this](std::vector<WAVEHDR*>& returned) {
    // The stream is the worker's own: it is called without the lock, which a caller waiting may need.
    bool stopRecording = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRecording = input_ && !paused_;
      if (stopRecording) paused_ = true;
    }
    if (stopRecording) stream_->Pause(true);
    stream_->Drop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (leftBehind_) return;  // the caller stopped waiting: the headers are no longer handed back
    DWORD recorded = static_cast<DWORD>(headOffset_);
    for (WAVEHDR* header : queue_) {
      Finish(header, recorded, returned);
      recorded = 0;
    }
    queue_.clear();
    headOffset_ = 0;
  });
}

MMRESULT Device::SetPaused(bool paused) {
  return Exec([this, paused](std::vector<WAVEHDR*>& returned) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (paused_ == paused) return;
      paused_ = paused;
    }
    stream_->Pause(paused);
    std::lock_guard<std::mutex> lock(mutex_);
    // A stopped recording hands back the buffer it was filling.
    if (!leftBehind_ && input_ && paused && headOffset_ > 0 && !queue_.empty()) {
      Finish(queue_.front(), static_cast<DWORD>(headOffset_), returned);
      queue_.pop_front();
      headOffset_ = 0;
    }
  });
}

MMRESULT Device::Position(MMTIME& time) {
  // Held with the command: a worker that answers late writes it after the caller has gone.
  auto position = std::make_shared<uint64_t>(0);
  if (MMRESULT r = Exec([this, position](std::vector<WAVEHDR*>&) { *position = stream_->Position(); })) return r;
  const uint64_t bytes = *position;
  const uint64_t align = format_.nBlockAlign ? format_.nBlockAlign : 1;
  switch (time.wType) {
    case TIME_SAMPLES:
      time.u.sample = static_cast<DWORD>(bytes / align);
      break;
    case TIME_MS:
      time.u.ms = format_.nAvgBytesPerSec ? static_cast<DWORD>(bytes * 1000 / format_.nAvgBytesPerSec) : 0;
      break;
    default:  // a format the device does not keep: bytes, as Windows answers
      time.wType = TIME_BYTES;
      time.u.cb = static_cast<DWORD>(bytes);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT Device::Close() {
  if (OnWorker()) return MMSYSERR_HANDLEBUSY;  // the worker cannot wait for itself
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (leftBehind_) return MMSYSERR_HANDLEBUSY;
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    if (closing_) return MMSYSERR_INVALHANDLE;
    closing_ = true;
  }
  Wake();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_.wait_for(lock, std::chrono::milliseconds(kAnswerWaitMs), [this] { return ended_; })) {
      LeaveBehind();
      return MMSYSERR_HANDLEBUSY;
    }
  }
  if (worker_.joinable()) worker_.join();
  return MMSYSERR_NOERROR;
}

void Device::Run() {
  workerId_ = std::this_thread::get_id();
  Notify(input_ ? WIM_OPEN : WOM_OPEN, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_ = true;
  }
  finished_.notify_all();
  for (;;) {
    RunCommands();
    bool leftBehind = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      leftBehind = leftBehind_;
      if ((closing_ || leftBehind) && commands_.empty()) break;
    }
    std::vector<WAVEHDR*> returned;
    const bool moved = Move(returned);
    Deliver(returned);
    if (!moved) Wait();
  }
  // A device left behind calls no one any more: its owner stopped waiting for it.
  bool leftBehind = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leftBehind = leftBehind_;
  }
  if (!leftBehind) Notify(input_ ? WIM_CLOSE : WOM_CLOSE, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  finished_.notify_all();
}

void Device::RunCommands() {
  for (;;) {
    std::shared_ptr<Command> command;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (commands_.empty()) return;
      command = commands_.front();
      commands_.pop_front();
    }
    std::vector<WAVEHDR*> returned;
    command->work(returned);
    Deliver(returned);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      command->finished = true;
    }
    finished_.notify_all();
  }
}

// Moves what the stream takes of the head header; true when anything moved or a header finished. The stream is
// called without the lock.
bool Device::Move(std::vector<WAVEHDR*>& returned) {
  WAVEHDR* head;
  size_t offset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ || broken_ || leftBehind_) return false;
    head = queue_.empty() ? nullptr : queue_.front();
    offset = headOffset_;
  }
  if (!head) {
    if (!input_) stream_->Starved();
    return false;
  }
  // Only this thread removes headers, so the head stays while its bytes move without the lock.
  long moved = 0;
  if (offset < head->dwBufferLength) {
    uint8_t* data = reinterpret_cast<uint8_t*>(head->lpData) + offset;
    const size_t length = head->dwBufferLength - offset;
    // A crashing process's sound stops with its picture: from then on only silence is played or recorded.
    const bool silence = plat::IsCrashing();
    const int quiet = format_.wBitsPerSample == 8 ? 0x80 : 0;
    if (silence && !input_) std::memset(data, quiet, length);
    moved = stream_->Transfer(data, length);
    if (moved < 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      broken_ = true;
      // Output: what was queued comes back unplayed, and writes are refused from now on, as a device that was
      // removed answers (a sound server gone): its owner learns of it. Input headers wait for a reset or a close.
      if (input_ || leftBehind_) return false;
      for (WAVEHDR* queued : queue_) Finish(queued, 0, returned);
      queue_.clear();
      headOffset_ = 0;
      return !returned.empty();
    }
    if (silence && input_) std::memset(data, quiet, static_cast<size_t>(moved));
  }
  offset += static_cast<size_t>(moved);
  bool emptied = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (leftBehind_) return false;
    if (offset < head->dwBufferLength) {
      headOffset_ = offset;
      return moved > 0;
    }
    queue_.pop_front();
    headOffset_ = 0;
    Finish(head, head->dwBufferLength, returned);
    emptied = queue_.empty();
  }
  // Played to its end with nothing behind it: whatever comes next comes late.
  if (!input_ && emptied) stream_->Starved();
  return true;
}

void Device::Wait() {
  pollfd fds[9];
  fds[0] = {wakeFd_, POLLIN, 0};
  int count = 1;
  int64_t waitUs = -1;
  size_t wanted = 0;
  bool playing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing = !paused_ && !broken_ && !leftBehind_ && !queue_.empty() && commands_.empty();
    if (playing) {
      wanted = queue_.front()->dwBufferLength - headOffset_;
    } else if (!commands_.empty() || closing_ || leftBehind_) {
      waitUs = 0;
    }
  }
  // A command that comes meanwhile wakes the poll through the descriptor.
  if (playing) {
    waitUs = stream_->WaitUs(wanted);
    count += stream_->PollFds(fds + 1, 8);
  }
  timespec timeout{};
  if (waitUs >= 0) {
    timeout.tv_sec = waitUs / 1000000;
    timeout.tv_nsec = (waitUs % 1000000) * 1000;
  }
  if (ppoll(fds, count, waitUs >= 0 ? &timeout : nullptr, nullptr) > 0) {
    if (fds[0].revents) {
      uint64_t value;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &value, sizeof value);
    }
    if (count > 1) stream_->Ready(fds + 1, count - 1);
  }
}

}  // namespace plat::wave
