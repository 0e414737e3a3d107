// The refill of an audio file source (decode, volume, spectrum analysis) as it runs on the wave-out callback
// thread, over 60 s of playback on the null device at real-time pace, with the trace log open as in the program.
// Reports the time of each refill (p50, p99, max), the underruns of the device and the process's CPU share of one
// core. TESSALY_AUDIO_BENCH_SECONDS shortens the run.
//
// Then whole files as the ffmpeg program writes them (a 3 s tone in MP3, Ogg Vorbis and WAV), each played once at
// real-time pace: the sound played against the sound decoded, the underruns, how long after Play the sound starts
// and how long after its last sample has played the end flag rises.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_stats.h"
#include "foundation/TraceFunc.h"
#include "media/audio/FileAudio.h"
#include "plat/wave_testing.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "videolib/Decoder.h"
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

void BM_FileAudioPlaysWhole(benchmark::State& state) {
  struct File {
    const char* name;
    std::vector<std::string> codec;
  };
  const File files[] = {{"tone.mp3", {"-c:a", "mp3"}}, {"tone.ogg", {"-c:a", "libvorbis"}}, {"tone.wav", {}}};
  const File& file = files[state.range(0)];
  state.SetLabel(file.name);
  av_log_set_level(AV_LOG_ERROR);
  testsupport::TempDir dir;
  const std::string path = dir.File(file.name);
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=1000:sample_rate=44100", "-t", "3", "-ac", "2"};
  args.insert(args.end(), file.codec.begin(), file.codec.end());
  args.push_back(path);
  if (testsupport::RunProgram(args) != 0) {
    state.SkipWithError("cannot write the sound file with ffmpeg");
    return;
  }
  const std::vector<uint8_t> decoded = fixtures::decodedSound(path);
  namespace wave = plat::wave::testing;
  wave::UseBackend("null");
  wave::SetNullSpeed(1.0);

  for (auto _ : state) {
    wave::RecordPlayback(true);
    wave::TakePlayback();
    wave::ResetUnderruns();
    UIFileAudio source;
    if (source.InitAudio(-1, 0, const_cast<char*>(path.c_str())) != 0 || source.Open() != 0) {
      state.SkipWithError("cannot open the sound file");
      break;
    }
    const double rate = source.GetWaveFormat()->nAvgBytesPerSec;
    const uint64_t buffer = source.GetBufferSize();
    std::vector<uint8_t> played;
    std::vector<std::pair<Clock::time_point, size_t>> timeline;  // when the played count grew
    Clock::time_point ended{};
    bool seen = false;
    const Clock::time_point start = Clock::now();
    source.Play();
    while (Clock::now() - start < std::chrono::seconds(10)) {
      const bool end = source.IsAudioFileEnd();
      const Clock::time_point now = Clock::now();
      std::vector<uint8_t> more = wave::TakePlayback();
      if (!more.empty()) {
        played.insert(played.end(), more.begin(), more.end());
        timeline.emplace_back(now, played.size());
      }
      if (end && !seen) {
        ended = now;
        seen = true;
      }
      if (seen && now - ended > std::chrono::milliseconds(300)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["underruns"] = static_cast<double>(wave::Underruns());
    source.Terminate();
    wave::RecordPlayback(false);

    const size_t offset = fixtures::soundStart(played, decoded);
    size_t same = 0;  // bytes of the decoded sound played as decoded, from its start
    while (same < decoded.size() && offset + same < played.size() && played[offset + same] == decoded[same]) ++same;
    const size_t soundEnd = offset + decoded.size();
    const bool silentAfter = played.size() >= soundEnd &&
                             std::all_of(played.begin() + soundEnd, played.end(), [](uint8_t b) { return b == 0; });
    // The device takes whole buffers as they fall due: a byte played `late` bytes before the end of its buffer.
    double lastSampleMs = -1, startMs = -1;
    for (const auto& [when, count] : timeline) {
      const double at = std::chrono::duration<double, std::milli>(when - start).count();
      if (startMs < 0 && count > offset) startMs = at - (count - offset) * 1000.0 / rate;
      if (count >= soundEnd) {
        lastSampleMs = at - (count - soundEnd) * 1000.0 / rate;
        break;
      }
    }
    state.counters["buffer_ms"] = buffer * 1000.0 / rate;
    state.counters["decoded_ms"] = decoded.size() * 1000.0 / rate;
    state.counters["played_ms"] = same * 1000.0 / rate;
    state.counters["missing_bytes"] = static_cast<double>(decoded.size() - same);
    state.counters["silent_after"] = silentAfter ? 1 : 0;
    state.counters["start_ms"] = startMs;
    state.counters["end_lag_ms"] =
        seen && lastSampleMs >= 0 ? std::chrono::duration<double, std::milli>(ended - start).count() - lastSampleMs : -1;
  }
}

BENCHMARK(BM_FileAudioPlaysWhole)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
