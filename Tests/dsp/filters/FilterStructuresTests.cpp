/*
 * Checks the text form of filter coefficients, two recursive filter structures and the base class
 * that joins coefficients to a structure. The structures are compared with a difference equation
 * written out by hand, then block against single-sample processing. Coefficient arrays are indexed
 * by power, with a[0] = 1 and the feedback terms subtracted. The last test follows a small
 * one-pole filter through changes of rate to see when its state is cleared.
 */
#include "dsp/filters/FilterCoefficients.h"
#include "dsp/filters/FilterProcessor.h"
#include "dsp/filters/FilterStructures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

// Keeps empty lines, and the rest after the last newline is always added, so text ending in a
// newline yields an empty last entry. The analog text thus splits into five: empty, numerator,
// bar, denominator, empty.
std::vector<std::string> lines (const String& text)
{
    std::vector<std::string> out;
    const std::string s = text.toStdString();
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n')
        {
            out.push_back (s.substr (start, i - start));
            start = i + 1;
        }
    out.push_back (s.substr (start));
    return out;
}

} // namespace

TEST (FilterCoefficientsText, ClearedOrderTwoDigitalForm)
{
    TFilterCoefficients<double> c (2);
    // A nonzero value that clear() has to remove, or it would show in the text below.
    c.digitalNumerator[1] = 3.0;
    c.clear();

    const std::string terms = "0 + 0*z^-1 + 0*z^-2";
    ASSERT_EQ (terms.size(), 19u);
    // As wide as "Digital Filter TF = ", so the terms line up with the bar. The analog label is
    // one character shorter, hence the 19 in the next tests.
    const std::string pad (20, ' ');
    EXPECT_EQ (c.toDigitalString().toStdString(),
               "\n" + pad + terms + "\nDigital Filter TF = " + std::string (19, '-') + "\n" + pad + terms + "\n");
}

TEST (FilterCoefficientsText, NumbersAndAnalogPowers)
{
    TFilterCoefficients<double> first (1);
    first.analogNumerator[0] = 1.0;
    first.analogDenominator[0] = 1.0;
    first.analogDenominator[1] = -0.25;
    auto l = lines (first.toAnalogString());
    ASSERT_EQ (l.size(), 5u);
    EXPECT_EQ (l[0], "");
    EXPECT_EQ (l[1], std::string (19, ' ') + "1.000000 + 0*s");
    EXPECT_EQ (l[3], std::string (19, ' ') + "1.000000 + -0.250000*s");
    // The bar is as long as the longer of the two polynomials, here the denominator with 22
    // characters against 14. A negative coefficient keeps its sign after the plus.
    EXPECT_EQ (l[2], "Analog Filter TF = " + std::string (l[3].size() - 19, '-'));
    EXPECT_EQ (l[4], "");

    TFilterCoefficients<double> second (2);
    second.analogDenominator[2] = 2.0;
    l = lines (second.toAnalogString());
    EXPECT_EQ (l[3], std::string (19, ' ') + "0 + 0*s + 2.000000*s^2");
}

TEST (FilterCoefficientsText, GainTextFollowsTheRule)
{
    TFilterCoefficients<double> c (2);
    EXPECT_EQ (c.toAnalogString (String ("")).toStdString(), c.toAnalogString().toStdString());

    const auto l = lines (c.toAnalogString (String ("12 dB")));
    EXPECT_EQ (l[2], "Analog Filter TF = " + std::string (l[1].size() - 19, '-') + " Gain = 12 dB");
}

// Order-N filter of a fixed test response, run through both structures.
template <int N>
struct Coefficients
{
    double b[N + 1];
    double a[N + 1];
};

// Multiplying out (1 - 0.5 z^-1)(1 - 0.6 z^-1 + 0.25 z^-2) gives the denominator: -1.1 = -0.5 -
// 0.6, 0.55 = 0.25 + 0.3, -0.125 = -0.5 * 0.25.
Coefficients<3> testCoefficients()
{
    // A stable third-order section (poles 0.5, 0.3 +- 0.4j) with an arbitrary numerator.
    return { { 0.2, -0.1, 0.35, 0.05 }, { 1.0, -1.1, 0.55, -0.125 } };
}

TEST (FilterStructures, DirectFormsShareTheImpulseResponse)
{
    const auto c = testCoefficients();
    DFI<double> dfi (3);
    TDFII<double> tdf (3);

    // Reference: the difference equation with an explicit history.
    std::vector<double> x (64, 0.0), y (64, 0.0);
    x[0] = 1.0;
    // Samples before time 0 count as zero. The first values are y[0] = 0.2 and y[1] = -0.1 + 1.1 *
    // 0.2 = 0.12.
    for (int n = 0; n < 64; ++n)
    {
        double acc = 0.0;
        for (int i = 0; i <= 3; ++i)
            if (n - i >= 0)
                acc +=
                    c.b[i] * x[static_cast<size_t> (n - i)] - (i > 0 ? c.a[i] * y[static_cast<size_t> (n - i)] : 0.0);
        y[static_cast<size_t> (n)] = acc;
    }

    // The structures order their sums differently, so they are compared within a tolerance rather
    // than to the bit.
    for (int n = 0; n < 64; ++n)
    {
        const double in = x[static_cast<size_t> (n)];
        EXPECT_NEAR (dfi.processSample (in, c.b, c.a), y[static_cast<size_t> (n)], 1e-12) << n;
        EXPECT_NEAR (tdf.processSample (in, c.b, c.a), y[static_cast<size_t> (n)], 1e-12) << n;
    }
}

