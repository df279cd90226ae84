#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tavrin::fastmath
{

// Branch-free log2 and exp2 in double for per-sample gain computers: loops over blocks of
// them vectorise, and both are within about 1e-12 (relative, and absolute for log2) of the
// library functions over the range a gain computer uses. Zero and subnormal inputs of log2
// give -2000 (far below any threshold in dB); exp2 saturates its argument to [-1000, 1000].

inline double log2 (double x) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7fffffffffffffffull; // |x|
    const int64_t biased = static_cast<int64_t> (bits >> 52);
    // Mantissa in [sqrt(1/2), sqrt(2)): take one off the exponent when it is above sqrt(2).
    const uint64_t mantissaBits = bits & 0x000fffffffffffffull;
    const int64_t high = mantissaBits > 0x6a09e667f3bcdull ? 1 : 0;
    const uint64_t mBits = mantissaBits | (static_cast<uint64_t> (1023 - high) << 52);
    double m;
    std::memcpy (&m, &mBits, sizeof m);
    const double e = static_cast<double> (biased - 1023 + high);
    // log2 m = 2 / ln 2 * atanh t with t = (m - 1) / (m + 1), |t| <= 0.1716.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double series =
        t
        * (1.0
           + t2
                 * (1.0 / 3.0
                    + t2
                          * (1.0 / 5.0
                             + t2
                                   * (1.0 / 7.0
                                      + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0 + t2 / 15.0)))))));
    const double result = e + 2.8853900817779268 * series; // 2 / ln 2
    return biased == 0 ? -2000.0 : result;
}

inline double exp2 (double y) noexcept
{
    y = y < -1000.0 ? -1000.0 : (y > 1000.0 ? 1000.0 : y);
    // Round to nearest by the 1.5 * 2^52 trick (no floor call without SSE4.1).
    const double n = (y + 6755399441055744.0) - 6755399441055744.0;
    const double z = (y - n) * 0.6931471805599453; // |z| <= ln 2 / 2
    // exp z by its Taylor series to z^12 / 12!.
    double p = 1.0 / 479001600.0;
    p = p * z + 1.0 / 39916800.0;
    p = p * z + 1.0 / 3628800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z + 1.0 / 5040.0;
    p = p * z + 1.0 / 720.0;
    p = p * z + 1.0 / 120.0;
    p = p * z + 1.0 / 24.0;
    p = p * z + 1.0 / 6.0;
    p = p * z + 0.5;
    p = p * z + 1.0;
    p = p * z + 1.0;
    // Times 2^n, n in [-1000, 1000]: two factors keep each exponent normal.
    const int64_t k = static_cast<int64_t> (n);
    const int64_t k1 = k / 2;
    const int64_t k2 = k - k1;
    const uint64_t b1 = static_cast<uint64_t> (k1 + 1023) << 52;
    const uint64_t b2 = static_cast<uint64_t> (k2 + 1023) << 52;
    double s1, s2;
    std::memcpy (&s1, &b1, sizeof s1);
    std::memcpy (&s2, &b2, sizeof s2);
    return p * s1 * s2;
}

// floor and ceil to int for values well inside the int range, without a library call
// (floor and ceil are calls on x86-64 before SSE4.1).
inline int floorToInt (double x) noexcept
{
    const int i = static_cast<int> (x);
    return i - (x < static_cast<double> (i) ? 1 : 0);
}
inline int ceilToInt (double x) noexcept
{
    const int i = static_cast<int> (x);
    return i + (x > static_cast<double> (i) ? 1 : 0);
}

// out[k] = sqrt (in[k]) for in[k] >= 0, two at a time.
inline void sqrtBlock (const double* in, double* out, int n) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd (out + k, _mm_sqrt_pd (_mm_loadu_pd (in + k)));
#endif
    for (; k < n; ++k)
        out[k] = __builtin_sqrt (in[k]);
}

// out[k] = 1 / in[k], or 0 where in[k] is 0, two at a time.
inline void reciprocalOrZeroBlock (const double* in, double* out, int n) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);
    for (; k + 2 <= n; k += 2)
    {
        const __m128d x = _mm_loadu_pd (in + k);
        const __m128d nonZero = _mm_cmpgt_pd (x, zero);
        _mm_storeu_pd (out + k, _mm_and_pd (nonZero, _mm_div_pd (one, _mm_or_pd (x, _mm_andnot_pd (nonZero, one)))));
    }
#endif
    for (; k < n; ++k)
        out[k] = in[k] > 0.0 ? 1.0 / in[k] : 0.0;
}

// sin and cos of an angle of moderate size (|angle| below about 1e6), within about 1e-13:
// reduced by multiples of pi to [-pi/2, pi/2], then Taylor series.
inline void sinCos (double angle, double& sine, double& cosine) noexcept
{
    const double n = (angle * 0.3183098861837907 + 6755399441055744.0) - 6755399441055744.0;
    const double x = (angle - n * 3.141592653589793) - n * 1.2246467991473532e-16;
    const double x2 = x * x;
    double s = 1.0 / 355687428096000.0; // 1 / 17!
    s = s * x2 - 1.0 / 1307674368000.0;
    s = s * x2 + 1.0 / 6227020800.0;
    s = s * x2 - 1.0 / 39916800.0;
    s = s * x2 + 1.0 / 362880.0;
    s = s * x2 - 1.0 / 5040.0;
    s = s * x2 + 1.0 / 120.0;
    s = s * x2 - 1.0 / 6.0;
    s = (s * x2) * x + x;
    double c = 1.0 / 6402373705728000.0; // 1 / 18!
    c = c * x2 - 1.0 / 20922789888000.0;
    c = c * x2 + 1.0 / 87178291200.0;
    c = c * x2 - 1.0 / 479001600.0;
    c = c * x2 + 1.0 / 3628800.0;
    c = c * x2 - 1.0 / 40320.0;
    c = c * x2 + 1.0 / 720.0;
    c = c * x2 - 1.0 / 24.0;
    c = c * x2 + 0.5;
    c = 1.0 - c * x2;
    const bool odd = (static_cast<int64_t> (n) & 1) != 0;
    sine = odd ? -s : s;
    cosine = odd ? -c : c;
}

// 20 log10 |x| and 10^(dB / 20).
inline double gainToDecibels (double x) noexcept { return 6.020599913279624 * log2 (x); }
inline double decibelsToGain (double dB) noexcept { return exp2 (0.16609640474436813 * dB); }

} // namespace Tavrin::fastmath
