/*
 * Checks one filter section's coefficients against closed-form analog magnitudes and exact pole
 * positions, then its sample recursion against known outputs. Sections are built by make, which
 * ends in updateCoefficients; magnitude then reads the stored b and a values, while processSample
 * advances the section's own state. A test that changes a design setting afterwards must call
 * updateCoefficients again before looking at coefficients.
 */
#include "dsp/filters/VicanekFilter.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <type_traits>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace filtertest;

namespace
{

using Section = VicanekFilter<double>;

static_assert (std::is_trivially_copyable_v<Section>, "arrays move sections byte for byte");

// Type codes follow the order used in analog: 0 low-pass, 1 high-pass, 2 band-pass, 3 and 4 peaks,
// 5 high shelf, 6 low shelf. Gain is linear, so 2 means twice the amplitude, not 2 dB.
Section make (int type, float frequency, float Q, float gain = 1.0f, float fs = 44100.0f)
{
    Section f;
    f.sampleRate = fs;
    f.frequency = frequency;
    f.Q = Q;
    f.gain = gain;
    f.type = type;
    f.updateCoefficients();
    return f;
}

double magnitude (const Section& f, double w)
{
    const double b[3] = { f.b0, f.b1, f.b2 }, a[3] = { 1.0, f.a1, f.a2 };
    return std::abs (digitalResponse (b, a, 2, w));
}

// The analog prototypes, frequencies in radians per sample (s = j w, unwarped).
double analog (int type, double w0, double Q, double G, double w)
{
    const cplx s (0.0, w);
    const auto biquad = [&] (double qp) { return s * s + (w0 / qp) * s + w0 * w0; };
    switch (type)
    {
        case 0: return std::abs (w0 * w0 / biquad (Q));
        case 1: return std::abs (s * s / biquad (Q));
        case 2: return std::abs ((w0 / Q) * s / biquad (Q));
        case 3:
        case 4:
        {
            // At s = j w0 the outer terms cancel and the ratio is G whatever qp is, so the types
            // differ in width and not in peak height. With Q = 1, type 3 at G = 2 gets qp = 1.414
            // and type 4 keeps 1. At G = 0.5 type 4 gets 0.5, which makes a cut the reciprocal of
            // the matching boost.
            const double qp = type == 3 ? Q * std::sqrt (G) : (G >= 1.0 ? Q : Q * G);
            return std::abs ((s * s + (w0 * G / qp) * s + w0 * w0) / biquad (qp));
        }
        // The high shelf has gain 1 at DC and tends to G far above w0; at w0 it passes through
        // sqrt (G), half the gain in dB. The low shelf in the default branch mirrors this, with G
        // at DC.
        case 5: return std::abs (G * (s + w0 / std::sqrt (G)) / (s + w0 * std::sqrt (G)));
        default: return std::abs ((s + w0 * std::sqrt (G)) / (s + w0 / std::sqrt (G)));
    }
}

} // namespace

