#include "media/audio/AudioVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>

#include "foundation/TraceFunc.h"
#include "media/sources/UIFileVideo.h"
#include "plat/user.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

// The video file read for its sound alone: once open, the pictures' packets are neither kept nor, where the
// demuxer can skip them, read. It tells where its first sound lies against the pictures' time stamps, which the
// picture side's decoder counts from the same first picture.
class SoundTrackDecoder : public MireluneLib::Decoder {
 public:
  using Decoder::Decoder;

  void KeepSoundOnly() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    soundOnly_ = true;
  }
  // Milliseconds from the pictures' first time stamp to the first sound delivered; false until a block was.
  bool SoundStart(double& ms) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!audioStartKnown_ || firstAudioTime_ < 0) return false;
    ms = static_cast<double>(audioStart_ + firstAudioTime_ - (videoStartKnown_ ? videoStart_ : 0));
    return true;
  }

 protected:
  MireluneLib::ReturnCode readNextFrame() override {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A reopening (a seek back) makes the streams again: the pictures are skipped anew.
    if (soundOnly_ && videoStreamIndex_ >= 0 && formatContext_)
      formatContext_->streams[videoStreamIndex_]->discard = AVDISCARD_ALL;
    for (;;) {
      const MireluneLib::ReturnCode r = Decoder::readNextFrame();
      if (r != MireluneLib::OkCode || !soundOnly_ || videoQueue_->count() == 0) return r;
      while (videoQueue_->count() > 0) videoQueue_->deleteNext();
    }
  }

 private:
  bool soundOnly_ = false;
};

namespace {
const WaveOutTexts kTexts = {"CAudioVideoUI", "WaveOut File Video opened", "WaveOut File Video closed",
                             "WaveOut File Video default"};
}  // namespace

CAudioVideoUI::CAudioVideoUI() : CAudioFileSource(kTexts, "Error CAudioVideoUI") {}

CAudioVideoUI::~CAudioVideoUI() { Terminate(); }

long CAudioVideoUI::InitAudio(int output, int, void* data) {
  outputDevice_ = output;
  UICaptureMain* video = static_cast<UICaptureMain*>(data);
  if (!video) return 1;
  auto* fileVideo = dynamic_cast<UIFileVideo*>(video);
  const char* path = video->GetFileName();
  if (!fileVideo || !path || !*path) return 1;
  try {
    decoder_ = std::make_unique<SoundTrackDecoder>(path);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (decoder_->open() != MireluneLib::OkCode || !decoder_->isAudioPresent()) return 1;
  const long channels = static_cast<long>(decoder_->getAudioChannelNumber());
  const long rate = static_cast<long>(decoder_->getAudioSampleRate());
  if (!IsPlayableSound(rate, channels)) {
    TraceFailure("InitAudio", __LINE__, "Unplayable sound format");
    return 1;
  }
  decoder_->KeepSoundOnly();
  clock_ = fileVideo->GetClock();
  // The decoder mixes more than two channels down to stereo.
  WaveInitFormat(static_cast<unsigned short>(std::min(channels, 2L)), static_cast<unsigned long>(rate), 16);
  return AllocateStaging() ? 0 : 1;
}

void CAudioVideoUI::Terminate() {
  TerminateEngine();
  // A device left behind may be in a refill, reading the decoder: it stays open with this source.
  if (decoder_ && !DeviceLeftBehind()) {
    decoder_->close();
    decoder_.reset();
  }
}

MireluneLib::Decoder* CAudioVideoUI::AudioDecoder() { return decoder_.get(); }

void CAudioVideoUI::OnBuffersCreated() {
  soundStartKnown_ = false;
  placed_ = false;
  lastDrift_ = 0;
  startedAt_.clear();
}

long CAudioVideoUI::Play() {
  {
    // A pause stops the device's clock: its start is read anew.
    std::lock_guard<std::mutex> lock(RefillLock());
    startedAt_.clear();
  }
  return RestartDevice();
}

unsigned long CAudioVideoUI::FillFromSource(char* destination, unsigned long capacity) {
  if (!clock_) return CAudioFileSource::FillFromSource(destination, capacity);
  if (!StageSound()) return 0;  // the end of the track (traced)
  if (!soundStartKnown_) soundStartKnown_ = decoder_->SoundStart(soundStartMs_);
  const WaveFormat& format = GetWaveFormat();
  const double bytesPerMs = format->nAvgBytesPerSec / 1000.0;
  const unsigned long align = format->nBlockAlign;
  const auto bytesFor = [&](double ms) {
    return static_cast<uint64_t>(std::llround(ms * format->nSamplesPerSec / 1000.0)) * align;
  };
  // Where the pictures will be once what is queued ahead of this buffer has been heard, and where the sound is.
  // The device's clock is its played bytes from the moment it started, read against the tick count at its
  // earliest over the last buffers: a refill that runs late (the device's thread kept waiting on a busy machine)
  // reads the device's position late, not the sound early.
  const DWORD now = GetTickCount();
  const int64_t played = PlayedBeforeFill();
  const uint64_t queued = QueuedBytes();
  double ahead = 0, late = 0;
  if (played >= 0) {
    ahead = queued > static_cast<uint64_t>(played) ? (queued - static_cast<uint64_t>(played)) / bytesPerMs : 0;
    const double started = now - played / bytesPerMs;
    if (startedAt_.size() == kStartWindow) startedAt_.pop_front();
    startedAt_.push_back(started);
    late = started - *std::min_element(startedAt_.begin(), startedAt_.end());
  }
  const double pictures = clock_->PositionAhead(now, ahead - late) - kPictureLagMs;
  const double sound = soundStartMs_ + SoundTaken() / bytesPerMs;
  // Until its first sound has been placed the track takes its place exactly. After it the sound plays on unless it
  // has drifted on two buffers running, in the same direction: one late refill reads a late position once (a device
  // that counts whole buffers), which the next one takes back.
  double drift = pictures - sound;
  if (placed_) {
    const double seen = drift;
    if (std::fabs(drift) <= kDriftMs || drift * lastDrift_ <= 0) drift = 0;
    else drift = drift > 0 ? std::min(drift, lastDrift_) : std::max(drift, lastDrift_);
    lastDrift_ = drift == 0 && std::fabs(seen) > kDriftMs ? seen : 0;
  }
  unsigned long filled = 0;
  if (drift > 0) {
    uint64_t passed = bytesFor(drift);
    while (passed > 0) {
      const unsigned long step = static_cast<unsigned long>(std::min<uint64_t>(passed, capacity));
      const unsigned long skipped = MoveSound(nullptr, step);
      if (skipped < step) break;  // the end of the track
      passed -= skipped;
    }
  } else if (drift < 0) {
    filled = static_cast<unsigned long>(std::min<uint64_t>(bytesFor(-drift), capacity));
    std::memset(destination, 0, filled);
  }
  const unsigned long moved = MoveSound(destination + filled, capacity - filled);
  placed_ = placed_ || moved > 0;
  return filled + moved;
}

}  // namespace SkyvaneLib
