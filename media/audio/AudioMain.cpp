/*
 * Fills the PCM format record shared by every audio source.
 */
#include "media/audio/AudioMain.h"

namespace SkyvaneLib {

CAudioMainUI::CAudioMainUI() = default;

void CAudioMainUI::WaveInitFormat(unsigned short channels, unsigned long samplesPerSec, unsigned short bitsPerSample) {
  WAVEFORMATEX* format = m_WaveFormat;
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = channels;
  format->nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
  format->wBitsPerSample = bitsPerSample;
  format->nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  // Example: 2 channels, 16 bits and 22050 Hz give a block align of 4 and 88200 bytes a second.
  format->nAvgBytesPerSec = static_cast<DWORD>(channels * bitsPerSample * samplesPerSec / 8);
  format->cbSize = 0;
}

}  // namespace SkyvaneLib
