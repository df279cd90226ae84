// The trace bank's amp stacks: reference coefficients, laws, clamp and the digital filter.

#include "amps/tonestacks/NodalSolve.h"
#include "amps/tonestacks/TraceBankTonestacks.h"
#include "amps/tonestacks/TonestackLaws.h"
#include "amps/tonestacks/generated/TraceBankPolynomials.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tavrin;

namespace
{

// To six significant digits: the polynomials' constants carry seven, so a sum of many
// terms may land one unit of the sixth digit away from the rounded reference.
void expectSixDigits (const double* got, const std::vector<double>& ref, const std::string& what)
{
    // The reference sets the count, so got must hold at least as many values.
    for (size_t i = 0; i < ref.size(); ++i)
    {
        // A reference of zero has no logarithm to scale by, and stands for a term that is absent,
        // so the match must be exact.
        if (ref[i] == 0.0)
            EXPECT_EQ (got[i], 0.0) << what << " [" << i << "]";
        else
        {
            // One unit of the sixth digit. For 14909.7 the logarithm is about 4.17, its floor 4,
            // and 4 - 5 = -1 gives a unit of 0.1.
            const double unit = std::pow (10.0, std::floor (std::log10 (std::abs (ref[i]))) - 5.0);
            EXPECT_LE (std::abs (got[i] - ref[i]), unit) << what << " [" << i << "] " << got[i];
        }
    }
}

// The size check catches a reference list written for another order before the arrays are read.
// ASSERT leaves only this helper, so the calling test goes on with its next member.
template <class F>
void expectAnalog (F& f, const std::vector<double>& a, const std::vector<double>& b, const std::string& what)
{
    ASSERT_EQ (static_cast<int> (a.size()), F::order + 1);
    expectSixDigits (f.analogDenominator, a, what + " a");
    expectSixDigits (f.analogNumerator, b, what + " b");
}

// Uses the member just as constructed, so it also requires the constructor to leave a computed
// prototype at the starting knobs.
template <class F>
void expectNewMember (const std::vector<double>& a, const std::vector<double>& b, const std::string& what)
{
    F f;
    expectAnalog (f, a, b, what);
}

} // namespace

// Each pair lists a, then b, in ascending powers of s: four entries for order 3, five for order 4,
// six for order 5. Because zeros are compared exactly, the lists also fix the low-frequency slope:
// the Driftwood lead and the Diezel have b1 = 0 besides b0, so their numerators start at s
// squared.
TEST (TraceBankTonestacks, NewMembersHoldTheReferenceCoefficients)
{
    expectNewMember<MarshallJTM45Tonestack> ({ 2.30385e6, 14909.7, 12.984, 0.000800133 },
                                             { 0, 8583.31, 3.01007, 0.00047063 }, "JTM45");
    expectNewMember<MarshallSL100Tonestack> ({ 2.30385e6, 12784.2, 9.60183, 0.000979725 },
                                             { 0, 8723.08, 3.55212, 0.00061692 }, "SL100");
    expectNewMember<OrangeRockerverbCleanTonestack> ({ 710050, 3895.37, 1.38603, 1.71933e-5 },
                                                     { 0, 366.579, 0.0578429, 4.93906e-6 }, "Rockerverb clean");
    expectNewMember<DriftwoodPurpleNightmareCleanTonestack> ({ 0.286775, 0.00230397, 1.95004e-6, 9.47125e-11 },
                                                             { 0, 5.51108e-5, 1.34258e-8, 6.95007e-12 },
                                                             "Driftwood clean");
    expectNewMember<OrangeRockerverbDirtyTonestack> ({ 5.225e11, 2.12528e9, 1.30375e6, 131.049 },
                                                     { 0, 3.66146e7, 15580.6, 2.84834 }, "Rockerverb dirty");
    expectNewMember<FenderHotRodDevilleTonestack> ({ 282500, 6037.22, 5.85644, 0.00143627, 6.84526e-8 },
                                                   { 0, 1444.23, 0.892819, 0.000224017, 2.27691e-8 }, "Hot Rod");
    expectNewMember<FenderTwinTonestack> ({ 1.1175e6, 21363, 21.937, 0.00170698, 2.46207e-8 },
                                          { 0, 677.156, 0.308407, 8.55491e-5, 6.23595e-9 }, "Twin");
    expectNewMember<DriftwoodPurpleNightmareLeadTonestack> ({ 1.26835e6, 83434.6, 772.344, 0.720985, 7.50466e-5 },
                                                            { 0, 0, 32.6179, 0.0138507, 3.04489e-6 }, "Driftwood lead");
    expectNewMember<MesaDualRectifier2ChRedTonestack> ({ 1.235e6, 6478.17, 6.84067, 0.00195583, 1.14508e-7 },
                                                       { 0, 447.662, 0.241968, 5.9154e-5, 3.84487e-9 }, "Mesa red");
    expectNewMember<DiezelHerbertCh2Tonestack> ({ 1.06282e12, 2.86236e11, 1.17024e9, 772365, 75.904 },
                                                { 0, 0, 6.96774e6, 2702.45, 0.480179 }, "Diezel");
    expectNewMember<HiwattCustom100DR103Tonestack> ({ 519004, 6241.5, 8.16168, 0.00262548, 1.76241e-7, 3.09616e-12 },
                                                    { 0, 311.296, 0.311764, 0.000156713, 2.4328e-8, 6.60909e-13 },
                                                    "Hiwatt");
}

