// The refill of an audio file source (decode, volume, spectrum analysis) as it runs on the wave-out callback
// thread, over 60 s of playback on the null device at real-time pace, with the trace log open as in the program.
// Reports the time of each refill (p50, p99, max), the underruns of the device and the process's CPU share of one
// core. TESSALY_AUDIO_BENCH_SECONDS shortens the run.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "foundation/TraceFunc.h"
#include "media/audio/FileAudio.h"
#include "plat/wave_testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;
using benchstats::CpuSeconds;
using benchstats::Percentile;

namespace {

// The file source with each refill timed; refills run one at a time on the callback thread.
class TimedFileAudio : public UIFileAudio {
 public:
  TimedFileAudio() { times_.reserve(4096); }
  long AudioDataDone(uint64_t unused, int64_t buffer) override {
    const Clock::time_point start = Clock::now();
    const long r = UIFileAudio::AudioDataDone(unused, buffer);
    times_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return r;
  }
  std::vector<double> times_;
};

void BM_FileAudioRefill(benchmark::State& state) {
  const char* env = std::getenv("TESSALY_AUDIO_BENCH_SECONDS");
  const int seconds = env ? std::max(1, std::atoi(env)) : 60;
  av_log_set_level(AV_LOG_ERROR);
  testsupport::TempDir dir;
  fixtures::MediaSpec media;  // MP2, 44.1 kHz stereo, longer than the run
  media.path = dir.File("music.mp2");
  media.audio.present = true;
  media.audio.codec = "mp2";
  media.audio.rate = 44100;
  media.audio.channels = 2;
  media.audio.seconds = seconds + 5;
  if (!fixtures::writeMedia(media).empty()) {
    state.SkipWithError("cannot write the sound file");
    return;
  }
  UITraceFunc::StartTrace_(dir.File("trace.log").c_str());
  plat::wave::testing::UseBackend("null");
  plat::wave::testing::SetNullSpeed(1.0);
  plat::wave::testing::ResetUnderruns();

  for (auto _ : state) {
    TimedFileAudio source;
    if (source.InitAudio(-1, 0, const_cast<char*>(media.path.c_str())) != 0 || source.Open() != 0) {
      state.SkipWithError("cannot open the sound file");
      break;
    }
    source.SetVolume(80);
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    source.Play();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    source.Terminate();
    state.counters["refills"] = static_cast<double>(source.times_.size());
    state.counters["p50_us"] = Percentile(source.times_, 0.50);
    state.counters["p99_us"] = Percentile(source.times_, 0.99);
    state.counters["max_us"] = Percentile(source.times_, 1.0);
    state.counters["underruns"] = static_cast<double>(plat::wave::testing::Underruns());
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
  }
  UITraceFunc::CloseTrace_();
}

BENCHMARK(BM_FileAudioRefill)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
