#include "media/audio/AudioVideo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <thread>

#include "foundation/TraceFunc.h"
#include "media/sources/UIFileVideo.h"
#include "plat/codepage.h"
#include "plat/user.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

// The video file read for its sound alone: once open, the pictures' packets are neither kept nor, where the
// demuxer can skip them, read. It tells where its first sound lies against the pictures' time stamps, which the
// picture side's decoder counts from the same first picture (opening decodes it here too).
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
    // The pictures count from the earliest one's own time, not from their packets' decoding times.
    const int64_t pictures = pictureStartKnown_ ? pictureStart_ : videoStartKnown_ ? videoStart_ : 0;
    ms = static_cast<double>(audioStart_ + firstAudioTime_ - pictures);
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
  path_ = plat::Cp1252ToUtf8(path);
  decoder_ = OpenTrack();
  if (!decoder_) return 1;
  const long channels = static_cast<long>(decoder_->getAudioChannelNumber());
  const long rate = static_cast<long>(decoder_->getAudioSampleRate());
  if (!IsPlayableSound(rate, channels)) {
    TraceFailure("InitAudio", __LINE__, "Unplayable sound format");
    return 1;
  }
  clock_ = fileVideo->GetClock();
  // The decoder mixes more than two channels down to stereo.
  WaveInitFormat(static_cast<unsigned short>(std::min(channels, 2L)), static_cast<unsigned long>(rate), 16);
  return AllocateStaging() ? 0 : 1;
}

void CAudioVideoUI::Terminate() {
  // A sound stopped before it played holds no picture.
  LetPicturesGo();
  TerminateEngine();
  // A device left behind may be in a refill, reading the decoder: it stays open with this source.
  if (decoder_ && !DeviceLeftBehind()) {
    decoder_->close();
    decoder_.reset();
  }
}

MireluneLib::Decoder* CAudioVideoUI::AudioDecoder() { return decoder_.get(); }

