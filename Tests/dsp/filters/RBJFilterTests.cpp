/*
 * Checks the second-order filter by comparing its magnitude response with analog prototypes
 * written out here, and by measuring sines sent through it. Settings are plain fields that take
 * effect when the coefficients are updated or the rate is changed, so each test assigns them first
 * and then makes one of those calls. Further tests cover the neutral default, the disabled state,
 * unknown types, output gain and what happens to the memory. Two small accessors read the current
 * coefficients straight from the filter under test.
 */
#include "dsp/filters/RBJFilter.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace filtertest;

namespace
{

using Biquad = RBJFilter<double, TDFII>;

// Returns a pointer into storage the filter owns. Values that must outlive an update have to be
// copied, as the test for unknown types does.
const double* num (Biquad& f) { return f.coefficients.digitalNumerator.get(); }
const double* den (Biquad& f) { return f.coefficients.digitalDenominator.get(); }

// The cookbook's analog prototypes (normalised to w0 = 1). The digital filters are their
// bilinear transforms warped at w0, so H(e^jw) = Ha(j tan(w/2) / tan(w0/2)) exactly.
cplx prototype (int type, double A, double Q, cplx s)
{
    // A is 10^(dB/40), the square root of the linear gain, so a full boost shows up as A squared:
    // the peak at s = j gives (A/Q) / (1/(A Q)), and the low shelf gives A * A at s = 0.
    const double rA = std::sqrt (A);
    switch (type)
    {
        case 0: return 1.0 / (s * s + s / Q + 1.0);
        case 1: return s * s / (s * s + s / Q + 1.0);
        case 2: return (s / Q) / (s * s + s / Q + 1.0);
        case 3: return (s * s + 1.0) / (s * s + s / Q + 1.0);
        case 4: return A * (s * s + (rA / Q) * s + A) / (A * s * s + (rA / Q) * s + 1.0);
        case 5: return A * (A * s * s + (rA / Q) * s + 1.0) / (s * s + (rA / Q) * s + A);
        case 6: return (s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0);
        // Type 7 is type 6 with a lower Q for boost and cut alike: at +12 dB Q is multiplied by
        // 1/1.995 and at -12 dB by 0.501, the same factor.
        case 7: return prototype (6, A, Q * (A <= 1.0 ? A : 1.0 / A), s);
        default: return (s * s - s / Q + 1.0) / (s * s + s / Q + 1.0);
    }
}

struct Design
{
    int type;
    double frequency, gainDb, Q;
};

} // namespace

TEST (RBJFilter, MatchesTheWarpedAnalogPrototypes)
{
    const float fs = 48000.0f;
    // Types 0 to 3 and 8 do not use the gain, so their entries hold 0 there.
    const Design designs[] = {
        { 0, 1000, 0, 0.7071 }, { 0, 12000, 0, 4.0 },  { 1, 80, 0, 0.5 },     { 1, 5000, 0, 2.0 },
        { 2, 700, 0, 0.3 },     { 2, 3000, 0, 8.0 },   { 3, 1000, 0, 1.0 },   { 4, 200, 9, 0.7071 },
        { 4, 2000, -12, 1.5 },  { 5, 700, 6, 0.7071 }, { 5, 9000, -9, 0.9 },  { 6, 1500, 12, 2.0 },
        { 6, 400, -6, 0.6 },    { 7, 2500, 12, 1.0 },  { 7, 2500, -12, 1.0 }, { 8, 3000, 0, 0.8 },
    };

    for (const auto& d : designs)
    {
        Biquad f;
        f.type = d.type;
        f.frequency = d.frequency;
        f.gain = d.gainDb;
        f.Q = d.Q;
        // Comes after the fields are set because this call computes the coefficients from them;
        // there is no separate update here.
        f.setSampleRate (fs);

        const double A = std::pow (10.0, d.gainDb / 40.0);
        const double w0 = 2.0 * pi * d.frequency / fs;
        EXPECT_EQ (den (f)[0], 1.0);
        for (double hz : { 20.0, 100.0, 440.0, 1000.0, 2500.0, 7000.0, 15000.0, 22000.0 })
        {
            const double w = 2.0 * pi * hz / fs;
            // A probe at the design frequency gives s = j, the corner of the normalised prototype.
            // For the first design that makes the low-pass gain equal to Q, 0.7071.
            const cplx s (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0));
            const double expected = std::abs (prototype (d.type, A, d.Q, s));
            const double got = std::abs (digitalResponse (num (f), den (f), 2, w));
            EXPECT_NEAR (got, expected, 1e-9 * std::max (1.0, expected))
                << "type " << d.type << " at " << d.frequency << " Hz, probe " << hz;
        }
    }
}

