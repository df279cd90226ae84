#pragma once

#include <cstddef>

namespace Tavrin
{

// Real FFT of one fixed size n. With R[k] = sum x[j] cos(2 pi j k / n) and
// I[k] = sum x[j] sin(2 pi j k / n) (so X[k] = R[k] - i I[k]), nothing scaled forward:
// - packed (n + 2 values): R[0], 0, R[1], I[1], ..., R[n/2 - 1], I[n/2 - 1], R[n/2], 0,
//   each pair the complex conjugate of X[k];
// - split (n/2 + 1 values in each array): re[k] = R[k], im[k] = -I[k], that is X[k].
// The inverses give back the signal that was transformed.
class BaseFFTProcessor
{
public:
    virtual ~BaseFFTProcessor() = default;

    virtual void init (std::size_t n) = 0;

    virtual void forwardInPlace (float* data) = 0; // room for n + 2 values
    virtual void forward (const float* in, float* out) = 0;
    virtual void forwardSplit (const float* in, float* re, float* im) = 0;
    virtual void inverseSplit (float* out, const float* re, const float* im) = 0;

    virtual void forwardInPlaceDouble (double* data) = 0; // room for n + 2 values
    virtual void forwardDouble (const double* in, double* out) = 0;
    virtual void forwardComplex (const double* in, double* re, double* im) = 0;
    virtual void inverseComplex (double* out, const double* re, const double* im) = 0;
};

} // namespace Tavrin
