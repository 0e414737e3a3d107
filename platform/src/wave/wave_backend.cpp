// The choice of the wave back-end, and the state the test hooks reach: null pace, playback recording,
// underruns, the null mixer's calls and one-shot failures.
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "plat/wave_testing.h"
#include "wave_backend.h"

namespace plat::wave {
namespace {

std::mutex g_mutex;  // guards everything in this namespace
std::unique_ptr<Backend> g_backend;
double g_speed = 1.0;
bool g_recording = false;
std::vector<uint8_t> g_played;
uint64_t g_underruns = 0;
UINT g_mixerCount = 1;
std::vector<std::string> g_mixerCalls;
std::map<std::string, MMRESULT> g_failures;

std::atomic<bool> g_holdWrites{false};  // read on every delivery: no lock
std::atomic<bool> g_holdStarts{false};
std::atomic<uint64_t> g_outputBreaks{0};  // BreakOutputs calls

std::mutex g_holdMutex;  // pairs with g_holdChanged; guards g_held
std::condition_variable g_holdChanged;
bool g_held = false;

// The cap on recorded playback: 64 MiB, 67108864 bytes.
constexpr size_t kRecordLimit = 64u << 20;

// "alsa" skips the probe, so it gives the ALSA back-end even when its default device won't open. A
// null or unknown name probes ALSA and falls back to the null back-end.
std::unique_ptr<Backend> Choose(const char* name) {
  if (name && std::strcmp(name, "null") == 0) return MakeNullBackend();
  if (name && std::strcmp(name, "alsa") == 0) return MakeAlsaBackend(false);
  std::unique_ptr<Backend> alsa = MakeAlsaBackend(true);
  return alsa ? std::move(alsa) : MakeNullBackend();
}

}  // namespace

// The back-end is made lazily, under the lock, on the first call that needs it.
Backend& CurrentBackend() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_backend) g_backend = Choose(std::getenv("TESSALY_SOUND"));
  return *g_backend;
}

void CountUnderrun() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_underruns;
}

bool WritesWaitForHandBack() { return g_holdWrites.load(); }

bool StartsHeld() { return g_holdStarts.load(); }

uint64_t OutputBreaks() { return g_outputBreaks.load(); }

void WaitWhileHeld() {
  std::unique_lock<std::mutex> lock(g_holdMutex);
  g_holdChanged.wait(lock, [] { return !g_held; });
}

double NullSpeed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_speed;
}

void RecordPlayed(const uint8_t* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_recording) return;
  // Bytes past the cap are dropped. For example, with 67108000 bytes stored, only 864 of a
  // 2000-byte delivery are kept.
  const size_t room = kRecordLimit - std::min(kRecordLimit, g_played.size());
  g_played.insert(g_played.end(), data, data + std::min(bytes, room));
}

void RecordMixerCall(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mixerCalls.push_back(call);
}

UINT NullMixerCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mixerCount;
}

// One-shot: the entry is erased when it matches, so only the next call of that function fails.
MMRESULT InjectedFailure(const char* function) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_failures.find(function);
  if (it == g_failures.end()) return MMSYSERR_NOERROR;
  const MMRESULT code = it->second;
  g_failures.erase(it);
  return code;
}

// For example, 44100 Hz stereo 16-bit passes only with nBlockAlign 4 and nAvgBytesPerSec 176400.
bool FormatPlayable(const WAVEFORMATEX& format) {
  const unsigned bits = format.wBitsPerSample;
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels < 1 || format.nChannels > 8) return false;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 384000) return false;
  if (format.nBlockAlign != format.nChannels * bits / 8) return false;
  return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

const char* BackendName() { return CurrentBackend().Name(); }

namespace testing {

void UseBackend(const char* name) {
  // Choose runs outside the lock because probing opens a device. Assigning g_backend destroys the
  // back-end it held.
  std::unique_ptr<Backend> chosen = Choose(name ? name : std::getenv("TESSALY_SOUND"));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_backend = std::move(chosen);
}

void SetNullSpeed(double speed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Negative speeds are clamped to 0.
  g_speed = speed < 0 ? 0 : speed;
}

// Deterministic test input cycling from 1 to 32000: frame 0 gives 1, frame 31999 gives 32000,
// frame 32000 gives 1 again. Odd channels are negated.
int16_t NullInputSample16(uint64_t frame, int channel) {
  const int16_t value = static_cast<int16_t>(1 + frame % 32000);
  return channel % 2 ? static_cast<int16_t>(-value) : value;
}

// 8-bit test input cycles through 129..228, the same for every channel.
uint8_t NullInputSample8(uint64_t frame, int channel) { return static_cast<uint8_t>(129 + frame % 100); }

void HoldWritesUntilHandedBack(bool on) { g_holdWrites.store(on); }

void BreakOutputs() { g_outputBreaks.fetch_add(1); }

void HoldStarts(bool on) { g_holdStarts.store(on); }

// The flag is set under the lock and the notify sent after releasing it. WaitWhileHeld's predicate
// then re-reads the flag, so no wake-up is lost.
void HoldDevices(bool on) {
  {
    std::lock_guard<std::mutex> lock(g_holdMutex);
    g_held = on;
  }
  g_holdChanged.notify_all();
}

void RecordPlayback(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recording = on;
  // Turning recording off also discards what was recorded.
  if (!on) g_played.clear();
}

std::vector<uint8_t> TakePlayback() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Hands over the recorded bytes and leaves the buffer empty. Recording itself stays on.
  return std::exchange(g_played, {});
}

uint64_t Underruns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_underruns;
}

void ResetUnderruns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_underruns = 0;
}

void SetNullMixerCount(UINT count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mixerCount = count;
}

std::vector<std::string> MixerCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mixerCalls;
}

void ClearMixerCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mixerCalls.clear();
}

void FailNext(const char* function, MMRESULT code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failures[function] = code;
}

void ClearFailures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failures.clear();
}

}  // namespace testing
}  // namespace plat::wave
