#pragma once

namespace Tavrin
{

// One-shot rate conversion of an impulse response (linear phase, 2 % transition band),
// writing exactly outputLength samples (zeros past the converted signal). Level is left
// as the converter gives it. False (output zeroed) when the rates or lengths are unusable
// or the converter failed.
bool resampleImpulseResponse (const float* input, int inputLength, float* output, int outputLength, float sourceRate,
                              float targetRate);

} // namespace Tavrin
