/*
 * Checks the pedals' tone and gain circuits, both as analog prototypes and as the digital filters
 * made from them. General tests run over a list of filters and compare the digital response with
 * the analog one across knobs and rates. Circuit tests set knobs, then read the prototype's gain
 * or coefficients and compare them with worked values. Where several knobs change, the earlier
 * calls pass false as their last argument and the final one true before anything is read. The last
 * tests cover the cascade of second-order sections and its redesign while knobs glide.
 */
#include "PedalTestHelpers.h"

#include "support/Signals.h"

#include <gtest/gtest.h>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace pedaltest;

namespace
{

// Gain in dB of the prototype at s = jw with w = 2 * pi * hz, before any conversion to digital, so
// no sample rate is involved.
template <class Filter>
double analogDb (const Filter& f, double hz)
{
    return dB (static_cast<double> (
        std::abs (analogResponse (f.analogNumerator, f.analogDenominator, Filter::order, 2.0L * pi * hz))));
}

// The loudest point of the analog response between two frequencies: { Hz, dB }.
template <class Filter>
std::pair<double, double> analogPeak (const Filter& f, double lo, double hi)
{
    // Starts far below any level the circuits reach, so the first point scanned normally replaces
    // it.
    std::pair<double, double> best { lo, -1000.0 };
    // 2001 points evenly spaced in log frequency. From 100 to 10000 Hz neighbours are about 0.23 %
    // apart, which limits how finely the peak is located.
    for (int i = 0; i <= 2000; ++i)
    {
        const double hz = lo * std::pow (hi / lo, i / 2000.0);
        const double g = analogDb (f, hz);
        if (g > best.second)
            best = { hz, g };
    }
    return best;
}

// Returns five settings with all knobs equal and, for filters with more than one knob, four mixed
// ones. A single-knob filter gains nothing from mixing.
std::vector<std::vector<float>> knobSettings (int numKnobs)
{
    std::vector<std::vector<float>> sets;
    for (float v : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f })
        sets.emplace_back (static_cast<size_t> (numKnobs), v);
    // Mixed settings from a fixed sequence.
    uint32_t seed = 12345;
    for (int n = 0; n < 4 && numKnobs > 1; ++n)
    {
        std::vector<float> s;
        for (int k = 0; k < numKnobs; ++k)
        {
            // The unsigned product wraps modulo 2^32, which is well defined, so the same settings
            // appear on every platform.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give a value from 0 to just under 1 that a float
            // holds exactly.
            s.push_back (static_cast<float> (seed >> 8) / 16777216.0f);
        }
        sets.push_back (s);
    }
    return sets;
}

} // namespace

// Every circuit filter follows its analog prototype at the prewarped frequencies, across
// the knob travel and at every rate the chain runs it at.
TEST (CircuitFilters, FollowTheirAnalogPrototypes)
{
    for (const auto& c : allCircuitFilters())
        for (float fs : { 44100.0f, 96000.0f, 192000.0f, 384000.0f })
            for (const auto& knobs : knobSettings (c.make().numKnobs))
            {
                auto probe = c.make();
                for (int k = 0; k < probe.numKnobs; ++k)
                    probe.setKnob (k, knobs[static_cast<size_t> (k)]);
                probe.setRate (fs);
                // A response of zero has no finite level in dB, so there is no error to measure.
                if (probe.analogNumerator()[0] == 0.0 && std::abs (probe.digitalResponse (0.1)) == 0.0)
                    continue; // a silent setting (the 33 at volume 0)
                // At 44.1 kHz the upper limit is 0.45 * 44100 = 19845 Hz, below half the rate; at
                // the higher rates it is 20 kHz.
                const double err = probe.worstErrorDb (fs, 20.0, std::min (20000.0, 0.45 * fs), 60);
                EXPECT_LT (err, 0.01) << c.name << " at " << fs << " Hz, knob 0 = " << knobs[0];
            }
}

TEST (CircuitFilters, ConstructorsStartAtTheMiddleOfEveryKnob)
{
    for (const auto& c : allCircuitFilters())
    {
        auto fresh = c.make();
        auto moved = c.make();
        for (int k = 0; k < moved.numKnobs; ++k)
            moved.setKnob (k, 0.5f);
        // Other tests rely on this when they read a new filter without touching its knobs. The
        // tolerance is relative, near the resolution of the float knob values.
        for (int i = 0; i <= fresh.order; ++i)
        {
            EXPECT_NEAR (fresh.analogDenominator()[i], moved.analogDenominator()[i],
                         1e-7 * std::fabs (moved.analogDenominator()[i]))
                << c.name << " a" << i;
            EXPECT_NEAR (fresh.analogNumerator()[i], moved.analogNumerator()[i],
                         1e-7 * std::fabs (moved.analogNumerator()[i]) + 1e-300)
                << c.name << " b" << i;
        }
    }
}

