/*
 * Checks a gate, a hard-knee compressor and a soft-knee compressor against closed-form gains and
 * times, and then the fast maths routines against the standard library. Static curves come from
 * holding one level until the envelope settles and reading output over input in dB. Attack and
 * release come from a level step, counting samples until the normalised envelope passes 1 - 1/e.
 * The processors carry their envelope from call to call, so comparisons of two entry points use a
 * separate, equally set-up object for each. Those comparisons are exact where both entries must do
 * the same arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "stomps/dynamics/DynamicProcessors.h"
#include "support/Signals.h"

using namespace Tavrin;
using KorvelTest::Signals::fromDecibels;
using KorvelTest::Signals::toDecibels;

namespace
{

// Runs a constant level long enough for the envelope to settle and returns the final gain in dB.
template <class Processor>
double settledGainDb (Processor& p, double level, int samples = 200000)
{
    // Only the last output counts, and the processor keeps its settled state afterwards. The level
    // is a linear amplitude that must be above zero, since it divides the result.
    double y = 0.0;
    for (int i = 0; i < samples; ++i)
        y = p.processSample (level);
    return toDecibels (std::abs (y) / level);
}

// Samples until a one-pole follower from 0 towards 1 passes 1 - 1/e.
template <class Step>
int samplesToTimeConstant (Step&& step)
{
    // A one-pole follower stepped from 0 to 1 stands at 1 - e^(-t/T), so after one time constant T
    // it has reached about 0.632.
    const double target = 1.0 - std::exp (-1.0);
    // Each call of step must both advance the processor by one sample and return its progress from
    // 0 to 1. Counting starts at 1, so the result is the number of samples consumed.
    for (int n = 1; n < 10000000; ++n)
        if (step() >= target)
            return n;
    // The cap keeps a follower that never arrives from hanging the run; -1 then lies far from the
    // positive times the callers expect.
    return -1;
}

} // namespace

TEST (Gate, OpensOnlyAboveTheThresholdStrictly)
{
    // The two constructor arguments are the attack and release times in milliseconds.
    Gate<double> gate (1.0, 1.0);
    gate.setThreshold (-20.0);
    // The threshold is read back and fed in as the gate holds it, because a literal 0.1 could
    // differ from the converted -20 dB in the last bit and miss the equality case.
    const double threshold = gate.getLinearThreshold();
    EXPECT_NEAR (threshold, 0.1, 1e-15);
    for (int i = 0; i < 1000; ++i)
        gate.processSample (threshold);
    EXPECT_EQ (gate.getEnvelope(), 0.0) << "a sample equal to the threshold must not open the gate";
    // The next double above the threshold is the smallest excess there is. Its sign is flipped so
    // that the gate must also compare the magnitude.
    for (int i = 0; i < 1000; ++i)
        gate.processSample (-std::nextafter (threshold, 1.0));
    EXPECT_GT (gate.getEnvelope(), 0.99);
}

TEST (Gate, AttackAndReleaseFollowTheirTimesOnSteps)
{
    struct Case
    {
        float rate;
        double attackMs, releaseMs;
    };
    for (const Case c : { Case { 44100.0f, 5.0, 50.0 }, Case { 48000.0f, 1.0, 100.0 }, Case { 96000.0f, 20.0, 10.0 } })
    {
        Gate<double> gate (c.attackMs, c.releaseMs);
        gate.setSampleRate (c.rate);
        gate.setThreshold (-40.0);
        // With a constant input of 1 the output is the gain itself, which rises from 0 to 1. For 1
        // ms at 48 kHz that takes 48 samples; the tolerance of one covers counts such as 220.5 for
        // 5 ms at 44.1 kHz.
        const int attack = samplesToTimeConstant ([&] { return gate.processSample (1.0); });
        EXPECT_NEAR (attack, c.attackMs * c.rate / 1000.0, 1.0);
        // Ten further time constants leave the envelope within about e^-10 of 1, so the release is
        // timed from a fully open gate.
        for (int i = 0; i < 10 * attack + 1000; ++i)
            gate.processSample (1.0);
        // Silence makes the output 0 whatever the gain is, so the gain is read directly. Taking it
        // from 1 turns the fall into the rise from 0 that the helper measures.
        const int release = samplesToTimeConstant (
            [&]
            {
                gate.processSample (0.0);
                return 1.0 - gate.getGain();
            });
        EXPECT_NEAR (release, c.releaseMs * c.rate / 1000.0, 1.0);
    }
}

TEST (Gate, ResetClosesTheGate)
{
    Gate<double> gate (1.0, 1.0);
    gate.setThreshold (-60.0);
    for (int i = 0; i < 1000; ++i)
        gate.processSample (0.5);
    gate.reset();
    EXPECT_EQ (gate.getEnvelope(), 0.0);
    // From a cleared envelope the first step towards 1 is the attack coefficient itself. Anything
    // left over from before the reset would make this output larger.
    EXPECT_NEAR (gate.processSample (0.5), 0.5 * gate.getAttackCoefficient(), 1e-15);
}

TEST (Compressor, HardKneeStaticCurve)
{
    for (const double ratio : { 1.0, 2.0, 4.0 })
        for (const double levelDb : { -40.0, -20.0, -10.5, -3.0, 0.0 })
        {
            // The third argument is the slope above the threshold, the inverse of the ratio: 4:1
            // is passed as 0.25.
            Compressor<double> comp (1.0, 1.0, 1.0 / ratio);
            comp.setThreshold (-12.0);
            // Only the part above -12 dB is reduced. A level of -3 dB is 9 dB over, so at 4:1 the
            // gain is (0.25 - 1) * 9 = -6.75 dB; at -20 dB the overshoot is 0 and so is the gain
            // change.
            const double over = std::max (0.0, levelDb + 12.0);
            EXPECT_NEAR (settledGainDb (comp, fromDecibels (levelDb)), (1.0 / ratio - 1.0) * over, 1e-6)
                << "ratio " << ratio << " level " << levelDb;
        }
}

TEST (Compressor, BelowThresholdPassesExactlyAndSilenceIsSafe)
{
    Compressor<double> comp (10.0, 100.0, 0.25);
    comp.setThreshold (-6.0);
    // 0.25 is about -12 dB, under the -6 dB threshold. The comparison is exact because a gain of
    // exactly 1 leaves the sample's bits alone.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (comp.processSample (0.25), 0.25);
    // Zero has no finite level in dB, so this guards the logarithm: the envelope must stay at 0
    // and the gain at 1.
    EXPECT_EQ (comp.processSample (0.0), 0.0);
    EXPECT_EQ (comp.getGain(), 1.0);
    EXPECT_EQ (comp.getEnvelope(), 0.0);
}

TEST (Compressor, EnvelopeAttackAndReleaseTimes)
{
    const float rate = 48000.0f;
    Compressor<double> comp (5.0, 80.0, 0.5);
    comp.setSampleRate (rate);
    comp.setThreshold (-20.0);
    // A 0 dB step overshoots by 20 dB: the envelope rises towards 20 with the attack time.
    const int attack = samplesToTimeConstant (
        [&]
        {
            comp.processSample (1.0);
            // This envelope holds the overshoot in dB, not a linear level, so dividing by the 20
            // dB step gives progress from 0 to 1. The 5 ms attack is 240 samples here.
            return comp.getEnvelope() / 20.0;
        });
    EXPECT_NEAR (attack, 5.0 * rate / 1000.0, 1.0);
    // Settling first gives the release a known start at 20 dB; with slope 0.5 that is a gain of
    // -10 dB.
    for (int i = 0; i < 20000; ++i)
        comp.processSample (1.0);
    EXPECT_NEAR (toDecibels (comp.getGain()), -10.0, 1e-6);
    const int release = samplesToTimeConstant (
        [&]
        {
            // 0.01 is -40 dB, below the threshold, so the overshoot aimed at is 0 and the envelope
            // falls from 20 with the release time, 3840 samples.
            comp.processSample (0.01);
            return 1.0 - comp.getEnvelope() / 20.0;
        });
    EXPECT_NEAR (release, 80.0 * rate / 1000.0, 1.0);
}

TEST (Compressor, GainEntriesAgree)
{
    // Two equal compressors are needed because each entry moves the envelope of the object it runs
    // on.
    Compressor<double> a (2.0, 20.0, 0.25), b (2.0, 20.0, 0.25);
    a.setThreshold (-18.0);
    b.setThreshold (-18.0);
    const auto x = KorvelTest::Signals::sine (200.0, 44100.0, 2000, 0.8);
    std::vector<double> ya (x.size()), yb (x.size()), gains (x.size());
    a.processBlock (x.data(), ya.data(), (int)x.size());
    b.processBlockWithGains (x.data(), yb.data(), gains.data(), (int)x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The two block forms must agree to the bit, while the reported gain times the input may
        // differ from the output by a few units in the last place.
        EXPECT_EQ (ya[i], yb[i]);
        EXPECT_DOUBLE_EQ (yb[i], x[i] * gains[i]);
    }
    EXPECT_EQ (a.getGain(), b.getGain());
    // A side chain drives the gain; the signal only gets multiplied.
    Compressor<double> c (2.0, 20.0, 0.25);
    c.setThreshold (-18.0);
    double g = 0.0;
    // The first argument drives the detector at 0 dB, 18 dB over the threshold, which gives -0.75
    // * 18 = -13.5 dB. The signal at -60 dB would cause no reduction by itself.
    for (int i = 0; i < 5000; ++i)
        c.processSidechainSampleWithGain (1.0, 0.001, g);
    EXPECT_NEAR (toDecibels (g), -0.75 * 18.0, 1e-6);
}

TEST (SoftKneeCompressor, StaticCurveMatchesTheKneeFormula)
{
    const double T = -20.0, W = 10.0, slope = 0.25;
    // Gain change in dB for a level e: none up to T - W/2, a parabola through the knee, a straight
    // line after it. With these values the knee runs from -25 to -15 dB, and at -20 the result is
    // -0.75 * 5 * 5 / 20 = -0.9375 dB.
    auto expected = [&] (double e)
    {
        if (e <= T - W / 2)
            return 0.0;
        if (e < T + W / 2)
            return -(1.0 - slope) * (e - T + W / 2) * (e - T + W / 2) / (2 * W);
        return (T - e) * (1.0 - slope);
    };
    // The levels include both knee ends, -25 and -15, where a branch chosen wrongly would show. At
    // -15 the line gives -5 * 0.75 = -3.75 dB, the same as the parabola's end.
    for (const double levelDb : { -40.0, -25.0, -24.0, -20.0, -16.0, -15.0, -10.0, 0.0 })
    {
        SoftKneeCompressor<double> comp (1.0, 1.0, slope, W);
        comp.setThreshold (T);
        EXPECT_NEAR (settledGainDb (comp, fromDecibels (levelDb)), expected (levelDb), 1e-6) << levelDb;
    }
    // The knee joins the straight part at its end.
    EXPECT_NEAR (expected (T + W / 2 - 1e-9), -(1.0 - slope) * W / 2, 1e-6);
}

TEST (SoftKneeCompressor, ZeroWidthIsAHardKneeFlooredAtTheThreshold)
{
    // With width 0 both knee ends fall on the threshold, so no level lies between them and the
    // curve is the hard one.
    SoftKneeCompressor<double> soft (1.0, 1.0, 0.5, 0.0);
    Compressor<double> hard (1.0, 1.0, 0.5);
    soft.setThreshold (-10.0);
    hard.setThreshold (-10.0);
    EXPECT_EQ (soft.getKneeStart(), -10.0);
    // Both processors run on from one level to the next without a reset; the long settling time
    // makes the previous level irrelevant.
    for (const double levelDb : { -30.0, -10.0, -5.0, 0.0 })
        EXPECT_NEAR (settledGainDb (soft, fromDecibels (levelDb)), settledGainDb (hard, fromDecibels (levelDb)), 1e-6);
    soft.reset();
    soft.processSample (0.0); // silence: level floored at the knee start, never -inf or NaN
    // Unlike the hard-knee envelope, this one follows the level in dB. From 0 after the reset it
    // takes one release step towards the floor of -10, which is -10 times the release coefficient.
    EXPECT_DOUBLE_EQ (soft.getEnvelope(), -10.0 * soft.getReleaseCoefficient());
    EXPECT_TRUE (std::isfinite (soft.getGain()));
}

TEST (SoftKneeCompressor, SettersKeepTheKneeConsistent)
{
    SoftKneeCompressor<double> comp (44.0, 44.0, 1.0, 64.0);
    // The knee lies half its width to each side of the threshold: 0 -/+ 32 here, then -6 -/+ 32,
    // then -6 -/+ 2. Each setter must move both ends, in whatever order threshold and width are
    // set.
    EXPECT_EQ (comp.getKneeStart(), -32.0);
    EXPECT_EQ (comp.getKneeEnd(), 32.0);
    comp.setThreshold (-6.0);
    EXPECT_EQ (comp.getKneeStart(), -38.0);
    EXPECT_EQ (comp.getKneeEnd(), 26.0);
    comp.setKneeWidth (4.0);
    EXPECT_EQ (comp.getKneeStart(), -8.0);
    EXPECT_EQ (comp.getKneeEnd(), -4.0);
    comp.setSlope (0.5);
    // 0 dB is past the knee end at -4, so the straight part applies: (-6 - 0) * (1 - 0.5) = -3 dB.
    EXPECT_NEAR (settledGainDb (comp, 1.0), -3.0, 1e-6);
    // Ratio 1:1 (slope 1) never changes the level.
    SoftKneeCompressor<double> unity (44.0, 44.0, 1.0, 64.0);
    // An input of 2 is about +6 dB, well inside the knee from -32 to 32, so the curved branch also
    // has to vanish when 1 - slope is 0.
    EXPECT_NEAR (settledGainDb (unity, 2.0), 0.0, 1e-12);
    unity.reset();
    EXPECT_EQ (unity.getGain(), 1.0);
    EXPECT_EQ (unity.getEnvelope(), 0.0);
}

TEST (SoftKneeCompressor, AttackAndReleaseOnLevelSteps)
{
    const float rate = 44100.0f;
    SoftKneeCompressor<double> comp (10.0, 100.0, 0.5, 0.0);
    comp.setSampleRate (rate);
    comp.setThreshold (-40.0);
    // This brings the level envelope from 0 down to -40 dB, the start that the attack formula
    // below assumes.
    for (int i = 0; i < 100000; ++i)
        comp.processSample (0.01); // -40 dB
    const int attack = samplesToTimeConstant (
        [&]
        {
            comp.processSample (1.0);
            // Maps the envelope's climb from -40 to 0 dB onto 0 to 1; the release below uses the
            // reverse mapping. The expected counts are 441 and 4410 samples.
            return (comp.getEnvelope() + 40.0) / 40.0;
        });
    EXPECT_NEAR (attack, 10.0 * rate / 1000.0, 1.0);
    for (int i = 0; i < 100000; ++i)
        comp.processSample (1.0);
    const int release = samplesToTimeConstant (
        [&]
        {
            comp.processSample (0.01);
            return -comp.getEnvelope() / 40.0;
        });
    EXPECT_NEAR (release, 100.0 * rate / 1000.0, 1.0);
}

TEST (FastMath, LogAndExpMatchTheLibraryOverTheGainRange)
{
    double worstLog = 0.0, worstExp = 0.0;
    // Multiplying by a constant spaces the points evenly in dB, from -240 to +80 dB, and keeps
    // them off round numbers.
    for (double x = 1e-12; x < 1e4; x *= 1.0137)
        worstLog = std::max (worstLog, std::abs (fastmath::log2 (x) - std::log2 (x)));
    // These add exact powers of two, values at the square root of two, and a negative number,
    // whose logarithm must be that of its magnitude.
    for (const double x : { 1.0, 0.5, 2.0, -0.25, 1.4142135623730951, 1.4142135623730954 })
        worstLog = std::max (worstLog, std::abs (fastmath::log2 (x) - std::log2 (std::abs (x))));
    for (double y = -200.0; y < 200.0; y += 0.00731)
        worstExp = std::max (worstExp, std::abs (fastmath::exp2 (y) / std::exp2 (y) - 1.0));
    // The logarithm is held to an absolute error and the exponential to a relative one, since an
    // offset in the exponent becomes a factor in the gain.
    EXPECT_LT (worstLog, 1e-12);
    EXPECT_LT (worstExp, 1e-13);
    EXPECT_EQ (fastmath::exp2 (0.0), 1.0);
    // Zero and subnormal values give a finite floor instead of minus infinity; the true logarithm
    // of 1e-310 would be about -1030. The exponential likewise stays positive and finite far
    // outside the range of a double.
    EXPECT_EQ (fastmath::log2 (0.0), -2000.0);
    EXPECT_EQ (fastmath::log2 (1e-310), -2000.0);
    EXPECT_GT (fastmath::exp2 (-5000.0), 0.0);
    EXPECT_TRUE (std::isfinite (fastmath::exp2 (5000.0)));
}

TEST (FastMath, SineAndCosineOverTheVocodersAngles)
{
    double worst = 0.0;
    // The sweep covers over 300 turns each way, so the reduction of large and negative angles is
    // tested along with the curve.
    for (double a = -2000.0; a < 2000.0; a += 0.01377)
    {
        double s = 0.0, c = 0.0;
        fastmath::sinCos (a, s, c);
        worst = std::max ({ worst, std::abs (s - std::sin (a)), std::abs (c - std::cos (a)) });
    }
    EXPECT_LT (worst, 1e-12);
    // A plain cast truncates towards zero and would give 0 for -0.5. Whole numbers must come back
    // unchanged from both functions.
    EXPECT_EQ (fastmath::floorToInt (-0.5), -1);
    EXPECT_EQ (fastmath::floorToInt (2.0), 2);
    EXPECT_EQ (fastmath::ceilToInt (-0.5), 0);
    EXPECT_EQ (fastmath::ceilToInt (2.25), 3);
}

TEST (Compressor, BlockAndSampleEntriesGiveTheSameSignal)
{
    const auto x = KorvelTest::Signals::noise (1000, 7, 1.0);
    // Generic over the processor type. The caller passes two objects with equal settings, one for
    // each way of running.
    auto check = [&] (auto& bySample, auto& byBlock)
    {
        std::vector<double> a (x.size()), b (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            a[i] = bySample.processSample (x[i]);
        // The uneven split makes the second block start from the state the first one left, so an
        // envelope not stored at a block's end would show.
        byBlock.processBlock (x.data(), b.data(), 300);
        byBlock.processBlock (x.data() + 300, b.data() + 300, 700);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << i;
        EXPECT_EQ (bySample.getEnvelope(), byBlock.getEnvelope());
        EXPECT_EQ (bySample.getGain(), byBlock.getGain());
    };
    Compressor<double> h1 (0.5, 5.0, 0.3), h2 (0.5, 5.0, 0.3);
    h1.setThreshold (-10.0);
    h2.setThreshold (-10.0);
    check (h1, h2);
    SoftKneeCompressor<double> s1 (0.5, 5.0, 0.3, 12.0), s2 (0.5, 5.0, 0.3, 12.0);
    s1.setThreshold (-10.0);
    s2.setThreshold (-10.0);
    check (s1, s2);
    Gate<double> g1 (0.5, 5.0), g2 (0.5, 5.0);
    g1.setThreshold (-6.0);
    g2.setThreshold (-6.0);
    check (g1, g2);
}

// The level is of the magnitude: a negative half-wave is as loud as a positive one, so a
// signal and its negative get the same gains, by sample and by block.
TEST (Compressor, NegativeSamplesReadTheirMagnitude)
{
    const auto x = KorvelTest::Signals::noise (2000, 11, 1.0);
    std::vector<double> negated (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        negated[i] = -x[i];
    // Takes a factory so that each path starts from a fresh envelope: a and b run blocks, c and d
    // single samples.
    auto check = [&] (auto make)
    {
        auto a = make(), b = make(), c = make(), d = make();
        std::vector<double> ya (x.size()), yb (x.size());
        a.processBlock (x.data(), ya.data(), static_cast<int> (x.size()));
        b.processBlock (negated.data(), yb.data(), static_cast<int> (x.size()));
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (yb[i], -ya[i]) << i;
            ASSERT_EQ (d.processSample (negated[i]), -c.processSample (x[i])) << i;
        }
        // A steady negative level above the threshold is compressed like its magnitude.
        auto e = make(), f = make();
        EXPECT_LT (settledGainDb (e, 0.5), -1.0);
        double y = 0.0;
        for (int i = 0; i < 200000; ++i)
            y = f.processSample (-0.5);
        // e has already settled at 0.5, so one more sample is enough to read its steady gain.
        EXPECT_DOUBLE_EQ (toDecibels (std::abs (y) / 0.5), settledGainDb (e, 0.5, 1));
    };
    check (
        []
        {
            Compressor<double> p (0.5, 5.0, 0.3);
            p.setThreshold (-20.0);
            return p;
        });
    check (
        []
        {
            SoftKneeCompressor<double> p (0.5, 5.0, 0.3, 12.0);
            p.setThreshold (-20.0);
            return p;
        });
}

// A sample that is not finite (the power amp's sag sees whatever reaches it) starts the
// envelope afresh: the samples after it are those of a compressor that never saw it, in the
// block and the sample forms, hard and soft knee.
TEST (Compressor, EnvelopeRecoversFromASampleThatIsNotFinite)
{
    const double bad[] = { std::nan (""), HUGE_VAL, -HUGE_VAL };
    auto x = KorvelTest::Signals::noise (600, 9, 4.0);
    for (double b : bad)
        for (bool soft : { false, true })
            for (bool block : { false, true })
            {
                // Both kinds are handled through the hard-knee base type, so one test body covers
                // them.
                auto make = [soft]
                {
                    std::unique_ptr<Compressor<double>> c;
                    if (soft)
                        c = std::make_unique<SoftKneeCompressor<double>> (5.0, 50.0, 0.8, 64.0);
                    else
                        c = std::make_unique<Compressor<double>> (5.0, 50.0, 0.8);
                    c->setSampleRate (176400.0f);
                    c->setThreshold (0.0);
                    c->reset();
                    return c;
                };
                auto hit = make(), fresh = make();
                auto in = x;
                // The bad sample is the first of the second block, and z has room for the 299
                // samples after it.
                in[300] = b;
                std::vector<double> y (in.size()), z (in.size() - 301);
                if (block)
                {
                    hit->processBlock (in.data(), y.data(), 300);
                    hit->processBlock (in.data() + 300, y.data() + 300, 300);
                    fresh->processBlock (in.data() + 301, z.data(), 299);
                }
                else
                {
                    for (size_t i = 0; i < in.size(); ++i)
                        y[i] = hit->processSample (in[i]);
                    for (size_t i = 0; i < z.size(); ++i)
                        z[i] = fresh->processSample (in[301 + i]);
                }
                const std::string what =
                    std::string (soft ? "soft" : "hard") + (block ? " block " : " sample ") + std::to_string (b);
                EXPECT_LT (y[299], 0.9 * std::fabs (in[299]) + 1e-12) << what << ": compressing before";
                EXPECT_TRUE (std::isfinite (hit->getEnvelope())) << what;
                // Comparison begins at 301, after the bad sample, whose own output is left
                // unchecked. Equality to the bit shows that no trace of the earlier envelope
                // remains, not only that the values are finite.
                for (size_t i = 0; i < z.size(); ++i)
                    ASSERT_EQ (y[301 + i], z[i]) << what << ", sample " << 301 + i;
            }
}
