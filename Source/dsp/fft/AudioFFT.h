#pragma once

#include "dsp/fft/FFTWRealTransform.h"

#include <cstddef>
#include <memory>

// Real FFTs behind the AudioFFT interface (used by partitioned convolvers). Spectra are split:
// re and im hold size / 2 + 1 values, X[k] with the usual sign, unscaled; ifft gives back
// the signal that fft transformed.
namespace audiofft
{

namespace detail
{

class AudioFFTImpl
{
public:
    AudioFFTImpl() = default;
    AudioFFTImpl (const AudioFFTImpl&) = delete;
    AudioFFTImpl& operator= (const AudioFFTImpl&) = delete;
    virtual ~AudioFFTImpl() = default;

    virtual void init (std::size_t size) = 0;
    virtual void fft (const float* data, float* re, float* im) = 0;
    virtual void ifft (float* data, const float* re, const float* im) = 0;
    // Circular convolution of two real signals of size samples; out may be a or b.
    virtual void convolve (const float* a, const float* b, float* out) = 0;
};

} // namespace detail

// Double-precision transform for any size (the fallback of small sizes).
class OouraFFT : public detail::AudioFFTImpl
{
public:
    OouraFFT() = default;
    ~OouraFFT() override = default;

    void init (std::size_t size) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;
    void convolve (const float* a, const float* b, float* out) override;

private:
    std::size_t size = 0;
    Tavrin::FFTWRealTransform<double> transform;
    std::unique_ptr<double[]> spare; // first spectrum of a convolution
};

// Single-precision transform for sizes that are multiples of 32 (from 32 up); other sizes
// go to an OouraFFT.
class PFFFTFFT : public detail::AudioFFTImpl
{
public:
    PFFFTFFT() = default;
    ~PFFFTFFT() override;

    void init (std::size_t size) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;
    void convolve (const float* a, const float* b, float* out) override;

    bool usesFallback() const noexcept { return size != 0 && transform.size() == 0; }

private:
    OouraFFT fallback;
    std::size_t size = 0;
    Tavrin::FFTWRealTransform<float> transform;
    std::unique_ptr<float[]> spare;
};

// The front end: holds a PFFFTFFT.
class AudioFFT
{
public:
    AudioFFT() : impl (std::make_unique<PFFFTFFT>()) {}

    void init (std::size_t size) { impl->init (size); }
    void fft (const float* data, float* re, float* im) { impl->fft (data, re, im); }
    void ifft (float* data, const float* re, const float* im) { impl->ifft (data, re, im); }
    void convolve (const float* a, const float* b, float* out) { impl->convolve (a, b, out); }

    static std::size_t ComplexSize (std::size_t size) { return size / 2 + 1; }

private:
    std::unique_ptr<detail::AudioFFTImpl> impl;
};

} // namespace audiofft
