#include "media/audio/AudioVideo.h"

#include "media/sources/UIFileVideo.h"

namespace SkyvaneLib {

namespace {
const WaveOutTexts kTexts = {"CAudioVideoUI", "WaveOut File Video opened", "WaveOut File Video closed",
                             "WaveOut File Video default"};
}  // namespace

CAudioVideoUI::CAudioVideoUI() : CAudioFileSource(kTexts, "Error CAudioVideoUI") {}

CAudioVideoUI::~CAudioVideoUI() { Terminate(); }

long CAudioVideoUI::InitAudio(int output, int, void* data) {
  outputDevice_ = output;
  video_ = static_cast<UICaptureMain*>(data);
  if (!video_) return 1;
  fileVideo_ = dynamic_cast<UIFileVideo*>(video_);
  WaveInitFormat(static_cast<unsigned short>(video_->GetChannelNumber()),
                 static_cast<unsigned long>(video_->GetSampleRate()), 16);
  return AllocateStaging() ? 0 : 1;
}

MireluneLib::Decoder* CAudioVideoUI::AudioDecoder() { return fileVideo_ ? fileVideo_->GetDecoder() : nullptr; }

}  // namespace SkyvaneLib
