// The numeric part of the spectrum analysis: a forward FFT, the power spectrum and the strongest bin.
// Errors throw std::invalid_argument carrying "Invalid argument" or "Number of samples must be power of 2".
#pragma once

namespace SkyvaneLib {

// Forward complex transform of n real samples (n a power of two) into realOut and imagOut. imagIn and inverse
// are accepted and not read: the input's imaginary part is 0 and the transform is always forward.
void FFT(unsigned int n, const float* realIn, const float* imagIn, float* realOut, float* imagOut, bool inverse);

// out[i] = real[i]^2 + imag[i]^2 for i < n.
void PowerSpectrum(unsigned int n, const float* real, const float* imag, float* out);

// The first strongest of bins 0 to n/2 - 1: stores its index, returns index x sampleRate / n. With no bin
// (n below 2) the index stays 0 and the result is -sampleRate / n (0 for n = 0).
double PeakFrequency(unsigned int n, const float* power, double sampleRate, unsigned int& index);

}  // namespace SkyvaneLib
