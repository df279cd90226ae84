/*
 * Compares the smoothing envelope detector and its peak variant with closed formulas, and checks
 * that their per-sample, block and external-state forms agree. Both move their state toward the
 * input by a coefficient derived from the sample rate and a time constant in milliseconds. The
 * peak variant jumps to a higher input at once and smooths just the fall. State carries over
 * between calls, so the tests reset or set it before starting a new sequence.
 */
#include "dsp/detectors/EnvelopeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

TEST (EnvelopeDetector, CoefficientsOfTheSystemsDetectors)
{
    // The coefficient is 1 - exp(-1000 / (rate * ms)). For 44100 Hz and 10 ms the exponent is
    // -1/441, which gives about 0.002265.
    EXPECT_NEAR (EnvelopeDetector<double>::coefficientFor (44100.0f, 10.0), 0.002265004693079553, 1e-17);
    EXPECT_NEAR (EnvelopeDetector<double>::coefficientFor (44100.0f, 100.0), 0.00022673166210529505, 1e-18);
    EXPECT_EQ (PeakDetector<float>::coefficientFor (44100.0f, 1.0f), 0.02242058515548706f);

    PeakDetector<float> meter (44100.0f, 1.0f);
    // A new rate recomputes the coefficient while the 1 ms time constant stays.
    meter.setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (meter.getCoefficient(), 1.0f - std::exp (-1000.0f / 48000.0f));

    EnvelopeDetector<double> gate (44100.0f, 10.0);
    gate.setTimeConstant (100.0);
    EXPECT_NEAR (gate.getCoefficient(), 0.00022673166210529505, 1e-18);
}

TEST (EnvelopeDetector, StepAndDecayFollowTheClosedForm)
{
    EnvelopeDetector<double> env (44100.0f, 10.0);
    const double k = env.getCoefficient();

    // Attack: 1 - (1 - k)^n; reaches 1 - 1/e after one time constant.
    for (int n = 1; n <= 2000; ++n)
    {
        const double y = env.process (1.0);
        ASSERT_NEAR (y, 1.0 - std::pow (1.0 - k, n), 1e-12) << n;
    }
    env.reset();
    double y = 0.0;
    // 441 samples are 10 ms, one time constant, so the state must reach about 0.632.
    for (int n = 0; n < 441; ++n)
        y = env.process (1.0);
    EXPECT_NEAR (y, 1.0 - std::exp (-1.0), 2e-3);

    // Release from 1 toward 0: (1 - k)^n, with the same coefficient.
    env.setState (1.0);
    for (int n = 1; n <= 2000; ++n)
        ASSERT_NEAR (env.process (0.0), std::pow (1.0 - k, n), 1e-12) << n;
}

TEST (EnvelopeDetector, MagnitudeBlockAndExternalStateForms)
{
    const int n = 512;
    std::vector<double> sine (n), out (n);
    for (int i = 0; i < n; ++i)
        sine[(size_t)i] = std::sin (2.0 * M_PI * 440.0 * i / 44100.0);

    EnvelopeDetector<double> a (44100.0f, 5.0), b (44100.0f, 5.0), c (44100.0f, 5.0);
    a.processBlockMagnitude (sine.data(), out.data(), n);
    double reference = 0.0, external = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The same recurrence written out by hand: the state moves toward the magnitude by the
        // coefficient's share of the distance.
        reference += (std::abs (sine[(size_t)i]) - reference) * a.getCoefficient();
        ASSERT_NEAR (out[(size_t)i], reference, 1e-12);
        // Exact equality is intended: the block form must do the same arithmetic as single calls,
        // so that splitting a signal differently cannot change the result.
        EXPECT_EQ (b.processMagnitude (sine[(size_t)i]), out[(size_t)i]);
        c.process (external, std::abs (sine[(size_t)i]));
    }
    EXPECT_EQ (external, out.back());
    EXPECT_EQ (c.getState(), 0.0); // the external form leaves the own state alone

    EnvelopeDetector<double> d (44100.0f, 5.0);
    // Updates the state without writing output, and must end where the block form did.
    d.feedMagnitude (sine.data(), n);
    EXPECT_EQ (d.getState(), out.back());

    d.processBlock (sine.data(), out.data(), n); // signed input
    EXPECT_LT (d.getState(), out.back() + 1.0);
}

TEST (PeakDetector, InstantAttackAndSmoothedRelease)
{
    PeakDetector<float> peak (44100.0f, 1.0f);
    const float k = peak.getCoefficient();

    peak.setState (0.5f);
    EXPECT_EQ (peak.process (0.8f), 0.8f);
    peak.setState (0.5f);
    // The input lies below the state, so the state falls by k times the gap of 0.3, to about
    // 0.493. Going up, as with 0.8 above, k plays no part.
    EXPECT_FLOAT_EQ (peak.process (0.2f), 0.5f - 0.3f * k);

    peak.reset();
    EXPECT_FLOAT_EQ (peak.processMagnitude (-0.7f), 0.7f);

    // The block forms go through the peak rule too.
    const float block[] = { 0.1f, -0.9f, 0.0f, 0.0f };
    float out[4];
    peak.reset();
    peak.processBlockMagnitude (block, out, 4);
    EXPECT_EQ (out[0], 0.1f);
    EXPECT_EQ (out[1], 0.9f);
    // The magnitude 0.9 was taken whole in the step before; the first zero then lets it fall to
    // about 0.88.
    EXPECT_FLOAT_EQ (out[2], 0.9f * (1.0f - k));

    float meterState = 0.0f;
    peak.process (meterState, 0.6f);
    EXPECT_EQ (meterState, 0.6f);

    // A held sine settles to its peak minus the release between peaks, never above it.
    peak.reset();
    float y = 0.0f;
    for (int i = 0; i < 44100; ++i)
        y = peak.processMagnitude (0.5f * std::sin (2.0f * (float)M_PI * 100.0f * i / 44100.0f));
    // The state takes on input magnitudes or falls toward them, so it cannot pass the largest one.
    EXPECT_LE (y, 0.5f);
    EXPECT_GT (y, 0.0f);
}

TEST (PeakHolder, HoldsTheLargestMagnitudeUntilCleared)
{
    PeakHolder<float> holder;
    // The largest magnitude comes first and is negative, so the holder must drop the sign and not
    // let the smaller values after it take over.
    for (float x : { -0.9f, 0.3f, 0.5f })
        holder.feed (x);
    EXPECT_EQ (holder.getPeak(), 0.9f);
    holder.clear();
    EXPECT_EQ (holder.getPeak(), 0.0f);
}