TEST (WahCircuit, PositionTaperFollowsItsNinePoints)
{
    struct
    {
        // Between its points the taper is linear: 0.9125 is halfway from 0.825 to 1, so it gives
        // half of 0.002. Positions outside 0 to 1 take the nearest end.
        float p, t;
    } cases[] = { { 0.0f, 1.0f }, { 0.125f, 0.981f }, { 0.25f, 0.688f }, { 0.5f, 0.105f },    { 0.825f, 0.002f },
                  { 1.0f, 0.0f }, { -1.0f, 1.0f },    { 2.0f, 0.0f },    { 0.7875f, 0.014f }, { 0.9125f, 0.001f } };
    for (const auto& c : cases)
        EXPECT_NEAR (DunlopCryBabyGCB95CompleteCircuitFilter::positionTaper (c.p), c.t, 1e-6) << c.p;
    // A position that is not a number must give the value at position 0, not spread into the
    // coefficients.
    EXPECT_EQ (DunlopCryBabyGCB95CompleteCircuitFilter::positionTaper (std::nanf ("")), 1.0f);
}

TEST (WahCircuit, PeakSweepsFromHeelToToe)
{
    DunlopCryBabyGCB95CompleteCircuitFilter wah;
    wah.setParameter (0, 0.0f, true);
    // Position 0 puts the resonance near 360 Hz and position 1 near 2 kHz, while its height stays
    // within the same 17.5 to 21 dB.
    const auto heel = analogPeak (wah, 100.0, 10000.0);
    EXPECT_NEAR (heel.first, 360.0, 40.0);
    EXPECT_GT (heel.second, 17.5);
    EXPECT_LT (heel.second, 21.0);
    EXPECT_NEAR (analogDb (wah, 100.0), -10.0, 0.5);

    wah.setParameter (0, 1.0f, true);
    const auto toe = analogPeak (wah, 100.0, 10000.0);
    EXPECT_NEAR (toe.first, 2000.0, 250.0);
    EXPECT_GT (toe.second, 17.5);
    EXPECT_LT (toe.second, 21.0);

    // Every numerator coefficient is negative: the wah inverts.
    for (int k = 1; k <= 4; ++k)
        EXPECT_LT (wah.analogNumerator[k], 0.0);
}

TEST (DS1Circuits, WorkedValues)
{
    BossDS1OpampStageFilter stage;
    stage.setParameter (0, 1.0f, true);
    // The peak is turned back from dB into a linear factor: about 20 times at full drive, and
    // about 1 (0 dB) at none.
    EXPECT_NEAR (std::pow (10.0, analogPeak (stage, 100.0, 20000.0).second / 20.0), 20.0, 1.5);
    stage.setParameter (0, 0.0f, true);
    EXPECT_NEAR (analogPeak (stage, 100.0, 20000.0).second, 0.0, 0.5);

    // Tone and level outside their travel act as the nearest limit.
    BossDS1ToneLevelFilter a, b;
    // Both knobs are limited to 0.005 and 0.995, so -0.5 and 1.5 must give the very same
    // denominator as those limits.
    a.setParameter (0, -0.5f, true);
    a.setParameter (1, 1.5f, true);
    b.setParameter (0, 0.005f, true);
    b.setParameter (1, 0.995f, true);
    for (int i = 0; i <= 2; ++i)
        EXPECT_EQ (a.analogDenominator[i], b.analogDenominator[i]);
}