TEST (TraceBankTonestacks, DigitalCoefficientsAtMidKnobs)
{
    // The denominators are normalised to a leading 1. The same analog prototype gives different
    // digital values at each rate, so two rates show that setSampleRate really recomputes them.
    const struct
    {
        float rate;
        std::vector<double> den, num;
    } jtm45[] = {
        { 44100.0f, { 1, -2.6817445, 2.3716077, -0.68983484 }, { 0.53289892, -1.5221436, 1.4502398, -0.46099511 } },
        { 48000.0f, { 1, -2.7043907, 2.415721, -0.71130811 }, { 0.53672887, -1.5392847, 1.4723587, -0.46980284 } },
    };
    for (const auto& c : jtm45)
    {
        MarshallJTM45Tonestack f;
        f.setSampleRate (c.rate);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (f.digitalDenominator[i], c.den[static_cast<size_t> (i)], 5e-7) << c.rate << " a" << i;
            EXPECT_NEAR (f.digitalNumerator[i], c.num[static_cast<size_t> (i)], 5e-7) << c.rate << " b" << i;
        }
    }

    // No setSampleRate here: this holds the digital coefficients that the constructor alone leaves
    // behind, at the member's initial rate.
    FenderHotRodDevilleTonestack h;
    const double den[] = { 1, -3.5832364, 4.7861662, -2.8217981, 0.61886921 };
    const double num[] = { 0.29738426, -1.1246066, 1.5951792, -1.0058786, 0.23792176 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (h.digitalDenominator[i], den[i], 5e-7) << "a" << i;
        EXPECT_NEAR (h.digitalNumerator[i], num[i], 5e-7) << "b" << i;
    }
}

