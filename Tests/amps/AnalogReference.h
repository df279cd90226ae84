#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

// The reference of the amps' filter tests: an analog prototype (ascending powers of s) at
// s = j Omega in long double, and a digital filter's worst relative distance from it.
namespace KorvelTest::AmpFilters
{

inline std::complex<long double> analogResponse (const double* a, const double* b, int order, long double omega)
{
    std::complex<long double> num = 0.0L, den = 0.0L, s (0.0L, omega), p = 1.0L;
    for (int i = 0; i <= order; ++i)
    {
        num += static_cast<long double> (b[i]) * p;
        den += static_cast<long double> (a[i]) * p;
        p *= s;
    }
    return num / den;
}

// The bilinear transform maps f to Omega = 2 fs tan (pi f / fs); the filter's sections are
// compared there, from 10 Hz to 0.45 fs.
template <class Filter>
double worstPrototypeError (const Filter& f, float fs)
{
    double worst = 0.0;
    constexpr int N = Filter::order;
    for (double freq = 10.0; freq < 0.45 * fs; freq *= 1.25)
    {
        const long double omega = 2.0L * fs * std::tan (3.14159265358979323846L * freq / fs);
        const auto h = analogResponse (f.analogDenominator, f.analogNumerator, N, omega);
        const double ref = static_cast<double> (std::abs (h));
        if (ref < 1e-12)
            continue;
        const std::complex<double> hd (static_cast<double> (h.real()), static_cast<double> (h.imag()));
        worst = std::max (worst, std::abs (f.getCascade().response (freq, fs) - hd) / ref);
    }
    return worst;
}

} // namespace KorvelTest::AmpFilters
