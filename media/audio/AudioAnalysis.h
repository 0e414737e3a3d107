// The spectrum analysis each wave-out refill runs over the sound it just played: per channel, the power
// spectrum, its strongest frequency and the values at 20 band frequencies. Nothing in the program reads the
// results; they are kept for tests and benchmarks until the next buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "media/audio/WaveRecords.h"

namespace SkyvaneLib {

class CAudioAnalysis {
 public:
  enum { BANDS = 20 };
  static const int kBandFrequencies[BANDS];

  // The five arrays (left, right, real, imaginary, power) hold `length` values, all 0; the sample count is 0.
  void Resize(size_t length);
  void Clear();

  // Splits PCM bytes into the left and right arrays (mono goes to both) and sets the sample count; 8-bit samples
  // become (byte - 128) x 64. False for widths other than 8 and 16 bits (nothing changed) or when no sample was
  // taken; other channel counts change nothing and answer whether samples are already there. Never more
  // samples than the arrays hold.
  bool GetAudioData(const char* bytes, unsigned long count, const WaveFormat& format);

  // The analysis of one buffer: over its length when that is a power of two, else over 2^(length mod 32) bytes,
  // never past the buffer; the transform takes the largest power of two of samples the split gave.
  void ComputeFFT(const char* bytes, unsigned long count, const WaveFormat& format);

  uint64_t SampleCount() const { return samples_; }
  double PeakFrequency(int channel) const { return peak_[channel]; }
  float Band(int channel, int band) const { return bands_[channel][band]; }

 private:
  void AnalyseChannel(int channel, const std::vector<float>& samples, unsigned int n, double sampleRate);

  std::vector<float> left_, right_, real_, imag_, power_;
  uint64_t samples_ = 0;
  double peak_[2] = {0, 0};
  float bands_[2][BANDS] = {};
};

}  // namespace SkyvaneLib