TEST (OD808Circuits, LevelScalesAndTracedPoleLiesAboveTheBand)
{
    MaxonOD808ToneLevelOutputBuffer pedal;
    MaxonOD808ToneLevelOutputBufferNeuralTracer traced;
    // Numerators are the same for the same knobs; the traced a2 is about 2e11 smaller.
    for (float tone : { 0.0f, 0.3f, 1.0f })
    {
        pedal.setParameter (0, tone, true);
        traced.setParameter (0, tone, true);
        // Equal numerators mean that the two versions differ in their poles alone. The much
        // smaller a2 moves one pole far up in frequency.
        EXPECT_EQ (pedal.analogNumerator[0], traced.analogNumerator[0]);
        EXPECT_EQ (pedal.analogNumerator[1], traced.analogNumerator[1]);
        EXPECT_GT (pedal.analogDenominator[2] / traced.analogDenominator[2], 1e11);
    }
    // DC gain Rp / (Rp + Ru) times 2e12 / 2.2484e12.
    pedal.setParameter (1, 0.0f, true);
    // At level 0 the knob stops at 0.005, leaving 500 ohms below the wiper. In parallel with 100k
    // that is about 497.5, against 99500 + 1000 above, so the DC gain is about 0.00493 * 0.8895 =
    // 0.00438.
    const double rp = 500.0 * 100000.0 / 100500.0, ru = 99500.0 + 1000.0;
    const double dc = pedal.analogNumerator[0] / pedal.analogDenominator[0];
    EXPECT_NEAR (dc, rp / (rp + ru) * 2e12 / 2248400000000.0, 1e-9);
}

TEST (BBCircuits, EqualiserKeepsItsOrderAndVolumeLowersTheWhole)
{
    // The eight corners of the knob travel are where a leading coefficient would be most likely to
    // vanish. A positive a5 keeps the order at 5, and b0 = 0 means no gain at DC.
    for (float b : { 0.0f, 1.0f })
        for (float t : { 0.0f, 1.0f })
            for (float v : { 0.0f, 1.0f })
            {
                XoticBBPreampEqualizationStage eq;
                eq.setParameter (0, b, false);
                eq.setParameter (1, t, false);
                eq.setParameter (2, v, true);
                EXPECT_GT (eq.analogDenominator[5], 0.0);
                EXPECT_EQ (eq.analogNumerator[0], 0.0);
            }
    // loud keeps the middle volume it was built with, so quiet at 0.2 must lie more than 3 dB
    // under it.
    XoticBBPreampEqualizationStage loud, quiet;
    quiet.setParameter (2, 0.2f, true);
    EXPECT_LT (analogDb (quiet, 1000.0), analogDb (loud, 1000.0) - 3.0);
}

TEST (Fortin33Circuit, VolumeScalesAFixedShape)
{
    Fortin33CompleteCircuitFilter f;
    // The filter starts at middle volume, which costs 20.4 dB. Adding that back gives the level of
    // the bare shape, and the readings below are relative to it.
    const double shape = analogDb (f, 2000.0) + 20.4;
    f.setParameter (0, 1.0f, true);
    EXPECT_NEAR (analogDb (f, 2000.0) - shape, -0.4, 0.05);
    f.setParameter (0, 0.5f, true);
    EXPECT_NEAR (analogDb (f, 2000.0) - shape, -20.4, 0.05);
    EXPECT_NEAR (analogDb (f, 20.0), 1.0 - 20.4, 0.6);
    const auto peak = analogPeak (f, 200.0, 20000.0);
    EXPECT_NEAR (peak.second + 20.4, 22.0, 0.7);
    f.setParameter (0, 0.0f, true);
    // Volume 0 clears the whole numerator exactly, giving true silence. It is the setting the
    // prototype comparison skips.
    for (double b : f.analogNumerator)
        EXPECT_EQ (b, 0.0);
    // The taper is continuous at the middle.
    Fortin33CompleteCircuitFilter below;
    // The volume law changes at 0.5, so a value just under it is compared with a new filter
    // standing exactly there.
    below.setParameter (0, 0.49999f, true);
    EXPECT_NEAR (below.analogNumerator[0], Fortin33CompleteCircuitFilter().analogNumerator[0],
                 1e-3 * below.analogNumerator[0]);
}