// b0 = 0 in every member: a constant input decays to silence.
TEST (TraceBankTonestacks, EveryDigitalNumeratorSumsToZero)
{
    // Takes a pointer to the member, so passing by value asks nothing of the filter's own copying.
    auto check = [] (auto f, const char* what)
    {
        for (float rate : { 44100.0f, 96000.0f, 192000.0f })
        {
            f->setSampleRate (rate);
            // Every parameter gets the same value, switches included. The ends reach the limits of
            // the pot fractions, and 0.3 and 0.5 fall on either side of the Mesa orange's switch
            // threshold.
            for (float knob : { 0.0f, 0.3f, 0.5f, 1.0f })
            {
                // Dereferencing yields a reference type, which has to be stripped before the
                // static count can be named.
                for (int p = 0; p < std::remove_reference_t<decltype (*f)>::numParameters; ++p)
                    f->setParameter (p, knob, true);
                // At DC z is 1, so the numerator there is simply the sum of its coefficients. They
                // are large compared with what is left after cancelling, hence a tolerance
                // relative to the sum of their magnitudes rather than a fixed one.
                double sum = 0.0, scale = 0.0;
                for (double b : f->digitalNumerator)
                {
                    sum += b;
                    scale += std::abs (b);
                }
                EXPECT_NEAR (sum, 0.0, 1e-12 * scale) << what << " at " << rate << " knob " << knob;
            }
        }
    };
    check (std::make_unique<DiezelHerbertCh2Tonestack>(), "Diezel");
    check (std::make_unique<DriftwoodPurpleNightmareCleanTonestack>(), "Driftwood clean");
    check (std::make_unique<DriftwoodPurpleNightmareLeadTonestack>(), "Driftwood lead");
    check (std::make_unique<OrangeRockerverbCleanTonestack>(), "Rockerverb clean");
    check (std::make_unique<OrangeRockerverbDirtyTonestack>(), "Rockerverb dirty");
    check (std::make_unique<SoldanoSLO100Tonestack>(), "Soldano");
    check (std::make_unique<FenderHotRodDevilleTonestack>(), "Hot Rod");
    check (std::make_unique<FenderTwinTonestack>(), "Twin");
    check (std::make_unique<HiwattCustom100DR103Tonestack>(), "Hiwatt");
    check (std::make_unique<MarshallJTM45Tonestack>(), "JTM45");
    check (std::make_unique<MarshallSL100Tonestack>(), "SL100");
    check (std::make_unique<MesaDualRectifier2ChOrangeTonestack>(), "Mesa orange");
    check (std::make_unique<MesaDualRectifier2ChRedTonestack>(), "Mesa red");
}