TEST (VicanekFilter, EdgeGainsAtOneKilohertz)
{
    const double w0 = 2.0 * pi * 1000.0 / 44100.0;
    const Section lp = make (0, 1000.0f, 0.70710677f);
    const Section hp = make (1, 1000.0f, 0.70710677f);
    const Section bp = make (2, 1000.0f, 0.70710677f);

    EXPECT_NEAR (magnitude (lp, 0.0), 1.0, 1e-9);
    // At w0 a low-pass or high-pass has magnitude Q, here sqrt (0.5), while the band-pass is
    // scaled to peak at 1 for any Q.
    EXPECT_NEAR (magnitude (lp, w0), std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (magnitude (hp, 0.0), 0.0, 1e-9);
    EXPECT_NEAR (magnitude (hp, w0), std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (magnitude (bp, 0.0), 0.0, 1e-9);
    EXPECT_NEAR (magnitude (bp, w0), 1.0, 1e-6);
}

TEST (VicanekFilter, FollowsTheUnwarpedAnalogPrototypes)
{
    struct Case
    {
        int type;
        float frequency, Q, gain;
    };
    const Case cases[] = {
        { 0, 200.0f, 0.70710677f, 1.0f }, { 0, 5000.0f, 3.0f, 1.0f },  { 0, 15000.0f, 0.9f, 1.0f },
        { 1, 100.0f, 0.5f, 1.0f },        { 1, 3000.0f, 1.5f, 1.0f },  { 1, 12000.0f, 0.70710677f, 1.0f },
        { 2, 500.0f, 0.3f, 1.0f },        { 2, 2000.0f, 4.0f, 1.0f },  { 2, 10000.0f, 1.0f, 1.0f },
        { 3, 800.0f, 1.0f, 2.0f },        { 3, 6000.0f, 2.0f, 0.25f }, { 3, 14000.0f, 0.7f, 3.0f },
        { 4, 800.0f, 1.0f, 2.0f },        { 4, 3000.0f, 0.7f, 0.5f },  { 4, 12000.0f, 1.4f, 4.0f },
        { 5, 1000.0f, 0.7f, 2.0f },       { 5, 4000.0f, 0.7f, 0.3f },  { 6, 300.0f, 0.7f, 4.0f },
        { 6, 2000.0f, 0.7f, 0.5f },
    };

    for (const auto& c : cases)
    {
        const Section f = make (c.type, c.frequency, c.Q, c.gain);
        const double w0 = 2.0 * pi * static_cast<double> (c.frequency / 44100.0f);
        const double Q = c.Q, G = c.gain;

        // Exact at DC (and at w0 for the second-order types).
        EXPECT_NEAR (magnitude (f, 1e-9), analog (c.type, w0, Q, G, 1e-9), 1e-6) << c.type << " " << c.frequency;
        if (c.type <= 4)
        {
            EXPECT_NEAR (magnitude (f, w0), analog (c.type, w0, Q, G, w0), 1e-5) << c.type << " " << c.frequency;
        }

        // Close to the analog response over most of the band, without the bilinear cramping;
        // the last octave below Nyquist departs by a few dB.
        for (double hz : { 50.0, 300.0, 1000.0, 3000.0, 7000.0, 11000.0, 16000.0 })
        {
            const double w = 2.0 * pi * hz / 44100.0;
            const double expected = analog (c.type, w0, Q, G, w);
            const double got = magnitude (f, w);
            // Deep in a stopband a tiny absolute error becomes many dB, so small values are
            // compared directly. The 3 kHz high-pass probed at 50 Hz, for instance, expects about
            // (50 / 3000)^2 = 2.8e-4.
            if (expected > 1e-3)
            {
                EXPECT_NEAR (dB (got), dB (expected), 0.6)
                    << "type " << c.type << " f0 " << c.frequency << " probe " << hz;
            }
            else
            {
                EXPECT_NEAR (got, expected, 2e-3);
            }
        }
    }
}

TEST (VicanekFilter, UnitGainPeaksAndShelvesPassTheSignal)
{
    for (int type : { 3, 4, 5, 6 })
    {
        const Section f = make (type, 1500.0f, 0.9f, 1.0f);
        if (type <= 4)
        {
            // At G = 1 numerator and denominator coincide, so the peaks become an identity even
            // coefficient by coefficient. The shelves are checked through their output alone.
            EXPECT_NEAR (f.b0, 1.0, 1e-12) << type;
            EXPECT_NEAR (f.b1, f.a1, 1e-12) << type;
            EXPECT_NEAR (f.b2, f.a2, 1e-12) << type;
        }
        Section run = f;
        for (double x : sine (200, 0.05))
            EXPECT_NEAR (run.processSample (x), x, 1e-9) << type;
    }
}

TEST (VicanekFilter, PeaksAndShelvesWithGain)
{
    const double w0 = 2.0 * pi * 1000.0 / 44100.0;
    const Section p3 = make (3, 1000.0f, 1.0f, 2.0f), p4 = make (4, 1000.0f, 1.0f, 2.0f);
    for (const auto* f : { &p3, &p4 })
    {
        EXPECT_NEAR (magnitude (*f, w0), 2.0, 1e-5);
        EXPECT_NEAR (magnitude (*f, 0.0), 1.0, 1e-9);
    }
    // Pole radius exp(-zeta w0): type 3 has e = 2 Q sqrt(2), type 4 e = 2 Q.
    EXPECT_NEAR (p3.a2, std::exp (-2.0 * w0 / (2.0 * std::sqrt (2.0))), 1e-6);
    // For a complex pole pair a2 is the squared radius, exp (-w0 / qp). With w0 = 0.1425 that is
    // about 0.904 for p3, 0.867 for p4 and 0.752 for the cut below, whose qp is 0.5.
    EXPECT_NEAR (p4.a2, std::exp (-2.0 * w0 / 2.0), 1e-6);
    const Section cut4 = make (4, 1000.0f, 1.0f, 0.5f);
    EXPECT_NEAR (cut4.a2, std::exp (-2.0 * w0 / 1.0), 1e-6);

    // A sine at the centre comes out at twice its amplitude.
    Section run = p3;
    const double cycles = 1000.0 / 44100.0;
    auto y = sine (44100, cycles);
    for (auto& v : y)
        v = run.processSample (v);
    // The last 882 samples hold exactly 20 periods of 44.1 samples, and the 43218 before them let
    // the start-up transient die out.
    EXPECT_NEAR (amplitudeAt (y, 44100 - 441 * 2, 441 * 2, cycles), 2.0, 1e-3);

    const Section high = make (5, 500.0f, 0.7f, 2.0f), low = make (6, 500.0f, 0.7f, 2.0f);
    EXPECT_NEAR (magnitude (high, 0.0), 1.0, 1e-9);
    // The tolerances are wider at Nyquist because a shelf only tends towards its far gain and has
    // not quite reached it there.
    EXPECT_NEAR (magnitude (high, pi), 2.0, 0.02);
    EXPECT_NEAR (magnitude (low, 0.0), 2.0, 1e-9);
    EXPECT_NEAR (magnitude (low, pi), 1.0, 0.01);
    EXPECT_EQ (high.a2, 0.0);
    EXPECT_EQ (high.b2, 0.0);
}

TEST (VicanekFilter, FrequencyBoundAndDampingBranches)
{
    // 30870 is 0.7 * 44100. Both settings must give identical coefficients, so the design
    // frequency has stopped rising by that ratio.
    const Section clamped = make (1, 40000.0f, 0.8f), bound = make (1, 30870.0f, 0.8f);
    EXPECT_EQ (clamped.a1, bound.a1);
    EXPECT_EQ (clamped.a2, bound.a2);
    EXPECT_EQ (clamped.b0, bound.b0);

    // The quotient is taken in float before widening. A double quotient could differ by about
    // 2e-9, far more than the 1e-12 tolerances below allow.
    const double w0 = 2.0 * pi * static_cast<double> (2000.0f / 44100.0f);
    // Q 0.5: a double real pole, a1 = -2 exp(-w0).
    const Section critical = make (0, 2000.0f, 0.5f);
    EXPECT_NEAR (critical.a1, -2.0 * std::exp (-w0), 1e-12);
    EXPECT_NEAR (critical.a2, std::exp (-2.0 * w0), 1e-12);
    // Q below 0.5: two real poles, a1 = -(p1 + p2) with p = exp((-zeta +- sqrt(zeta^2 - 1)) w0).
    const Section overdamped = make (0, 2000.0f, 0.25f);
    // zeta is 1 / (2 Q) = 2 and root is 1.732, so the two poles decay at 0.268 w0 and 3.732 w0.
    const double zeta = 2.0, root = std::sqrt (zeta * zeta - 1.0);
    EXPECT_NEAR (overdamped.a1, -(std::exp ((-zeta + root) * w0) + std::exp ((-zeta - root) * w0)), 1e-12);
    EXPECT_NEAR (magnitude (overdamped, 0.0), 1.0, 1e-9);
}

TEST (VicanekFilter, LowPassAboveNyquistStaysFinite)
{
    // Cut-offs above fs/2 with a low Q leave no real numerator for the exact match;
    // the nearest one is used instead of non-finite coefficients.
    for (float q : { 0.1f, 0.2f, 0.35f, 0.7f, 2.0f })
        for (float hz : { 24000.0f, 28000.0f, 30000.0f, 40000.0f })
        {
            Section f = make (0, hz, q);
            EXPECT_TRUE (std::isfinite (f.b0) && std::isfinite (f.b1)) << hz << " " << q;
            EXPECT_NEAR (magnitude (f, 0.0), 1.0, 1e-9);
            // An impulse also brings b2 and the feedback terms into play, which the two
            // coefficient checks above do not cover.
            for (int i = 0; i < 100; ++i)
                ASSERT_TRUE (std::isfinite (f.processSample (i == 0 ? 1.0 : 0.0)));
        }
}

TEST (VicanekFilter, MixOutputGainAndOwnerNumerator)
{
    Section dry = make (0, 800.0f, 0.7f);
    // No update follows, because mix is applied per sample and is not part of the coefficients.
    dry.mix = 0.0f;
    Section wet = make (0, 800.0f, 0.7f), half = make (0, 800.0f, 0.7f);
    half.mix = 0.5f;
    for (double x : sine (100, 0.03))
    {
        const double y = wet.processSample (x);
        EXPECT_EQ (dry.processSample (x), x);
        EXPECT_NEAR (half.processSample (x), 0.5 * y + 0.5 * x, 1e-15);
    }
    EXPECT_EQ (dry.y1, wet.y1); // the state still runs

    Section quiet = make (2, 800.0f, 0.7f);
    // Output gain scales the numerator and leaves the poles alone. Halving is exact in binary, so
    // the comparisons need no tolerance.
    quiet.outputGain = 0.5f;
    quiet.updateCoefficients();
    const Section full = make (2, 800.0f, 0.7f);
    EXPECT_EQ (quiet.b0, 0.5 * full.b0);
    EXPECT_EQ (quiet.b1, 0.5 * full.b1);
    EXPECT_EQ (quiet.b2, 0.5 * full.b2);
    EXPECT_EQ (quiet.a1, full.a1);

    Section custom;
    // For a type outside 0 to 6 the caller owns b0, b1 and b2, while a1 and a2 are still computed
    // from the settings.
    custom.type = 9;
    custom.b0 = 0.25;
    custom.b1 = 0.5;
    custom.b2 = 0.25;
    custom.updateCoefficients();
    EXPECT_EQ (custom.b1, 0.5);
    custom.outputGain = 2.0f;
    // The gain multiplies the caller's numerator in place, so repeated updates compound: b1 goes
    // 0.5, 1.0, 2.0. An owner must write b0, b1 and b2 again before each update if the gain is to
    // count once.
    custom.updateCoefficients();
    custom.updateCoefficients();
    EXPECT_EQ (custom.b1, 2.0);
    EXPECT_EQ (custom.a2, make (0, 1000.0f, 0.70710677f).a2);

    Section negative = custom;
    negative.type = -1; // above 6 when compared unsigned
    negative.outputGain = 1.0f;
    negative.updateCoefficients();
    EXPECT_EQ (negative.b1, 2.0);
}

TEST (VicanekFilter, IdentityEqualityStateAndFloatSamples)
{
    Section a = make (0, 1000.0f, 0.7f);
    const Section copy = a;
    EXPECT_TRUE (a == a);
    // Equality compares identity, not contents: a fresh copy with the same values is still
    // unequal.
    EXPECT_FALSE (copy == a);
    EXPECT_FALSE (a == copy);

    // Updates keep the state; reset clears it.
    a.processSample (1.0);
    const double y1 = a.y1;
    a.frequency = 2000.0f;
    a.updateCoefficients();
    EXPECT_EQ (a.y1, y1);
    a.reset();
    EXPECT_EQ (a.x1 + a.x2 + a.y1 + a.y2, 0.0);

    // Float samples run through the same double recursion.
    Section d = make (1, 3000.0f, 1.2f), f = d;
    for (float x : { 1.0f, 0.0f, -0.5f, 0.25f })
        EXPECT_EQ (f.processSample (x), static_cast<float> (d.processSample (static_cast<double> (x))));
}

TEST (VicanekFilter, NyquistMatchedAlternative)
{
    for (int type : { 0, 1, 2 })
        for (float hz : { 1000.0f, 8000.0f })
        {
            Section f = make (type, hz, 0.9f);
            // The flag is a design setting and takes effect at the next update. The design then
            // matches the analog magnitude at Nyquist as well as near DC.
            f.alternativeDesign = true;
            f.updateCoefficients();
            const double w0 = 2.0 * pi * static_cast<double> (hz / 44100.0f);
            EXPECT_NEAR (magnitude (f, pi), analog (type, w0, 0.9, 1.0, pi), 1e-6) << type << " " << hz;
            EXPECT_NEAR (magnitude (f, 1e-9), analog (type, w0, 0.9, 1.0, 1e-9), 1e-6) << type << " " << hz;
        }
}
