#pragma once

#include <cstdint>
#include <vector>

// The signal kit every audio test uses: known signals in, simple measurements out. All signals
// are double; convert at the call site when a processor runs in float.
namespace KorvelTest::Signals
{

std::vector<double> sine (double frequency, double sampleRate, int numSamples, double amplitude = 1.0,
                          double phase = 0.0);
std::vector<double> impulse (int numSamples, int position = 0, double amplitude = 1.0);
std::vector<double> step (int numSamples, int position = 0, double amplitude = 1.0);
// Exponential sine sweep from f0 to f1 over the whole length.
std::vector<double> sweep (double f0, double f1, double sampleRate, int numSamples, double amplitude = 1.0);
// Uniform white noise in [-amplitude, amplitude], the same for the same seed on every machine.
std::vector<double> noise (int numSamples, uint32_t seed = 1, double amplitude = 1.0);

std::vector<float> toFloat (const std::vector<double>& x);
std::vector<double> toDouble (const std::vector<float>& x);

// Magnitude of the component at `frequency` (a single-bin DFT over x[start, start + length)),
// scaled so that a sine of amplitude A reads A when the window holds whole periods.
double magnitudeAt (const double* x, int length, double frequency, double sampleRate);
double magnitudeAt (const std::vector<double>& x, double frequency, double sampleRate, int start = 0, int length = -1);

double rms (const double* x, int length);
double rms (const std::vector<double>& x, int start = 0, int length = -1);
double peak (const std::vector<double>& x, int start = 0, int length = -1);

// The lag (in samples, 0..maxLag) at which y best matches x delayed, by cross-correlation.
int delayByCrossCorrelation (const std::vector<double>& x, const std::vector<double>& y, int maxLag);

// The frequency response of an impulse response at one frequency: |H| and arg H.
double responseMagnitude (const std::vector<double>& impulseResponse, double frequency, double sampleRate);
double responsePhase (const std::vector<double>& impulseResponse, double frequency, double sampleRate);

inline double toDecibels (double gain) { return gain > 0.0 ? 20.0 * __builtin_log10 (gain) : -400.0; }
inline double fromDecibels (double dB) { return __builtin_pow (10.0, dB / 20.0); }

// Energy of everything that is not a harmonic of f0 below 20 kHz, against the fundamental
// (dB): a Blackman-Harris DFT over `length` samples from `start`, each harmonic's main lobe
// left out.
double nonHarmonicDb (const std::vector<double>& y, double f0, double rate, int start, int length);

// Direct convolution, the reference for every FFT convolution test.
std::vector<double> convolve (const std::vector<double>& x, const std::vector<double>& h);

} // namespace KorvelTest::Signals
