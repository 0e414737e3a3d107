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

unsigned long CAudioFileSource::TakeCurrentBlock() {
  Decoder* decoder = AudioDecoder();
  if (!decoder) return 0;
  std::free(decoder->getAudioSamples());
  const int32_t size = decoder->getAudioSamplesSize();
  return size > 0 ? static_cast<unsigned long>(size) : 0;
}

long CAudioFileSource::Open() {
  if (IsDeviceOpen()) return 1;
  const HRESULT opened = OpenDevice(outputDevice_, m_WaveFormat);
  const unsigned long block = TakeCurrentBlock();
  if (block == 0) return 1;
  const uint64_t bytes = static_cast<uint64_t>(block) * m_WaveFormat->nBlockAlign;
  if (bytes == 0 || !CreateBuffers(bytes, block)) return 1;
  OnBuffersCreated();
  if (opened != 0) return opened;
  for (int i = 0; i < NUM_BUFFERS; ++i) {
    if (HRESULT r = QueueBuffer(Buffer(i))) return r;
  }
  return 0;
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

// Decoded blocks one after the other; a block that does not fit is cut, an empty one silences the buffer.
unsigned long CAudioFileSource::FillFromSource(char* destination, unsigned long capacity) {
  unsigned long filled = 0;
  CStdString text;
  while (filled < capacity) {
    const short* block = GetDataAudio();
    const unsigned long bytes = GetAudioSize();
    if (!block) {
      text.Format("%s::AudioDataDone buff_audio == NULL", className_);
      TraceFailure("AudioDataDone", __LINE__, text.GetData());
      return 0;
    }
    if (bytes == 0) {
      text.Format("%s::AudioDataDone dwBytes == 0", className_);
      TraceFailure("AudioDataDone", __LINE__, text.GetData());
      return 0;
    }
    if (bytes > capacity) {
      text.Format("%s::AudioDataDone Limit m_nBufferSize", className_);
      TraceFailure("AudioDataDone", __LINE__, text.GetData());
      return filled;
    }
    if (filled + bytes > capacity) {
      text.Format("%s::AudioDataDone len_pos + dwBytes < m_nBufferSize (%d) < (%d) ", className_,
                  static_cast<int>(filled + bytes), static_cast<int>(capacity));
      TraceFailure("AudioDataDone", __LINE__, text.GetData());
      std::memcpy(destination + filled, block, capacity - filled);
      return capacity;
    }
    std::memcpy(destination + filled, block, bytes);
    filled += bytes;
  }
  return filled;
}

}  // namespace SkyvaneLib
