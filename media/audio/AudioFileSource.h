// What the two file sources share: decoded 16-bit chunks from a video file library decoder, staged and packed
// into the refill engine's buffers. The video file's sound track (CAudioVideoUI) uses its video source's decoder
// without reading the file; the audio file (UIFileAudio) owns a decoder and reads the file itself.
#pragma once

#include <memory>

#include "media/audio/AudioMain.h"
#include "media/audio/WaveOutEngine.h"

namespace MireluneLib {
class Decoder;
}

namespace SkyvaneLib {

class CAudioFileSource : public CAudioMainUI, public WaveOutEngine {
 public:
  enum { STAGING_SAMPLES = 288000 };  // 576000 bytes, the decoder's largest block

  ~CAudioFileSource() override;

  long InitAudio(int, int) override { return 1; }
  long InitAudio() override { return 1; }
  // Opens the device and makes 16 buffers of about 60 ms each, whatever the size of the decoder's blocks; Play
  // fills and queues them. 1 without a decoder with sound; else the device's result.
  long Open() override;
  long AudioDataDone(uint64_t unused, int64_t buffer) override;
  unsigned int GetIdWaveOut() override { return EngineDeviceId(); }
  WaveStatus GetDeviceStatus() override { return EngineStatus(); }
  void SetVolume(float percent) override { SetEngineVolume(percent); }
  bool DeviceLeftBehind() const override { return WaveOutEngine::DeviceLeftBehind(); }
  bool DeviceLost() const override { return WaveOutEngine::DeviceLost(); }

 protected:
  // errorTag starts the decoder failure lines ("Error CAudioVideoUI", "Error").
  CAudioFileSource(const WaveOutTexts& texts, const char* errorTag);

  virtual MireluneLib::Decoder* AudioDecoder() = 0;
  // Whether the next block is read from the file (else only packets already queued are decoded).
  virtual bool ReadsFile() const = 0;
  // The decoder said the file ended; false when that is a failure like any other for this source.
  virtual bool OnEndOfFile() { return false; }
  // After the buffers exist and before they are queued.
  virtual void OnBuffersCreated() {}

  bool AllocateStaging();
  // The next decoded block, staged; the staging area in every case, its byte count in GetAudioSize().
  short* GetDataAudio();
  unsigned long GetAudioSize() const { return stagingBytes_; }
  // Packs decoded blocks into a buffer until it is full; what does not fit goes into the next one.
  unsigned long FillFromSource(char* destination, unsigned long capacity) override {
    return MoveSound(destination, capacity);
  }
  // Moves at most `bytes` of decoded sound into `destination`, or passes them over when it is null, decoding blocks
  // as they are needed; stops early when the decoder has nothing more. The bytes moved.
  unsigned long MoveSound(char* destination, unsigned long bytes);
  // Decodes a block when none is staged; false when the decoder has nothing.
  bool StageSound();
  // Bytes of decoded sound moved or passed over since the buffers were made.
  uint64_t SoundTaken() const { return taken_; }
  // Forgets the rest of the staged block (after a seek); the caller holds the refill lock or plays nothing.
  void DropStaged() { stagingBytes_ = stagingUsed_ = 0; }
  // The decoder was placed at its start again: the sound is taken from there, nothing of it taken yet.
  void TakeFromStart() {
    DropStaged();
    taken_ = 0;
  }

  const char* className_;

 private:
  const char* errorTag_;
  std::unique_ptr<short[]> staging_;
  unsigned long stagingBytes_ = 0;
  unsigned long stagingUsed_ = 0;  // bytes of the staged block already in a buffer
  uint64_t taken_ = 0;
};

}  // namespace SkyvaneLib
