// The in-process fake capture device: tests add devices and hand in frames, which reach the graphs that run them
// through the same thread and grabber as a camera's.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "capture/capture_backend.h"
#include "plat/capture_testing.h"

namespace plat::capture {
namespace {

class FakeStream;

struct FakeDevice {
  CaptureFormat format;
  std::vector<FakeStream*> open;  // streams of this device, registered while they live
};

std::mutex g_fakeLock;  // guards g_fakes and every device's open list
std::map<std::string, FakeDevice> g_fakes;

class FakeStream : public Stream {
 public:
  FakeStream(std::string name, CaptureFormat format) : name_(std::move(name)), format_(format) {}
  ~FakeStream() override {
    std::lock_guard<std::mutex> lock(g_fakeLock);
    auto it = g_fakes.find(name_);
    if (it != g_fakes.end()) {
      auto& v = it->second.open;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
  }
  CaptureFormat Format() const override { return format_; }

  bool ReadFrame(std::vector<uint8_t>& rgb) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return interrupted_ || !queue_.empty(); });
    if (interrupted_) return false;
    rgb.assign(format_.Header().biSizeImage, queue_.front());
    queue_.pop_front();
    return true;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    ready_.notify_all();
    stored_.notify_all();
  }
  void FrameStored() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++storedCount_;
    stored_.notify_all();
  }

  // Queues a frame; the ticket is what FrameStored must reach for it.
  uint64_t Push(uint8_t fill) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(fill);
    ready_.notify_all();
    return ++pushedCount_;
  }
  bool WaitStored(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    stored_.wait(lock, [&] { return interrupted_ || storedCount_ >= ticket; });
    return !interrupted_;
  }

 private:
  const std::string name_;
  const CaptureFormat format_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable ready_, stored_;
  std::deque<uint8_t> queue_;
  bool interrupted_ = false;
  uint64_t pushedCount_ = 0, storedCount_ = 0;
};

}  // namespace

std::vector<CaptureDeviceInfo> ListFakeDevices() {
  std::lock_guard<std::mutex> lock(g_fakeLock);
  std::vector<CaptureDeviceInfo> out;
  for (const auto& [name, device] : g_fakes) out.push_back(CaptureDeviceInfo{name, "fake:" + name});
  return out;
}

std::unique_ptr<Stream> OpenFakeStream(const CaptureDeviceInfo& device, std::string& error) {
  const std::string name = device.path.substr(5);
  std::lock_guard<std::mutex> lock(g_fakeLock);
  auto it = g_fakes.find(name);
  if (it == g_fakes.end()) {
    error = "no such fake device: " + name;
    return nullptr;
  }
  auto stream = std::make_unique<FakeStream>(name, it->second.format);
  it->second.open.push_back(stream.get());
  return stream;
}

void ClearFakeDevices() {
  std::lock_guard<std::mutex> lock(g_fakeLock);
  g_fakes.clear();
}

}  // namespace plat::capture

namespace plat::testing {

void AddFakeCaptureDevice(const std::string& name, int width, int height, int64_t avgTimePerFrame) {
  std::lock_guard<std::mutex> lock(capture::g_fakeLock);
  CaptureFormat f;
  f.width = width;
  f.height = height;
  f.avgTimePerFrame = avgTimePerFrame;
  capture::g_fakes[name].format = f;
}

int PushFakeCaptureFrame(const std::string& name, uint8_t fill) {
  // Held throughout, so no stream goes away while it is waited on (a stream stops waiting when interrupted).
  std::lock_guard<std::mutex> lock(capture::g_fakeLock);
  auto it = capture::g_fakes.find(name);
  if (it == capture::g_fakes.end()) return 0;
  std::vector<std::pair<capture::FakeStream*, uint64_t>> tickets;
  for (capture::FakeStream* s : it->second.open) tickets.emplace_back(s, s->Push(fill));
  // The graphs store the frame on their own threads; wait so the test sees it at once.
  int stored = 0;
  for (auto& [stream, ticket] : tickets) stored += stream->WaitStored(ticket) ? 1 : 0;
  return stored;
}

}  // namespace plat::testing