// The default type is a high shelf. With A = 1 its numerator and denominator are the same
// polynomial, so the filter cancels itself up to rounding.
TEST (RBJFilter, DefaultIsAnIdentity)
{
    Biquad f;
    EXPECT_EQ (f.type, 5);
    EXPECT_EQ (f.frequency, 700.0);
    EXPECT_EQ (f.Q, 0.7071067811865476);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (num (f)[i], den (f)[i], 1e-12);

    const auto x = sine (256, 0.013);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (f.processSample (x[i]), x[i], 1e-12);
}

// Both gains are non-zero so that either one leaking into a disabled filter would move b0 away
// from 1.
TEST (RBJFilter, DisabledPassesEveryTypeUnchanged)
{
    for (int type = 0; type <= 8; ++type)
    {
        Biquad f;
        f.type = type;
        f.gain = 6.0;
        f.outputGain = 9.0;
        f.enabled = false;
        f.updateCoefficients();
        EXPECT_EQ (num (f)[0], 1.0);
        EXPECT_EQ (num (f)[1], 0.0);
        EXPECT_EQ (num (f)[2], 0.0);
        EXPECT_EQ (den (f)[0], 1.0);
        EXPECT_EQ (den (f)[1], 0.0);
        EXPECT_EQ (den (f)[2], 0.0);
    }
}

TEST (RBJFilter, UnknownTypeKeepsTheLastCoefficients)
{
    Biquad f;
    f.type = 4;
    f.gain = 6.0;
    f.outputGain = 3.0;
    f.updateCoefficients();
    // Copies the values, since the accessors point at the live coefficients.
    const double b[3] = { num (f)[0], num (f)[1], num (f)[2] }, a[3] = { den (f)[0], den (f)[1], den (f)[2] };

    // The numbers just outside the known range of 0 to 8, one on each side.
    for (int type : { 9, -1 })
    {
        f.type = type;
        // For a known type, a new output gain or disabling would change the coefficients. Setting
        // both shows that an unknown type leaves them alone regardless.
        f.outputGain = -20.0;
        f.enabled = false;
        f.updateCoefficients();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (num (f)[i], b[i]);
            EXPECT_EQ (den (f)[i], a[i]);
        }
    }
}

TEST (RBJFilter, OutputGainAndWideningPeak)
{
    Biquad plain, loud;
    plain.type = loud.type = 6;
    plain.gain = loud.gain = 4.0;
    loud.outputGain = 6.0;
    plain.updateCoefficients();
    loud.updateCoefficients();
    for (int i = 0; i < 3; ++i)
    {
        // The output gain is in dB, so 6 dB is a factor of 10^(6/20) = 10^0.3, applied to the
        // numerator only; the poles stay where they were.
        EXPECT_NEAR (num (loud)[i], num (plain)[i] * std::pow (10.0, 0.3), 1e-12);
        EXPECT_EQ (den (loud)[i], den (plain)[i]);
    }
    EXPECT_NEAR (std::pow (10.0, 0.3), 1.995, 1e-3);

    // Type 7 at 0 dB equals type 6; at +-12 dB its alpha is 10^0.3 times larger.
    for (double g : { 0.0, 12.0, -12.0 })
    {
        Biquad six, seven;
        six.type = 6;
        seven.type = 7;
        six.gain = seven.gain = g;
        six.updateCoefficients();
        seven.updateCoefficients();
        const double A = std::pow (10.0, g / 40.0);
        // With a0 = 1 + alpha / A: alpha = A (1 - a2) / (1 + a2) in normalised terms.
        const auto alpha = [A] (Biquad& f) { return A * (1.0 - den (f)[2]) / (1.0 + den (f)[2]); };
        const double ratio = g == 0.0 ? 1.0 : std::pow (10.0, 0.3);
        EXPECT_NEAR (alpha (seven) / alpha (six), ratio, 1e-9) << g;
    }
}

