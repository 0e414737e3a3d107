// A video file's sound track (kind 5), played from the decoder of the video file source that shows its pictures.
// The source's grabs read the file and queue its sound packets; this source only decodes what is queued. It is
// stopped and deleted before its video source, whose decoder it uses.
#pragma once

#include "media/audio/AudioFileSource.h"

namespace SkyvaneLib {

class UICaptureMain;
class UIFileVideo;

class CAudioVideoUI : public CAudioFileSource {
 public:
  CAudioVideoUI();
  ~CAudioVideoUI() override;

  // output: the wave-out device; data: the video file source (UICaptureMain*). 1 without a source.
  long InitAudio(int output, int number, void* data) override;
  using CAudioFileSource::InitAudio;
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_VIDEO; }
  void Terminate() override { TerminateEngine(); }
  long Play() override { return RestartDevice(); }
  long Pause() override { return PauseDevice(); }
  void Playstop() override { Terminate(); }
  double GetTime() override { return 0.0; }
  bool IsAudioFileEnd() override { return false; }
  void SetTime(double) override {}

 protected:
  MireluneLib::Decoder* AudioDecoder() override;
  bool ReadsFile() const override { return false; }

 private:
  UICaptureMain* video_ = nullptr;
  UIFileVideo* fileVideo_ = nullptr;  // the same source when it is a video file, whose decoder is used
};

}  // namespace SkyvaneLib