TEST (M109Circuits, BandsCutAndBoostSymmetrically)
{
    MXRM109SingleBandFilter band1 (false, 24000, 1e-06, 2.2e-07);
    // At the middle position numerator and denominator are equal term by term, so the band is
    // exactly flat, not just nearly so.
    for (int i = 0; i <= 2; ++i)
        EXPECT_EQ (band1.analogNumerator[i], band1.analogDenominator[i]);
    band1.setParameter (0, 0.0f, true);
    // Full cut and full boost must mirror each other, here 19.5 dB either way at 100 Hz.
    EXPECT_NEAR (analogDb (band1, 100.0), -19.5, 0.3);
    band1.setParameter (0, 1.0f, true);
    EXPECT_NEAR (analogDb (band1, 100.0), 19.5, 0.3);

    // With these parts the band acts as a shelf: at full boost the gain climbs from about 1 dB at
    // 100 Hz to 16.2 dB at 20 kHz and does not fall again.
    MXRM109SingleBandFilter shelf (true, 1200, 6.8e-08, 1.0);
    shelf.setParameter (0, 1.0f, true);
    EXPECT_NEAR (analogDb (shelf, 100.0), 0.9, 0.2);
    EXPECT_NEAR (analogDb (shelf, 1000.0), 12.0, 0.3);
    EXPECT_NEAR (analogDb (shelf, 2000.0), 14.7, 0.3);
    EXPECT_NEAR (analogDb (shelf, 20000.0), 16.2, 0.3);
    shelf.setParameter (0, 0.0f, true);
    EXPECT_NEAR (analogDb (shelf, 20000.0), -16.2, 0.3);

    MXRM109InputFilter in;
    MXRM109OutputFilter out;
    struct
    {
        double hz, db;
    } flat[] = { { 20.0, -0.02 }, { 2000.0, 0.4 }, { 5000.0, 0.76 }, { 15000.0, -1.25 }, { 20000.0, -2.6 } };
    for (const auto& c : flat)
        EXPECT_NEAR (analogDb (in, c.hz) + analogDb (out, c.hz), c.db, 0.1) << c.hz;
}

TEST (PrecisionDriveCircuits, WorkedValues)
{
    HorizonDevicesPrecisionDriveToneLevelCircuit pedal;
    EXPECT_NEAR (analogDb (pedal, 500.0), -5.0, 1.0);
    // Turning the second knob from its middle to 0 lowers the level by about 40 dB.
    pedal.setParameter (1, 0.0f, true);
    EXPECT_NEAR (analogDb (pedal, 500.0), -45.0, 1.0);

    // Puts the second knob back to its middle before the tone is tested; otherwise the peak would
    // be read 40 dB too low.
    pedal.setParameter (1, 0.5f, false);
    pedal.setParameter (0, 1.0f, true);
    const auto peak = analogPeak (pedal, 200.0, 20000.0);
    EXPECT_NEAR (peak.first, 2000.0, 500.0);
    EXPECT_NEAR (peak.second, 3.6, 0.5);
    EXPECT_NEAR (analogDb (pedal, 20000.0), -11.0, 1.0);

    HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer traced;
    traced.setParameter (0, 1.0f, true);
    // At the same knobs the pedal form is near -11 dB here. The highest numerator coefficient is
    // the same in both, so the 28 dB between them comes from the denominator.
    EXPECT_NEAR (analogDb (traced, 20000.0), 17.0, 1.0);
    EXPECT_EQ (traced.analogNumerator[3], pedal.analogNumerator[3]);
}

TEST (HM2Circuits, WorkedValues)
{
    BossHM2EqFilter eq;
    // Steps of 10 % sweep the audible band. With both knobs in the middle the equaliser must stay
    // within about 0.2 dB of flat.
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.1)
        EXPECT_LT (std::fabs (analogDb (eq, hz)), 0.21) << hz;
    eq.setParameter (0, 1.0f, true);
    EXPECT_NEAR (analogDb (eq, 100.0), 15.8, 0.1);
    eq.setParameter (0, 0.0f, true);
    EXPECT_NEAR (analogDb (eq, 100.0), -15.8, 0.1);
    // The low band returns to its middle first, so that the 1 kHz readings show the second knob
    // alone.
    eq.setParameter (0, 0.5f, false);
    eq.setParameter (1, 1.0f, true);
    EXPECT_NEAR (analogDb (eq, 1000.0), 18.9, 0.1);
    eq.setParameter (1, 0.0f, true);
    EXPECT_NEAR (analogDb (eq, 1000.0), -18.9, 0.1);

    BossHM2PreClippingFilter stage;
    struct
    {
        float dist;
        double db;
    } gains[] = { { 0.0f, 23.0 }, { 0.5f, 41.0 }, { 1.0f, 42.0 } };
    // Most of the gain arrives in the first half of the travel: 23 to 41 dB by the middle, then
    // about 1 dB more.
    for (const auto& g : gains)
    {
        stage.setParameter (0, g.dist, true);
        EXPECT_NEAR (analogPeak (stage, 300.0, 3000.0).second, g.db, 1.0) << g.dist;
    }
}

