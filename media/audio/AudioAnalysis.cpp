/*
 * Fills the per-channel results that CAudioAnalysis keeps. ComputeFFT picks how many bytes to
 * analyse, GetAudioData splits them into the left and right arrays, and AnalyseChannel runs the
 * transform, power spectrum, peak and band lookup on each channel. Resize must size the arrays
 * first, because GetAudioData never takes more frames than they hold; after Clear it takes none.
 */
#include "media/audio/AudioAnalysis.h"

#include <algorithm>
#include <cstring>

#include "media/audio/Fourier.h"

namespace SkyvaneLib {

const int CAudioAnalysis::kBandFrequencies[BANDS] = {30,  60,  100, 160,  240,  300,  350,  400,  440,  500,
                                                     600, 800, 1000, 1500, 2000, 2600, 3000, 4000, 6000, 8000};

void CAudioAnalysis::Resize(size_t length) {
  for (std::vector<float>* array : {&left_, &right_, &real_, &imag_, &power_}) array->assign(length, 0.0f);
  samples_ = 0;
}

void CAudioAnalysis::Clear() {
  for (std::vector<float>* array : {&left_, &right_, &real_, &imag_, &power_}) {
    array->clear();
    array->shrink_to_fit();
  }
  samples_ = 0;
}

bool CAudioAnalysis::GetAudioData(const char* bytes, unsigned long count, const WaveFormat& format) {
  const unsigned bits = format->wBitsPerSample;
  const unsigned channels = format->nChannels;
  // A width other than 8 or 16 changes nothing; an unusual channel count keeps the last split, so
  // the answer is whether one is still held.
  if (bits != 8 && bits != 16) return false;
  if (channels != 1 && channels != 2) return samples_ != 0;
  // Frames are bytes divided by channels times bytes per sample, capped by the arrays: 1000 bytes
  // of 16-bit stereo give 250.
  const size_t frames = std::min<size_t>(count / (channels * bits / 8), left_.size());
  auto sample = [&](size_t index) -> float {
    if (bits == 8) return (static_cast<unsigned char>(bytes[index]) - 128) * 64.0f;
    int16_t value;
    std::memcpy(&value, bytes + 2 * index, sizeof value);
    return value;
  };
  for (size_t i = 0; i < frames; ++i) {
    left_[i] = sample(i * channels);
    // The last channel's sample: the same as the left one for mono, the second one for stereo.
    right_[i] = sample(i * channels + channels - 1);
  }
  samples_ = frames;
  return frames > 0;
}

void CAudioAnalysis::ComputeFFT(const char* bytes, unsigned long count, const WaveFormat& format) {
  unsigned long analysed = count;
  // Example: 1000 is not a power of two and 1000 mod 32 = 8, so 256 bytes are analysed; for 16-bit
  // stereo these are 64 frames, and n = 64.
  if (count & (count - 1)) analysed = std::min<unsigned long>(1ul << (count % 32), count);
  if (!GetAudioData(bytes, analysed, format)) return;
  unsigned int n = 1;
  while (n * 2 <= samples_) n *= 2;
  const double rate = format->nSamplesPerSec;
  AnalyseChannel(0, left_, n, rate);
  if (format->nChannels == 2) AnalyseChannel(1, right_, n, rate);
  // Reset so that a later call with an unusual channel count reports no samples.
  samples_ = 0;
}

void CAudioAnalysis::AnalyseChannel(int channel, const std::vector<float>& samples, unsigned int n,
                                    double sampleRate) {
  FFT(n, samples.data(), nullptr, real_.data(), imag_.data(), false);
  PowerSpectrum(n / 2, real_.data(), imag_.data(), power_.data());
  unsigned int index = 0;
  // Qualified because, inside the class, the member PeakFrequency(int) would hide the free
  // function.
  peak_[channel] = SkyvaneLib::PeakFrequency(n, power_.data(), sampleRate, index);
  for (int band = 0; band < BANDS; ++band) {
    const int f = kBandFrequencies[band];
    // The bin at or below f: with n = 64 at 22050 Hz, 1000 Hz reads bin 2 (1000 x 64 / 22050 =
    // 2.9). Bands at or above half the rate are skipped and keep their earlier value.
    if (f < sampleRate / 2) bands_[channel][band] = power_[static_cast<size_t>(f * static_cast<double>(n) / sampleRate)];
  }
}

}  // namespace SkyvaneLib
