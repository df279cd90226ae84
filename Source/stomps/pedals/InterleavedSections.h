#pragma once

#include "dsp/filters/AnalogSections.h"

namespace Tavrin
{

// Runs a cascade of second-order sections (transposed direct form II each, the same
// arithmetic as SectionCascadeState, so a sample gives the same result either way) over a
// block in a skewed order: at each step section k works on sample t - k, so the sections'
// recursions are independent of each other within a step and run side by side instead of
// one after another. Same output, no added delay.
template <int MaxSections>
struct InterleavedSections
{
    // s1 and s2 hold the sections' state, MaxSections each.
    static double processSample (const BiquadSection* sections, int count, double* s1, double* s2, double x) noexcept
    {
        for (int i = 0; i < count; ++i)
            x = step (sections[i], s1[i], s2[i], x);
        return x;
    }

    static void processBlock (const BiquadSection* sections, int count, double* s1, double* s2, const double* in,
                              double* out, int n) noexcept
    {
        if (count < 1 || count > MaxSections || n < count)
        {
            for (int i = 0; i < n; ++i)
                out[i] = processSample (sections, count, s1, s2, in[i]);
            return;
        }
        dispatch<MaxSections> (sections, count, s1, s2, in, out, n);
    }

private:
    static inline double step (const BiquadSection& s, double& z1, double& z2, double x) noexcept
    {
        const double y = s.b0 * x + z1;
        z1 = s.b1 * x - s.a1 * y + z2;
        z2 = s.b2 * x - s.a2 * y;
        return y;
    }

    template <int S>
    static void dispatch (const BiquadSection* sections, int count, double* s1, double* s2, const double* in,
                          double* out, int n) noexcept
    {
        if constexpr (S >= 1)
        {
            if (count == S)
                run<S> (sections, s1, s2, in, out, n);
            else
                dispatch<S - 1> (sections, count, s1, s2, in, out, n);
        }
    }

    // n >= S. In and out may be the same buffer: sample t is read before any output at or
    // after it is written.
    template <int S>
    static void run (const BiquadSection* sections, double* s1, double* s2, const double* in, double* out,
                     int n) noexcept
    {
        BiquadSection c[S];
        double z1[S], z2[S], carry[S + 1];
        for (int k = 0; k < S; ++k)
        {
            c[k] = sections[k];
            z1[k] = s1[k];
            z2[k] = s2[k];
        }

        if constexpr (S == 1)
        {
            for (int t = 0; t < n; ++t)
                out[t] = step (c[0], z1[0], z2[0], in[t]);
        }
        else
        {
            // Filling: section k starts at step k.
            for (int t = 0; t < S - 1; ++t)
            {
                for (int k = t; k >= 1; --k)
                    carry[k + 1] = step (c[k], z1[k], z2[k], carry[k]);
                carry[1] = step (c[0], z1[0], z2[0], in[t]);
            }
            for (int t = S - 1; t < n; ++t)
            {
                out[t - (S - 1)] = step (c[S - 1], z1[S - 1], z2[S - 1], carry[S - 1]);
                for (int k = S - 2; k >= 1; --k)
                    carry[k + 1] = step (c[k], z1[k], z2[k], carry[k]);
                carry[1] = step (c[0], z1[0], z2[0], in[t]);
            }
            // Draining: section k finishes at step n - 1 + k.
            for (int t = n; t < n + S - 1; ++t)
            {
                out[t - (S - 1)] = step (c[S - 1], z1[S - 1], z2[S - 1], carry[S - 1]);
                for (int k = S - 2; k >= t - n + 1; --k)
                    carry[k + 1] = step (c[k], z1[k], z2[k], carry[k]);
            }
        }

        for (int k = 0; k < S; ++k)
        {
            s1[k] = z1[k];
            s2[k] = z2[k];
        }
    }
};

// The same with a state of its own.
template <int MaxSections>
class InterleavedSectionState
{
public:
    void reset() noexcept
    {
        for (int i = 0; i < MaxSections; ++i)
            s1[i] = s2[i] = 0.0;
    }

    double processSample (const BiquadSection* sections, int count, double x) noexcept
    {
        return InterleavedSections<MaxSections>::processSample (sections, count, s1, s2, x);
    }

    void processBlock (const BiquadSection* sections, int count, const double* in, double* out, int n) noexcept
    {
        InterleavedSections<MaxSections>::processBlock (sections, count, s1, s2, in, out, n);
    }

private:
    double s1[MaxSections] {};
    double s2[MaxSections] {};
};

} // namespace Tavrin