TEST (TracedStompToneFilters, KlonAndPlumerMatchTheirCircuitForms)
{
    for (float p : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f })
    {
        KlonCentaurToneFilter klon;
        klon.setParameter (0, p, true);
        // The knob splits 10k between two arms. At the middle they are 9700 and 6800 ohms; their
        // sum is 16500 at every position, so a0 does not depend on the knob.
        const double ra = 4700.0 + 10000.0 * p, rb = 1800.0 + 10000.0 * (1.0 - p);
        EXPECT_NEAR (klon.analogDenominator[0], 100000.01 * (ra + rb), 1e-3);
        EXPECT_NEAR (klon.analogDenominator[1], rb * (39.0000078000004 + 0.000390000039 * ra), 1e-6);
        EXPECT_NEAR (klon.analogNumerator[1], -ra * (39.0000078000004 + 0.000390000039 * rb), 1e-6);
        // The leading coefficient is smallest at p = 1, about 80500. Staying well above zero keeps
        // the filter first order over the whole travel.
        EXPECT_GT (klon.analogDenominator[1], 80000.0);

        EarthQuakerDevicesPlumerToneLevelFilter plumer;
        plumer.setParameter (0, p, false);
        // The level runs opposite to the tone, so the five positions also pair unequal knob
        // values.
        plumer.setParameter (1, 1.0f - p, true);
        const double q = sTaper6 (p);
        // The level is held between 0.005 and 0.995, as the filter does it; at p = 1 this leaves
        // l1 = 500, not 0.
        const double v = limitPosition (1.0f - p, 0.005f, 0.995f);
        const double t1 = 20000.0 * q, t2 = 20000.0 * (1.0 - q), l1 = 100000.0 * v, l2 = 100000.0 * (1.0 - v);
        const double a1 = (l1 + l2) * (0.0024200044 * t1 * t2 + 0.532425168044 * t1 + 2.732449368066 * t2);
        const double b1 = l1 * (0.0022000022 * t1 * t2 + 2.684046684044 * t1 + 0.484022484022 * t2);
        EXPECT_NEAR (plumer.analogDenominator[1], a1, 1e-9 * std::fabs (a1));
        EXPECT_NEAR (plumer.analogNumerator[1], b1, 1e-9 * std::fabs (b1));
        EXPECT_NEAR (plumer.analogNumerator[0], 10000.01 * l1 * (t1 + t2), 1e-3);
    }
    KlonCentaurToneFilter klon;
    // A filter with untouched knobs is at the middle, where the formulas give -9700 * 41.652 over
    // 6800 * 42.783.
    EXPECT_DOUBLE_EQ (klon.analogNumerator[1] / klon.analogDenominator[1], -404024.47823244386 / 290924.4556124427);
}

TEST (TracedStompToneFilters, WorkedValues)
{
    EarthQuakerDevicesPlumerToneLevelFilter plumer;
    plumer.setParameter (1, 1.0f, true);
    EXPECT_NEAR (analogDb (plumer, 10.0), -0.9, 0.1);
    // The ratio of the highest coefficients is the gain that a first-order section approaches at
    // high frequency.
    EXPECT_NEAR (dB (std::fabs (plumer.analogNumerator[1] / plumer.analogDenominator[1])), -0.8, 0.1);

    TCIntegratedPreampCompleteCircuitFilter tc;
    EXPECT_NEAR (analogDb (tc, 20.0), -3.0, 0.5);
    EXPECT_NEAR (analogDb (tc, 20000.0), 1.8, 0.5);
    // Taken before the volume moves, so the next check reads the change alone: from the middle to
    // full is 20 dB, a factor of 10.
    const double mid = analogDb (tc, 1000.0);
    tc.setParameter (2, 1.0f, true);
    EXPECT_NEAR (analogDb (tc, 1000.0) - mid, 20.0, 1e-5);
    tc.setParameter (2, 0.0f, true);
    for (double b : tc.analogNumerator)
        EXPECT_EQ (b, 0.0);

    Tech21BassDriverDIEqFilter tech21;
    EXPECT_NEAR (analogDb (tech21, 20.0), -7.0, 0.7);
    for (double hz : { 200.0, 1000.0, 5000.0, 20000.0 })
    {
        EXPECT_LT (analogDb (tech21, hz), -1.1) << hz;
        EXPECT_GT (analogDb (tech21, hz), -1.6) << hz;
    }
    // With a positive a0, a negative b0 means that low frequencies come out inverted.
    EXPECT_LT (tech21.analogNumerator[0], 0.0);
}

