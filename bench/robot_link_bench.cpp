// The robot link at a robot's pace: a fake robot (a child process, so its work is not counted) streams 640 x 480
// JPEG frames at 30 per second and 22050 Hz stereo PCM chunks over 127.0.0.1; the link receives them, passes them
// through the test robot plug-in and decodes each frame into the stream store. Reports the frames stored per
// second, the latency from the robot's send to the store (p50, p99, max), and the CPU share of one core of the
// receiving process (receive thread, plug-in, decoding). TESSALY_ROBOT_BENCH_SECONDS sets the run (default 20).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "media/robot/UIRobot.h"
#include "media/robot/support/FakeRobot.h"
#include "support/Images.h"

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;
using benchstats::CpuSeconds;
using benchstats::Percentile;

namespace {

constexpr int kFps = 30;
constexpr int kMaxFrames = 30 * 600;

// Shared between the bench and its robot: the port, and when each frame was sent (steady clock, the same
// monotonic clock in both processes).
struct Shared {
  std::atomic<int> port;
  std::atomic<int> sent;
  int64_t sentAt[kMaxFrames];
};

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Thirty different camera-like pictures: gradients, a moving bar, texture and noise.
std::vector<std::vector<unsigned char>> MakeFrames() {
  std::vector<std::vector<unsigned char>> frames;
  for (int f = 0; f < kFps; ++f) {
    testsupport::Rgba image(640, 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const unsigned noise = (x * 2654435761u ^ y * 40503u ^ f * 97u) >> 26;  // sensor noise, 6 bits
        const unsigned r = ((x + f * 8) & 0xFF) ^ noise, g = ((y * 255 / 479) & 0xFF) ^ (noise >> 1);
        unsigned b = ((x / 16 + y / 16) & 1) ? 200 : 60;
        if (std::abs(x - f * 20) < 24) b = 255;
        b ^= (x * 31 + y * 17 + f * 7) & 0x1F;
        image.Set(x, y, (r << 24) | (g << 16) | (b << 8) | 0xFF);
      }
    }
    frames.push_back(testsupport::JpegBytes(image, 80));
  }
  return frames;
}

// The robot: waits for the link's start commands, then streams until killed.
[[noreturn]] void RunRobot(Shared* shared, int seconds, const std::vector<std::vector<unsigned char>>& frames) {
  testsupport::FakeRobot robot;
  shared->port = robot.Port();
  if (!robot.WaitCommands(3, 30000)) _exit(1);
  const std::vector<unsigned char> pcm(8192, 0);  // 8192 bytes every 8192 / 88200 s
  const Clock::time_point start = Clock::now();
  const int total = std::min(kMaxFrames, (seconds + 3) * kFps);  // warm-up, the run, and a margin
  double nextChunk = 0;
  for (int i = 0; i < total; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(i * 1e6 / kFps)));
    shared->sentAt[i] = NowNs();
    shared->sent = i + 1;
    if (!robot.SendVideo(frames[static_cast<size_t>(i) % frames.size()])) break;
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    while (nextChunk <= now) {
      robot.SendAudio(pcm);
      nextChunk += 8192.0 / 88200.0;
    }
  }
  _exit(0);
}

void Configure(int port) {
  void* library = dlopen(TESSALY_BINARY_DIR "/bin/plugin/TestRobot.so", RTLD_NOW | RTLD_LOCAL);
  auto set = library ? reinterpret_cast<RobotSetConfRobotFn>(dlsym(library, "SetConfRobot")) : nullptr;
  auto get = library ? reinterpret_cast<RobotGetConfRobotFn>(dlsym(library, "GetConfRobot")) : nullptr;
  if (set && get) {
    StructConfigRobot conf = *get();
    conf.port = port;
    conf.frameRate = kFps;
    set(&conf);
  }
  if (library) dlclose(library);
}

void BM_RobotLink(benchmark::State& state) {
  const char* env = std::getenv("TESSALY_ROBOT_BENCH_SECONDS");
  const int seconds = env ? std::max(2, std::atoi(env)) : 20;
  auto* shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  shared->port = 0;
  shared->sent = 0;
  const std::vector<std::vector<unsigned char>> frames = MakeFrames();
  double frameBytes = 0;
  for (const auto& f : frames) frameBytes += static_cast<double>(f.size());
  const pid_t child = fork();
  if (child == 0) RunRobot(shared, seconds, frames);
  while (shared->port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  for (auto _ : state) {
    UIRobot robot(CStdString(TESSALY_BINARY_DIR "/bin/plugin"));
    Configure(shared->port);
    if (!robot.ConnectionRobot(0) || !robot.InitRobot()) {
      state.SkipWithError("the link did not connect");
      break;
    }
    UIStreamR* stream = robot.GetInterfaceStream();
    std::vector<double> latencies;
    uint64_t seen = 0;
    // The first second warms up; the next `seconds` are measured.
    while (seen < kFps && stream->WaitFrame(seen, 5000)) seen = stream->GetFrameCount();
    const uint64_t first = seen;
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end && stream->WaitFrame(seen, 2000)) {
      const int64_t now = NowNs();
      const uint64_t count = stream->GetFrameCount();
      for (uint64_t k = seen; k < count && k < kMaxFrames; ++k) latencies.push_back((now - shared->sentAt[k]) / 1e6);
      seen = count;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    robot.CloseRobot();
    robot.DeconnectionRobot();
    state.counters["frames"] = static_cast<double>(seen - first);
    state.counters["fps"] = (seen - first) / wall;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["jpeg_kb"] = frameBytes / frames.size() / 1024.0;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  munmap(shared, sizeof(Shared));
}

BENCHMARK(BM_RobotLink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
