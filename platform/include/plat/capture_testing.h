// Test devices for the capture layer: an in-process fake whose frames the test hands in, and devices that the
// FFmpeg back-end opens (a lavfi graph such as "testsrc2=size=640x480:rate=30,realtime").
#pragma once

#include <cstdint>
#include <string>

namespace plat::testing {

// Adds a fake device listed after the system's cameras; `avgTimePerFrame` in 100-ns units (0: says nothing).
void AddFakeCaptureDevice(const std::string& name, int width, int height, int64_t avgTimePerFrame);
// Delivers one frame to every running graph of that device: every byte of the picture is `fill`. Returns the
// number of graphs that took it.
int PushFakeCaptureFrame(const std::string& name, uint8_t fill);
// Adds a device that the FFmpeg back-end opens from a lavfi filter graph.
void AddLavfiCaptureDevice(const std::string& name, const std::string& graph);
// Forgets every test device.
void ClearTestCaptureDevices();

}  // namespace plat::testing