// The break tapers give the mid value at the middle and follow their two slopes.
TEST (TracedStompToneFilters, TapersAtTheirWorkedPoints)
{
    EXPECT_FLOAT_EQ (sTaper6 (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (sTaper6 (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (sTaper6 (1.0f), 1.0f);
    // Below the middle the curve is a hyperbola: 0.25 / 3.5, about 0.071, far under the 0.25 of a
    // straight line.
    EXPECT_NEAR (sTaper6 (0.25f), 0.5 * 0.5 / (6.0 - 2.5), 1e-7);
    EXPECT_FLOAT_EQ (BossHM2Lite::distTaper (0.5f), 0.1f);
    EXPECT_FLOAT_EQ (BossHM2Lite::distTaper (1.0f), 1.0f);
    // The upper slope joins 0.1 at the middle to 1 at the end, 0.9 over 0.5 or 1.8, so 0.75 gives
    // about 0.55.
    EXPECT_NEAR (BossHM2Lite::distTaper (0.75f), 0.1 + 1.7999999523162842 * 0.25, 1e-6);
}

// The skewed block order gives the same samples as the sample-by-sample cascade, in place
// too, for every section count and for blocks shorter than the cascade.
TEST (InterleavedSections, BlockEqualsSampleBySample)
{
    // The six sections all differ, so running them in the wrong order or with the wrong state
    // would change the samples.
    BiquadSection sections[6];
    for (int k = 0; k < 6; ++k)
        sections[k] = { 0.3 + 0.1 * k, -0.2 * k, 0.05, -1.2 + 0.1 * k, 0.5 - 0.03 * k };
    const auto x = KorvelTest::Signals::noise (300, 2);
    for (int count = 1; count <= 6; ++count)
        for (int block : { 1, 3, 5, 64 })
        {
            InterleavedSectionState<6> a, b;
            // y starts as a copy of the input and is overwritten in place; x stays untouched for
            // the reference run.
            std::vector<double> y = x;
            for (size_t i = 0; i < x.size(); i += static_cast<size_t> (block))
            {
                // The last block may be shorter: 300 samples in blocks of 64 end with one of 44.
                const int n = static_cast<int> (std::min (x.size() - i, static_cast<size_t> (block)));
                b.processBlock (sections, count, y.data() + i, y.data() + i, n);
            }
            // b carried its state across the block borders while a ran straight through, so
            // equality also covers the hand-over from block to block.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (y[i], a.processSample (sections, count, x[i])) << count << " " << block << " " << i;
        }
}

// A glide redesigns the sections from the previous roots at every update; at any point of
// the glide they match a filter built afresh at the same knobs.
TEST (CircuitFilters, GlidingSectionsMatchAFreshDesign)
{
    using Smoother = FilterParameterChangeSmoother<double, BossHM2EqFilter>;
    Smoother glide (std::make_unique<BossHM2EqFilter>());
    glide.setSampleRate (176400.0f);
    // The two knobs are sent towards opposite ends, so both bands change shape during the glide.
    glide.setParameter (0, 0.95f);
    glide.setParameter (1, 0.05f);
    for (int step = 0; step < 6; ++step)
    {
        // The input is silence, because the samples serve only to advance the glide. The six stops
        // lie about 2.3 ms apart.
        for (int i = 0; i < 400; ++i)
            (void)glide.processSample (0.0);
        BossHM2EqFilter fresh;
        // The knob values are read from the gliding filter at this moment and not taken from the
        // targets, so the fresh design matches the point reached.
        fresh.setParameter (0, glide.getFilter().getParameter (0), false);
        fresh.setParameter (1, glide.getFilter().getParameter (1), true);
        fresh.setSampleRate (176400.0f);
        for (double hz : { 30.0, 100.0, 1000.0, 5000.0, 20000.0 })
        {
            const double w = 2.0 * pi * hz / 176400.0;
            const auto a = glide.getFilter().digitalResponse (w), b = fresh.digitalResponse (w);
            // The complex responses are subtracted before the magnitude is taken, so a phase error
            // counts as well as a gain error.
            EXPECT_NEAR (std::abs (a - b), 0.0, 1e-9 * std::abs (b)) << step << " " << hz;
        }
    }
}
