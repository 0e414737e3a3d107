#include "wave_device.h"

#include "plat/debughelp.h"

#include <chrono>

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
    finished_.wait_for(lock, std::chrono::seconds(10), [&] { return handedBack_ >= ticket || closing_; });
  }
  return MMSYSERR_NOERROR;
}

bool Device::Exec(const Work& work) {
  if (OnWorker()) {
    std::vector<WAVEHDR*> returned;
    work(returned);
    Deliver(returned);
    return true;
  }
  Command command{work};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    commands_.push_back(&command);
  }
  Wake();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return command.finished; });
  return true;
}

MMRESULT Device::Reset() {
  const bool done = Exec([this](std::vector<WAVEHDR*>& returned) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (input_ && !paused_) {
      paused_ = true;
      stream_->Pause(true);
    }
    stream_->Drop();
    DWORD recorded = static_cast<DWORD>(headOffset_);
    for (WAVEHDR* header : queue_) {
      Finish(header, recorded, returned);
      recorded = 0;
    }
    queue_.clear();
    headOffset_ = 0;
  });
  return done ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT Device::SetPaused(bool paused) {
  const bool done = Exec([this, paused](std::vector<WAVEHDR*>& returned) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    stream_->Pause(paused);
    // A stopped recording hands back the buffer it was filling.
    if (input_ && paused && headOffset_ > 0 && !queue_.empty()) {
      Finish(queue_.front(), static_cast<DWORD>(headOffset_), returned);
      queue_.pop_front();
      headOffset_ = 0;
    }
  });
  return done ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT Device::Position(MMTIME& time) {
  uint64_t bytes = 0;
  if (!Exec([this, &bytes](std::vector<WAVEHDR*>&) { bytes = stream_->Position(); })) return MMSYSERR_INVALHANDLE;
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
    if (!queue_.empty()) return WAVERR_STILLPLAYING;
    if (closing_) return MMSYSERR_INVALHANDLE;
    closing_ = true;
  }
  Wake();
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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closing_ && commands_.empty()) break;
    }
    std::vector<WAVEHDR*> returned;
    const bool moved = Move(returned);
    Deliver(returned);
    if (!moved) Wait();
  }
  Notify(input_ ? WIM_CLOSE : WOM_CLOSE, nullptr);
}

void Device::RunCommands() {
  for (;;) {
    Command* command;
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

// Moves what the stream takes of the head header; true when anything moved or a header finished.
bool Device::Move(std::vector<WAVEHDR*>& returned) {
  WAVEHDR* head;
  size_t offset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ || broken_) return false;
    if (queue_.empty()) {
      if (!input_) stream_->Starved();
      return false;
    }
    head = queue_.front();
    offset = headOffset_;
  }
  // Only this thread removes headers, so the head stays while its bytes move without the lock.
  long moved = 0;
  if (offset < head->dwBufferLength) {
    moved = stream_->Transfer(reinterpret_cast<uint8_t*>(head->lpData) + offset, head->dwBufferLength - offset);
    if (moved < 0) {
      broken_ = true;  // the headers wait for a reset or a close
      return false;
    }
  }
  offset += static_cast<size_t>(moved);
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset >= head->dwBufferLength) {
    queue_.pop_front();
    headOffset_ = 0;
    Finish(head, head->dwBufferLength, returned);
    // Played to its end with nothing behind it: whatever comes next comes late.
    if (!input_ && queue_.empty()) stream_->Starved();
    return true;
  }
  headOffset_ = offset;
  return moved > 0;
}

void Device::Wait() {
  pollfd fds[9];
  fds[0] = {wakeFd_, POLLIN, 0};
  int count = 1;
  int64_t waitUs = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!paused_ && !broken_ && !queue_.empty() && commands_.empty()) {
      waitUs = stream_->WaitUs(queue_.front()->dwBufferLength - headOffset_);
      count += stream_->PollFds(fds + 1, 8);
    } else if (!commands_.empty() || closing_) {
      waitUs = 0;
    }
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
