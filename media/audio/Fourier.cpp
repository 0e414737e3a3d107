#include "media/audio/Fourier.h"

#include <cmath>
#include <stdexcept>

namespace SkyvaneLib {

namespace {

const char kInvalid[] = "Invalid argument";

unsigned int ReverseBits(unsigned int value, unsigned int bits) {
  unsigned int reversed = 0;
  for (unsigned int i = 0; i < bits; ++i, value >>= 1) reversed = (reversed << 1) | (value & 1);
  return reversed;
}

}  // namespace

// Radix-2 decimation in time with the kernel e^(-2 pi i jk / n): bit-reversed copy, then butterflies of growing
// block size. A block's twiddle factors come from the recurrence a(k) = 2 cos(step) a(k-1) - a(k-2), started from
// the angles -2 step and -step, in double precision; the step is negative so that a(k) = e^(-2 pi i k / block).
void FFT(unsigned int n, const float* realIn, const float*, float* realOut, float* imagOut, bool) {
  if (!realIn || !realOut || !imagOut) throw std::invalid_argument(kInvalid);
  if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("Number of samples must be power of 2");
  unsigned int bits = 0;
  while ((1u << bits) < n) ++bits;
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int j = ReverseBits(i, bits);
    realOut[j] = realIn[i];
    imagOut[j] = 0.0f;
  }
  for (unsigned int block = 2; block <= n; block <<= 1) {
    const double delta = -2.0 * M_PI / block;
    const double sin2 = std::sin(-2.0 * delta), sin1 = std::sin(-delta);
    const double cos2 = std::cos(-2.0 * delta), cos1 = std::cos(-delta);
    const double w = 2.0 * cos1;
    const unsigned int half = block / 2;
    for (unsigned int start = 0; start < n; start += block) {
      double ar1 = cos1, ar2 = cos2, ai1 = sin1, ai2 = sin2;
      for (unsigned int j = start; j < start + half; ++j) {
        const double ar = w * ar1 - ar2;
        ar2 = ar1;
        ar1 = ar;
        const double ai = w * ai1 - ai2;
        ai2 = ai1;
        ai1 = ai;
        const unsigned int k = j + half;
        const double tr = ar * realOut[k] - ai * imagOut[k];
        const double ti = ar * imagOut[k] + ai * realOut[k];
        realOut[k] = static_cast<float>(realOut[j] - tr);
        imagOut[k] = static_cast<float>(imagOut[j] - ti);
        realOut[j] = static_cast<float>(realOut[j] + tr);
        imagOut[j] = static_cast<float>(imagOut[j] + ti);
      }
    }
  }
}

void PowerSpectrum(unsigned int n, const float* real, const float* imag, float* out) {
  if (!real || !imag || !out) throw std::invalid_argument(kInvalid);
  for (unsigned int i = 0; i < n; ++i) out[i] = real[i] * real[i] + imag[i] * imag[i];
}

double PeakFrequency(unsigned int n, const float* power, double sampleRate, unsigned int& index) {
  if (!power) throw std::invalid_argument(kInvalid);
  int best = -1;
  double strongest = -1.0;
  for (unsigned int i = 0; i < n / 2; ++i) {
    if (power[i] > strongest) {
      strongest = power[i];
      best = static_cast<int>(i);
    }
  }
  index = best < 0 ? 0 : static_cast<unsigned int>(best);
  return n == 0 ? 0.0 : best * sampleRate / n;
}

}  // namespace SkyvaneLib
