#include "media/audio/FileAudio.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "foundation/TraceFunc.h"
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
  decoder_.reset(new (std::nothrow) MireluneLib::Decoder(path_.GetData()));
  if (!decoder_ || decoder_->open() != MireluneLib::OkCode || !decoder_->isAudioPresent()) return 1;
  channels_ = static_cast<int>(decoder_->getAudioChannelNumber());
  bitRate_ = static_cast<int>(decoder_->getAudioBitRate());
  sampleRate_ = static_cast<int>(decoder_->getAudioSampleRate());
  UITraceFunc::__Trace2("File Audio info: SampleRate=%d BitRate=%d Channels=%d", sampleRate_, bitRate_, channels_);
  // The decoder mixes more than two channels down to stereo.
  WaveInitFormat(static_cast<unsigned short>(std::min(channels_, 2)), static_cast<unsigned long>(sampleRate_),
                 static_cast<unsigned short>(bitsPerSample_));
  return AllocateStaging() ? 0 : 1;
}

void UIFileAudio::OnBuffersCreated() {
  if (decoder_->setFrameByTime(0.0) != MireluneLib::OkCode) {
    TraceFailure("Open", __LINE__, "Error setFrameByTime UIFileAudio::Open");
  }
}

bool UIFileAudio::RefillAllowed() { return EngineStatus() == WAVE_STATUS_STARTED && !seeking_.load(); }

bool UIFileAudio::OnEndOfFile() {
  if (!seeking_.load()) endOfFile_.store(true);
  UITraceFunc::__Trace("Fin");
  return true;
}

void UIFileAudio::Terminate() {
  TerminateEngine();
  if (decoder_) {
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
  WaitForBuffers(kDrainWait, [this] { return Returned() >= NUM_BUFFERS; });
  return PauseDevice();
}

double UIFileAudio::GetTime() { return decoder_ ? decoder_->getAudioTime() : 0.0; }

void UIFileAudio::SetTime(double seconds) {
  if (!decoder_) return;
  seeking_.store(true);
  if (decoder_->setFrameByTime(seconds) != MireluneLib::OkCode) {
    TraceFailure("SetTime", __LINE__, "Error UIFileAudio::SetTime");
  }
  seeking_.store(false);
  RequeueParked();
}

}  // namespace SkyvaneLib
