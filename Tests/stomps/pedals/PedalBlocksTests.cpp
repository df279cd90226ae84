/*
 * Checks the knee clipper, its averaged form and the one-pole stages in isolation, against closed
 * formulas, fixed constants and each other. The corner helpers turn a coefficient and rate back
 * into hertz, so the filter tests judge the frequency a stage really has, not the one it was
 * given. The averaged clipper carries state from call to call, so its tests reset it with a curve
 * before stepping it, and take KneeClipper::process as the reference.
 */
#include "stomps/pedals/PedalBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

double highPassCorner (const OnePoleHighPass& hp)
{
    return (1.0 - hp.coefficient) * hp.rate / (2.0 * 3.141592653589793 * hp.coefficient);
}

double lowPassCorner (const OnePoleLowPass& lp)
{
    return lp.coefficient * lp.rate / (2.0 * 3.141592653589793 * (1.0 - lp.coefficient));
}

} // namespace

TEST (KneeClipper, CurveAtGivenPoints)
{
    // Past the threshold S k the expected output is (v - S k^2) / (v / S + 1 - 2k). With k = 0.75
    // and S = 4.5 the threshold is 3.375, so 3.0 passes unchanged and 5.0 gives 2.46875 / 0.6111 =
    // 4.04.
    struct
    {
        double knee, saturationPositive, saturationNegative, input, output;
    } cases[] = {
        { 0.75, 4.5, -4.5, 3.0, 3.0 }, // linear below the knee
        { 0.75, 4.5, -4.5, 5.0, (5.0 - 4.5 * 0.5625) / (5.0 / 4.5 - 0.5) },
        { 0.75, 4.5, -4.5, -5.0, -(5.0 - 4.5 * 0.5625) / (5.0 / 4.5 - 0.5) },
        { 1.0, 4.5, -4.5, 100.0, 4.5 }, // knee 1: a hard limit
        { 1.0, 4.5, -4.5, -100.0, -4.5 },
        { 0.0, 2.0, -2.0, 1.0, 2.0 * 1.0 / (1.0 + 2.0) }, // knee 0: S v / (v + S)
        { 0.5, 0.5, -0.5, 1.0, (1.0 - 0.125) / 2.0 },     // 1 - 2k = 0
        { 0.5, 0.5, -0.5, -1.0, (-1.0 + 0.125) / 2.0 },
        { 0.8, 0.9, -0.45, -0.3, -0.3 }, // asymmetric thresholds 0.72 / -0.36
        { 0.8, 0.9, -0.45, 0.7, 0.7 },
    };
    for (const auto& c : cases)
    {
        const auto clipper = KneeClipper::make (c.knee, c.knee, c.saturationPositive, c.saturationNegative);
        EXPECT_NEAR (clipper.process (c.input), c.output, 1e-12) << c.knee << " " << c.input;
    }
}

TEST (KneeClipper, JoinsWithSlopeOneAndTendsToTheSaturation)
{
    const auto clipper = KneeClipper::make (0.8, 0.8, 0.7, -0.75);
    for (double t : { clipper.thresholdPositive, clipper.thresholdNegative })
    {
        const double e = 1e-7;
        // The difference straddles the join, at 0.8 * 0.7 = 0.56 and 0.8 * -0.75 = -0.6, so one
        // point lies on the straight part and one on the curve. A jump or a kink there would pull
        // the slope away from 1.
        EXPECT_NEAR ((clipper.process (t + e) - clipper.process (t - e)) / (2 * e), 1.0, 1e-5);
    }
    EXPECT_NEAR (clipper.process (1e9), 0.7, 1e-6);
    EXPECT_NEAR (clipper.process (-1e9), -0.75, 1e-6);
    // The curve nears the saturation without touching it: 10.0 gives 9.552 / 13.686 = 0.698.
    EXPECT_LT (clipper.process (10.0), 0.7);
}

TEST (KneeClipper, NonFiniteInputStaysContained)
{
    const auto clipper = KneeClipper::make (0.95, 0.95, 4.0, -4.0);
    EXPECT_TRUE (std::isnan (clipper.process (std::numeric_limits<double>::quiet_NaN())));
    // Infinity gives a value but never traps.
    (void)clipper.process (std::numeric_limits<double>::infinity());
    (void)clipper.process (-std::numeric_limits<double>::infinity());
}

