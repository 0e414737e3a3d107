// A video file as a source: a wall-clock position runs while it plays, and every grab takes the decoder's frame at
// that position as a 32-bit BMP image. Slow decoding skips frames rather than lags. The pictures are decoded and
// converted ahead on a thread of the source's own (PictureReadAhead), so a grab mostly finds its picture ready.
#pragma once

#include <memory>
#include <mutex>

#include "foundation/StdString.h"
#include "media/audio/WaveStatus.h"
#include "media/sources/PictureReadAhead.h"
#include "media/sources/UICaptureMain.h"

namespace MireluneLib {
class Decoder;
}

namespace SkyvaneLib {

// The position of a video file, which its pictures follow: milliseconds played, that is since the file was first
// played less the time spent paused since. It stands at 0 from the opening to the first play, so that a start never
// skips the time the opening and the sound device took. Shared with the file's sound track, which reads it on its
// sound device's thread.
//
// A clip starts with its sound: a clock told to await it holds its first play's position (its first picture stays
// on air) until the sound says when its start was heard, at most kSoundWaitMs; past that it runs from the bound by
// itself.
class VideoClock {
 public:
  static constexpr DWORD kSoundWaitMs = 500;

  explicit VideoClock(DWORD openedAt) : m_dwStartClock(openedAt) {}
  // Paused: the position stands at the pause until Play. A pause ends the wait for the sound.
  void Pause(DWORD now);
  void Play(DWORD now);
  // Plays on from `position` ms (a loop's next pass started where the last one ended).
  void PlayFrom(DWORD now, int position);
  // The position at `now` (a tick count), or at the pause.
  int Position(DWORD now) const;
  // The position `ahead` ms after `now`: the same while paused or held for the sound.
  double PositionAhead(DWORD now, double ahead) const;

  // The first play waits for the sound (only before it).
  void AwaitSound();
  // Whether the first play waits, or will wait, for the sound at `now`.
  bool AwaitsSound(DWORD now) const;
  // The sound's start was heard at `at`, or no sound will come (`at` is then now): the position runs from then,
  // neither before the play nor past the bound. Nothing once the wait is over.
  void SoundStarts(DWORD at);

 private:
  double PositionLocked(DWORD now, double ahead) const;
  bool HeldLocked(DWORD now) const;

  mutable std::mutex m_Lock;
  DWORD m_dwStartClock;  // steady milliseconds (GetTickCount) when the file was opened
  int m_iPausedPosition = 0;
  int m_iPausedTotal = 0;
  bool m_bPaused = true;  // until the first play
  bool m_bPlayed = false;
  bool m_bAwaitSound = false;
  DWORD m_dwPlayedAt = 0;  // the first play's tick, while it waits for the sound
};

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
  // From the opening on: before the play its first picture, which the position stands at.
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &m_InfoHeader; }
  unsigned long sgGrabDataLength() override;
  const char* GetFileName() override { return m_sPath.GetData(); }
  int GetWidth() override { return m_iWidth; }
  int GetHeight() override { return m_iHeight; }
  double GetFrameRate() override { return m_dFrameRate; }
  int GetSampleRate() override { return m_iSampleRate; }
  int GetBitRate() override { return m_iAudioBitRate; }
  int GetChannelNumber() override { return m_iChannels; }
  int GetBitsPerSample() override { return m_iBitsPerSample; }

  bool IsVideo() const { return m_bVideo; }
  bool IsAudio() const { return m_bAudio; }
  bool IsVideoFileEnd() const { return m_bEnd; }
  void PlayVideo();
  // The first play, from `position` ms into the file.
  void PlayVideoFrom(int position);
  // Milliseconds the position has gone past the end of the pictures, while they play (negative before the end);
  // 0 otherwise.
  double PastTheEnd() const;
  void PauseVideo();
  void Playstop() { Terminate(); }
  WaveStatus DeviceStatusVideo() const { return m_eState; }
  // The decoder, for the sound source that plays the same file's track.
  MireluneLib::Decoder* GetDecoder() { return m_pDecoder.get(); }
  // The decoder's time (seconds from its first picture) of the picture last handed out; 0.0 when closed.
  double GetTime() const;
  // Milliseconds from the position to the end of the pictures, while they play; -1 otherwise (closed, paused, not
  // started, or without pictures).
  double TimeLeft() const;
  // The position the pictures follow (null before the file is open).
  std::shared_ptr<VideoClock> GetClock() const { return m_pClock; }

 private:
  void Terminate();
  // Milliseconds since the file was opened, less the time spent paused.
  int Position() const;
  // The headers and size of the image handed out.
  void ShowImage(const BmpImage& image);
  // Whether the grab at `now`, the position at `position`, hands out the first picture whatever the position.
  bool FirstPictureStands(DWORD now, int position);

  // Shared with the read-ahead's reader, which may outlive the source by one decoding step.
  std::shared_ptr<MireluneLib::Decoder> m_pDecoder;
  std::unique_ptr<PictureReadAhead> m_pReadAhead;
  const BmpImage* m_pImage;  // the image last handed out (the first picture's before any grab)
  int64_t m_iFirstFrameTime;  // ms
  // Stream presence, known from the opening on: asking the decoder would wait for a read-ahead step.
  bool m_bVideo;
  bool m_bAudio;
  CStdString m_sPath;
  double m_dFrameRate;
  BITMAPINFOHEADER m_InfoHeader;
  int m_iWidth;
  int m_iHeight;
  int m_iChannels;
  int m_iAudioBitRate;
  int m_iSampleRate;
  int m_iBitsPerSample;
  std::shared_ptr<VideoClock> m_pClock;
  // The first picture: when it was first handed out, and whether it has given way to the position's.
  DWORD m_dwFirstShownAt;
  bool m_bFirstShown;
  bool m_bFirstDone;
  bool m_bEnd;
  WaveStatus m_eState;
};

}  // namespace SkyvaneLib
