#pragma once

namespace Tavrin
{

// Replaces the spectrum of an n-point real FFT (n a power of two; re and im hold n/2 + 1
// bins, X[k] = sum x[j] e^(-2 pi i j k / n)) by the minimum-phase spectrum of the same
// magnitudes: the phase comes from the folded real cepstrum of the log magnitude, with
// magnitudes more than floorDb below the peak raised to that floor for the logarithm
// only. Bin 0 becomes 0. False when n is no power of two of at least 4.
bool makeMinimumPhaseSpectrum (double* re, double* im, int n, double floorDb);

// Converts an IR of inputLength samples at sourceRate to outputLength samples at targetRate
// keeping only its magnitude response, with minimum phase rebuilt at the new rate. The IR is
// zero-padded to a power of two. Levels follow the rate converter (scale with
// targetRate / sourceRate). False (output zeroed) on unusable arguments.
bool resampleImpulseResponseMinimumPhase (const float* input, int inputLength, float* output, int outputLength,
                                          float sourceRate, float targetRate);

} // namespace Tavrin
