#pragma once

#include "dsp/fft/BaseFFTProcessor.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

// The real FFT used across the DSP code, computed in double precision (float data are
// converted on the way in and out). Sizes are even and at least 2 (powers of two in
// practice); any other size leaves the processor empty, and an empty processor's
// transforms write nothing. One caller at a time per object.
class OouraFFTProcessor : public BaseFFTProcessor
{
public:
    OouraFFTProcessor() = default;
    ~OouraFFTProcessor() override = default;

    OouraFFTProcessor (const OouraFFTProcessor&) = delete;
    OouraFFTProcessor& operator= (const OouraFFTProcessor&) = delete;

    void init (std::size_t n) override;
    std::size_t getSize() const noexcept { return size; }

    void forwardInPlace (float* data) override;
    void forward (const float* in, float* out) override;
    void forwardSplit (const float* in, float* re, float* im) override;
    void inverseSplit (float* out, const float* re, const float* im) override;

    void forwardInPlaceDouble (double* data) override;
    void forwardDouble (const double* in, double* out) override;
    void forwardComplex (const double* in, double* re, double* im) override;
    void inverseComplex (double* out, const double* re, const double* im) override;

    // Packed spectrum (n + 1 values read; index 1 is ignored) back to n samples.
    void inverse (float* out, const float* packed);
    void inverseInPlaceDouble (double* data);

private:
    template <typename S>
    void forwardPacked (const S* in, S* out);
    template <typename S>
    void inversePacked (S* out, const S* packed);

    std::size_t size = 0;
    double scale = 0.0; // 1 / n: makes the inverse the exact inverse of the forward transform
    FFTWRealTransform<double> transform;
};

} // namespace Tavrin
