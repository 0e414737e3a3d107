/*
 * Applies software volume to sound in place. ComputeVolume checks the format and counts whole
 * frames, then scales their samples through Scale16 or Scale8, which both use Scaled's truncation.
 */
#include "media/audio/AudioVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace SkyvaneLib {

namespace {

// trunc(sample x percent / 100): the product in single precision, the division in double, then clamped.
inline double Scaled(int sample, float percent) {
  return std::trunc(static_cast<double>(static_cast<float>(sample) * percent) / 100.0);
}

void Scale16(char* bytes, unsigned long samples, float percent) {
  for (unsigned long i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, bytes + 2 * i, sizeof s);
    // memcpy reads and writes the sample without needing aligned bytes. For example, 20000 at 200
    // percent gives 40000, which is clamped to 32767.
    s = static_cast<int16_t>(std::clamp(Scaled(s, percent), -32768.0, 32767.0));
    std::memcpy(bytes + 2 * i, &s, sizeof s);
  }
}

void Scale8(char* bytes, unsigned long samples, float percent) {
  auto* data = reinterpret_cast<unsigned char*>(bytes);
  for (unsigned long i = 0; i < samples; ++i) {
    // 8-bit samples are unsigned around 128. For example, 200 at 50 percent becomes 128 + trunc(72
    // x 50 / 100) = 164.
    data[i] = static_cast<unsigned char>(std::clamp(128.0 + Scaled(data[i] - 128, percent), 0.0, 255.0));
  }
}

}  // namespace

bool ComputeVolume(char* bytes, unsigned long count, const WaveFormat& format, float percent) {
  if (count == 0) return true;
  const unsigned bits = format->wBitsPerSample;
  const unsigned channels = format->nChannels;
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return false;
  // Bytes short of a whole frame stay unscaled. For example, 7 bytes of 16-bit stereo make 1
  // frame, and the last 3 bytes are left as they are.
  const unsigned long frames = count / (channels * bits / 8);
  if (bits == 16) Scale16(bytes, frames * channels, percent);
  else Scale8(bytes, frames * channels, percent);
  return frames > 0;
}

}  // namespace SkyvaneLib