TEST (RBJFilter, SinesAtKnownGains)
{
    const float fs = 44100.0f;
    // A negative expected value is a marker, not a gain: the test then takes the expected value
    // from the analog prototype.
    struct Case
    {
        int type;
        double frequency, gainDb, probeHz, expected;
    };
    const Case cases[] = {
        { 2, 1000.0, 0.0, 1000.0, 1.0 },                  // band-pass peak, 0 dB
        { 6, 2000.0, 6.0, 2000.0, std::pow (10.0, 0.3) }, // peak at +6 dB
        { 6, 2000.0, -9.0, 2000.0, std::pow (10.0, -0.45) },
        { 3, 1000.0, 0.0, 1000.0, 0.0 }, // notch
        { 8, 1000.0, 0.0, 300.0, 1.0 },  // all-pass
        { 4, 100.0, 12.0, 20.0, -1.0 },  // low shelf: from the prototype
    };

    for (const auto& c : cases)
    {
        Biquad f;
        f.type = c.type;
        f.frequency = c.frequency;
        f.gain = c.gainDb;
        f.Q = 1.0;
        f.setSampleRate (fs);

        double expected = c.expected;
        if (expected < 0.0)
        {
            const double w0 = 2.0 * pi * c.frequency / fs, w = 2.0 * pi * c.probeHz / fs;
            expected = std::abs (prototype (c.type, std::pow (10.0, c.gainDb / 40.0), 1.0,
                                            cplx (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0))));
        }
        const double cycles = c.probeHz / fs;
        // Twenty periods are a whole number of samples for each probe, from 441 at 2000 Hz to
        // 44100 at 20 Hz, as the amplitude measurement needs.
        const int period = static_cast<int> (std::lround (fs / c.probeHz * 20.0));
        // One second of run-in comes before the measured part, so the transient has faded even for
        // the 20 Hz probe.
        auto y = sine (44100 + period, cycles);
        for (auto& v : y)
            v = f.processSample (v);
        EXPECT_NEAR (amplitudeAt (y, 44100, period, cycles), expected, 2e-3) << c.type;
    }
}

TEST (RBJFilter, RateChangeClearsStateAndUpdatesKeepIt)
{
    Biquad f;
    f.type = 0;
    f.frequency = 500.0;
    f.updateCoefficients();
    f.processSample (1.0);
    const double s0 = f.processingStructure.state[0];
    // Without a non-zero state here, the later checks that it is kept and then cleared would prove
    // nothing.
    ASSERT_NE (s0, 0.0);

    f.frequency = 900.0;
    // Retuning keeps the memory, so the filter plays on across the change.
    f.updateCoefficients();
    EXPECT_EQ (f.processingStructure.state[0], s0);

    const double before = num (f)[0];
    // A rate change recomputes the coefficients and also clears the memory, unlike IIRFilter,
    // whose tests expect the memory to survive it.
    f.setSampleRate (96000.0f);
    EXPECT_NE (num (f)[0], before);
    EXPECT_EQ (f.processingStructure.state[0], 0.0);
    EXPECT_EQ (f.processingStructure.state[1], 0.0);
}
