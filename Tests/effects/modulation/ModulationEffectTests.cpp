/*
 * Checks the modulation effects (chorus, flanger, phaser, tremolo and guitar doubler) and the
 * oscillator behind them against values that can be worked out by hand. Many tests set depth or
 * mix to an end point, so that a moving effect becomes a fixed filter or echo, and then feed an
 * impulse, a constant or noise. The doubler is taken apart by its spread setting, which puts its
 * two chains on separate sides. Two helpers feed the input in blocks of 128 and leave the state in
 * the processor, so consecutive runs on one object continue each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/modulation/GuitarDoubler.h"
#include "effects/modulation/ModulationEffects.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;

namespace
{

// Returns an output as long as the input; the last block is shorter if the length is not a
// multiple of 128.
std::vector<double> runMono (AudioProcessor& p, const std::vector<double>& in)
{
    std::vector<double> out (in.size());
    for (size_t i = 0; i < in.size(); i += 128)
        p.processDoubleMono (in.data() + i, out.data() + i, (int)std::min<size_t> (128, in.size() - i));
    return out;
}

void runStereo (AudioProcessor& p, const std::vector<double>& in, std::vector<double>& l, std::vector<double>& r)
{
    l.assign (in.size(), 0.0);
    r.assign (in.size(), 0.0);
    for (size_t i = 0; i < in.size(); i += 128)
        p.processDoubleMonoToStereo (in.data() + i, l.data() + i, r.data() + i,
                                     (int)std::min<size_t> (128, in.size() - i));
}

constexpr double pi = 3.141592653589793;

// Brings an angle into -pi to pi by whole turns, so that two phases can be compared whatever
// number of turns lies between them: 3 pi / 2 becomes -pi / 2.
double wrap (double a)
{
    while (a > pi)
        a -= 2 * pi;
    while (a < -pi)
        a += 2 * pi;
    return a;
}

} // namespace

TEST (ModulationOscillator, ShapesAndTheirSelection)
{
    struct Case
    {
        int shape;
        double phase, value;
    };
    // The square (1) flips exactly at half the cycle, the ramps 2 and 3 mirror each other, and 4
    // rises from -1 at phase 0 to 1 at 0.5. Shape 7 does not exist and gives 0.
    const Case cases[] = { { 0, 0.25, 1.0 }, { 1, 0.49, 1.0 }, { 1, 0.5, -1.0 }, { 2, 0.75, 0.5 }, { 3, 0.75, -0.5 },
                           { 4, 0.25, 0.0 }, { 4, 0.5, 1.0 },  { 4, 0.0, -1.0 }, { 7, 0.3, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (ModulationOscillator::shapeValue (c.shape, c.phase), c.value, 1e-12) << c.shape << " " << c.phase;
    // The values fit five equal slots: 0.39 * 5 = 1.95 falls into slot 1, and 1.0, which would be
    // slot 5, is held at 4.
    EXPECT_EQ (ModulationOscillator::shapeFromNormalised (1.0f), 4);
    EXPECT_EQ (ModulationOscillator::shapeFromNormalised (0.9f), 4);
    EXPECT_EQ (ModulationOscillator::shapeFromNormalised (0.39f), 1);

    double worst = 0.0;
    for (int k = 0; k < 100000; ++k)
    {
        const double p = k / 100000.0;
        // Compared at 100000 phases over one cycle, with the largest error kept.
        worst = std::max (worst, std::abs (ModulationOscillator::sineOfPhase (p) - std::sin (2 * pi * p)));
    }
    EXPECT_LT (worst, 1e-13);

    ModulationOscillator o;
    // A period is the sample rate over the rate, so zero needs a case of its own; at 2 Hz it is
    // 44100 / 2 = 22050.
    o.setRate (0.0); // stands still, no undefined period
    EXPECT_EQ (o.increment, 0.0);
    EXPECT_EQ (o.period, 0);
    o.setRate (2.0);
    EXPECT_EQ (o.period, 22050);
}

TEST (Chorus, DepthZeroOrMixZeroIsTheInput)
{
    for (int which = 0; which < 2; ++which)
    {
        Chorus c ("Chorus");
        // Either setting leaves the plain input: at mix 0 there is no wet part, at depth 0 the tap
        // stands at distance 0 and the dry and wet shares add up to one. The sum is rounded, hence
        // the small tolerance.
        c.setParameterValue (which == 0 ? Chorus::Depth : Chorus::Mix, 0.0f);
        const auto in = Sig::noise (4000);
        std::vector<double> l, r;
        runStereo (c, in, l, r);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR (l[i], in[i], 1e-14);
            ASSERT_NEAR (r[i], in[i], 1e-14);
        }
    }
}

TEST (Chorus, DefaultsSweepUpTo15msOnHalfCycleApartVoices)
{
    Chorus c ("Chorus");
    // 1323 samples are 30 ms, twice the 15 ms that the default depth reaches.
    EXPECT_EQ (c.getVoice (0).line.getDelaySamples(), 1323);
    EXPECT_NEAR (c.getVoice (0).oscillator.rate, 0.59, 1e-6);
    EXPECT_EQ (c.getVoice (0).oscillator.shape, ModulationOscillator::Triangle);
    EXPECT_NEAR (c.getMix(), 0.25, 1e-7);
    EXPECT_EQ (c.getVoice (1).oscillator.phase - c.getVoice (0).oscillator.phase, 0.5);

    // An impulse's wet copy lands where the tap is: at most D x depth = 661.5 samples late.
    const auto in = Sig::impulse (3000);
    const auto out = runMono (c, in);
    EXPECT_NEAR (out[0], 1.0, 1e-12); // dry 0.75 plus the tap 0.25 at distance 0
    double late = 0.0;
    // A tap at 661.5 lies between two samples, so the impulse can still touch output 662; from 663
    // on the output must be exactly zero.
    for (int i = 663; i < 3000; ++i)
        late += std::abs (out[i]);
    EXPECT_EQ (late, 0.0);
}

TEST (Flanger, DepthZeroGivesFixedFeedbackEchoes)
{
    Flanger f ("Flanger");
    EXPECT_EQ (f.getLine().line.getDelaySamples(), 223);
    f.setParameterValue (Flanger::Depth, 0.0f);
    const auto out = runMono (f, Sig::impulse (1000));
    EXPECT_NEAR (out[0], 1.0, 1e-12);
    // With the depth at 0 the tap stays 223 samples back, and each further pass through the
    // feedback halves the echo: 0.125, then 0.0625.
    EXPECT_NEAR (out[223], 0.125, 1e-12);
    EXPECT_NEAR (out[446], 0.0625, 1e-12);
    EXPECT_NEAR (out[100], 0.0, 1e-15);
}

TEST (Flanger, FullFeedbackStaysFiniteOnDc)
{
    Flanger f ("Flanger");
    f.setParameterValue (Flanger::Feedback, 1.0f);
    // Ten seconds of a constant give the loop time to build up if its gain were too high.
    const auto out = runMono (f, std::vector<double> (441000, 1.0));
    EXPECT_TRUE (std::isfinite (out.back()));
    EXPECT_LT (Sig::peak (out), 60.0);
}

TEST (Phaser, DepthZeroIsHalfDryHalfAFixedAllPass)
{
    Phaser p ("Phaser");
    p.setParameterValue (Phaser::Depth, 0.0f);
    p.setParameterValue (Phaser::Mix, 1.0f);   // 0.5
    runMono (p, std::vector<double> (1, 0.0)); // the conductance moves after the first sample
    const auto in = Sig::impulse (1 << 15);
    const auto out = runMono (p, in);
    std::vector<double> ap (out.size());
    // At mix 0.5 the output is half input and half all-pass, so doubling it and taking the input
    // away leaves the all-pass alone.
    for (size_t i = 0; i < out.size(); ++i)
        ap[i] = 2.0 * out[i] - in[i];
    for (double hz : { 50.0, 500.0, 1693.0, 5000.0, 15000.0 })
        EXPECT_NEAR (Sig::responseMagnitude (ap, hz, 44100.0), 1.0, 1e-6) << hz;

    // Each stage turns by 90 degrees at 1 / (2 pi R C), moved by the bilinear warping.
    const double fa = 1.0 / (2 * pi * 2000.0 * 4.7e-8);
    // fa is about 1693 Hz and the warping moves it to about 1685 Hz, where each digital stage
    // turns by 90 degrees. Testing at fa itself would miss the exact full turn.
    const double fd = 44100.0 / pi * std::atan (pi * fa / 44100.0);
    EXPECT_NEAR (wrap (Sig::responsePhase (ap, fd, 44100.0)), 0.0, 1e-3); // four stages: 360 degrees
}

TEST (Tremolo, SquareAndSineAtFullDepth)
{
    Tremolo t ("Tremolo");
    t.setParameterValue (Tremolo::Depth, 1.0f);
    t.setParameterValue (Tremolo::Waveform, 0.25f); // square
    const int period = t.getEffect().oscillator.period;
    const auto out = runMono (t, std::vector<double> (2 * period, 1.0));
    // The oscillator lowers the gain: while the square is at 1, in the first half, full depth
    // silences the output, and in the second half the input passes whole.
    EXPECT_EQ (out[0], 0.0);
    EXPECT_EQ (out[period / 2 - 1], 0.0);
    // The sample at period / 2 itself is skipped, since rounding of the phase can put the flip on
    // either side of it.
    EXPECT_EQ (out[period / 2 + 1], 1.0);
    EXPECT_EQ (out[period - 1], 1.0);

    Tremolo s ("Tremolo");
    s.setParameterValue (Tremolo::Depth, 1.0f);
    const auto sine = runMono (s, std::vector<double> (2 * s.getEffect().oscillator.period, 1.0));
    double lowest = 1.0, highest = 0.0;
    for (double v : sine)
    {
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    // The samples need not hit the crest of the sine exactly, so the limits are only approached.
    EXPECT_LT (lowest, 1e-5);
    EXPECT_GT (highest, 1.0 - 1e-5);
}

TEST (ModulationEffects, StatusBypassesAndOscillatorsRestartOnlyWhereTheyShould)
{
    Tremolo t ("Tremolo");
    // Moves the phase away from 0; otherwise the check after the reset would prove nothing.
    runMono (t, std::vector<double> (100, 1.0));
    t.setParameterValue (Tremolo::Status, 0.0f);
    EXPECT_EQ (t.getProcessingMode(), ProcessingMode::Bypass);
    const auto in = Sig::noise (64);
    EXPECT_EQ (runMono (t, in), in);
    // The reset takes effect on the oscillator even while the effect is bypassed.
    t.reset();
    EXPECT_EQ (t.getEffect().oscillator.phase, 0.0);
    t.setParameterValue (Tremolo::Status, 1.0f);
    EXPECT_EQ (t.getProcessingMode(), ProcessingMode::Active);
}

TEST (GuitarDoubler, MonoPassesAndStereoUsesTheLeftInput)
{
    GuitarDoubler d;
    const auto in = Sig::noise (1000);
    EXPECT_EQ (runMono (d, in), in);

    GuitarDoubler a, b;
    const auto other = Sig::noise (1000, 7);
    std::vector<double> l1 (1000), r1 (1000), l2 (1000), r2 (1000);
    // The right input is different noise, so a use of it would make the outputs differ from the
    // mono run. Two new objects are needed because each run changes the state.
    a.processDoubleStereo (in.data(), other.data(), l1.data(), r1.data(), 1000);
    b.processDoubleMonoToStereo (in.data(), l2.data(), r2.data(), 1000);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (GuitarDoubler, SpreadMixesTheTwoChainsAndTheRightSideIsDelayed)
{
    // Spread 0.5 and Stability 1: left = A, right = B delayed by d + 45 samples.
    GuitarDoubler plain, defaults;
    for (auto* d : { &plain, &defaults })
        d->setParameterValue (GuitarDoubler::Stability, 1.0f);
    // At spread 0 each side carries one chain alone: A on the left, delayed B on the right.
    plain.setParameterValue (GuitarDoubler::Spread, 0.0f);
    const int d = plain.getEffect().doublingLine.getDelaySamples();
    EXPECT_EQ (d, 1279);

    const auto in = Sig::noise (8192);
    std::vector<double> a, bd, l, r;
    runStereo (plain, in, a, bd);
    runStereo (defaults, in, l, r);
    // Defaults: left = A - 0.1 Bd (the right side carries Bd 45 samples later).
    const double mixOfB = 1.0 - 2.0 * defaults.getEffect().spread;
    // The default spread is 0.55 inside the effect, so B enters the left side with 1 - 1.1 = -0.1.
    EXPECT_NEAR (mixOfB, -0.1, 1e-7);
    // Stops 45 samples early because bd is read 45 ahead, which undoes the extra delay of the
    // right side.
    for (size_t i = 0; i + 45 < in.size(); ++i)
        ASSERT_NEAR (l[i], a[i] + mixOfB * bd[i + 45], 1e-12) << i;

    // A and B are all-passes about 90 degrees apart over the guitar's band.
    const auto ir = Sig::impulse (1 << 15);
    GuitarDoubler probe;
    probe.setParameterValue (GuitarDoubler::Stability, 1.0f);
    probe.setParameterValue (GuitarDoubler::Spread, 0.0f);
    std::vector<double> ha, hb;
    runStereo (probe, ir, ha, hb);
    for (double hz : { 100.0, 300.0, 1000.0, 3000.0, 10000.0 })
    {
        EXPECT_NEAR (Sig::responseMagnitude (ha, hz, 44100.0), 1.0, 1e-3) << hz;
        EXPECT_NEAR (Sig::responseMagnitude (hb, hz, 44100.0), 1.0, 1e-3) << hz;
        // The delay of 1279 + 45 = 1324 samples alone turns the right side's phase, by about three
        // whole turns at 100 Hz. It is taken out here so that the difference between A and B
        // remains.
        const double delayTurn = 2 * pi * hz * (d + 45) / 44100.0;
        const double difference =
            wrap (Sig::responsePhase (ha, hz, 44100.0) - Sig::responsePhase (hb, hz, 44100.0) - delayTurn);
        // The sign is dropped, so it does not matter which chain leads; 10 degrees either way are
        // allowed.
        EXPECT_NEAR (std::abs (difference), pi / 2, 10.0 * pi / 180.0) << hz;
    }
}

TEST (GuitarDoubler, TheSumStaysFullInMono)
{
    GuitarDoubler d;
    const auto in = Sig::noise (44100);
    std::vector<double> l, r;
    runStereo (d, in, l, r);
    std::vector<double> sum (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        sum[i] = l[i] + r[i];
    const double el = Sig::rms (l, 4096), er = Sig::rms (r, 4096), es = Sig::rms (sum, 4096);
    // Powers add when the sides are unrelated, which gives 1. Equal sides would give 2, and sides
    // that cancel would give 0.
    EXPECT_NEAR (es * es / (el * el + er * er), 1.0, 0.1);
}

TEST (GuitarDoubler, RateChangesKeepTimesAndUseTheRealWobbleCapacity)
{
    GuitarDoubler d;
    d.setSampleRate (48000.0f);
    EXPECT_EQ (d.getEffect().wobbleLine.getDelaySamples(), 51);
    d.setSampleRate (192000.0f);
    EXPECT_GT (d.getEffect().wobbleLine.getCapacity(), 2 * 46);
    const auto in = Sig::noise (20000);
    std::vector<double> l, r;
    runStereo (d, in, l, r);
    EXPECT_TRUE (std::isfinite (Sig::rms (r)));
    // 6912 samples at 192000 Hz are 36 ms, against the 29 ms (1279 samples at 44100 Hz) of the
    // default setting.
    d.setParameterValue (GuitarDoubler::Tightness, 0.0f);
    EXPECT_EQ (d.getEffect().doublingLine.getDelaySamples(), 6912);
}

TEST (ModulationEffects, SweepsNeverAllocate)
{
    Chorus c ("Chorus");
    Flanger f ("Flanger");
    Phaser p ("Phaser");
    Tremolo t ("Tremolo");
    GuitarDoubler d;
    for (AudioProcessor* m : std::initializer_list<AudioProcessor*> { &c, &f, &p, &t, &d })
        m->setSampleRate (192000.0f); // the reservations follow the rate
    std::vector<double> in = Sig::noise (256), l (256), r (256);
    // Starts after the rate changes and the buffers, which may allocate, so that the count covers
    // parameter changes and processing alone.
    KorvelTest::AudioThreadGuard guard;
    for (int k = 0; k <= 40; ++k)
    {
        const float v = k / 40.0f;
        // Each module is swept from index 1 to an upper bound of its own, which must be raised
        // here if parameters are added; index 0 keeps its default.
        for (int i = 1; i < 7; ++i)
            f.setParameterValue (i, v);
        for (int i = 1; i < 5; ++i)
        {
            c.setParameterValue (i, v);
            p.setParameterValue (i, v);
        }
        for (int i = 1; i < 4; ++i)
            t.setParameterValue (i, v);
        for (int i = 1; i < 6; ++i)
            d.setParameterValue (i, v);
        c.processDoubleStereo (in.data(), in.data(), l.data(), r.data(), 256);
        f.processDoubleMono (in.data(), l.data(), 256);
        p.processDoubleMono (in.data(), l.data(), 256);
        t.processDoubleMono (in.data(), l.data(), 256);
        d.processDoubleMonoToStereo (in.data(), l.data(), r.data(), 256);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
