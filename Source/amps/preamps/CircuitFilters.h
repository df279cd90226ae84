#pragma once

#include <algorithm>

#include "dsp/filters/AnalogSections.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/VicanekFilter.h"
#include "stomps/pedals/CircuitFilter.h"

namespace Tavrin
{

// An IIR filter frame (fixed or parametric) that processes through the sections of its
// stored prototype instead of its direct form, at every order.
template <class Frame, int N>
using SectionsFilter = SectionedCircuitFilter<Frame, N, true>;

// A fixed circuit filter between two stages: its analog prototype (ascending powers of s,
// denominator first) is given once and transformed at 44100 Hz, then again at every new rate.
template <int N>
class FixedCircuitFilter final : public SectionsFilter<IIRFilter<double, N>, N>
{
public:
    FixedCircuitFilter (const double (&a)[N + 1], const double (&b)[N + 1])
    {
        for (int i = 0; i <= N; ++i)
        {
            this->analogDenominator[i] = a[i];
            this->analogNumerator[i] = b[i];
        }
        this->updateDigitalCoefficients();
        this->designSections();
    }
};

// A gain-dependent circuit filter: the model's prototype of its knob positions and of the
// source resistance stored in it, recomputed at every step of a glide.
template <int N, int P>
class CircuitGainFilter : public SectionsFilter<ParametricIIRFilter<double, N, P>, N>
{
public:
    explicit CircuitGainFilter (double sourceResistance) : sourceResistance (sourceResistance) {}

    // Writes the prototype from the parameters; the subclass fills `a` and `b`.
    virtual void computePrototype (double* a, double* b) const = 0;

    void computeAnalogPrototype() override
    {
        computePrototype (this->analogDenominator, this->analogNumerator);
        // The direct-form arrays only serve listeners; a glide need not pay for them.
        if (this->getNumCoefficientsChangeListeners() > 0)
            this->updateDigitalCoefficients();
        this->designSections();
    }

    const double sourceResistance;
};

// Knob tapers, in single precision as the circuits take them.
namespace Taper
{
inline float clampPot (float x) noexcept { return std::clamp (x, 0.005f, 0.995f); }
// The audio taper of the gain pots: p / (5.5 - 4.5 p), limited.
inline float log (float p) noexcept { return clampPot (p / (5.5f - 4.5f * p)); }
} // namespace Taper

// A matched peaking section with its output scale and mix, set up at 44100 Hz.
inline VicanekFilter<double> makePeakingSection (float frequency, float q, float gain, float outputScale,
                                                 float mix = 1.0f) noexcept
{
    VicanekFilter<double> f;
    f.type = VicanekFilter<double>::Peaking;
    f.frequency = frequency;
    f.Q = q;
    f.gain = gain;
    f.outputGain = outputScale;
    f.mix = mix;
    f.updateCoefficients();
    return f;
}

} // namespace Tavrin