TEST (OnePoleStages, RateChangesKeepTheirCorners)
{
    for (float rate : { 48000.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f })
    {
        OnePoleHighPass hp;
        // The cutoff is set before the rate, so setRate has to derive the coefficient again.
        // Keeping the one from 44.1 kHz would move 716 Hz to about 1559 Hz at 96 kHz.
        hp.setCutoff (716.0);
        hp.setRate (rate);
        EXPECT_NEAR (highPassCorner (hp), 716.0, 716.0 * 1e-6) << rate;

        OnePoleLowPass lp;
        lp.setCutoff (7270.0);
        lp.setRate (rate);
        EXPECT_NEAR (lowPassCorner (lp), 7270.0, 7270.0 * 1e-6) << rate;
        EXPECT_LT (lp.coefficient, 1.0);
        // The complement is stored beside the coefficient, so a rate change has to move both.
        EXPECT_DOUBLE_EQ (lp.coefficient + lp.complement, 1.0);
    }

    // Degenerate coefficients stand for the nearest usable corner.
    OnePoleHighPass hp;
    // A high-pass coefficient of 0 and a low-pass coefficient of 1 both mean an infinite corner;
    // setRate must bring each strictly inside its range.
    hp.coefficient = 0.0;
    hp.setRate (96000.0f);
    EXPECT_GT (hp.coefficient, 0.0);
    OnePoleLowPass lp;
    lp.setCoefficient (1.0);
    lp.setRate (96000.0f);
    EXPECT_LT (lp.coefficient, 1.0);
}

TEST (OnePoleStages, ConstructorConstantsAreTheirCorners)
{
    // No rate is set here, so the constants hold for the default one, 44.1 kHz: 1 / (1 + 2 pi 23 /
    // 44100) = 0.99673.
    OnePoleHighPass hp;
    hp.setCutoff (23.0);
    EXPECT_NEAR (hp.coefficient, 0.9967337585745568, 1e-15);
    hp.setCutoff (716.0);
    EXPECT_NEAR (hp.coefficient, 0.9074305472609002, 1e-15);
    OnePoleLowPass lp;
    lp.setCutoff (7270.0);
    EXPECT_NEAR (lp.coefficient, 0.5087924874030841, 1e-15);
    lp.setCutoff (22000.0);
    EXPECT_NEAR (lp.coefficient, 0.7581309634474394, 1e-15);
}

TEST (OnePoleStages, AudioTaperAndLimits)
{
    EXPECT_FLOAT_EQ (audioTaper (0.0f), 0.005f);
    EXPECT_FLOAT_EQ (audioTaper (1.0f), 0.995f);
    EXPECT_FLOAT_EQ (audioTaper (0.5f), 0.5f / 3.25f);
    // A NaN position must land on the lower limit instead of passing through.
    EXPECT_EQ (limitPosition (std::nanf (""), 0.005f, 0.995f), 0.005f);
}

TEST (AveragedKneeClipper, IntegralIsTheCurvesAndASteadyInputReadsTheCurve)
{
    const KneeClipper clippers[] = {
        KneeClipper::make (0.85, 0.85, 1.62, -1.62), // the DS-1's diode clipper
        KneeClipper::make (0.5, 0.5, 10.05, -10.05), // its input clipper, 1 - 2k = 0
        KneeClipper::make (0.8, 0.8, 0.9, -0.45),    // asymmetric
        KneeClipper::make (0.0, 0.0, 2.0, -2.0),     // S v / (v + S)
        KneeClipper::make (1.0, 1.0, 4.5, -4.5),     // a hard limit
    };
    for (const auto& c : clippers)
        for (const double v : { -40.0, -3.0, -1.0, -0.5, -0.1, 0.0, 0.3, 0.77, 1.5, 2.0, 9.0, 60.0 })
        {
            const double h = 1e-5;
            // The slope of the integral, by central difference, must be the curve itself on both
            // sides of each knee.
            EXPECT_NEAR ((c.integral (v + h) - c.integral (v - h)) / (2.0 * h), c.process (v), 1e-6)
                << c.kneePositive << " at " << v;
            AveragedKneeClipper a;
            a.reset (c);
            double y = 0.0;
            // The first step still averages from the reset state to v. Later steps have zero
            // length and read the curve at their midpoint, which is v itself, hence the exact
            // comparison below.
            for (int i = 0; i < 4; ++i)
                y = a.process (c, v);
            EXPECT_EQ (y, c.process (v)) << c.kneePositive << " at " << v;
        }
}

