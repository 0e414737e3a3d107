// The null back-end, for CI and for machines without sound: wave-out takes bytes at the format's byte rate on
// a steady clock (a buffer written at t comes back at t + bytes / byte rate), wave-in yields a known signal at
// the same pace, and the mixer remembers its values and logs its calls.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "plat/wave_testing.h"
#include "wave_backend.h"

namespace plat::wave {
namespace {

int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A steady timeline in bytes: bytes become due at `rate` per microsecond from the anchor, frozen while paused.
class Pace {
 public:
  Pace(const WAVEFORMATEX& format, double speed)
      : rate_(format.nAvgBytesPerSec * speed / 1e6), align_(format.nBlockAlign ? format.nBlockAlign : 1) {}

  bool Frozen() const { return rate_ <= 0 || paused_; }
  void Anchor(int64_t now, uint64_t done) { anchorUs_ = rate_ > 0 ? now - static_cast<int64_t>(done / rate_) : now; }
  // Whole frames due beyond `done` at `now`.
  size_t Allowance(int64_t now, uint64_t done) const {
    if (Frozen()) return 0;
    const double due = (now - anchorUs_) * rate_;
    if (due <= static_cast<double>(done)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(due) - done;
    return static_cast<size_t>(bytes - bytes % align_);
  }
  int64_t WaitUs(int64_t now, uint64_t done, size_t wanted) const {
    if (Frozen()) return -1;
    const int64_t at = anchorUs_ + static_cast<int64_t>(std::ceil((done + wanted) / rate_));
    return std::max<int64_t>(at - now, 0);
  }
  int64_t EndUs(uint64_t done) const { return rate_ > 0 ? anchorUs_ + static_cast<int64_t>(done / rate_) : anchorUs_; }
  void Pause(bool paused, int64_t now) {
    if (paused == paused_) return;
    if (paused) pausedAtUs_ = now;
    else anchorUs_ += now - pausedAtUs_;
    paused_ = paused;
  }
  size_t Align() const { return align_; }

 private:
  double rate_;
  size_t align_;
  int64_t anchorUs_ = 0;
  int64_t pausedAtUs_ = 0;
  bool paused_ = false;
};

class NullOutput : public Stream {
 public:
  NullOutput(const WAVEFORMATEX& format, double speed)
      : pace_(format, speed), startHeld_(StartsHeld()), breaks_(OutputBreaks()) {}

  long Transfer(uint8_t* data, size_t bytes) override {
    WaitWhileHeld();
    if (OutputBreaks() != breaks_) return -1;
    if (startHeld_) {
      if (StartsHeld()) return 0;
      startHeld_ = false;
    }
    const int64_t now = NowUs();
    if (fresh_) {
      pace_.Anchor(now, 0);
      done_ = 0;
      fresh_ = false;
    } else if (starved_) {
      // The device played all it had and waited: it goes on from now, the silence cannot be caught up.
      if (!pace_.Frozen() && now > pace_.EndUs(done_)) {
        CountUnderrun();
        pace_.Anchor(now, done_);
      }
    }
    starved_ = false;
    const size_t take = std::min(bytes - bytes % pace_.Align(), pace_.Allowance(now, done_));
    done_ += take;
    position_ += take;
    RecordPlayed(data, take);
    return static_cast<long>(take);
  }
  int64_t WaitUs(size_t wanted) override { return startHeld_ ? 2000 : pace_.WaitUs(NowUs(), done_, wanted); }
  void Starved() override {
    if (!fresh_) starved_ = true;
  }
  void Pause(bool paused) override {
    WaitWhileHeld();
    pace_.Pause(paused, NowUs());
  }
  void Drop() override {
    WaitWhileHeld();
    fresh_ = true;
    starved_ = false;
    position_ = 0;
  }
  uint64_t Position() override {
    WaitWhileHeld();
    return position_;
  }

 private:
  Pace pace_;
  bool fresh_ = true;  // nothing played since opening or the last drop: the timeline starts with the next bytes
  bool startHeld_;     // opened while starts were held: nothing is taken until they are released
  bool starved_ = false;
  const uint64_t breaks_;  // BreakOutputs calls before the open: one more ends the stream
  uint64_t done_ = 0;
  uint64_t position_ = 0;
};

class NullInput : public Stream {
 public:
  NullInput(const WAVEFORMATEX& format, double speed) : format_(format), pace_(format, speed) {
    pace_.Pause(true, NowUs());
  }