TEST (FilterStructures, BlockStepsEqualSampleSteps)
{
    const auto c = testCoefficients();
    std::vector<double> in (100);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.3 * static_cast<double> (i)) + (i % 7 == 0 ? 0.5 : 0.0);

    DFI<double> dfiA (3), dfiB (3);
    TDFII<double> tdfA (3), tdfB (3);
    std::vector<double> dfiOut (in.size()), tdfOut = in; // in place for the transposed form
    // Cutting the input at 37 shows that state carries over from one block to the next.
    dfiB.processBlock<3> (in.data(), dfiOut.data(), 37, c.b, c.a);
    dfiB.processBlock<3> (in.data() + 37, dfiOut.data() + 37, 63, c.b, c.a);
    tdfB.processBlock<3> (tdfOut.data(), tdfOut.data(), 100, c.b, c.a);

    // The sample-wise filters must run through the input in order, as each call advances their
    // state. Results must be identical, not just close.
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_EQ (dfiOut[i], dfiA.processSample (in[i], c.b, c.a)) << i;
        EXPECT_EQ (tdfOut[i], tdfA.processSample (in[i], c.b, c.a)) << i;
    }
}

TEST (FilterStructures, EdgeCasesOfTheRecursions)
{
    // Identity numerator in direct form I.
    const double idB[4] = { 1, 0, 0, 0 }, idA[4] = { 1, 0, 0, 0 };
    DFI<double> identity (3);
    for (double x : { 0.5, -2.0, 3.25, 0.0, 7.0 })
        EXPECT_EQ (identity.processSample (x, idB, idA), x);

    // First-order transposed form: y = b0 x + s, s = b1 x - a1 y.
    const double b[2] = { 0.5, 0.25 }, a[2] = { 1.0, -0.5 };
    TDFII<double> first (1);
    EXPECT_EQ (first.processSample (1.0, b, a), 0.5);
    // s = 0.25 * 1 + 0.5 * 0.5 = 0.5, which is then the whole output for a zero input. These are
    // exact binary fractions, so equality is fair.
    EXPECT_EQ (first.state[0], 0.25 + 0.5 * 0.5);
    EXPECT_EQ (first.processSample (0.0, b, a), 0.5);

    // After reset both return exactly b0 x.
    const auto c = testCoefficients();
    DFI<double> dfi (3);
    TDFII<double> tdf (3);
    for (double x : { 1.0, -0.5, 0.25 })
    {
        dfi.processSample (x, c.b, c.a);
        tdf.processSample (x, c.b, c.a);
    }
    // With all history cleared, only the b[0] term can contribute to the next output.
    dfi.reset();
    tdf.reset();
    EXPECT_EQ (dfi.processSample (0.7, c.b, c.a), c.b[0] * 0.7);
    EXPECT_EQ (tdf.processSample (0.7, c.b, c.a), c.b[0] * 0.7);
}

namespace
{

// A fixed one-pole low-pass whose coefficients follow the rate.
struct OnePole : FilterProcessor<double, 2, TDFII, 6>
{
    // Counts the calls, so the test can tell that a rate change triggers exactly one update.
    int updates = 0;

    void updateCoefficients() override
    {
        ++updates;
        // With g = 1000 / sampleRate this is y = g x + (1 - g) y[-1], whose gain at DC is g / (1 +
        // (g - 1)) = 1. At 48 kHz, g is about 0.0208.
        coefficients.digitalNumerator[0] = 1000.0 / sampleRate;
        coefficients.digitalDenominator[0] = 1.0;
        coefficients.digitalDenominator[1] = 1000.0 / sampleRate - 1.0;
    }
};

} // namespace

TEST (FilterProcessor, RateChangeClearsTheStateButAnUpdateKeepsIt)
{
    OnePole f;
    EXPECT_EQ (f.sampleRate, 44100.0f);
    ASSERT_EQ (f.parameterValues.size(), 6);
    for (float v : f.parameterValues)
        EXPECT_EQ (v, 0.5f);

    f.setSampleRate (48000.0f);
    EXPECT_EQ (f.updates, 1);
    f.processSample (1.0);
    // One sample leaves (1 - g) * g, about 0.02, in the state, which gives the checks below
    // something to keep or to clear.
    EXPECT_NE (f.processingStructure.state[0], 0.0);

    // Called directly, as when a parameter moves: new coefficients must not wipe the state.
    f.updateCoefficients();
    EXPECT_NE (f.processingStructure.state[0], 0.0);

    f.setSampleRate (96000.0f);
    EXPECT_EQ (f.sampleRate, 96000.0f);
    EXPECT_EQ (f.processingStructure.state[0], 0.0);
    EXPECT_EQ (f.processingStructure.state[1], 0.0);
    EXPECT_DOUBLE_EQ (f.coefficients.digitalNumerator[0], 1000.0 / 96000.0);
    // The analog arrays stay zero.
    for (int i = 0; i <= 2; ++i)
        EXPECT_EQ (f.coefficients.analogNumerator[i], 0.0);
}