// Two inputs at once read the same means as one at a time, to the bit: through a loud swing,
// held inputs (steps too short, read at the midpoint) and a slow ramp, past both knees.
TEST (AveragedKneeClipper, PairsReadAsTwoSingleSteps)
{
    std::vector<double> x;
    for (int i = 0; i < 400; ++i)
        x.push_back (12.0 * std::sin (0.37 * i));
    x.insert (x.end(), 60, 3.0);
    x.insert (x.end(), 60, -0.2);
    for (int i = 0; i < 100; ++i)
        x.push_back (2.0e-6 * i);
    for (const auto& c : { KneeClipper::make (0.85, 0.85, 1.62, -1.62), KneeClipper::make (0.8, 0.8, 0.9, -0.45),
                           KneeClipper::make (1.0, 1.0, 4.5, -4.5) })
    {
        AveragedKneeClipper one, two;
        one.reset (c);
        two.reset (c);
        for (size_t i = 0; i + 1 < x.size(); i += 2)
        {
            // Declarators are evaluated left to right, so x[i] is stepped before x[i + 1], as the
            // carried state requires.
            const double a = one.process (c, x[i]), b = one.process (c, x[i + 1]);
            const auto [p, q] = two.processPair (c, x[i], x[i + 1]);
            ASSERT_EQ (a, p) << c.kneePositive << " at " << i;
            ASSERT_EQ (b, q) << c.kneePositive << " at " << i + 1;
        }
    }
}

// A tone of exactly m cycles in N samples: its harmonics sit on the bins k m below N / 2,
// and everything it folds back from above the rate on other bins.
TEST (AveragedKneeClipper, FoldsBackLessOfAHighToneThanTheStaticCurve)
{
    constexpr int N = 4096, m = 93; // 4005 Hz at 176.4 kHz
    const auto c = KneeClipper::make (0.85, 0.85, 1.62, -1.62);
    auto foldBack = [&] (auto&& clip)
    {
        std::vector<double> y (N);
        // Two periods are run and only the second is kept, so the start from the reset state does
        // not count as fold-back.
        for (int i = 0; i < 2 * N; ++i)
        {
            const double out = clip (5.0 * std::sin (2.0 * 3.141592653589793 * m * i / N));
            if (i >= N)
                y[static_cast<size_t> (i - N)] = out;
        }
        double total = 0.0, harmonic = 0.0, fundamental = 0.0;
        for (double v : y)
            total += v * v;
        // The last harmonic below N / 2 is the 22nd, on bin 2046. The 23rd, at 2139, folds to
        // 1957, which is no multiple of 93 and so counts as fold-back.
        for (int k = 0; k * m < N / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < N; ++i)
            {
                // The phase is reduced modulo N in integers, which keeps the angle below one turn
                // and exact before the division.
                const double w =
                    2.0 * 3.141592653589793 * static_cast<double> ((static_cast<long> (k) * m * i) % N) / N;
                re += y[static_cast<size_t> (i)] * std::cos (w);
                im += y[static_cast<size_t> (i)] * std::sin (w);
            }
            // By Parseval these energies add up on the same scale as total. Bins above 0 count
            // twice, for their mirror images above N / 2.
            const double e = (k == 0 ? 1.0 : 2.0) * (re * re + im * im) / N;
            harmonic += e;
            if (k == 1)
                fundamental = e;
        }
        return 10.0 * std::log10 ((total - harmonic) / fundamental);
    };
    const double staticReading = foldBack ([&] (double v) { return c.process (v); });
    AveragedKneeClipper a;
    a.reset (c);
    const double averaged = foldBack ([&] (double v) { return a.process (c, v); });
    EXPECT_LT (averaged, staticReading - 5.0) << "static " << staticReading << " dBc, averaged " << averaged << " dBc";
}

TEST (AveragedKneeClipper, FollowsACurveThatChangesWithoutASpike)
{
    auto c = KneeClipper::make (0.85, 0.85, 1.62, -1.62);
    AveragedKneeClipper a;
    a.reset (c);
    for (int i = 0; i < 8; ++i)
        (void)a.process (c, 3.0);
    c.setSaturations (0.4, -0.4);
    // Must come between the change of curve and the next step. An integral left over from the old
    // curve, set against one of the new, would be divided by a step of only 1e-4.
    a.follow (c);
    // A nearly steady input after the change reads the new curve, not a difference of two.
    EXPECT_NEAR (a.process (c, 3.0 + 1e-4), c.process (3.0 + 1e-4), 1e-3);
}
