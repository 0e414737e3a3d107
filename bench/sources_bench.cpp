// The video sources on the preview's path. Per frame: a grab (the BMP image a source hands out), the preview's
// copy of it and its HALFTONE stretch into a 640x480 slot layer, from 640x480, 1280x720 and 1920x1080 capture
// devices (24-bit, in-process fake) and screens (32-bit, headless desktop); with a display, the capture of a
// whole 1920x1080 X screen. `--compare` times the video file source's pictures (decode + bottom-up BGRA + the
// grab copy, one per frame) against Debian's single-threaded ffmpeg decoding the same files with no conversion.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ffmpeg_peer.h"
#include "media/sources/UICaptureDevice.h"
#include "media/sources/UICaptureScreen.h"
#include "media/sources/UIFileVideo.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/testing.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace SkyvaneLib;

namespace {

using Clock = std::chrono::steady_clock;

// The slot layer the preview stretches a frame into: a bottom-up 32-bit DIB section in a memory DC.
struct SlotLayer {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  std::vector<unsigned char> frame;  // the preview's own copy of the grab
  SlotLayer(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~SlotLayer() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // The preview's step for one frame; false when the source had none.
  bool Take(UICaptureMain& source) {
    const unsigned char* data = source.sgGrabData();
    const BITMAPINFOHEADER* h = source.sgGetSampleGrabberInfoHeader();
    const unsigned long bytes = GrabImageBytes(h, source.sgGrabDataLength());
    if (!data || !bytes) return false;
    frame.resize(bytes + 54);
    std::memcpy(frame.data(), data, bytes + 54);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(frame.data() + 14);
    const int old = SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, 640, 480, 0, 0, info->bmiHeader.biWidth, info->bmiHeader.biHeight, frame.data() + 54,
                  info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, old);
    return true;
  }
};

void BM_CaptureDeviceGrabAndStretch(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::string name = "Bench " + std::to_string(w);
  plat::testing::AddFakeCaptureDevice(name, w, h, 333333);
  const auto devices = plat::EnumVideoCaptureDevices();
  int index = -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].friendlyName == name) index = static_cast<int>(i);
  UICaptureDevice source;
  char slot[] = "SRC00";
  if (source.vcCaptureVideo(nullptr, nullptr, plat::BindVideoCaptureDevice(index), slot) != 0 ||
      plat::testing::PushFakeCaptureFrame(name, 0x80) != 1) {
    state.SkipWithError("no fake device");
    return;
  }
  SlotLayer layer(640, 480);
  for (auto _ : state)
    if (!layer.Take(source)) state.SkipWithError("no frame");
}
BENCHMARK(BM_CaptureDeviceGrabAndStretch)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_ScreenGrabAndStretch(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  plat::testing::UseHeadless();
  plat::testing::SetScreenSize(w, h);
  plat::testing::SetDesktopPixels(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF336699u));
  UICaptureScreen source(TYPE_SCREEN_FULL);
  source.vcCaptureVideo(HWND{});
  source.SetFrameRate(1);
  source.CopyScreenToBitmap();
  SlotLayer layer(640, 480);
  for (auto _ : state)
    if (!layer.Take(source)) state.SkipWithError("no frame");
}
BENCHMARK(BM_ScreenGrabAndStretch)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// One capture of the whole X screen (MIT-SHM read, bitmap, bottom-up rows), as the screen source's thread does.
void BM_X11ScreenCapture(benchmark::State& state) {
  if (!plat::UseX11IfReachable()) {  // again: the headless benchmarks put their own back-end in place
    state.SkipWithError("no display");
    return;
  }
  UICaptureScreen source(TYPE_SCREEN_FULL);
  source.vcCaptureVideo(HWND{});
  source.SetFrameRate(1);
  for (auto _ : state)
    if (!source.CopyScreenToBitmap()) state.SkipWithError("cannot read the screen");
  state.counters["width"] = source.GetWidth();
  state.counters["height"] = source.GetHeight();
}

