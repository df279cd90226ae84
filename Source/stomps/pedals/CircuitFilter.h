#pragma once

#include <complex>

#include "dsp/base/Lanes2.h"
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

// A circuit filter's prototype run as second-order sections built from its roots. The
// cascade with its state, stepped one sample at a time, is a kernel: a loop that runs
// several elements per sample (the preamps) keeps a copy of it in registers.
template <int N>
class CircuitSections
{
public:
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

    // The kernel skewed by one sample, for a pipeline (depth 2): at each step section 0 takes
    // sample t while section 1, then the sections after it in turn, work on sample t - 1; the
    // first two side by side in two lanes. Each section's arithmetic is the Kernel's, so the
    // samples are the same, one step later.
    struct SkewedKernel
    {
        static constexpr int depth = 2;
        static constexpr int maxSections = Kernel::maxSections;

        // Sections 0 and 1, lane by lane.
        alignas (16) double b0[2], b1[2], b2[2], a1[2], a2[2];
        alignas (16) double z1[2], z2[2];
        double middle = 0.0; // section 0's output of the step before
        Kernel rest;         // sections 2 on

        // Both parts of a full pipeline.
        [[gnu::always_inline]] double tick (double x) noexcept
        {
            if (rest.numSections < 2)
                return tickParts (x, true, true);
            const Lanes2 X = Lanes2::of (x, middle), Z2 = Lanes2::load (z2);
            const Lanes2 Y = Lanes2::load (b0) * X + Lanes2::load (z1);
            (Lanes2::load (b1) * X - Lanes2::load (a1) * Y + Z2).store (z1);
            (Lanes2::load (b2) * X - Lanes2::load (a2) * Y).store (z2);
            middle = Y.lo();
            return restOf (Y.hi());
        }

        // The parts whose samples lie in the block, filling or draining a pipeline: the first
        // takes x, the second returns its output.
        double tickParts (double x, bool first, bool second) noexcept
        {
            double out = 0.0;
            if (second)
                out = rest.numSections < 2 ? middle : restOf (section (1, middle));
            if (first)
                middle = rest.numSections < 1 ? x : section (0, x);
            return out;
        }

    private:
        [[gnu::always_inline]] double section (int lane, double x) noexcept
        {
            const double y = b0[lane] * x + z1[lane];
            z1[lane] = b1[lane] * x - a1[lane] * y + z2[lane];
            z2[lane] = b2[lane] * x - a2[lane] * y;
            return y;
        }
        [[gnu::always_inline]] double restOf (double x) noexcept
        {
            for (int i = 2; i < maxSections; ++i)
                if (i < rest.numSections)
                {
                    const BiquadSection& q = rest.c[i];
                    const double y = q.b0 * x + rest.s1[i];
                    rest.s1[i] = q.b1 * x - q.a1 * y + rest.s2[i];
                    rest.s2[i] = q.b2 * x - q.a2 * y;
                    x = y;
                }
            return x;
        }
    };

    SkewedKernel skewedKernel() const noexcept
    {
        SkewedKernel s;
        for (int lane = 0; lane < 2; ++lane)
        {
            const BiquadSection& q = k.c[lane];
            s.b0[lane] = q.b0;
            s.b1[lane] = q.b1;
            s.b2[lane] = q.b2;
            s.a1[lane] = q.a1;
            s.a2[lane] = q.a2;
            s.z1[lane] = k.s1[lane];
            s.z2[lane] = k.s2[lane];
        }
        s.rest = k;
        return s;
    }
    // The sections that ran take their state back.
    void store (const SkewedKernel& from) noexcept
    {
        store (from.rest);
        for (int lane = 0; lane < 2 && lane < from.rest.numSections; ++lane)
        {
            k.s1[lane] = from.z1[lane];
            k.s2[lane] = from.z2[lane];
        }
    }

