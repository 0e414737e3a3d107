#include "media/audio/FileAudio.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

namespace {
const WaveOutTexts kTexts = {"UIFileAudio", "WaveOut File Audio opened", "WaveOut File Audio closed",
                             "WaveOut File Audio default"};
constexpr std::chrono::seconds kDrainWait{1};  // how long Pause waits for the queued buffers to come back
}  // namespace

UIFileAudio::UIFileAudio() : CAudioFileSource(kTexts, "Error") {}

UIFileAudio::~UIFileAudio() { Terminate(); }

long UIFileAudio::InitAudio(int output, int, void* data) {
  outputDevice_ = output;
  if (!data) return 1;
  path_ = static_cast<const char*>(data);
  decoder_.reset(new (std::nothrow) MireluneLib::Decoder(plat::Cp1252ToUtf8(path_.GetData()).c_str()));
  if (!decoder_ || decoder_->open() != MireluneLib::OkCode || !decoder_->isAudioPresent()) return 1;
  channels_ = static_cast<int>(decoder_->getAudioChannelNumber());
  bitRate_ = static_cast<int>(decoder_->getAudioBitRate());
  sampleRate_ = static_cast<int>(decoder_->getAudioSampleRate());
  UITraceFunc::__Trace2("File Audio info: SampleRate=%d BitRate=%d Channels=%d", sampleRate_, bitRate_, channels_);
  if (!IsPlayableSound(sampleRate_, channels_)) {
    TraceFailure("InitAudio", __LINE__, "Unplayable sound format");
    return 1;
  }
  // The decoder mixes more than two channels down to stereo.
  WaveInitFormat(static_cast<unsigned short>(std::min(channels_, 2)), static_cast<unsigned long>(sampleRate_),
                 static_cast<unsigned short>(bitsPerSample_));
  return AllocateStaging() ? 0 : 1;
}

void UIFileAudio::OnBuffersCreated() {
  decoderEnded_ = false;
  soundEnd_.store(-1);
  if (decoder_->setFrameByTime(0.0) != MireluneLib::OkCode) {
    TraceFailure("Open", __LINE__, "Error setFrameByTime UIFileAudio::Open");
  }
}

bool UIFileAudio::RefillAllowed() { return EngineStatus() == WAVE_STATUS_STARTED && !seeking_.load(); }

bool UIFileAudio::OnEndOfFile() {
  if (!seeking_.load()) decoderEnded_ = true;
  UITraceFunc::__Trace("Fin");
  return true;
}

unsigned long UIFileAudio::FillFromSource(char* destination, unsigned long capacity) {
  // The end is seen here, on the device's own thread, where its position waits for no one (a refill after its end
  // plays silence, so one comes at each buffer played): the callers of IsAudioFileEnd ask the device nothing.
  const int64_t end = soundEnd_.load();
  if (end >= 0 && !endOfFile_.load() && PlayedBeforeFill() >= end) endOfFile_.store(true);
  unsigned long filled = CAudioFileSource::FillFromSource(destination, capacity);
  // Looping: the file's start follows its end in this buffer (a file shorter than a buffer may come round again).
  for (int turns = 0; decoderEnded_ && loop_.load() && !seeking_.load() && turns < 8; ++turns) {
    if (decoder_->setFrameByTime(0.0) != MireluneLib::OkCode) {
      TraceFailure("FillFromSource", __LINE__, "Error setFrameByTime UIFileAudio::FillFromSource");
      break;
    }
    decoderEnded_ = false;
    soundEnd_.store(-1);  // the loop turned on after the end was queued: it is no longer the end
    filled += CAudioFileSource::FillFromSource(destination + filled, capacity - filled);
  }
  // The file's sound ends in this buffer, which plays after every buffer queued now (about a second of sound).
  if (decoderEnded_ && soundEnd_.load() < 0) {
    soundEnd_.store(static_cast<int64_t>(QueuedBytes() + filled));
    if (filled > 0) QueueOnly(filled);
  }
  return filled;
}

bool UIFileAudio::IsAudioFileEnd() { return endOfFile_.load(); }

void UIFileAudio::Terminate() {
  TerminateEngine();
  // A device left behind may be in a refill, reading the decoder: it stays open with this source.
  if (decoder_ && !DeviceLeftBehind()) {
    decoder_->close();
    decoder_.reset();
  }
}

long UIFileAudio::Play() {
  ResetReturned();
  SetPausing(false);
  return RestartDevice();
}

long UIFileAudio::Pause() {
  SetPausing(true);
  WaitForBuffers(kDrainWait, [this] { return Returned() >= NUM_BUFFERS || Queued() == 0; });
  return PauseDevice();
}

double UIFileAudio::GetTime() { return decoder_ ? decoder_->getAudioTime() : 0.0; }

void UIFileAudio::SetTime(double seconds) {
  if (!decoder_) return;
  seeking_.store(true);
  if (decoder_->setFrameByTime(seconds) != MireluneLib::OkCode) {
    TraceFailure("SetTime", __LINE__, "Error UIFileAudio::SetTime");
  }
  {
    // The sound from the new place follows what is queued; the old place's rest and end are gone.
    std::lock_guard<std::mutex> lock(RefillLock());
    DropStaged();
    decoderEnded_ = false;
    soundEnd_.store(-1);
  }
  seeking_.store(false);
  RequeueParked();
}

}  // namespace SkyvaneLib
