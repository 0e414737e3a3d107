/*
 * Checks the transform, power spectrum and peak search on inputs whose results are known. Then
 * checks CAudioAnalysis, which takes a played PCM buffer, splits it by channel and transforms each
 * channel. It reports a peak frequency and band levels per channel and consumes the samples it
 * took.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/audio/AudioAnalysis.h"
#include "media/audio/Fourier.h"
#include "media/audio/support/AudioTestSupport.h"

using namespace SkyvaneLib;
using audiotest::Pcm;

namespace {

// Returns the message of an std::invalid_argument thrown by f, or an empty string if f returns
// normally; any other exception passes through.
std::string Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(Spectrum, TransformOfAnImpulseAndOfOnes) {
  const float impulse[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float re[8], im[8];
  // A null imaginary input is read as all zeros, so the impulse transforms to 1 in every bin.
  FFT(8, impulse, nullptr, re, im, false);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(re[i], 1.0f, 1e-6) << i;
    EXPECT_NEAR(im[i], 0.0f, 1e-6) << i;
  }
  // Eight ones put their whole sum, 8, in bin 0 and nothing in the other bins.
  FFT(8, ones, nullptr, re, im, false);
  EXPECT_NEAR(re[0], 8.0f, 1e-5);
  for (int i = 1; i < 8; ++i) {
    EXPECT_NEAR(re[i], 0.0f, 1e-5) << i;
    EXPECT_NEAR(im[i], 0.0f, 1e-5) << i;
  }
}

TEST(Spectrum, TransformUsesTheForwardKernel) {
  // cos(2 pi k / 8) + sin(2 pi k / 8) = Re and -Im of e^(2 pi i k / 8): bin 1 holds 4 - 4i.
  float in[8], re[8], im[8];
  for (int k = 0; k < 8; ++k) in[k] = float(std::cos(2 * M_PI * k / 8) + std::sin(2 * M_PI * k / 8));
  FFT(8, in, nullptr, re, im, false);
  EXPECT_NEAR(re[1], 4.0f, 1e-5);
  EXPECT_NEAR(im[1], -4.0f, 1e-5);
  // The input is real, so bin 7 is the conjugate of bin 1.
  EXPECT_NEAR(re[7], 4.0f, 1e-5);
  EXPECT_NEAR(im[7], 4.0f, 1e-5);
}

TEST(Spectrum, ArgumentErrors) {
  float a[8] = {}, b[8] = {};
  EXPECT_EQ(Thrown([&] { FFT(6, a, nullptr, a, b, false); }), "Number of samples must be power of 2");
  EXPECT_EQ(Thrown([&] { FFT(0, a, nullptr, a, b, false); }), "Number of samples must be power of 2");
  EXPECT_EQ(Thrown([&] { FFT(8, a, nullptr, nullptr, b, false); }), "Invalid argument");
  EXPECT_EQ(Thrown([&] { FFT(8, nullptr, nullptr, a, b, false); }), "Invalid argument");
  EXPECT_EQ(Thrown([&] { PowerSpectrum(8, a, nullptr, b); }), "Invalid argument");
  unsigned int index = 7;
  EXPECT_EQ(Thrown([&] { PeakFrequency(8, nullptr, 8000, index); }), "Invalid argument");
  EXPECT_DOUBLE_EQ(PeakFrequency(1, a, 8000, index), -8000.0);  // no bin at all
  EXPECT_EQ(index, 0u);
}

TEST(Spectrum, ToneOfOneKilohertzPeaksAtItsBin) {
  const int n = 2048;
  std::vector<float> tone(n), re(n), im(n), power(n);
  // Bins are 22050 / 2048 = 10.77 Hz wide, so 1000 Hz falls at 92.9 bins. The nearest bin, 93,
  // sits at 93 * 10.77 = 1001.3 Hz, the value expected below.
  for (int i = 0; i < n; ++i) tone[i] = float(10000 * std::sin(2 * M_PI * 1000.0 * i / 22050.0));
  FFT(n, tone.data(), nullptr, re.data(), im.data(), false);
  // Only the first n / 2 bins, up to half the sample rate, are turned into power.
  PowerSpectrum(n / 2, re.data(), im.data(), power.data());
  unsigned int index = 0;
  const double peak = PeakFrequency(n, power.data(), 22050, index);
  EXPECT_EQ(index, 93u);
  EXPECT_NEAR(peak, 1001.3, 0.1);
}

// A PCM buffer with a 1 kHz tone in the left channel and a 3 kHz tone in the right.
std::vector<int16_t> StereoTones(int frames, double rate) {
  std::vector<int16_t> pcm(2 * frames);
  for (int i = 0; i < frames; ++i) {
    pcm[2 * i] = int16_t(8000 * std::sin(2 * M_PI * 1000.0 * i / rate));
    pcm[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * 3000.0 * i / rate));
  }
  return pcm;
}

TEST(AudioAnalysis, AnalysesEachChannelOfAPlayedBuffer) {
  CAudioAnalysis analysis;
  analysis.Resize(2048);
  const std::vector<int16_t> pcm = StereoTones(2048, 22050);
  // 2048 stereo frames of 16-bit samples make 8192 bytes. The 11 Hz tolerance below is about one
  // bin width at 22050 Hz.
  analysis.ComputeFFT(reinterpret_cast<const char*>(pcm.data()), 8192, Pcm(2, 22050, 16));
  EXPECT_NEAR(analysis.PeakFrequency(0), 1000.0, 11.0);
  EXPECT_NEAR(analysis.PeakFrequency(1), 3000.0, 11.0);
  EXPECT_EQ(analysis.SampleCount(), 0u);  // consumed
  EXPECT_GT(analysis.Band(0, 12), analysis.Band(0, 0));  // 1000 Hz band over 30 Hz
}

TEST(AudioAnalysis, BandsLookedUpBelowHalfTheSampleRate) {
  struct Case {
    unsigned long rate;
    int looked;
  } cases[] = {{22050, 20}, {8000, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    CAudioAnalysis analysis;
    analysis.Resize(512);
    std::vector<int16_t> impulse(512, 0);  // a flat spectrum: every bin's power is 1e8
    impulse[0] = 10000;
    analysis.ComputeFFT(reinterpret_cast<const char*>(impulse.data()), 1024, Pcm(1, c.rate, 16));
    int looked = 0;
    // Counts the bands holding any power. There are fewer at 8000 Hz than at 22050 Hz, since bands
    // above half the sample rate have no bins to read.
    for (int band = 0; band < CAudioAnalysis::BANDS; ++band) looked += analysis.Band(0, band) > 0;
    EXPECT_EQ(looked, c.looked);
  }
}

TEST(AudioAnalysis, ChannelSplit) {
  CAudioAnalysis analysis;
  analysis.Resize(4);
  const unsigned char eight[4] = {0, 128, 255, 130};
  EXPECT_TRUE(analysis.GetAudioData(reinterpret_cast<const char*>(eight), 4, Pcm(1, 8000, 8)));
  EXPECT_EQ(analysis.SampleCount(), 4u);
  EXPECT_FALSE(analysis.GetAudioData(reinterpret_cast<const char*>(eight), 4, Pcm(2, 8000, 24)));
  EXPECT_EQ(analysis.SampleCount(), 4u);  // unchanged
  // Four bytes fall short of an 8-byte four-channel frame yet are accepted, while the single byte
  // in the next call is refused.
  EXPECT_TRUE(analysis.GetAudioData(reinterpret_cast<const char*>(eight), 4, Pcm(4, 8000, 16)));  // samples are there
  EXPECT_FALSE(analysis.GetAudioData(reinterpret_cast<const char*>(eight), 1, Pcm(2, 8000, 16)));  // no frame
}

// Lengths that are not powers of two: the analysis stays inside the buffer (checked by the sanitizer build).
TEST(AudioAnalysis, OddLengthsStayInsideTheBuffer) {
  for (unsigned long length : {7ul, 31ul, 100ul, 1023ul, 8191ul, 18431ul, 18432ul}) {
    SCOPED_TRACE(length);
    // The array is exactly length bytes, so a read even one byte past the end falls outside the
    // allocation. length / 4 sizes the analysis as for stereo 16-bit data, so 18432 gives 4608.
    std::unique_ptr<char[]> exact(new char[length]);
    std::memset(exact.get(), 0x11, length);
    CAudioAnalysis analysis;
    analysis.Resize(length / 4);
    analysis.ComputeFFT(exact.get(), length, Pcm(2, 44100, 16));
    EXPECT_EQ(analysis.SampleCount(), 0u);
  }
}

}  // namespace
