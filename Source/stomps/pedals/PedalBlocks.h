#pragma once

#include <cmath>
#include <utility>

#include "dsp/base/CurveAverage.h"

namespace Tavrin
{

// The soft clipper of the modelled drive pedals: linear up to |v| = |S| k, then a
// rational curve that joins with slope 1 and tends to the saturation S. The input is
// taken as already multiplied by inputGain; the offset is the owner's to add.
struct KneeClipper
{
    double kneePositive = 0.5;
    double kneeNegative = 0.5;
    double offset = 0.0;
    double inputGain = 1.0;
    double saturationPositive = 1.0;
    double saturationNegative = -1.0;
    double kneePositiveSquared = 0.25;
    double oneMinusTwoKneePositive = 0.0;
    double kneeNegativeSquared = 0.25;
    double oneMinusTwoKneeNegative = 0.0;
    double inverseSaturationPositive = 1.0;
    double inverseSaturationNegative = -1.0;
    double thresholdPositive = 0.5;
    double thresholdNegative = -0.5;
    double scale = 1.0;
    // For the integral's logarithms: S^2 (1 - k)^2 and 1 / (1 - k), both 0 at a hard limit.
    double logWeightPositive = 0.25, logWeightNegative = 0.25;
    double inverseRestPositive = 2.0, inverseRestNegative = 2.0;

    static KneeClipper make (double kneePos, double kneeNeg, double satPos, double satNeg, double gain = 1.0) noexcept
    {
        KneeClipper c;
        c.inputGain = gain;
        c.setKnees (kneePos, kneeNeg);
        c.setSaturations (satPos, satNeg);
        return c;
    }

    void setKnees (double kPos, double kNeg) noexcept
    {
        kneePositive = kPos;
        kneeNegative = kNeg;
        kneePositiveSquared = kPos * kPos;
        kneeNegativeSquared = kNeg * kNeg;
        oneMinusTwoKneePositive = 1.0 - 2.0 * kPos;
        oneMinusTwoKneeNegative = 1.0 - 2.0 * kNeg;
        updateThresholds();
    }

    void setSaturations (double sPos, double sNeg) noexcept
    {
        saturationPositive = sPos;
        saturationNegative = sNeg;
        inverseSaturationPositive = 1.0 / sPos;
        inverseSaturationNegative = 1.0 / sNeg;
        updateThresholds();
    }

    void updateThresholds() noexcept
    {
        thresholdPositive = saturationPositive * kneePositive;
        thresholdNegative = saturationNegative * kneeNegative;
        const auto weights = [] (double s, double k, double& weight, double& inverseRest)
        {
            const double r = 1.0 - k;
            weight = r > 0.0 ? s * s * r * r : 0.0;
            inverseRest = r > 0.0 ? 1.0 / r : 0.0;
        };
        weights (saturationPositive, kneePositive, logWeightPositive, inverseRestPositive);
        weights (saturationNegative, kneeNegative, logWeightNegative, inverseRestNegative);
    }

    // A non-finite input comes out non-finite (no branch can trap on it). Both readings stay
    // in line: the averaging clippers read them every sample.
    [[gnu::always_inline]] double process (double v) const noexcept
    {
        if (v < thresholdNegative)
            return scale * (v - saturationNegative * kneeNegativeSquared)
                   / (v * inverseSaturationNegative + oneMinusTwoKneeNegative);
        if (v > thresholdPositive)
            return scale * (v - saturationPositive * kneePositiveSquared)
                   / (v * inverseSaturationPositive + oneMinusTwoKneePositive);
        return scale * v;
    }

    // The curve's integral from 0, continuous through both knees: each rational branch
    // S - S (1 - k)^2 / (v / S + 1 - 2k) integrates to a line and a logarithm.
    [[gnu::always_inline]] double integral (double v) const noexcept
    {
        if (v < thresholdNegative)
            return scale
                   * branchIntegral (v, saturationNegative, inverseSaturationNegative, thresholdNegative,
                                     oneMinusTwoKneeNegative, logWeightNegative, inverseRestNegative);
        if (v > thresholdPositive)
            return scale
                   * branchIntegral (v, saturationPositive, inverseSaturationPositive, thresholdPositive,
                                     oneMinusTwoKneePositive, logWeightPositive, inverseRestPositive);
        return scale * 0.5 * v * v;
    }

private:
    // Multiplied by the stored inverses: the averaging clippers read an integral every sample.
    [[gnu::always_inline]] static double branchIntegral (double v, double s, double inverseS, double t,
                                                         double oneMinusTwoK, double weight,
                                                         double inverseRest) noexcept
    {
        // A hard limit (1 - k = 0) has the constant S as its branch: no logarithm.
        const double curved = weight > 0.0 ? weight * std::log ((v * inverseS + oneMinusTwoK) * inverseRest) : 0.0;
        return 0.5 * t * t + s * (v - t) - curved;
    }
};

// A knee clipper read as its mean over each step of an emphasised input: what a static
// reading folds back from above the rate falls, a steady input reads the curve itself, and
// the small-signal response stays flat to second order in the frequency.
struct AveragedKneeClipper
{
    double previousInput = 0.0, previousEmphasised = 0.0, previousIntegral = 0.0;

    [[gnu::always_inline]] double process (const KneeClipper& c, double v) noexcept
    {
        return CurveAverage::mean (
            v, previousInput, previousEmphasised, previousIntegral, [&c] (double e) { return c.integral (e); },
            [&c] (double x) { return c.process (x); });
    }

