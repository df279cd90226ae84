#pragma once

#include <complex>

#include "dsp/filters/AnalogSections.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "stomps/pedals/InterleavedSections.h"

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

// The circuit filters of the pedals: an analog prototype (ascending powers of s,
// denominator first) turned digital at the filter's rate. Subclasses fill the analog
// arrays and call updateCircuit. Orders 1 and 2 run their direct form. From order 3 on a
// direct form loses precision where the chain runs pedals (the poles crowd z = 1 at
// 176.4 kHz and above), so the prototype runs as second-order sections built from its
// roots; the direct-form coefficients are still computed for the listeners.
template <class Base, int N, bool Sectioned = (N >= 3)>
class SectionedCircuitFilter : public Base
{
public:
    // The response of what runs, at omega radians per sample.
    std::complex<double> digitalResponse (double omega) const noexcept
    {
        return directFormResponse (this->digitalNumerator, this->digitalDenominator, N, omega);
    }

protected:
    void updateCircuit() { this->updateDigitalCoefficients(); }
};

template <class Base, int N>
class SectionedCircuitFilter<Base, N, true> : public Base
{
public:
    using Cascade = SectionCascade<N>;

    void setSampleRate (float fs) override
    {
        if (fs == this->getSampleRate())
            return;
        Base::setSampleRate (fs);
        designSections();
    }

    void reset() override
    {
        Base::reset();
        state.reset();
    }

    double processSample (double x) override { return state.processSample (cascade.sections, cascade.numSections, x); }

    void processBlock (const double* in, double* out, int count) override
    {
        state.processBlock (cascade.sections, cascade.numSections, in, out, count);
    }

    void impulseResponse (double* out, int length, float fs) override
    {
        Cascade c = cascade;
        if (! (fs == this->getSampleRate()))
        {
            AnalogSectionDesigner<N> designer;
            designer.design (this->analogNumerator, this->analogDenominator, N, static_cast<double> (fs), c);
        }
        InterleavedSectionState<Cascade::maxSections> fresh;
        for (int i = 0; i < length; ++i)
            out[i] = fresh.processSample (c.sections, c.numSections, i == 0 ? 1.0 : 0.0);
    }

    std::complex<double> digitalResponse (double omega) const noexcept
    {
        return cascade.response (omega, 2.0 * 3.14159265358979323846);
    }

    const Cascade& getCascade() const noexcept { return cascade; }

protected:
    void updateCircuit()
    {
        this->updateDigitalCoefficients();
        designSections();
    }

private:
    // A prototype the designer refuses (not finite) leaves the sections as they were.
    void designSections() noexcept
    {
        designer.design (this->analogNumerator, this->analogDenominator, N, static_cast<double> (this->getSampleRate()),
                         cascade);
    }

    AnalogSectionDesigner<N> designer;
    Cascade cascade;
    InterleavedSectionState<Cascade::maxSections> state;
};

// A circuit with knobs: P positions, 0.5 at construction.
template <int N, int P, template <class> class Structure = TDFII>
using CircuitFilter = SectionedCircuitFilter<ParametricIIRFilter<double, N, P, Structure>, N>;

// A circuit without knobs: its prototype is written once and converted again on every
// rate change.
template <int N, template <class> class Structure = TDFII>
using FixedSectionedFilter = SectionedCircuitFilter<IIRFilter<double, N, Structure>, N>;

} // namespace Tavrin
