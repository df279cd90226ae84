#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/NormalisedIndex.h"

namespace Tavrin
{

// The low-frequency oscillator of the time-based effects. The owner takes the value at the
// current phase with next(), which then advances the phase; u = m * scale + offset.
struct ModulationOscillator
{
    enum Shape : int32_t
    {
        Sine = 0,
        Square = 1,
        SawUp = 2,
        SawDown = 3,
        Triangle = 4
    };

    int32_t shape = Sine;
    double rate = 1.0;
    float sampleRate = 44100.0f;
    double scale = 0.5;
    double offset = 0.5;
    double startPhase = 0.0;
    int32_t period = 44100;
    double phase = 0.0;
    double increment = 1.0 / 44100.0;

    // sin (2 pi p) for a phase in [0, 1), folded to a quarter wave and summed as its Taylor
    // series to the 19th power (error below 1e-13): the library sine costs several times more,
    // and every modulated effect takes one per sample.
    static double sineOfPhase (double p) noexcept
    {
        double x = p >= 0.5 ? p - 1.0 : p; // -0.5 .. 0.5 for the oscillators' phases
        if (x < -0.5 || x >= 0.5)
            x = p - std::floor (p + 0.5);
        if (x > 0.25)
            x = 0.5 - x;
        else if (x < -0.25)
            x = -0.5 - x;
        const double t = 6.283185307179586 * x;
        // The terms in pairs (Estrin's scheme), so that they do not wait on one another.
        const double u = -t * t, u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
        const double p01 = 1.0 + u * (1.0 / 6.0);
        const double p23 = 1.0 / 120.0 + u * (1.0 / 5040.0);
        const double p45 = 1.0 / 362880.0 + u * (1.0 / 39916800.0);
        const double p67 = 1.0 / 6227020800.0 + u * (1.0 / 1307674368000.0);
        const double p89 = 1.0 / 355687428096000.0 + u * (1.0 / 121645100408832000.0);
        const double sum = (p01 + u2 * p23) + u4 * (p45 + u2 * p67) + u8 * p89;
        return t * sum;
    }

    static double shapeValue (int shape, double p) noexcept
    {
        switch (shape)
        {
            case Sine: return sineOfPhase (p);
            case Square: return p < 0.5 ? 1.0 : -1.0;
            case SawUp: return 2.0 * p - 1.0;
            case SawDown: return 1.0 - 2.0 * p;
            case Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
            default: return 0.0;
        }
    }

    // trunc (5 v), the top of the range staying on the last shape.
    static int32_t shapeFromNormalised (float v) noexcept { return indexFromNormalised (v, 5); }

    // The value at the current phase; the phase then moves on.
    double next() noexcept
    {
        const double m = shapeValue (shape, phase);
        advance();
        return m;
    }

    double nextUnipolar() noexcept { return next() * scale + offset; }

    // The phase step of next() without the value.
    void advance() noexcept
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= std::floor (phase);
    }

    // A rate of 0 (or one that gives no finite period) stands the oscillator still.
    void setRate (double newRate) noexcept
    {
        rate = newRate;
        updateIncrement();
    }

    void setSampleRate (float newRate) noexcept
    {
        sampleRate = newRate;
        updateIncrement();
    }

    void reset() noexcept { phase = startPhase; }

    void updateIncrement() noexcept
    {
        const double samplesPerCycle = static_cast<double> (sampleRate) / rate;
        if (rate > 0.0 && std::isfinite (samplesPerCycle) && samplesPerCycle > 0.0)
        {
            increment = 1.0 / samplesPerCycle;
            period = samplesPerCycle < static_cast<double> (std::numeric_limits<int32_t>::max())
                         ? static_cast<int32_t> (samplesPerCycle)
                         : std::numeric_limits<int32_t>::max();
        }
        else
        {
            increment = 0.0;
            period = 0;
        }
    }
};

} // namespace Tavrin