    // Two inputs in a row, the same as two calls.
    [[gnu::always_inline]] std::pair<double, double> processPair (const KneeClipper& c, double v0, double v1) noexcept
    {
        return CurveAverage::meanPair (
            v0, v1, previousInput, previousEmphasised, previousIntegral, [&c] (double e) { return c.integral (e); },
            [&c] (double x) { return c.process (x); });
    }

    // After the curve changed: the integral at the last input is read from the new curve, so
    // the next step's mean is not the difference of two curves' integrals.
    void follow (const KneeClipper& c) noexcept { previousIntegral = c.integral (previousEmphasised); }

    void reset (const KneeClipper& c) noexcept
    {
        previousInput = previousEmphasised = 0.0;
        follow (c);
    }
};

namespace onepole
{
constexpr double twoPi = 6.283185307179586;
} // namespace onepole

// y = c (y1 + x - x1), c = 1 / (1 + 2 pi f / fs).
struct OnePoleHighPass
{
    double coefficient = 1.0;
    double previousInput = 0.0;
    double previousOutput = 0.0;
    float rate = 44100.0f;

    void setCutoff (double frequency) noexcept
    {
        coefficient = 1.0 / (1.0 + onepole::twoPi * frequency / static_cast<double> (rate));
    }

    // Keeps the corner: worked out from the coefficient at the old rate.
    void setRate (float newRate) noexcept
    {
        const double c = coefficient <= 0.0 ? 1.0e-6 : coefficient;
        const auto f = static_cast<float> ((1.0 - c) * static_cast<double> (rate) / (onepole::twoPi * c));
        rate = newRate;
        setCutoff (static_cast<double> (f));
    }

    double process (double x) noexcept
    {
        const double y = coefficient * (previousOutput + x - previousInput);
        previousInput = x;
        previousOutput = y;
        return y;
    }

    void reset() noexcept { previousInput = previousOutput = 0.0; }
};

// y = t x + (1 - t) y1, t = w / (w + 1), w = 2 pi f / fs.
struct OnePoleLowPass
{
    double coefficient = 1.0;
    double complement = 0.0;
    double state = 0.0;
    float rate = 44100.0f;

    void setCutoff (double frequency) noexcept
    {
        const double w = frequency * onepole::twoPi / static_cast<double> (rate);
        coefficient = w / (w + 1.0);
        complement = 1.0 - coefficient;
    }

    void setCoefficient (double t) noexcept
    {
        coefficient = t;
        complement = 1.0 - t;
    }

    void setRate (float newRate) noexcept
    {
        const double t = coefficient >= 1.0 ? 0.999999 : coefficient;
        const auto f = static_cast<float> (t * static_cast<double> (rate) / (onepole::twoPi * (1.0 - t)));
        rate = newRate;
        setCutoff (static_cast<double> (f));
    }

    double process (double x) noexcept
    {
        state = coefficient * x + complement * state;
        return state;
    }

    void reset() noexcept { state = 0.0; }
};

// Pot positions of the circuits: limited to [lo, hi] in single precision; a position that
// is not a number takes the lower bound, so no prototype is ever built from one.
inline float limitPosition (float p, float lo, float hi) noexcept
{
    if (! (p >= lo))
        return lo;
    return p > hi ? hi : p;
}

// The audio taper of the drive pots: p / (5.5 - 4.5 p), limited to [0.005, 0.995].
inline float audioTaper (float p) noexcept { return limitPosition (p / (5.5f - 4.5f * p), 0.005f, 0.995f); }

} // namespace Tavrin

namespace Tavrin
{

// The op-amp stage of the OD808 family: the clean signal plus a softly clipped feedback
// signal (high-pass, gain, knee clipper, low-pass), scaled by the output level.
struct FeedbackClippingStage
{
    KneeClipper clipper = KneeClipper::make (0.2, 0.2, 0.6, -0.6);
    OnePoleHighPass highPass;
    OnePoleLowPass lowPass;
    double outputLevel = 0.825;

    // The drive pot: resistance r of the feedback, gain = gainScale r / 4700; the 51 pF
    // across it sets the low-pass; the output level falls as the knob p rises.
    void setDrive (float p, double seriesResistance, double gainScale) noexcept
    {
        const double r = 1000000.0 * static_cast<double> (audioTaper (p)) + seriesResistance;
        clipper.inputGain = gainScale * r / 4700.0;
        clipper.updateThresholds();
        const auto f = static_cast<float> (2.5 / (onepole::twoPi * r * 5.1e-11));
        lowPass.setCutoff (static_cast<double> (f));
        outputLevel = 0.825 - 0.2 * static_cast<double> (p);
    }

    void setRate (float newRate) noexcept
    {
        highPass.setRate (newRate);
        lowPass.setRate (newRate);
    }

    void reset() noexcept
    {
        highPass.reset();
        lowPass.reset();
    }

    double process (double u) noexcept
    {
        const double h = highPass.process (u);
        const double z = clipper.process (h * clipper.inputGain) + clipper.offset;
        return (u + lowPass.process (z)) * outputLevel;
    }

    // In place over a block, the state kept in registers (a copy cannot alias the samples).
    void processBlock (double* samples, int n) noexcept
    {
        auto local = *this;
        for (int i = 0; i < n; ++i)
            samples[i] = local.process (samples[i]);
        *this = local;
    }
};

} // namespace Tavrin