    // a and b in ascending powers of s, denominator first. A prototype the designer refuses
    // (not finite) keeps the previous sections: false.
    // The designer starts from the roots it found last (a glide moves them a little); a new
    // rate solves afresh, so sections at a rate do not depend on the rates before it.
    bool design (const double* a, const double* b, float fs) noexcept
    {
        if (! (fs == designedRate))
            designer.reset();
        designedRate = fs;
        if (! designer.design (b, a, N, static_cast<double> (fs), cascade))
            return false;
        k.numSections = cascade.numSections;
        for (int i = 0; i < Kernel::maxSections; ++i)
            k.c[i] = cascade.sections[i];
        return true;
    }

    double processSample (double x) noexcept { return k.tick (x); }
    // The sections side by side over the block (the same samples as one at a time).
    void processBlock (const double* in, double* out, int count) noexcept
    {
        InterleavedSections<Kernel::maxSections>::processBlock (k.c, k.numSections, k.s1, k.s2, in, out, count);
    }
    void reset() noexcept
    {
        for (int i = 0; i < Kernel::maxSections; ++i)
            k.s1[i] = k.s2[i] = 0.0;
    }

    void impulseResponse (double* out, int length) const noexcept { impulseResponseOf (cascade, out, length); }

    // At another rate: sections designed afresh for it (the current ones when refused).
    void impulseResponse (const double* a, const double* b, float fs, double* out, int length) const noexcept
    {
        SectionCascade<N> other = cascade;
        AnalogSectionDesigner<N> fresh;
        fresh.design (b, a, N, static_cast<double> (fs), other);
        impulseResponseOf (other, out, length);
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
    static void impulseResponseOf (const SectionCascade<N>& sections, double* out, int length) noexcept
    {
        Kernel fresh;
        fresh.numSections = sections.numSections;
        for (int i = 0; i < Kernel::maxSections; ++i)
            fresh.c[i] = sections.sections[i];
        for (int i = 0; i < length; ++i)
            out[i] = fresh.tick (i == 0 ? 1.0 : 0.0);
    }

    AnalogSectionDesigner<N> designer;
    float designedRate = 0.0f;
    SectionCascade<N> cascade;
    Kernel k;
};

// The circuit filters of the pedals, preamps and tone stacks: an analog prototype
// (ascending powers of s, denominator first) turned digital at the filter's rate.
// Subclasses fill the analog arrays and call updateCircuit. Without sections, orders 1
// and 2 run their direct form. With them (from order 3 on by default) the prototype runs
// as CircuitSections: a direct form loses precision where the chain runs its filters (the
// poles crowd z = 1 at 176.4 kHz and above, coefficients reach 1e31); the direct-form
// coefficients are still computed for the listeners.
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
        sections.reset();
    }

    double processSample (double x) override { return sections.processSample (x); }
    void processBlock (const double* in, double* out, int count) override { sections.processBlock (in, out, count); }

    // At another rate, sections designed afresh for it.
    void impulseResponse (double* out, int length, float fs) override
    {
        if (fs == this->getSampleRate())
            sections.impulseResponse (out, length);
        else
            sections.impulseResponse (this->analogDenominator, this->analogNumerator, fs, out, length);
    }

    std::complex<double> digitalResponse (double omega) const noexcept
    {
        return sections.getCascade().response (omega, 2.0 * 3.14159265358979323846);
    }

    const Cascade& getCascade() const noexcept { return sections.getCascade(); }
    CircuitSections<N>& getSections() noexcept { return sections; }

protected:
    void updateCircuit()
    {
        this->updateDigitalCoefficients();
        designSections();
    }

    void designSections() noexcept
    {
        sections.design (this->analogDenominator, this->analogNumerator, this->getSampleRate());
    }

private:
    CircuitSections<N> sections;
};

// A circuit with knobs: P positions, 0.5 at construction.
template <int N, int P, template <class> class Structure = TDFII>
using CircuitFilter = SectionedCircuitFilter<ParametricIIRFilter<double, N, P, Structure>, N>;

// A circuit without knobs: its prototype is written once and converted again on every
// rate change.
template <int N, template <class> class Structure = TDFII>
using FixedSectionedFilter = SectionedCircuitFilter<IIRFilter<double, N, Structure>, N>;

} // namespace Tavrin
