/*
 * Converts between FFTW's interleaved spectrum and the packed layout, whose imaginary parts have
 * the opposite sign, and passes split spectra straight to the shared helpers. Samples go through
 * the transform's double buffers, so float and double callers share one path and in-place calls
 * work.
 */
#include "dsp/fft/OouraFFTProcessor.h"

namespace Tavrin
{

void OouraFFTProcessor::init (std::size_t n)
{
    if (n == size)
        return;
    size = 0;
    scale = 0.0;
    // The packed layout needs an even size; odd or tiny sizes leave the processor empty.
    if (n < 2 || (n & 1) != 0 || ! transform.init (n))
    {
        // An odd size is rejected before transform.init runs, so the previous transform would
        // survive; the split methods test the transform's size, not this one, and would go on
        // using it.
        transform.init (0);
        return;
    }
    size = n;
    scale = 1.0 / static_cast<double> (n);
}

// Writes size + 2 values. For size 8, bins 1 to 3 fill out[2] to out[7], Nyquist goes to out[8]
// and out[9] is 0. out may be in, as the samples are copied before anything is written.
template <typename S>
void OouraFFTProcessor::forwardPacked (const S* in, S* out)
{
    if (size == 0)
        return;
    transform.forwardFrom (in);
    const double* X = transform.spectrum();
    const std::size_t half = size / 2;
    out[0] = static_cast<S> (X[0]);
    out[1] = S (0);
    for (std::size_t k = 1; k < half; ++k)
    {
        out[2 * k] = static_cast<S> (X[2 * k]);
        out[2 * k + 1] = static_cast<S> (-X[2 * k + 1]);
    }
    out[size] = static_cast<S> (X[2 * half]);
    out[size + 1] = S (0);
}

// Undoes the sign flip of forwardPacked and forces the DC and Nyquist imaginary parts to 0,
// whatever packed holds there. packed is read completely before out is written.
template <typename S>
void OouraFFTProcessor::inversePacked (S* out, const S* packed)
{
    if (size == 0)
        return;
    double* X = transform.spectrum();
    const std::size_t half = size / 2;
    X[0] = static_cast<double> (packed[0]);
    X[1] = 0.0;
    for (std::size_t k = 1; k < half; ++k)
    {
        X[2 * k] = static_cast<double> (packed[2 * k]);
        X[2 * k + 1] = -static_cast<double> (packed[2 * k + 1]);
    }
    X[2 * half] = static_cast<double> (packed[size]);
    X[2 * half + 1] = 0.0;
    transform.inverseTo (out, scale);
}

void OouraFFTProcessor::forwardInPlace (float* data) { forwardPacked (data, data); }
void OouraFFTProcessor::forward (const float* in, float* out) { forwardPacked (in, out); }
void OouraFFTProcessor::forwardSplit (const float* in, float* re, float* im) { forwardToSplit (transform, in, re, im); }
void OouraFFTProcessor::inverseSplit (float* out, const float* re, const float* im)
{
    inverseFromSplit (transform, out, re, im, scale);
}
void OouraFFTProcessor::forwardInPlaceDouble (double* data) { forwardPacked (data, data); }
void OouraFFTProcessor::forwardDouble (const double* in, double* out) { forwardPacked (in, out); }
void OouraFFTProcessor::forwardComplex (const double* in, double* re, double* im)
{
    forwardToSplit (transform, in, re, im);
}
void OouraFFTProcessor::inverseComplex (double* out, const double* re, const double* im)
{
    inverseFromSplit (transform, out, re, im, scale);
}
void OouraFFTProcessor::inverse (float* out, const float* packed) { inversePacked (out, packed); }
void OouraFFTProcessor::inverseInPlaceDouble (double* data) { inversePacked (data, data); }

} // namespace Tavrin