  long Transfer(uint8_t* data, size_t bytes) override {
    WaitWhileHeld();
    const size_t take = std::min(bytes - bytes % pace_.Align(), pace_.Allowance(NowUs(), done_));
    Fill(data, take);
    done_ += take;
    position_ += take;
    return static_cast<long>(take);
  }
  int64_t WaitUs(size_t wanted) override { return pace_.WaitUs(NowUs(), done_, wanted); }
  void Pause(bool paused) override {
    WaitWhileHeld();
    const int64_t now = NowUs();
    pace_.Pause(paused, now);
    if (!paused && !started_) {
      pace_.Anchor(now, done_);  // the first recording starts now
      started_ = true;
    }
  }
  void Drop() override {
    WaitWhileHeld();
    position_ = 0;
  }
  uint64_t Position() override {
    WaitWhileHeld();
    return position_;
  }

 private:
  void Fill(uint8_t* data, size_t bytes) {
    const int channels = format_.nChannels;
    const size_t frames = bytes / pace_.Align();
    for (size_t i = 0; i < frames; ++i, ++frame_) {
      for (int c = 0; c < channels; ++c) {
        if (format_.wBitsPerSample == 16) {
          const int16_t v = testing::NullInputSample16(frame_, c);
          data[0] = static_cast<uint8_t>(v & 0xFF);
          data[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
          data += 2;
        } else if (format_.wBitsPerSample == 8) {
          *data++ = testing::NullInputSample8(frame_, c);
        } else {
          std::fill_n(data, format_.wBitsPerSample / 8, uint8_t{0});
          data += format_.wBitsPerSample / 8;
        }
      }
    }
  }

  WAVEFORMATEX format_;
  Pace pace_;
  bool started_ = false;
  uint64_t done_ = 0;
  uint64_t position_ = 0;
  uint64_t frame_ = 0;  // the signal goes on across stops and resets
};

// A null mixer's values live as long as its back-end, like a sound card's.
struct NullMixerState {
  std::mutex mutex;  // two handles may name one mixer
  DWORD volume = 49152;
  bool mute = false;
};

class NullMixer : public MixerSession {
 public:
  NullMixer(UINT id, NullMixerState& state) : id_(id), state_(state) { Log("open"); }
  ~NullMixer() override { Log("close"); }

  bool HasSpeakers() override { return true; }
  MMRESULT GetVolume(DWORD& volume) override {
    Log("get volume");
    std::lock_guard<std::mutex> lock(state_.mutex);
    volume = state_.volume;
    return MMSYSERR_NOERROR;
  }
  MMRESULT SetVolume(DWORD volume) override {
    Log("set volume", volume);
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.volume = volume;
    return MMSYSERR_NOERROR;
  }
  MMRESULT GetMute(bool& mute) override {
    Log("get mute");
    std::lock_guard<std::mutex> lock(state_.mutex);
    mute = state_.mute;
    return MMSYSERR_NOERROR;
  }
  MMRESULT SetMute(bool mute) override {
    Log("set mute", mute ? 1 : 0);
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.mute = mute;
    return MMSYSERR_NOERROR;
  }

 private:
  void Log(const char* what, long value = -1) {
    std::string call = what;
    call += ' ';
    call += std::to_string(id_);
    if (value >= 0) {
      call += ' ';
      call += std::to_string(value);
    }
    RecordMixerCall(call);
  }
  UINT id_;
  NullMixerState& state_;
};

class NullBackend : public Backend {
 public:
  const char* Name() const override { return "null"; }
  const std::vector<DeviceInfo>& Devices(bool input) override { return input ? inputs_ : outputs_; }
  MMRESULT Open(bool input, UINT deviceId, const WAVEFORMATEX& format, std::unique_ptr<Stream>& stream) override {
    WaitWhileHeld();  // a stopped sound server holds an open too
    if (deviceId != WAVE_MAPPER && deviceId >= 1) return MMSYSERR_BADDEVICEID;
    if (input) stream = std::make_unique<NullInput>(format, NullSpeed());
    else stream = std::make_unique<NullOutput>(format, NullSpeed());
    return MMSYSERR_NOERROR;
  }
  UINT MixerCount() override { return NullMixerCount(); }
  std::string MixerName(UINT) override { return "Null mixer"; }
  MMRESULT OpenMixer(UINT mixerId, std::unique_ptr<MixerSession>& session) override {
    session = std::make_unique<NullMixer>(mixerId, mixers_[mixerId % 16]);
    return MMSYSERR_NOERROR;
  }

 private:
  std::vector<DeviceInfo> outputs_{{"null", "Null output"}};
  std::vector<DeviceInfo> inputs_{{"null", "Null input"}};
  NullMixerState mixers_[16];
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace plat::wave
