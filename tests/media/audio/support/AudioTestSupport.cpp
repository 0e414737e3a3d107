/*
 * Shared helpers for the audio tests. A fixture puts the plat wave testing back-end into a known
 * null state, and a builder makes packed PCM formats. A thread-safe recorder keeps device events
 * and offers a timed wait, and polling helpers wait on conditions. Wrappers run the ffmpeg program
 * to write or decode test media. Each waiting helper gives up after 10 s and returns false instead
 * of hanging.
 */
#include "media/audio/support/AudioTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "support/Programs.h"

extern "C" {
#include <libavutil/log.h>
}

namespace audiotest {

using namespace std::chrono_literals;
namespace wave = plat::wave::testing;

// Only libav errors are printed.
void QuietMedia() { av_log_set_level(AV_LOG_ERROR); }

// Puts every back-end setting back to its default, so no test depends on an earlier test's
// settings.
void NullSound::SetUp() {
  QuietMedia();
  wave::UseBackend("null");
  wave::SetNullSpeed(1.0);
  wave::ClearFailures();
  wave::RecordPlayback(false);
  wave::ResetUnderruns();
  wave::HoldWritesUntilHandedBack(false);
  wave::ClearMixerCalls();
  wave::SetNullMixerCount(1);
}

// Undoes the settings that tests change. Underruns and mixer calls are reset only at the next
// SetUp.
void NullSound::TearDown() {
  wave::SetNullSpeed(1.0);
  wave::ClearFailures();
  wave::RecordPlayback(false);
  wave::HoldWritesUntilHandedBack(false);
}

// Block align is channels times bits over 8. Example: 2 channels of 16 bits at 22050 Hz give 4
// bytes per frame and 88200 bytes per second, and 12 bits in stereo give 2*12/8 = 3.
SkyvaneLib::WaveFormat Pcm(unsigned short channels, unsigned long rate, unsigned short bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = static_cast<DWORD>(rate * f.nBlockAlign);
  return SkyvaneLib::WaveFormat(f);
}

void EventLog::ProcessEvent(SkyvaneLib::IWaveDevice* device, unsigned int message, SkyvaneLib::WaveBuffer* buffer) {
  const Event event{message, buffer, device};
  // onEvent runs before the event is logged and outside the lock. A handler can therefore call
  // back into the device or into Events and Count without deadlock, and a waiter sees an event
  // only after its handler has finished.
  if (onEvent) onEvent(event);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  changed_.notify_all();
}

std::vector<EventLog::Event> EventLog::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

size_t EventLog::Count(unsigned int message) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Event& e : events_) n += e.message == message;
  return n;
}

bool EventLog::WaitFor(unsigned int message, size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts under the lock and rechecks on each notify, so events logged before the call also
  // count. Returns false on timeout.
  return changed_.wait_for(lock, 10s, [&] {
    size_t n = 0;
    for (const Event& e : events_) n += e.message == message;
    return n >= count;
  });
}

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls every millisecond and checks the condition before the deadline test, so a condition that
  // turns true at the last moment still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool PlayedUntil(std::vector<uint8_t>& played, const std::function<bool()>& enough) {
  // Each poll drains TakePlayback into `played` before testing, so bytes are appended in play
  // order and none are dropped between polls.
  return Eventually([&] {
    const std::vector<uint8_t> more = plat::wave::testing::TakePlayback();
    played.insert(played.end(), more.begin(), more.end());
    return enough();
  });
}

bool Ffmpeg(std::vector<std::string> args) {
  // Common options: no stdin, errors only, overwrite existing outputs.
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
  return testsupport::RunProgram(args) == 0;
}

std::vector<uint8_t> FfmpegSound(const std::string& path) {
  std::string out;
  // Takes the first audio stream, mixes it to two channels and writes raw little-endian 16-bit
  // samples to stdout.
  if (testsupport::RunProgramOutput({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:a:0", "-ac",
                                     "2", "-f", "s16le", "-"},
                                    out) != 0)
    return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

const std::vector<std::string> kNoise = {"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-f", "lavfi", "-i",
                                         "anoisesrc=sample_rate=44100:amplitude=0.5:seed=7"};

bool WriteNoiseClip(const std::string& path) {
  std::vector<std::string> args = kNoise;
  args.insert(args.end(), {"-t", "4", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", path});
  return Ffmpeg(args);
}

// Frames are truncated before the multiply by 4 bytes. Example: 10 ms gives 441 frames, which is
// 1764 bytes.
size_t StereoBytes(double ms) { return static_cast<size_t>(ms * 44100 / 1000) * 4; }

size_t FirstSound(const std::vector<uint8_t>& bytes) {
  // Returns bytes.size() when every byte is zero.
  return static_cast<size_t>(std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }) -
                             bytes.begin());
}

}  // namespace audiotest
