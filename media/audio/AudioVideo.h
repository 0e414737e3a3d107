// A video file's sound track (kind 5), played in step with the pictures of the video file source that shows them.
// The track reads the file through a decoder of its own, so that its sound comes whole and without gaps whatever
// the pictures read, and follows the source's clock: each buffer holds the sound of the position the pictures will
// be at when it is heard. It holds no pointer into the source once initialised.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/audio/AudioFileSource.h"
#include "media/audio/SoundDrift.h"

namespace SkyvaneLib {

class UICaptureMain;
class VideoClock;
class SoundTrackDecoder;

class CAudioVideoUI : public CAudioFileSource {
 public:
  CAudioVideoUI();
  ~CAudioVideoUI() override;

  // output: the wave-out device; data: the video file source (UICaptureMain*). 1 without a source, without a
  // sound track in its file, or with one that no device plays.
  long InitAudio(int output, int number, void* data) override;
  using CAudioFileSource::InitAudio;
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_VIDEO; }
  // The device starts on silence: a stream may take long to start (a sound server's, up to a second), and the
  // sound is placed only once it plays. For pictures that wait for their sound (a clip's start) nothing is queued:
  // the device starts on the sound itself at Play.
  long Open() override;
  // The shutdown handshake, then the track's decoder is closed.
  void Terminate() override;
  // Starts the device; the sound is placed at once when the device already plays, else as soon as it does. When
  // the pictures wait for it, the sound starts with the track and the pictures run from when the device is heard
  // playing it: the play waits for that (on the sound thread), within the pictures' bound.
  long Play() override;
  long Pause() override { return PauseDevice(); }
  void Playstop() override { Terminate(); }
  double GetTime() override { return 0.0; }
  bool IsAudioFileEnd() override { return false; }
  void SetTime(double) override {}

  // A picture reaches the output a little after its time (the preview takes one every few 10 ms ticks, then
  // publishes it): the sound is heard that much later too.
  static constexpr double kPictureLagMs = 20.0;

 protected:
  MireluneLib::Decoder* AudioDecoder() override;
  bool ReadsFile() const override { return true; }
  // The end of the track: silence follows until the pictures end.
  bool OnEndOfFile() override { return true; }
  void OnBuffersCreated() override;
  void OnReplaceEnded(bool dropped) override;
  // The sound for where the pictures will be when the buffer is heard. Silence while the device has not been seen
  // playing (what it holds is then dropped and the sound placed). Until the first sound is placed, what the
  // pictures have passed is skipped and what they have not reached yet waits behind silence; after it, the sound
  // is kept on them a few samples at a time (SoundDrift).
  unsigned long FillFromSource(char* destination, unsigned long capacity) override;

 private:
  std::unique_ptr<SoundTrackDecoder> decoder_;
  std::string path_;  // the file's (UTF-8)
  // The file's track opened anew, reading its sound alone; null when it does not open.
  std::unique_ptr<SoundTrackDecoder> OpenTrack() const;
  std::shared_ptr<VideoClock> clock_;
  // Guarded by the refill lock: where the decoder's first sound lies on the pictures' clock (ms), once known, and
  // whether sound was placed in a buffer since Open.
  double soundStartMs_ = 0;
  bool soundStartKnown_ = false;
  bool placed_ = false;
  // From Open until the sound is placed, once the device was seen playing after Play: it is given silence in short
  // buffers (so that it is seen playing soon after it starts), nothing is taken from the track. The placement is
  // asked for once.
  std::atomic<bool> leading_{false};
  std::atomic<bool> placementAsked_{false};
  unsigned long LeadBytes() const;
  // From an Open whose pictures wait for this sound until its first Play.
  std::atomic<bool> startsPictures_{false};
  // The sound queued at the track's start for pictures that no longer wait is dropped: the device is given silence
  // until it plays, then the sound is placed (guarded by the refill lock).
  bool leadAgain_ = false;
  long PlayWithThePictures();
  // The pictures run (the sound did not come, or comes no more): no longer held for it.
  void LetPicturesGo();
  SoundDrift drift_;
  std::vector<int16_t> stretch_;  // the sound of a buffer that is stretched or squeezed
};

}  // namespace SkyvaneLib
