#pragma once

#include <complex>

#include "dsp/filters/ParametricIIRFilter.h"

namespace Tavrin
{

inline std::complex<double> directFormResponse (const double* b, const double* a, int order, double omega) noexcept
{
    const std::complex<double> zInv = std::polar (1.0, -omega);
    std::complex<double> num = 0.0, den = 0.0;
    for (int i = order; i >= 0; --i)
    {
        num = num * zInv + b[i];
        den = den * zInv + (i == 0 ? 1.0 : a[i]);
    }
    return num / den;
}

// The circuit filters of the pedals: an analog prototype recomputed from knob positions
// (ascending powers of s, denominator first) and turned digital at the filter's rate.
// Subclasses fill the analog arrays in computeAnalogPrototype and call updateCircuit.
template <int N, int P, template <class> class Structure = TDFII>
class CircuitFilter : public ParametricIIRFilter<double, N, P, Structure>
{
public:
    using Base = ParametricIIRFilter<double, N, P, Structure>;

    // The response of what runs, at omega radians per sample.
    std::complex<double> digitalResponse (double omega) const noexcept
    {
        return directFormResponse (this->digitalNumerator, this->digitalDenominator, N, omega);
    }

protected:
    void updateCircuit() { this->updateDigitalCoefficients(); }
};

// A circuit without knobs: its prototype is written once and converted again on every
// rate change.
template <int N, template <class> class Structure = TDFII>
class FixedCircuitFilter : public IIRFilter<double, N, Structure>
{
public:
    std::complex<double> digitalResponse (double omega) const noexcept
    {
        return directFormResponse (this->digitalNumerator, this->digitalDenominator, N, omega);
    }

protected:
    void updateCircuit() { this->updateDigitalCoefficients(); }
};

} // namespace Tavrin