TEST (TraceBankTonestacks, PotLaws)
{
    using namespace TonestackLaws;
    // Exact equality at mid position: the number in each law's name is the percentage of the track
    // reached there.
    EXPECT_EQ (audio10 (0.5f), 0.1f);
    EXPECT_EQ (audio15 (0.5f), 0.15f);
    EXPECT_EQ (audio30 (0.5f), 0.3f);
    EXPECT_FLOAT_EQ (audio10 (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (audio15 (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (audio30 (1.0f), 1.0f);
    // The expected points lie on x / (5.5 - 4.5 x); at 0.5 that is 0.5 / 3.25 = 0.1538462.
    for (auto [x, t] : { std::pair { 0.25f, 0.0571429f }, { 0.5f, 0.1538462f }, { 0.75f, 0.3529412f }, { 1.0f, 1.0f } })
        EXPECT_NEAR (rational (x), t, 5e-8);
    // Whatever the taper, the ends must come out as the same two clamped fractions. The comparison
    // is exact because the check below relies on the same float values.
    for (float (*law) (float) : { &linear, &audio10, &audio15, &audio30, &rational })
    {
        EXPECT_EQ (clamp (law (0.0f)), 0.005f);
        EXPECT_EQ (clamp (law (1.0f)), 0.995f);
    }

    // Knob 0 and 1 reach a clamped member as 0.005 and 0.995.
    MarshallJTM45Tonestack f;
    double a[4], b[4];
    for (auto [knob, fraction] : { std::pair { 0.0f, 0.005f }, { 1.0f, 0.995f } })
    {
        for (int p = 0; p < 3; ++p)
            f.setParameter (p, knob, true);
        // One fraction serves all three pots, since at the ends the tapers no longer matter. The
        // member and this call feed identical inputs to the same polynomial, so the results are
        // compared bit for bit and not within a tolerance.
        TraceBankPolynomials::marshallJTM45 (fraction, fraction, fraction, a, b);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (f.analogDenominator[i], a[i]);
            EXPECT_EQ (f.analogNumerator[i], b[i]);
        }
    }
}

TEST (TraceBankTonestacks, HiwattUsesItsFractionsUnclamped)
{
    HiwattCustom100DR103Tonestack f;
    double a[6], b[6];
    for (float knob : { 0.0f, 1.0f })
    {
        for (int p = 0; p < 4; ++p)
            f.setParameter (p, knob, true);
        // The raw knob can stand for the fraction because the tapers map 0 to 0 and 1 to 1. Had
        // the member clamped to 0.005 and 0.995, the exact comparison would fail.
        TraceBankPolynomials::hiwattCustom100DR103 (knob, knob, knob, knob, a, b);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (f.analogDenominator[i], a[i]) << knob;
            EXPECT_EQ (f.analogNumerator[i], b[i]) << knob;
        }
        // Without a clamp the pot legs really reach zero, so the filter has to be shown to run at
        // these ends.
        EXPECT_TRUE (std::isfinite (f.processSample (1.0)));
    }
}

TEST (TraceBankTonestacks, UnreadParametersAndRecomputeFalse)
{
    FenderTwinTonestack twin;
    HiwattCustom100DR103Tonestack hiwatt;
    const double twinA = twin.analogDenominator[2], hiwattA = hiwatt.analogDenominator[2];
    // Parameter 4 is accepted by both members but read by neither, so even a call that asks for
    // recomputing must leave the coefficients as they were.
    twin.setParameter (4, 0.9f, true);
    hiwatt.setParameter (4, 0.1f, true);
    EXPECT_EQ (twin.analogDenominator[2], twinA);
    EXPECT_EQ (hiwatt.analogDenominator[2], hiwattA);

    MesaDualRectifier2ChRedTonestack red;
    const double redA = red.analogDenominator[2];
    // With false the value is stored and the coefficients stay stale until something recomputes
    // them. The later inequality shows that the value was kept and not dropped, which is what lets
    // a caller set several parameters and pay for one computation.
    red.setParameter (3, 0.8f, false);
    EXPECT_EQ (red.analogDenominator[2], redA);
    red.computeAnalogPrototype();
    EXPECT_NE (red.analogDenominator[2], redA);
}

TEST (TraceBankTonestacks, VolumeScalesTheWholeNumerator)
{
    DriftwoodPurpleNightmareCleanTonestack clean;
    OrangeRockerverbDirtyTonestack dirty;
    // Dividing two values of the same coefficient cancels everything but the volume fraction, so
    // the ratio is that of the two fractions: 0.005 / 0.1538462 = 0.0325.
    auto ratio = [] (auto& f)
    {
        f.setParameter (3, 0.5f, true);
        // Copied out first, because the next setParameter overwrites the array in place.
        const double b1 = f.analogNumerator[1];
        f.setParameter (3, 0.0f, true);
        return f.analogNumerator[1] / b1;
    };
    // V = 0.005 against the rational law's 0.1538462 at mid position.
    EXPECT_NEAR (ratio (clean), 0.005 / TonestackLaws::rational (0.5f), 1e-6);
    EXPECT_GT (dirty.analogNumerator[1], 0.0);
}

// The Soldano's network is fitted to these points (and to its known a0, b1 and b5).
TEST (TraceBankTonestacks, SoldanoMeetsItsReferencePoints)
{
    expectNewMember<SoldanoSLO100Tonestack> ({ 5.4834e35, 2.61785e33, 1.83157e30, 1.77197e26, 1.24792e21, 2.56126e14 },
                                             { 0, 1.10391e32, 4.57816e28, 8.75892e24, 2.65336e19, 1.91685e12 },
                                             "Soldano");

    SoldanoSLO100Tonestack f;
    // In the order bass, middle, treble, one volume pot, the other volume pot, selector. With the
    // selector at 0.5 the volume in use is parameter 4, here 0.3, and parameter 3 is idle.
    const float knobs[6] = { 0.2f, 0.7f, 0.9f, 0.5f, 0.3f, 0.5f };
    for (int p = 0; p < 6; ++p)
        f.setParameter (p, knobs[p], true);
    expectAnalog (f, { 5.6907e35, 2.19702e33, 9.99945e29, 7.48188e25, 4.11364e20, 7.40093e13 },
                  { 0, 4.11276e31, 1.92234e28, 3.65087e24, 1.10582e19, 7.98871e11 }, "Soldano 0.2 0.7 0.9 0.3");

    // The known closed forms of a0, b1 and b5 at another setting.
    const double B = TonestackLaws::audio10 (0.8f), M = 0.25f, T = 0.6f, V = TonestackLaws::audio10 (0.7f);
    for (int p = 0; p < 6; ++p)
        f.setParameter (p, std::vector<float> { 0.8f, 0.25f, 0.6f, 0.5f, 0.7f, 0.5f }[static_cast<size_t> (p)], true);
    // At the starting knobs, B = V = 0.1 and T = 0.5, this expression gives 5.4834e35, the a0 of
    // the first list above.
    const double a0 = 3.688482e35 + 7.02568e35 * B + 1.75642e35 * T + 1.635275e35 * V + 3.11481e35 * B * V
                      + 7.787026e34 * T * V - 1.59634e35 * V * V - 1.557405e35 * B * V * V - 3.893513e34 * T * V * V;
    // Each term of b1 and b5 carries V, so turning the volume down takes the whole coefficient
    // with it.
    const double b1 = 1.973338e32 * V + 7.893351e33 * B * V + 1.932062e32 * M * V + 4.127587e31 * T * V;
    const double b5 = 3.298888e12 * M * V + 5.220463e12 * T * V + 1.319555e14 * B * M * V + 2.088185e14 * B * T * V
                      - 3.298888e12 * M * M * V - 5.220463e12 * M * T * V;
    // Compared as ratios, because the coefficients run from about 1e12 to 1e35 and no absolute
    // tolerance would suit them all.
    EXPECT_NEAR (f.analogDenominator[0] / a0, 1.0, 5e-6);
    EXPECT_NEAR (f.analogNumerator[1] / b1, 1.0, 5e-6);
    EXPECT_NEAR (f.analogNumerator[5] / b5, 1.0, 5e-6);
}

// The selector picks the volume pot: the other one has no effect.
TEST (TraceBankTonestacks, SoldanoSelectorPicksTheVolumePot)
{
    SoldanoSLO100Tonestack a, b;
    // The active volume is 0.3 in both sets: parameter 4 with the selector at 0.5, parameter 3
    // with it at 0.25. The idle pot is at 0.5 in both, so the two members must agree exactly.
    const float first[6] = { 0.2f, 0.7f, 0.9f, 0.5f, 0.3f, 0.5f };
    const float swapped[6] = { 0.2f, 0.7f, 0.9f, 0.3f, 0.5f, 0.25f };
    for (int p = 0; p < 6; ++p)
    {
        a.setParameter (p, first[p], true);
        b.setParameter (p, swapped[p], true);
    }
    for (int i = 0; i <= 5; ++i)
    {
        EXPECT_EQ (a.analogDenominator[i], b.analogDenominator[i]);
        EXPECT_EQ (a.analogNumerator[i], b.analogNumerator[i]);
    }
    // On a the selector is at 0.5, so moving parameter 3 far from its old value must leave b1
    // equal to that of the untouched b.
    a.setParameter (3, 0.9f, true);
    EXPECT_EQ (a.analogNumerator[1], b.analogNumerator[1]);
}

namespace
{

// Recomputes after each parameter, so the coefficients pass through mixed settings; they are meant
// to be read only after the sixth call.
template <class F>
void setAll (F& f, const std::array<float, 6>& p)
{
    for (int i = 0; i < 6; ++i)
        f.setParameter (i, p[static_cast<size_t> (i)], true);
}

// The Marshall-type stack both fitted members start from: treble cap and pot from the source,
// the slope resistor to the bass and middle caps, the bass pot in series with the middle
// pot's upper leg.
std::vector<TonestackTest::Branch> marshallStack (double c1, double r1, double rt, double c2, double c3, double b,
                                                  double m, double t)
{
    // b, m and t are fractions after taper and clamp. They must stay strictly between 0 and 1,
    // since a leg of 0 ohms has no finite admittance. The bass branch with b = 0.1 and m = 0.5
    // comes to 100000 + 12500 = 112500 ohms. The treble wiper "W" is left without a load, which
    // each caller adds.
    return {
        { 'C', c1, "in", "A" },          { 'R', r1, "in", "X" }, { 'R', (1 - t) * rt, "A", "W" },
        { 'R', t * rt, "W", "Bn" },      { 'C', c2, "X", "Bn" }, { 'R', b * 1.0e6 + (1 - m) * 25000.0, "Bn", "MW" },
        { 'R', m * 25000.0, "MW", "0" }, { 'C', c3, "X", "MW" },
    };
}

// The Mesa orange network with the values the generator was fitted to: the treble wiper
// shunted by S2 and 3 nF, the volume pot's upper leg bridged by S1, and an RC load on the
// driving stage that leaves the response alone.
std::vector<TonestackTest::Branch> mesaOrangeNetlist (double b, double m, double t, double v, double s1, double s2)
{
    auto n = marshallStack (5.000002e-10, 47000.12, 220000.0, 2.0e-8, 1.999998e-8, b, m, t);
    // S1 lies in parallel with the upper leg of the volume pot: at 1 ohm it ties "V" to the wiper,
    // at 999 megohms it hardly counts. Node "D" hangs on an ideal source and cannot move the other
    // nodes, but its capacitor is the fifth in the network. That accounts for the member's order
    // of 5, with a factor common to both polynomials that cancels in the response.
    n.insert (n.end(), {
                           { 'R', s2, "W", "Q" },
                           { 'C', 3.000002e-9, "Q", "0" },
                           { 'R', (1 - v) * 1.0e6, "W", "V" },
                           { 'R', s1, "W", "V" },
                           { 'R', v * 1.0e6, "V", "0" },
                           { 'R', 8200.007, "in", "D" },
                           { 'C', 820e-12, "D", "0" },
                       });
    return n;
}

// The Soldano network of the generator's fit: the unused volume pot loads the treble wiper.
std::vector<TonestackTest::Branch> soldanoNetlist (double b, double m, double t, double v)
{
    auto n = marshallStack (470e-12, 47000.0, 250000.0, 22e-9, 22e-9, b, m, t);
    // The base stack has three capacitors, and the two series RC branches from "V" to ground add
    // one each, which makes the five that an order-5 member needs.
    n.insert (n.end(), {
                           { 'R', 1.0e6, "W", "0" },
                           { 'R', (1 - v) * 1.0e6, "W", "V" },
                           { 'R', v * 1.0e6, "V", "0" },
                           { 'R', 2255570.56744, "V", "0" },
                           { 'R', 62259.7959123, "V", "N1" },
                           { 'C', 4.8237474051e-11, "N1", "0" },
                           { 'R', 18719.4336291, "V", "N2" },
                           { 'C', 3.95589123425e-12, "N2", "0" },
                       });
    return n;
}

// Compares responses and not coefficients, so a common factor in numerator and denominator does
// not matter. It suits order-5 members only, as the order is passed as a fixed 5, and the network
// must name its output "V".
template <class F>
void expectMatchesNetwork (const F& f, const std::vector<TonestackTest::Branch>& net, const std::string& what)
{
    for (double hz : { 5.0, 31.0, 110.0, 440.0, 1000.0, 3100.0, 9000.0, 20000.0, 60000.0 })
    {
        // 2 pi times the frequency, as both solvers expect rad/s.
        const double w = 6.283185307179586 * hz;
        const auto ref = TonestackTest::nodalResponse (net, "V", w);
        const auto got = TonestackTest::analogResponse (f.analogDenominator, f.analogNumerator, 5, w);
        // The error is relative to the reference, so a strongly damped point at 5 Hz counts as
        // much as one in the passband. The reference must not be zero, which the clamped volume
        // ensures.
        EXPECT_LT (std::abs (got - ref) / std::abs (ref), 1e-9) << what << " at " << hz << " Hz";
    }
}

} // namespace

// The network is fitted to these points and to the known closed forms of a0 and b1.
TEST (TraceBankTonestacks, MesaOrangeMeetsItsReferencePoints)
{
    // The knobs are bass, middle, treble, volume, then the two switches. The last two cases differ
    // only in S2 and share a0 and b1: S2 is in series with a capacitor, which blocks at the lowest
    // frequencies, so its value first shows in the higher coefficients.
    const struct
    {
        std::array<float, 6> knobs;
        std::vector<double> a, b;
    } cases[] = {
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
          { 3.01501e11, 1.22442e9, 921202, 189.156, 0.00887357, 5.13913e-8 },
          { 0, 2.58075e8, 117765, 24.5417, 0.0012968, 7.6454e-9 } },
        { { 0.2f, 0.7f, 0.9f, 0.3f, 0.5f, 0.5f },
          { 3.03621e11, 1.06393e9, 561586, 82.564, 0.00171796, 7.98723e-9 },
          { 0, 1.00477e8, 50708.8, 10.6906, 0.000563942, 3.32381e-9 } },
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.25f },
          { 1.23407e15, 6.74773e12, 8.12151e9, 2.81519e6, 190.467, 0.00115588 },
          { 0, 2.86721e11, 2.16853e8, 60839.8, 7.40461, 4.71033e-5 } },
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f },
          { 1.23407e15, 6.37751e12, 6.444e9, 1.7003e6, 85.5118, 0.000500053 },
          { 0, 2.86721e11, 1.30837e8, 27265.8, 1.44075, 8.49403e-6 } },
    };
    for (const auto& c : cases)
    {
        MesaDualRectifier2ChOrangeTonestack f;
        setAll (f, c.knobs);
        expectAnalog (f, c.a, c.b, "Mesa orange " + std::to_string (c.knobs[0]) + " " + std::to_string (c.knobs[4]));
    }

    // The known a0 and b1 at other knob positions (S1 closed).
    MesaDualRectifier2ChOrangeTonestack f;
    // The second set puts bass at 0 and middle at 1, so it also tests the clamp. Parameter 5 is
    // 0.5 or above in both, which keeps S1 closed, and parameter 4 is then free to differ.
    for (const auto& k : { std::array<float, 6> { 0.8f, 0.25f, 0.6f, 0.7f, 0.5f, 0.5f },
                           std::array<float, 6> { 0.0f, 1.0f, 0.1f, 0.95f, 0.2f, 0.9f } })
    {
        setAll (f, k);
        using namespace TonestackLaws;
        // The taper comes first and the clamp after it: a bass knob at 0 becomes 0.005, not the
        // taper of 0.005.
        const double B = clamp (audio10 (k[0])), M = clamp (k[1]), T = clamp (k[2]), V = clamp (audio10 (k[3]));
        // With every knob at mid position, B = V = 0.1 and M = T = 0.5, this gives 3.01501e11 and
        // the b1 below it 2.58075e8, the same as the first case above.
        const double a0 = 2.500102e10 + 1.000001e12 * B + 2.200002e11 * T + 9.75e11 * V - 1e12 * B * V - 2.2e11 * T * V
                          - 1e12 * V * V;
        const double b1 = 5.125005e8 * V + 2.050002e10 * B * V + 5.000005e8 * M * V + 1.100001e8 * T * V
                          - 5.125e8 * V * V - 2.05e10 * B * V * V - 5e8 * M * V * V - 1.1e8 * T * V * V;
        EXPECT_NEAR (f.analogDenominator[0] / a0, 1.0, 1e-6);
        EXPECT_NEAR (f.analogNumerator[1] / b1, 1.0, 1e-6);
        // Exact, because the network has no DC path from the source to the output and b0 is
        // therefore absent, not merely small.
        EXPECT_EQ (f.analogNumerator[0], 0.0);
    }
}

