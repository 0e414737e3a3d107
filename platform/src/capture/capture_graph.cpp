// The capture graph: a device opened through its back-end, a thread that reads it, and the latest frame kept
// under a lock as the sample grabber keeps its buffered sample.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "capture/capture_backend.h"
#include "plat/bmp.h"
#include "plat/debughelp.h"
#include "plat/capture_testing.h"
#include "plat/winconst.h"

namespace plat {

// The frame layout follows from the format's size and bit count, with rows padded as in a DIB.
BITMAPINFOHEADER CaptureFormat::Header() const {
  return MakeBmpInfoHeader(width, height, static_cast<WORD>(bitCount));
}

std::vector<CaptureDeviceInfo> EnumVideoCaptureDevices() {
  std::vector<CaptureDeviceInfo> all = capture::ListFfmpegDevices();
  for (CaptureDeviceInfo& d : capture::ListFakeDevices()) all.push_back(std::move(d));
  return all;
}

// The index counts into the current enumeration, FFmpeg devices first and then fakes. Devices are
// listed again on each call.
CaptureFilter* BindVideoCaptureDevice(int index) {
  if (index < 0) return nullptr;
  std::vector<CaptureDeviceInfo> all = EnumVideoCaptureDevices();
  if (static_cast<size_t>(index) >= all.size()) return nullptr;
  return new CaptureFilter{all[static_cast<size_t>(index)]};
}

void ReleaseCaptureFilter(CaptureFilter* filter) { delete filter; }

struct CaptureGraph::State {
  bool hasDevice = false;
  CaptureDeviceInfo device;
  std::unique_ptr<capture::Stream> stream;
  CaptureFormat format;
  std::thread thread;
  std::atomic<bool> running{false};
  mutable std::mutex lock;  // guards latest and hasFrame between the graph's thread and the readers
  std::vector<uint8_t> latest;
  bool hasFrame = false;

  // Swapping buffers hands the old latest buffer back for the next read, so no frame is copied.
  // FrameStored runs after every read, including frames let go while crashing.
  void Loop() {
    std::vector<uint8_t> frame;
    while (running && stream->ReadFrame(frame)) {
      // A crashing process's picture stops: the frames read from then on are let go.
      if (!plat::IsCrashing()) {
        std::lock_guard<std::mutex> guard(lock);
        latest.swap(frame);
        hasFrame = true;
      }
      stream->FrameStored();
    }
    // This is also reached when the device ends, so IsRunning turns false without Stop being
    // called.
    running = false;
  }
};

CaptureGraph::CaptureGraph() : state_(std::make_unique<State>()) {}

CaptureGraph::~CaptureGraph() { Stop(); }

HRESULT CaptureGraph::AddFilter(const CaptureFilter* filter) {
  if (!filter) return E_POINTER;
  // Once a stream is open, the device can no longer be changed.
  if (state_->stream) return VFW_E_WRONG_STATE;
  state_->device = filter->device;
  state_->hasDevice = true;
  return S_OK;
}

HRESULT CaptureGraph::RenderStream(std::string* error) {
  State& s = *state_;
  if (!s.hasDevice || s.stream) return VFW_E_WRONG_STATE;
  std::string why;
  // The "fake:" prefix picks the in-process fakes; every other path goes to FFmpeg.
  s.stream = s.device.path.rfind("fake:", 0) == 0 ? capture::OpenFakeStream(s.device, why)
                                                 : capture::OpenFfmpegStream(s.device, why);
  if (!s.stream) {
    if (error) *error = why;
    return E_FAIL;
  }
  s.format = s.stream->Format();
  return S_OK;
}

HRESULT CaptureGraph::GetConnectedFormat(CaptureFormat& format) const {
  if (!state_->stream) return VFW_E_WRONG_STATE;
  format = state_->format;
  return S_OK;
}

HRESULT CaptureGraph::Run() {
  State& s = *state_;
  if (!s.stream) return VFW_E_WRONG_STATE;
  if (s.running) return S_OK;
  // A thread whose device ended has returned but still needs joining before a new thread is
  // assigned.
  if (s.thread.joinable()) s.thread.join();  // the device had ended
  s.running = true;
  try {
    // The thread holds a reference to State; the destructor's Stop joins it before state_ goes
    // away.
    s.thread = std::thread([&s] {
      plat::PrepareThreadSignalStack();  // the grabber's callbacks run the system's code
      s.Loop();
    });
  } catch (const std::system_error&) {
    s.running = false;
    return E_FAIL;
  }
  return S_OK;
}

// Clearing running is not enough while ReadFrame blocks, so Interrupt wakes it before the join.
HRESULT CaptureGraph::Stop() {
  State& s = *state_;
  s.running = false;
  if (s.stream) s.stream->Interrupt();
  if (s.thread.joinable()) s.thread.join();
  return S_OK;
}

bool CaptureGraph::IsRunning() const { return state_->running; }

// A null buffer asks for the size. A buffer smaller than the frame gives E_OUTOFMEMORY, and having
// no frame yet gives VFW_E_WRONG_STATE.
HRESULT CaptureGraph::GetCurrentBuffer(long* size, void* buffer) const {
  if (!size) return E_POINTER;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (!state_->hasFrame) return VFW_E_WRONG_STATE;
  const long bytes = static_cast<long>(state_->latest.size());
  if (!buffer) {
    *size = bytes;
    return S_OK;
  }
  if (*size < bytes) return E_OUTOFMEMORY;
  std::memcpy(buffer, state_->latest.data(), state_->latest.size());
  *size = bytes;
  return S_OK;
}

namespace testing {

void ClearTestCaptureDevices() {
  capture::ClearFakeDevices();
  capture::ClearLavfiDevices();
}

}  // namespace testing
}  // namespace plat
