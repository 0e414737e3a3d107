// The seam between the capture graph and the devices: a back-end lists devices and opens streams; the graph
// runs the thread that reads them and keeps the latest frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/capture.h"

namespace plat::capture {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual CaptureFormat Format() const = 0;
  // Blocks until the next frame, converted to bottom-up RGB24 of Format()'s size, is in `rgb`. False when the
  // device ended, failed or was interrupted. Called on the graph's thread only.
  virtual bool ReadFrame(std::vector<uint8_t>& rgb) = 0;
  // Makes a ReadFrame in progress, and every later one, return false. Any thread.
  virtual void Interrupt() = 0;
  // The graph is done with the frame last read: it is its latest sample now (unless the process is crashing).
  virtual void FrameStored() {}
};

// FFmpeg (libavdevice): the system's video4linux2 devices, and lavfi graphs added by tests.
std::vector<CaptureDeviceInfo> ListFfmpegDevices();
std::unique_ptr<Stream> OpenFfmpegStream(const CaptureDeviceInfo& device, std::string& error);

// In-process fakes added by tests (paths "fake:<name>").
std::vector<CaptureDeviceInfo> ListFakeDevices();
std::unique_ptr<Stream> OpenFakeStream(const CaptureDeviceInfo& device, std::string& error);
void ClearFakeDevices();
void ClearLavfiDevices();

}  // namespace plat::capture
