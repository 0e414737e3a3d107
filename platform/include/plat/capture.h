// Video capture devices, standing in for the DirectShow capture graph the system builds: devices are listed by
// description, one is bound by index as a capture filter, a graph renders it through a sample grabber that
// keeps the latest frame as bottom-up RGB24, and the caller copies that frame out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/wintypes.h"

namespace plat {

struct CaptureDeviceInfo {
  std::string friendlyName;  // CP1252, as the system lists it
  std::string path;          // what the back-end opens: /dev/videoN, "lavfi:<graph>" or "fake:<name>"
};

// The format the grabber is connected with.
struct CaptureFormat {
  int width = 0;
  int height = 0;
  int bitCount = 24;
  int64_t avgTimePerFrame = 0;  // 100-ns units
  // The info header of one frame: bottom-up RGB24, BI_RGB, its image size.
  BITMAPINFOHEADER Header() const;
};

// The video input devices, in a stable order: the system's cameras, then the test devices.
std::vector<CaptureDeviceInfo> EnumVideoCaptureDevices();

// A device bound by its index in that list; stands in for the device's capture filter.
struct CaptureFilter {
  CaptureDeviceInfo device;
};
// Null when there is no device at that index. The caller frees it with ReleaseCaptureFilter.
CaptureFilter* BindVideoCaptureDevice(int index);
void ReleaseCaptureFilter(CaptureFilter* filter);

// A capture graph with its sample grabber. Run starts a thread that reads, decodes and converts frames; the
// latest one is kept under a lock. Stop (and the destructor) ends the thread and joins it.
class CaptureGraph {
 public:
  CaptureGraph();
  ~CaptureGraph();
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  // The graph remembers the filter's device (the caller keeps and releases its filter).
  HRESULT AddFilter(const CaptureFilter* filter);
  // Opens the device and connects the grabber (RGB24). E_FAIL with `error` filled when it cannot.
  HRESULT RenderStream(std::string* error = nullptr);
  HRESULT GetConnectedFormat(CaptureFormat& format) const;
  HRESULT Run();
  HRESULT Stop();
  bool IsRunning() const;
  // As the grabber's GetCurrentBuffer: with a null buffer, *size receives the bytes of the latest frame;
  // otherwise up to *size bytes are copied. VFW_E_WRONG_STATE before the first frame, E_OUTOFMEMORY when the
  // buffer is too small, E_POINTER without a size.
  HRESULT GetCurrentBuffer(long* size, void* buffer) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace plat