std::unique_ptr<SoundTrackDecoder> CAudioVideoUI::OpenTrack() const {
  std::unique_ptr<SoundTrackDecoder> track;
  try {
    track = std::make_unique<SoundTrackDecoder>(path_.c_str());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (track->open() != MireluneLib::OkCode || !track->isAudioPresent()) return nullptr;
  track->KeepSoundOnly();
  return track;
}

long CAudioVideoUI::Open() {
  const long r = CAudioFileSource::Open();
  if (r != 0) {
    LetPicturesGo();
  } else if (clock_ && clock_->AwaitsSound(GetTickCount())) {
    // Its pictures wait for it: nothing plays ahead of the sound.
    leading_.store(false);
    startsPictures_.store(true);
  } else {
    QueueSilence(LeadBytes());
  }
  return r;
}

void CAudioVideoUI::LetPicturesGo() {
  if (clock_) clock_->SoundStarts(GetTickCount());
}

// 10 ms of sound.
unsigned long CAudioVideoUI::LeadBytes() const {
  const WaveFormat& format = GetWaveFormat();
  return std::max<unsigned long>(1, format->nSamplesPerSec / 100) * format->nBlockAlign;
}

void CAudioVideoUI::OnBuffersCreated() {
  soundStartKnown_ = false;
  placed_ = false;
  leading_.store(true);
  placementAsked_.store(false);
  leadAgain_ = false;
  drift_.Reset();
  const WaveFormat& format = GetWaveFormat();
  const unsigned long frames = static_cast<unsigned long>(GetBufferSize() / format->nBlockAlign);
  stretch_.assign((frames + frames / 100 + 1) * format->nChannels, 0);
}

void CAudioVideoUI::OnReplaceEnded(bool dropped) {
  const bool lead = leadAgain_ && dropped;
  leadAgain_ = false;
  if (lead) {
    placementAsked_.store(false);
    // What was taken for the track's start went unheard: the track is read from its start again (opened anew: it
    // reads the sound alone), for the placement to find the pictures' position in it.
    std::unique_ptr<SoundTrackDecoder> fresh = OpenTrack();
    if (fresh) {
      decoder_->close();
      decoder_ = std::move(fresh);
      TakeFromStart();
      soundStartKnown_ = false;
    } else {
      TraceFailure("Play", __LINE__, "Error CAudioVideoUI::Play: the track does not open again");
    }
  }
  leading_.store(lead);
  placed_ = false;
  drift_.Reset();
}

long CAudioVideoUI::Play() {
  if (startsPictures_.exchange(false)) return PlayWithThePictures();
  // A device opened ahead (a loop's next pass) whose silence has played out holds nothing to drop: its sound is
  // placed by the play's own requeue. A reset would restart a sound server's stream, heard as a gap at the loop.
  // Its position tells, even while the last buffer's hand-back is still on its way.
  const int64_t played = PlayedBytes();
  const bool drained = leading_.load() && played > 0 &&
                       (Queued() == 0 || static_cast<uint64_t>(played) >= QueuedBytes()) &&
                       !placementAsked_.exchange(true);
  {
    // A pause stops the device's clock: its start is read anew.
    std::lock_guard<std::mutex> lock(RefillLock());
    drift_.Reset();
    if (drained) {
      leading_.store(false);
      placed_ = false;
    }
  }
  const long r = RestartDevice();
  if (r != 0) return r;
  // The silence it was given already plays: the device's start is behind it.
  if (TakeReplaceRequest() || (leading_.load() && PlayedBytes() > 0 && !placementAsked_.exchange(true)))
    ReplaceQueued();
  return r;
}

long CAudioVideoUI::PlayWithThePictures() {
  {
    std::lock_guard<std::mutex> lock(RefillLock());
    drift_.Reset();
    placed_ = false;
  }
  // The buffers are filled from where the pictures stand, the track's start.
  const long r = RestartDevice();
  if (r != 0) {
    LetPicturesGo();
    return r;
  }
  const unsigned long bytesPerSec = std::max<unsigned long>(1, GetWaveFormat()->nAvgBytesPerSec);
  // A clock that stands still (a test's) never holds the sound thread for good either.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const DWORD now = GetTickCount();
    if (!clock_->AwaitsSound(now)) break;
    const int64_t played = PlayedBytes();
    if (played > 0) {
      // The pictures run from the device's first sound, which was heard that long ago.
      clock_->SoundStarts(now - static_cast<DWORD>(played * 1000 / bytesPerSec));
      return 0;
    }
    if (played < 0 || DeviceLost() || std::chrono::steady_clock::now() > giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The pictures went on without it (past their bound, or paused): the sound queued at the track's start gives way
  // to silence, and is placed at the pictures' position once the device plays.
  LetPicturesGo();
  {
    std::lock_guard<std::mutex> lock(RefillLock());
    leadAgain_ = true;
  }
  ReplaceQueued();
  return 0;
}

unsigned long CAudioVideoUI::FillFromSource(char* destination, unsigned long capacity) {
  if (!clock_) return CAudioFileSource::FillFromSource(destination, capacity);
  if (leading_.load()) {
    // Once the device plays, when a buffer is heard is known from its position: the sound is placed then (the
    // buffers filled meanwhile stay silent, and are dropped with the rest).
    if (EngineStatus() == WAVE_STATUS_STARTED && PlayedBeforeFill() > 0 && !placementAsked_.exchange(true))
      RequestReplace();
    QueueOnly(LeadBytes());
    return 0;
  }
  if (!StageSound()) return 0;  // the end of the track (traced)
  if (!soundStartKnown_) soundStartKnown_ = decoder_->SoundStart(soundStartMs_);
  const DWORD now = GetTickCount();
  // Pictures that wait for this sound will run from its start: once placed, it plays on as it is.
  if (placed_ && clock_->AwaitsSound(now)) return MoveSound(destination, capacity);
  const WaveFormat& format = GetWaveFormat();
  const double bytesPerMs = format->nAvgBytesPerSec / 1000.0;
  const unsigned long align = format->nBlockAlign;
  const auto bytesFor = [&](double ms) {
    return static_cast<uint64_t>(std::llround(ms * format->nSamplesPerSec / 1000.0)) * align;
  };
  // Where the pictures will be once what is queued ahead of this buffer has been heard, and where the sound is.
  const int64_t played = PlayedBeforeFill();
  const double heardAfter = drift_.HeardAfter(now, played < 0 ? -1 : played / align, QueuedBytes() / align,
                                              format->nSamplesPerSec);
  const double pictures = clock_->PositionAhead(now, heardAfter) - kPictureLagMs;
  const double sound = soundStartMs_ + SoundTaken() / bytesPerMs;
  const double drift = pictures - sound;
  const auto leap = [&](uint64_t bytes) {
    while (bytes > 0) {
      const unsigned long step = static_cast<unsigned long>(std::min<uint64_t>(bytes, capacity));
      const unsigned long skipped = MoveSound(nullptr, step);
      if (skipped < step) break;  // the end of the track
      bytes -= skipped;
    }
  };
  // Until its first sound has been placed the track takes its place exactly.
  if (!placed_) {
    unsigned long filled = 0;
    if (drift > 0) {
      leap(bytesFor(drift));
    } else if (drift < 0) {
      filled = static_cast<unsigned long>(std::min<uint64_t>(bytesFor(-drift), capacity));
      std::memset(destination, 0, filled);
    }
    const unsigned long moved = MoveSound(destination + filled, capacity - filled);
    placed_ = moved > 0;
    return filled + moved;
  }
  // After it the sound plays on, brought back a few samples a buffer, or leaping when it fell far behind.
  const unsigned long frames = capacity / align;
  const SoundDrift::Plan plan = drift_.Next(drift, frames, format->nSamplesPerSec);
  if (plan.leapFrames > 0) leap(plan.leapFrames * align);
  const unsigned long wanted = static_cast<unsigned long>(static_cast<long>(frames) + plan.adjustFrames);
  if (plan.adjustFrames == 0 || wanted * format->nChannels > stretch_.size()) return MoveSound(destination, capacity);
  const unsigned long got = MoveSound(reinterpret_cast<char*>(stretch_.data()), wanted * align) / align;
  if (got < wanted) {
    // The end of the track: its last sound as it is.
    std::memcpy(destination, stretch_.data(), static_cast<size_t>(got) * align);
    return got * align;
  }
  StretchSound(stretch_.data(), wanted, reinterpret_cast<int16_t*>(destination), frames, format->nChannels);
  return frames * align;
}

}  // namespace SkyvaneLib
