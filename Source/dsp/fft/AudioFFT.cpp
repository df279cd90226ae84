/*
 * Runs split-spectrum FFTs and circular convolution on FFTW transforms. init chooses the route:
 * multiples of 32 from 32 up run in single precision, other sizes in double precision through the
 * fallback, and later calls follow that choice. Each call works in the object's own buffers, so
 * calls on one object must not overlap. Before a successful init they write nothing.
 */
#include "dsp/fft/AudioFFT.h"

#include <algorithm>

namespace audiofft
{

namespace
{

// out = a (*) b circularly: the spectra are multiplied with the scale 1 / n and the
// unnormalised inverse taken. Both inputs are read before out is written.
template <typename T>
void convolveWith (Tavrin::FFTWRealTransform<T>& t, T* spare, const float* a, const float* b, float* out)
{
    const std::size_t n = t.size();
    if (n == 0)
        return;
    const std::size_t values = 2 * t.numBins();
    T* X = t.spectrum();
    t.forwardFrom (a);
    // The second forward transform overwrites X, so the first spectrum has to be saved here.
    std::copy (X, X + values, spare);
    t.forwardFrom (b);

    const T scale = T (1) / static_cast<T> (n);
    for (std::size_t i = 0; i < values; i += 2)
    {
        const T re = spare[i] * X[i] - spare[i + 1] * X[i + 1];
        const T im = spare[i] * X[i + 1] + spare[i + 1] * X[i];
        X[i] = re * scale;
        X[i + 1] = im * scale;
    }
    // The product already carries 1 / n, hence the unit scale.
    t.inverseTo (out, T (1));
}

template <typename T>
bool initWithSpare (Tavrin::FFTWRealTransform<T>& t, std::unique_ptr<T[]>& spare, std::size_t size)
{
    spare.reset();
    if (! t.init (size))
        return false;
    // numBins() is 1 even for an empty transform, so without this test size 0 would still
    // allocate.
    if (size != 0)
        spare = std::make_unique<T[]> (2 * t.numBins());
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

void OouraFFT::init (std::size_t newSize)
{
    if (newSize == size)
        return;
    // A failure is stored as 0, so asking for the same size again retries instead of returning
    // early.
    size = initWithSpare (transform, spare, newSize) ? newSize : 0;
}

void OouraFFT::fft (const float* data, float* re, float* im) { Tavrin::forwardToSplit (transform, data, re, im); }

void OouraFFT::ifft (float* data, const float* re, const float* im)
{
    if (size != 0)
        Tavrin::inverseFromSplit (transform, data, re, im, 1.0 / static_cast<double> (size));
}

void OouraFFT::convolve (const float* a, const float* b, float* out)
{
    convolveWith (transform, spare.get(), a, b, out);
}

// ---------------------------------------------------------------------------

PFFFTFFT::~PFFFTFFT() { init (0); }

void PFFFTFFT::init (std::size_t newSize)
{
    if (newSize == size)
        return;
    // Both routes are emptied first because usesFallback() looks at transform.size(): going from
    // 64 to 48, a leftover transform of 64 would be chosen over the fallback.
    initWithSpare (transform, spare, 0);
    fallback.init (0);
    size = newSize;
    if (newSize == 0)
        return;
    if (newSize < 32 || newSize % 32 != 0)
    {
        fallback.init (newSize);
        return;
    }
    // With size left nonzero, usesFallback() would send calls to the empty fallback.
    if (! initWithSpare (transform, spare, newSize))
        size = 0;
}

void PFFFTFFT::fft (const float* data, float* re, float* im)
{
    if (usesFallback())
        fallback.fft (data, re, im);
    else
        Tavrin::forwardToSplit (transform, data, re, im);
}

void PFFFTFFT::ifft (float* data, const float* re, const float* im)
{
    if (usesFallback())
        fallback.ifft (data, re, im);
    else if (size != 0)
        Tavrin::inverseFromSplit (transform, data, re, im, 1.0f / static_cast<float> (size));
}

void PFFFTFFT::convolve (const float* a, const float* b, float* out)
{
    if (usesFallback())
        fallback.convolve (a, b, out);
    else
        convolveWith (transform, spare.get(), a, b, out);
}

} // namespace audiofft
