// Decode-and-convert rate of the video file library (nextFrame + the bottom-up BGRA picture) and the time of a
// backward seek, on generated 25 fps files. `--compare FILE...` also times Debian's own single-threaded decoder
// (ffmpeg -threads 1 -i FILE -f null -) on the same files in the same run and prints the ratios.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "videolib/Decoder.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace MireluneLib;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since `from`, in seconds, as a double.
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs a program with its arguments (no shell), its output going to `output` (or nowhere when quiet); true when it
// exits with 0.
bool run(const std::vector<std::string>& args, bool quiet, const std::string& output = "") {
  // On a fork failure no child exists, so the run counts as failed without waiting.
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Quiet runs go to /dev/null and a named output file takes both stdout and stderr; the file is
    // opened "w", so each run starts it empty.
    if (quiet || !output.empty()) {
      if (FILE* sink = std::fopen(output.empty() ? "/dev/null" : output.c_str(), "w")) {
        dup2(fileno(sink), 1);
        dup2(fileno(sink), 2);
      }
    }
    // The pointers come from the child's own copy of `args`, which lives until execvp replaces the
    // process; execvp needs the closing null entry.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH and returns only on failure; the child then leaves through _exit with
    // 127 so that the parent's atexit handlers and stdio buffers are not run or flushed twice.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A child killed by a signal fails the WIFEXITED test, so it reads as a failure like any
  // non-zero exit.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Frames decoded and converted, or -1; `loop` receives the time after opening (ffmpeg's own figure leaves out
// its opening too).
int decodeAll(const std::string& file, double* loop = nullptr) {
  Decoder d(file.c_str());
  if (d.open() != OkCode) return -1;
  // The clock starts after open(), so the figure covers only the decode-and-convert loop, as
  // ffmpeg's rtime does.
  Clock::time_point start = Clock::now();
  int frames = 0;
  // Any code other than OkCode ends the loop, so the end of the file and a decode error both stop
  // counting here.
  while (d.nextFrame() == OkCode) {
    // A failed conversion discards the frames counted so far and reports -1.
    if (!d.getRGBA()) return -1;
    ++frames;
  }
  if (loop) *loop = std::chrono::duration<double>(Clock::now() - start).count();
  return frames;
}

std::vector<std::string> generatedFiles() {
  // The list is built once per process; later calls return the cached copy.
  static std::vector<std::string> files;
  if (!files.empty()) return files;
  // The variable holds colon-separated paths, and empty pieces are skipped: "a.mp4::b.avi" gives
  // "a.mp4" (0 to 5), skips the empty piece at 6, then gives "b.avi" (7 to 12), and start 13 ends
  // the loop.
  if (const char* list = std::getenv("VIDEOLIB_BENCH_FILES")) {
    std::string all = list;
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) files.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return files;
  }
  static std::string dir = std::filesystem::temp_directory_path() / "mirelune-bench";
  std::filesystem::create_directories(dir);
  struct Kind {
    const char* size;
    const char* codec;
    const char* name;
  } kinds[] = {{"1280x720", "mpeg4", "mpeg4-720p.avi"},
               {"1920x1080", "mpeg4", "mpeg4-1080p.avi"},
               {"1280x720", "libx264", "h264-720p.mp4"},
               {"1920x1080", "libx264", "h264-1080p.mp4"}};
  for (const Kind& k : kinds) {
    std::string path = dir + "/" + k.name;
    // A file already in the folder is reused. A new one is 12 s at 25 fps, which is 300 frames,
    // with keyframes at most 50 frames apart.
    if (!std::filesystem::exists(path) &&
        !run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", std::string("testsrc2=size=") + k.size +
              ":rate=25:duration=12", "-c:v", k.codec, "-g", "50", "-pix_fmt", "yuv420p", path}, false))
      continue;  // no such encoder in this build
    files.push_back(path);
  }
  return files;
}