// Parameter 5 at 0.5 closes S1 whatever parameter 4 says; with S1 open, 4 at 0.5 raises S2.
TEST (TraceBankTonestacks, MesaOrangeSwitchLogic)
{
    auto coefficients = [] (float p4, float p5)
    {
        MesaDualRectifier2ChOrangeTonestack f;
        // Stored without recomputing; the next call recomputes and picks up both values, so no
        // half-set switch state is ever read.
        f.setParameter (4, p4, false);
        f.setParameter (5, p5, true);
        std::vector<double> c (f.analogDenominator, f.analogDenominator + 6);
        c.insert (c.end(), f.analogNumerator, f.analogNumerator + 6);
        return c;
    };
    // Each pair of equal vectors means the same switch state. They are compared exactly, as the
    // parameters act as thresholds and not as continuous values: 0.49 must give just what 0 gives.
    EXPECT_EQ (coefficients (0.9f, 0.5f), coefficients (0.1f, 1.0f));
    EXPECT_EQ (coefficients (0.5f, 0.25f), coefficients (0.75f, 0.0f));
    EXPECT_EQ (coefficients (0.49f, 0.49f), coefficients (0.0f, 0.0f));
    // These inequalities keep the equalities above from passing trivially: the first shows that S2
    // matters while S1 is open, the second that closing S1 matters.
    EXPECT_NE (coefficients (0.5f, 0.25f), coefficients (0.25f, 0.25f));
    EXPECT_NE (coefficients (0.25f, 0.25f), coefficients (0.25f, 0.5f));
}

