#include "outside/sablewick/support/Viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace sablewicktest {

using Clock = std::chrono::steady_clock;

Viewer::Viewer(int port, int width, int height, ViewerOptions options)
    : frameBytes_(static_cast<size_t>(width) * height * 3) {
  // ffmpeg takes -timeout in microseconds, so the default 10 seconds is passed as 10000000.
  std::vector<std::string> args = {"ffmpeg",
                                   "-nostdin",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-rtsp_transport",
                                   options.udp ? "udp" : "tcp",
                                   "-timeout",
                                   std::to_string(options.timeoutSeconds * 1000000LL)};
  // No input buffering, no decoding threads (each holds a frame back), each frame written out at once.
  if (options.lowDelay) args.insert(args.end(), {"-fflags", "nobuffer", "-flags", "low_delay", "-threads", "1"});
  args.insert(args.end(), {"-i", "rtsp://127.0.0.1:" + std::to_string(port) + "/live"});
  if (options.frames > 0) args.insert(args.end(), {"-frames:v", std::to_string(options.frames)});
  // Every picture the stream carries, once: by default ffmpeg repeats the last picture to fill a gap in the
  // time stamps, and a stream that stalled under load then hands the reader seconds of the old picture.
  args.insert(args.end(), {"-fps_mode", "passthrough"});
  if (options.lowDelay) args.insert(args.end(), {"-flush_packets", "1"});
  args.insert(args.end(), {"-an", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy dup2 makes on descriptor 1 does not carry O_CLOEXEC, so the child keeps the pipe's
  // write end only as its standard output.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets a read see end of file once ffmpeg exits, or at once when
  // the spawn failed.
  close(fds[1]);
  out_ = fds[0];
}

Viewer::~Viewer() {
  // status_ >= 0 means WaitEnd already reaped the process, whose id must then not be signalled
  // again.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool Viewer::NextFrame(std::vector<uint8_t>& rgb, std::chrono::milliseconds wait) {
  // Sized and zeroed first, so the buffer holds frameBytes_ bytes even when false is returned.
  rgb.assign(frameBytes_, 0);
  if (out_ < 0) return false;
  const Clock::time_point deadline = Clock::now() + wait;
  size_t got = 0;
  while (got < frameBytes_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    // A poll timeout or interruption loops back to the deadline check, which covers the whole
    // frame; read may return part of a frame, so bytes add up in got.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(out_, rgb.data() + got, frameBytes_ - got);
    if (n <= 0) return false;  // ffmpeg ended
    got += static_cast<size_t>(n);
  }
  return true;
}

int Viewer::WaitEnd(std::chrono::milliseconds wait) {
  if (pid_ <= 0) return -1;
  const Clock::time_point deadline = Clock::now() + wait;
  while (status_ < 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A process ended by a signal reports 128.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      break;
    }
    // Giving up leaves status_ at -1, so the destructor still kills the process.
    if (Clock::now() >= deadline) return -1;
    // ffmpeg ends only once it has written what it decoded: its output is read and dropped meanwhile.
    pollfd p{out_, POLLIN, 0};
    // Waits up to 10 ms for output, pacing the loop; after end of file the pipe is closed and
    // usleep paces it instead.
    if (out_ >= 0 && poll(&p, 1, 10) > 0) {
      char drop[65536];
      if (read(out_, drop, sizeof drop) <= 0) {
        close(out_);
        out_ = -1;
      }
    } else if (out_ < 0) {
      usleep(10000);
    }
  }
  return status_;
}

uint32_t MeanColour(const std::vector<uint8_t>& rgb, int width, int top, int bottom) {
  uint64_t sum[3] = {0, 0, 0};
  // Example: width 2, one row of (10,20,30) and (30,40,50) sums to 40,60,80, divides by a count of
  // 2 and packs as 0x141E28.
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(bottom - top);
  if (count == 0) return 0;
  for (size_t i = static_cast<size_t>(top) * width * 3; i < static_cast<size_t>(bottom) * width * 3; i += 3)
    for (int c = 0; c < 3; ++c) sum[c] += rgb[i + c];
  return static_cast<uint32_t>((sum[0] / count) << 16 | (sum[1] / count) << 8 | (sum[2] / count));
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Channels are compared one at a time: 0x2980B9 and 0x2F80B9 differ by 6 in red only, within the
  // default 12.
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

std::string Hex(uint32_t rgb) {
  // Eight chars hold '#', six hex digits and the NUL; the mask keeps the value to six digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

}  // namespace sablewicktest
