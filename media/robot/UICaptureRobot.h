// The robot's picture as a video source (kind 3): every grab reads the link's stream store under its gate.
// It owns nothing: the facade, its link and the stream store outlive it.
#pragma once

#include "media/robot/RobotPlugin.h"
#include "media/sources/UICaptureMain.h"

namespace SkyvaneLib {

class UIRobot;
class UIStreamR;

class UICaptureRobot : public UICaptureDefault {
 public:
  UICaptureRobot() = default;

  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_ROBOT; }
  using UICaptureDefault::vcCaptureVideo;
  // robot: the facade (UIRobot*); 1 when it is null.
  long vcCaptureVideo(void* robot) override;
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override;
  unsigned long sgGrabDataLength() override;
  int GetWidth() override;
  int GetHeight() override;
  double GetFrameRate() override;
  // From the configuration of the facade's current plug-in.
  int GetSampleRate() override;
  int GetBitRate() override;  // bits per sample x samples per second
  int GetChannelNumber() override;
  int GetBitsPerSample() override;
  // The front chunk of the robot's sound FIFO (left in place) and its byte count.
  short* sgGrabDataAudio() override;
  unsigned long sgDataAudioSize() override;

 private:
  UIStreamR* Stream() const;
  const StructConfigRobot* Configuration() const;

  UIRobot* m_pRobot = nullptr;
};

}  // namespace SkyvaneLib