// The fitted members against their networks solved numerically, over knobs and switches.
TEST (TraceBankTonestacks, FittedMembersMatchTheirNetworksSolvedNumerically)
{
    using namespace TonestackLaws;
    // All pots at 0 and all at 1 are included on purpose, since there each one sits on its clamp
    // and the smallest legs occur. The clamp also keeps the resistances in the netlists above
    // zero.
    const std::array<float, 4> knobSets[] = {
        { 0.5f, 0.5f, 0.5f, 0.5f },  { 0.0f, 0.0f, 0.0f, 0.0f },   { 1.0f, 1.0f, 1.0f, 1.0f },
        { 0.2f, 0.8f, 0.35f, 0.7f }, { 0.9f, 0.1f, 0.65f, 0.25f },
    };
    // Pairs the two switch parameters with the resistances the network should have for them. In
    // the first row parameter 4 is 0.5, yet S2 stays at 22000 ohms, because with S1 closed that
    // parameter is ignored.
    const struct
    {
        float p4, p5;
        double s1, s2;
    } switches[] = { { 0.5f, 0.5f, 1.0, 22000.0 },
                     { 0.25f, 0.25f, 999.0e6, 22000.0 },
                     { 0.75f, 0.25f, 999.0e6, 122000.0 } };

    for (const auto& k : knobSets)
    {
        // The netlists take fractions, so the knobs go through the same laws and clamp as in the
        // members. A different taper here would show up as a mismatch even if the polynomials were
        // right.
        const double B = clamp (audio10 (k[0])), M = clamp (k[1]), T = clamp (k[2]), V = clamp (audio10 (k[3]));
        for (const auto& sw : switches)
        {
            MesaDualRectifier2ChOrangeTonestack f;
            setAll (f, { k[0], k[1], k[2], k[3], sw.p4, sw.p5 });
            expectMatchesNetwork (f, mesaOrangeNetlist (B, M, T, V, sw.s1, sw.s2),
                                  "Mesa orange S1 " + std::to_string (sw.s1) + " S2 " + std::to_string (sw.s2));
        }
        SoldanoSLO100Tonestack g;
        // The volume goes to parameter 4, as the selector at 0.5 picks that pot. The idle pot's
        // position is not passed to the netlist, where it is a fixed load of 1 megohm.
        setAll (g, { k[0], k[1], k[2], 0.5f, k[3], 0.5f });
        expectMatchesNetwork (g, soldanoNetlist (B, M, T, V), "Soldano");
    }
}