void BM_DecodeBGRA(benchmark::State& state, std::string file) {
  int frames = 0;
  for (auto _ : state) {
    frames = decodeAll(file);
    if (frames <= 0) {
      state.SkipWithError("cannot decode");
      return;
    }
  }
  // kIsRate divides by the measured time: 300 frames × 10 iterations in 4 s reports 750 fps.
  state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The decoder is opened once, outside the timing.
void BM_BackwardSeek10s(benchmark::State& state, std::string file) {
  Decoder d(file.c_str());
  if (d.open() != OkCode) {
    state.SkipWithError("cannot open");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The untimed move to 11600 comes first, so each timed call is the same backward seek to
    // 10000.
    d.setFrameByTime(int64_t(11600));
    state.ResumeTiming();
    ReturnCode r = d.setFrameByTime(int64_t(10000));
    // NoFrameError is tolerated. The conversion that follows is timed too, and DoNotOptimize keeps
    // it from being dropped.
    if (r != OkCode && r != NoFrameError) state.SkipWithError(getErrorMessage(r));
    benchmark::DoNotOptimize(d.getRGBA());
  }
}

// ffmpeg's own measure of its decoding loop ("rtime" of -benchmark), which leaves out its start-up; -1 on failure.
double ffmpegSeconds(const std::string& file) {
  std::string log = std::filesystem::temp_directory_path() / "mirelune-bench-ffmpeg.log";
  if (!run({"ffmpeg", "-nostdin", "-nostats", "-v", "info", "-benchmark", "-threads", "1", "-i", file, "-f", "null", "-"}, true,
           log))
    return -1;
  double rtime = -1;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f))
      if (const char* r = std::strstr(line, "rtime=")) rtime = std::atof(r + 6);
    std::fclose(f);
  }
  std::filesystem::remove(log);
  return rtime;
}

int compare(const std::vector<std::string>& files) {
  std::printf("%-20s %7s %10s %10s %7s %14s\n", "file", "frames", "ours fps", "ffmpeg fps", "ratio", "back seek ms");
  for (const std::string& file : files) {
    double best = 1e9, bestFfmpeg = 1e9;
    int frames = 0;
    // Both decoders get the best of three runs; ffmpeg runs that fail are left out of its minimum.
    for (int i = 0; i < 3; ++i) {
      double loop = 1e9;
      frames = decodeAll(file, &loop);
      best = std::min(best, loop);
      double theirs = ffmpegSeconds(file);
      if (theirs > 0) bestFfmpeg = std::min(bestFfmpeg, theirs);
    }
    double seek = -1;
    {
      Decoder d(file.c_str());
      // This is the same 11600 to 10000 step as the benchmark. seek stays -1 if either call fails.
      if (d.open() == OkCode && d.setFrameByTime(int64_t(11600)) == OkCode) {
        Clock::time_point t0 = Clock::now();
        if (d.setFrameByTime(int64_t(10000)) == OkCode) seek = seconds(t0) * 1000.0;
      }
    }
    // Example: 300 frames with a best of 1.5 s gives 200 fps, and ffmpeg's 1.0 s gives 300 fps, a
    // ratio of 0.67. Below 1 means ours is slower.
    double ours = frames > 0 ? frames / best : 0, theirs = bestFfmpeg < 1e9 ? frames / bestFfmpeg : 0;
    std::printf("%-20s %7d %10.1f %10.1f %7.2f %14.1f\n", std::filesystem::path(file).filename().c_str(), frames, ours,
                theirs, theirs > 0 ? ours / theirs : 0.0, seek);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Lowers libav logging before any file is opened or decoded.
  av_log_set_level(AV_LOG_ERROR);
  // "--compare" is handled before benchmark::Initialize, which never sees that flag. With no files
  // named, it uses the generated set.
  if (argc > 1 && std::strcmp(argv[1], "--compare") == 0) {
    std::vector<std::string> files(argv + 2, argv + argc);
    if (files.empty()) files = generatedFiles();
    return compare(files);
  }
  for (const std::string& file : generatedFiles()) {
    std::string name = std::filesystem::path(file).filename();
    // Benchmarks are registered at run time, one pair per file named after it, with the path
    // passed as the extra argument. This has to happen before Initialize and
    // RunSpecifiedBenchmarks.
    benchmark::RegisterBenchmark(("DecodeBGRA/" + name).c_str(), BM_DecodeBGRA, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BackwardSeek10s/" + name).c_str(), BM_BackwardSeek10s, file)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
