#pragma once

#include <algorithm>

#include "dsp/filters/AnalogSections.h"
#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/VicanekFilter.h"

namespace Tavrin
{

// Runs a circuit filter as second-order sections built from its prototype's roots: the
// direct forms of order three and above lose accuracy at the oversampled rates the amp runs
// at (coefficients up to 1e31, poles crowding z = 1). The filter's own digital arrays are
// still kept for its coefficient listeners.
template <int N>
class CircuitSections
{
public:
    // The cascade with its state, stepped one sample at a time; a loop that runs several
    // elements per sample keeps a copy of it in registers.
    struct Kernel
    {
        static constexpr int maxSections = SectionCascade<N>::maxSections;

        int numSections = 0;
        BiquadSection c[maxSections];
        double s1[maxSections] {}, s2[maxSections] {};

        [[gnu::always_inline]] double tick (double x) noexcept
        {
            for (int i = 0; i < maxSections; ++i)
                if (i < numSections)
                {
                    const BiquadSection& q = c[i];
                    const double y = q.b0 * x + s1[i];
                    s1[i] = q.b1 * x - q.a1 * y + s2[i];
                    s2[i] = q.b2 * x - q.a2 * y;
                    x = y;
                }
            return x;
        }
    };

    void design (const double* a, const double* b, float fs) noexcept
    {
        // A prototype the designer refuses (not finite) keeps the previous sections.
        if (designer.design (b, a, N, static_cast<double> (fs), cascade))
        {
            k.numSections = cascade.numSections;
            for (int i = 0; i < Kernel::maxSections; ++i)
                k.c[i] = cascade.sections[i];
        }
    }

    double processSample (double x) noexcept { return k.tick (x); }
    void processBlock (const double* in, double* out, int count) noexcept
    {
        Kernel local = k;
        for (int i = 0; i < count; ++i)
            out[i] = local.tick (in[i]);
        store (local);
    }
    void reset() noexcept
    {
        for (int i = 0; i < Kernel::maxSections; ++i)
            k.s1[i] = k.s2[i] = 0.0;
    }

    void impulseResponse (double* out, int length) const noexcept
    {
        Kernel fresh = k;
        for (int i = 0; i < Kernel::maxSections; ++i)
            fresh.s1[i] = fresh.s2[i] = 0.0;
        for (int i = 0; i < length; ++i)
            out[i] = fresh.tick (i == 0 ? 1.0 : 0.0);
    }

    const Kernel& kernel() const noexcept { return k; }
    void store (const Kernel& from) noexcept
    {
        for (int i = 0; i < Kernel::maxSections; ++i)
        {
            k.s1[i] = from.s1[i];
            k.s2[i] = from.s2[i];
        }
    }

    const SectionCascade<N>& getCascade() const noexcept { return cascade; }

private:
    AnalogSectionDesigner<N> designer;
    SectionCascade<N> cascade;
    Kernel k;
};

// An IIR filter frame (fixed or parametric) that processes through the sections of its
// stored prototype instead of its direct form.
template <class Frame, int N>
class SectionsFilter : public Frame
{
public:
    void setSampleRate (float fs) override
    {
        if (fs == this->getSampleRate())
            return;
        Frame::setSampleRate (fs);
        redesign();
    }

    void reset() override { sections.reset(); }
    double processSample (double x) override { return sections.processSample (x); }
    void processBlock (const double* in, double* out, int count) override { sections.processBlock (in, out, count); }

    void impulseResponse (double* out, int length, float fs) override
    {
        if (fs == this->getSampleRate())
            sections.impulseResponse (out, length);
        else
            Frame::impulseResponse (out, length, fs);
    }

    const SectionCascade<N>& getCascade() const noexcept { return sections.getCascade(); }
    CircuitSections<N>& getSections() noexcept { return sections; }

protected:
    void redesign() noexcept
    {
        sections.design (this->analogDenominator, this->analogNumerator, this->getSampleRate());
    }

private:
    CircuitSections<N> sections;
};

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
        this->redesign();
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
        this->redesign();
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
