// An audio file (kind 10), played with a decoder of its own: position, seeking, end of file, and a drain before
// pausing.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/StdString.h"
#include "media/audio/AudioFileSource.h"

namespace SkyvaneLib {

class UIFileAudio : public CAudioFileSource {
 public:
  UIFileAudio();
  ~UIFileAudio() override;

  // output: the wave-out device; data: the file path. 1 when the file cannot be opened or has no sound.
  long InitAudio(int output, int number, void* data) override;
  using CAudioFileSource::InitAudio;
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_AUDIO; }
  // The shutdown handshake, then the decoder is closed and deleted.
  void Terminate() override;
  long Play() override;
  // Lets 16 buffers come back (at most 1 s; none when nothing is queued), then pauses the device.
  long Pause() override;
  void Playstop() override { Terminate(); }
  double GetTime() override;
  // Once the decoder has run out and the device has played the file's last sound (as seen at its next refill, on
  // its own thread: asks the device nothing).
  bool IsAudioFileEnd() override;
  // Buffers handed back during the seek stay out of the queue until it is over.
  void SetTime(double seconds) override;
  // "Boucle": on, the file's end is followed by its start in the same buffers (the next pass's sound is queued
  // before the last one's end plays, so a loop point has no silence) and the file never ends; off, it ends.
  void SetLoop(bool loop) { loop_.store(loop); }

  int GetChannels() const { return channels_; }
  int GetBitRate() const { return bitRate_; }
  int GetSampleRate() const { return sampleRate_; }

 protected:
  MireluneLib::Decoder* AudioDecoder() override { return decoder_.get(); }
  bool ReadsFile() const override { return true; }
  bool OnEndOfFile() override;
  void OnBuffersCreated() override;
  bool RefillAllowed() override;
  unsigned long FillFromSource(char* destination, unsigned long capacity) override;

 private:
  CStdString path_;
  std::unique_ptr<MireluneLib::Decoder> decoder_;
  int channels_ = 0;
  int bitRate_ = 0;
  int sampleRate_ = 0;
  int bitsPerSample_ = 16;
  std::atomic<bool> seeking_{false};
  std::atomic<bool> endOfFile_{false};
  std::atomic<bool> loop_{false};
  bool decoderEnded_ = false;  // guarded by the refill lock
  // Where the file's sound ends in what the device plays, once the decoder has run out; -1 before.
  std::atomic<int64_t> soundEnd_{-1};
};

}  // namespace SkyvaneLib
