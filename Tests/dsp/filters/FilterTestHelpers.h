#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace filtertest
{

using cplx = std::complex<double>;
constexpr double pi = std::numbers::pi;

// Polynomial sum c[i] * x^i.
inline cplx polyval (const double* c, int order, cplx x)
{
    cplx r = 0.0;
    for (int i = order; i >= 0; --i)
        r = r * x + c[i];
    return r;
}

// H(e^jw) of a digital filter whose entry i is the coefficient of z^-i.
inline cplx digitalResponse (const double* b, const double* a, int order, double w)
{
    const cplx zInv = std::polar (1.0, -w);
    return polyval (b, order, zInv) / polyval (a, order, zInv);
}

// H(s) of an analog filter whose entry i is the coefficient of s^i.
inline cplx analogResponse (const double* b, const double* a, int order, cplx s)
{
    return polyval (b, order, s) / polyval (a, order, s);
}

// Schur-Cohn step-down: true when every root of 1 + a1 z^-1 + ... lies inside the unit circle.
inline bool isStable (const double* a, int order)
{
    std::vector<double> c (a, a + order + 1);
    for (double& v : c)
        v /= a[0];
    for (int n = order; n >= 1; --n)
    {
        const double k = c[static_cast<size_t> (n)];
        if (! (std::fabs (k) < 1.0))
            return false;
        std::vector<double> next (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            next[static_cast<size_t> (i)] =
                (c[static_cast<size_t> (i)] - k * c[static_cast<size_t> (n - i)]) / (1.0 - k * k);
        c = next;
    }
    return true;
}

inline std::vector<double> sine (int length, double cyclesPerSample, double amplitude = 1.0)
{
    std::vector<double> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t> (i)] = amplitude * std::sin (2.0 * pi * cyclesPerSample * i);
    return x;
}

// Amplitude of one frequency over a whole number of periods starting at `start`.
inline double amplitudeAt (const std::vector<double>& x, int start, int length, double cyclesPerSample)
{
    cplx sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += x[static_cast<size_t> (start + i)] * std::polar (1.0, -2.0 * pi * cyclesPerSample * i);
    return 2.0 * std::abs (sum) / length;
}

inline double dB (double gain) { return 20.0 * std::log10 (gain); }

} // namespace filtertest
