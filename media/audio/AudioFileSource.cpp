#include "media/audio/AudioFileSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/TraceFunc.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

using MireluneLib::Decoder;

CAudioFileSource::CAudioFileSource(const WaveOutTexts& texts, const char* errorTag)
    : WaveOutEngine(texts), className_(texts.className), errorTag_(errorTag) {
  WaveInitFormat(2, 22050, 16);
}

CAudioFileSource::~CAudioFileSource() = default;

bool CAudioFileSource::AllocateStaging() {
  staging_.reset(new (std::nothrow) short[STAGING_SAMPLES]());
  stagingBytes_ = 0;
  return staging_ != nullptr;
}

long CAudioFileSource::Open() {
  if (IsDeviceOpen()) return 1;
  const HRESULT opened = OpenDevice(outputDevice_, m_WaveFormat);
  Decoder* decoder = AudioDecoder();
  if (!decoder || !decoder->isAudioPresent()) return 1;
  // Not from the decoder's first block, which may be short (an MP3's encoder delay is cut from it).
  const uint64_t bytes = BufferSize(m_WaveFormat->nAvgBytesPerSec);
  if (bytes == 0 || !CreateBuffers(bytes, bytes / m_WaveFormat->nBlockAlign)) return 1;
  DropStaged();
  taken_ = 0;
  OnBuffersCreated();
  // Nothing is queued yet: Play fills the buffers with the sound and queues them, so that the sound is the first
  // thing the device plays rather than a second of silence queued ahead of it.
  return opened;
}

long CAudioFileSource::AudioDataDone(uint64_t, int64_t buffer) { return Refill(reinterpret_cast<WaveBuffer*>(buffer)); }

short* CAudioFileSource::GetDataAudio() {
  stagingBytes_ = 0;
  Decoder* decoder = AudioDecoder();
  if (!decoder || !staging_) return staging_.get();
  const MireluneLib::ReturnCode r = decoder->nextAudioFrame(ReadsFile());
  CStdString text;
  if (r == MireluneLib::OkCode) {
    if (!decoder->isAudioPresent()) return staging_.get();
    int16_t* samples = decoder->getAudioSamples();
    const int32_t size = decoder->getAudioSamplesSize();
    if (samples && size > 0) {
      stagingBytes_ = std::min<unsigned long>(static_cast<unsigned long>(size), STAGING_SAMPLES * sizeof(short));
      std::memcpy(staging_.get(), samples, stagingBytes_);
    } else {
      text.Format("%s param AudioSamplesSize AudioSamples getAudioSamples", errorTag_);
      TraceFailure("GetDataAudio", __LINE__, text.GetData());
    }
    std::free(samples);
  } else if (r != MireluneLib::VideoEndError || !OnEndOfFile()) {
    text.Format("%s setFrameByTime", errorTag_);
    TraceFailure("GetDataAudio", __LINE__, text.GetData());
  }
  return staging_.get();
}

bool CAudioFileSource::StageSound() {
  if (stagingUsed_ < stagingBytes_) return true;
  stagingUsed_ = 0;
  CStdString text;
  if (!GetDataAudio()) {
    text.Format("%s::AudioDataDone buff_audio == NULL", className_);
    TraceFailure("AudioDataDone", __LINE__, text.GetData());
    return false;
  }
  if (GetAudioSize() == 0) {
    text.Format("%s::AudioDataDone dwBytes == 0", className_);
    TraceFailure("AudioDataDone", __LINE__, text.GetData());
    return false;
  }
  return true;
}

// Decoded blocks one after the other, a block running on into the next buffer when it does not fit. When the
// decoder has nothing, what was moved plays and silence follows.
unsigned long CAudioFileSource::MoveSound(char* destination, unsigned long bytes) {
  unsigned long moved = 0;
  while (moved < bytes && StageSound()) {
    const unsigned long n = std::min(bytes - moved, stagingBytes_ - stagingUsed_);
    if (destination)
      std::memcpy(destination + moved, reinterpret_cast<const char*>(staging_.get()) + stagingUsed_, n);
    stagingUsed_ += n;
    moved += n;
  }
  taken_ += moved;
  return moved;
}

}  // namespace SkyvaneLib
