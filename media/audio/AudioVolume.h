// The software volume of the audio sources, applied in place to PCM bytes.
#pragma once

#include "media/audio/WaveRecords.h"

namespace SkyvaneLib {

// Scales count bytes of 8- or 16-bit mono or stereo sound by percent: a sample s becomes trunc(s x percent / 100)
// (8 bits around the silence value 128), kept within the sample's range. False when nothing was scaled: another
// sample width or channel count (the bytes stay as they are), or too few bytes for one frame; count 0 is true.
bool ComputeVolume(char* bytes, unsigned long count, const WaveFormat& format, float percent);

}  // namespace SkyvaneLib
