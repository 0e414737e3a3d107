// Debian's ffmpeg as a network viewer of the RTSP server on 127.0.0.1 (RTP inside the RTSP connection unless
// asked for UDP), decoding to raw RGB
// frames read from its standard output. Started with argv only; ended (its own process id) when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sablewicktest {

// The picture the tests' viewers ask for, and the bound on a frame's wait that tells a stall from a busy machine.
constexpr int kViewerW = 320, kViewerH = 240;
constexpr std::chrono::milliseconds kFrameWait = std::chrono::seconds(20);

struct ViewerOptions {
  int frames = 0;           // 0: until ended
  int timeoutSeconds = 10;  // ffmpeg's own limit on each network wait
  bool lowDelay = false;    // no input buffering (latency measures)
  bool udp = false;         // RTP over UDP (ffplay's first choice) instead of inside the RTSP connection
};

class Viewer {
 public:
  Viewer(int port, int width, int height, ViewerOptions options = {});
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return pid_ > 0; }
  // The next whole frame (width x height x 3 bytes, top row first) within `wait`; false when ffmpeg ended or
  // the time ran out.
  bool NextFrame(std::vector<uint8_t>& rgb, std::chrono::milliseconds wait);
  // Waits for ffmpeg to end by itself, dropping what it still writes: its exit code, or -1 when it did not end
  // within `wait`.
  int WaitEnd(std::chrono::milliseconds wait);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  size_t frameBytes_;
  int status_ = -1;  // once ended
};

// 0xRRGGBB of the mean of each channel over rows [top, bottom) of a frame.
uint32_t MeanColour(const std::vector<uint8_t>& rgb, int width, int top, int bottom);
// Whether two colours are within `tolerance` in each channel (encoding loses a little).
bool Near(uint32_t a, uint32_t b, int tolerance = 12);
std::string Hex(uint32_t rgb);

}  // namespace sablewicktest
