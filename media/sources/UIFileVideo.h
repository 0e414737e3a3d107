// A video file as a source: a wall-clock position runs while it plays, and every grab asks the decoder for the
// frame at that position and hands it out as a 32-bit BMP image. Slow decoding skips frames rather than lags.
#pragma once

#include <memory>
#include <vector>

#include "foundation/StdString.h"
#include "media/audio/WaveStatus.h"
#include "media/sources/UICaptureMain.h"

namespace MireluneLib {
class Decoder;
}

namespace SkyvaneLib {

class UIFileVideo : public UICaptureDefault {
 public:
  UIFileVideo();
  ~UIFileVideo() override;
  // The decoder and the image are owned once.
  UIFileVideo(const UIFileVideo&) = delete;
  UIFileVideo& operator=(const UIFileVideo&) = delete;

  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_VIDEO; }
  using UICaptureDefault::vcCaptureVideo;
  // Opens the file (a char* path) and places it at its start: 0, or 1 on any failure.
  long vcCaptureVideo(void* path) override;
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &m_InfoHeader; }
  unsigned long sgGrabDataLength() override { return static_cast<unsigned long>(m_bmp.size()); }
  const char* GetFileName() override { return m_sPath.GetData(); }
  int GetWidth() override { return m_iWidth; }
  int GetHeight() override { return m_iHeight; }
  double GetFrameRate() override { return m_dFrameRate; }
  int GetSampleRate() override { return m_iSampleRate; }
  int GetBitRate() override { return m_iAudioBitRate; }
  int GetChannelNumber() override { return m_iChannels; }
  int GetBitsPerSample() override { return m_iBitsPerSample; }

  bool IsVideo();
  bool IsAudio();
  bool IsVideoFileEnd() const { return m_bEnd; }
  void PlayVideo();
  void PauseVideo();
  void Playstop() { Terminate(); }
  WaveStatus DeviceStatusVideo() const { return m_eState; }
  // The decoder, for the sound source that plays the same file's track.
  MireluneLib::Decoder* GetDecoder() { return m_pDecoder.get(); }

 private:
  void Terminate();
  // Milliseconds since the file was opened, less the time spent paused.
  int Position() const;
  // Sizes the headers and the image for a picture of width x height.
  bool PrepareImage(int width, int height);

  std::unique_ptr<MireluneLib::Decoder> m_pDecoder;
  CStdString m_sPath;
  double m_dFrameRate;
  BITMAPINFOHEADER m_InfoHeader;
  int m_iWidth;
  int m_iHeight;
  std::vector<unsigned char> m_bmp;  // headers and the current frame
  int m_iChannels;
  int m_iAudioBitRate;
  int m_iSampleRate;
  int m_iBitsPerSample;
  DWORD m_dwStartClock;  // steady milliseconds (GetTickCount) when the file was opened
  int m_iPausedPosition;
  int m_iPausedTotal;
  bool m_bEnd;
  WaveStatus m_eState;
};

}  // namespace SkyvaneLib