// Pictures the video file source hands out, one per frame of the file (the clock moves one frame per grab);
// `seconds` and `cpu` receive the wall and CPU time of the grabs.
int PlayAll(const std::string& file, double& seconds, double& cpu) {
  plat::testing::UseManualClock();
  UIFileVideo source;
  int frames = 0;
  if (source.vcCaptureVideo(const_cast<char*>(file.c_str())) == 0) {
    const double step = 1000.0 / source.GetFrameRate();
    source.PlayVideo();
    const Clock::time_point start = Clock::now();
    const double cpuStart = benchpeer::cpuSeconds();
    for (double at = 0;; at += step) {
      if (!source.sgGrabData()) break;
      ++frames;
      plat::testing::AdvanceClock(static_cast<uint32_t>(at + step) - static_cast<uint32_t>(at));
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = benchpeer::cpuSeconds() - cpuStart;
  }
  plat::testing::UseRealClock();
  return frames;
}

// Best of five runs of each, interleaved, as wall-clock and as CPU rates.
int Compare(const std::vector<std::string>& files) {
  std::printf("%-16s %6s %9s %9s %6s %9s %9s %6s\n", "file", "frames", "src fps", "ffm fps", "ratio", "src cpu",
              "ffm cpu", "ratio");
  for (const std::string& file : files) {
    double best = 1e9, bestCpu = 1e9, bestFfmpeg = 1e9, bestFfmpegCpu = 1e9;
    int frames = 0;
    for (int i = 0; i < 5; ++i) {
      double took = 1e9, cpu = 1e9;
      frames = PlayAll(file, took, cpu);
      best = std::min(best, took);
      bestCpu = std::min(bestCpu, cpu);
      const benchpeer::FfmpegTimes theirs = benchpeer::ffmpegTimes(file);
      if (theirs.wall > 0) bestFfmpeg = std::min(bestFfmpeg, theirs.wall);
      if (theirs.cpu > 0) bestFfmpegCpu = std::min(bestFfmpegCpu, theirs.cpu);
    }
    // ffmpeg decodes every frame of the same file.
    auto rate = [frames](double t) { return frames > 0 && t > 0 && t < 1e9 ? frames / t : 0.0; };
    const double ours = rate(best), theirs = rate(bestFfmpeg), oursCpu = rate(bestCpu), theirsCpu = rate(bestFfmpegCpu);
    std::printf("%-16s %6d %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f\n", std::filesystem::path(file).filename().c_str(),
                frames, ours, theirs, theirs > 0 ? ours / theirs : 0.0, oursCpu, theirsCpu,
                theirsCpu > 0 ? oursCpu / theirsCpu : 0.0);
  }
  return 0;
}

std::vector<std::string> GenerateFiles(const std::string& dir) {
  struct Kind {
    const char* size;
    const char* codec;
    const char* name;
  } kinds[] = {{"1280x720", "mpeg4", "mpeg4-720p.avi"}, {"1920x1080", "libx264", "h264-1080p.mp4"}};
  std::vector<std::string> files;
  for (const Kind& k : kinds) {
    const std::string path = dir + "/" + k.name;
    if (benchpeer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        std::string("testsrc2=size=") + k.size + ":rate=25:duration=10", "-c:v", k.codec, "-g", "50",
                        "-pix_fmt", "yuv420p", path},
                       false))
      files.push_back(path);
    else
      std::printf("skipped %s: no %s encoder\n", k.name, k.codec);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  if (argc > 1 && std::strcmp(argv[1], "--compare") == 0) {
    std::vector<std::string> files(argv + 2, argv + argc);
    std::string dir;
    if (files.empty()) {
      char pattern[] = "/tmp/tessaly-sources-bench-XXXXXX";
      if (!mkdtemp(pattern)) return 1;
      dir = pattern;
      files = GenerateFiles(dir);
    }
    std::printf("target: ratio >= 0.80 (source: each frame's bottom-up BGRA picture in its BMP image; ffmpeg "
                "-threads 1 decoding to nothing)\n");
    const int result = Compare(files);
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return result;
  }
  // The X screen is measured only where a display is reachable (scripts/bench runs it under Xvfb).
  if (const char* display = std::getenv("DISPLAY"); display && *display)
    benchmark::RegisterBenchmark("X11ScreenCapture", BM_X11ScreenCapture)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
