/*
 * Tests the space reverb at two levels: SpaceReverbV1, driven by parameter values and blocks of
 * audio, and the engine beneath it, whose delays, gains and shimmer shifters are read directly.
 * The settings tests set a parameter and then read what getEngine returns, which pins the mapping
 * from control to sample counts and coefficients. The sound tests send silence, impulses, noise or
 * sines through and measure peak, decay, level or the step between samples. Each test builds its
 * own reverb, so no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "../reverb/ReverbTestKit.h"
#include "effects/space/SpaceReverbV1.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;
using Engine = TavrinSpaceReverbV1<double>;
using Chain = NestedAllPassFilterChain<double>;

namespace
{

// Reads one position of a chain as an all-pass. The index must name an all-pass: position 3 of the
// long chain is a comb, so the test casts that one to its own type. Position 2 passes here and
// also as a ModulatedAllPassElement, so the swept element is a kind of all-pass.
const AllPassFilter<double>& allPassOf (const Chain& c, int i)
{
    return *dynamic_cast<const AllPassFilter<double>*> (c.get (i));
}

} // namespace

// No rate is set here, so the lengths hold at the 44100 the reverb starts with: the pre-delay's
// 882 samples are 20 ms and the tail's 1323000 samples are 30 s.
TEST (SpaceReverb, DefaultsReachTheEngine)
{
    SpaceReverbV1 s;
    auto& e = s.getEngine();
    const auto& left = e.tank.halves[0];
    const auto& right = e.tank.halves[1];
    EXPECT_DOUBLE_EQ (s.getDryGain(), 1.0);
    EXPECT_DOUBLE_EQ (s.getWetGain(), 1.0);
    EXPECT_EQ (left.preDelay->getDelaySamples(), 882);
    EXPECT_EQ (e.earlyLevel, 0.0);
    // These two gains add up to one (0.999 + 0.001), as do the damping's 0.312 + 0.688 and the
    // comb's 0.188 + 0.812 below. If one default of a pair moves, its partner's expected value
    // moves with it.
    EXPECT_NEAR (left.inputFilter->getDirectGain(), 0.999, 1e-6);
    EXPECT_NEAR (left.inputFilter->getGain(), 0.001, 1e-6);
    EXPECT_NEAR (e.regeneration, 1.1696, 1e-5);
    EXPECT_NEAR (left.diffuser1->getGain(), -0.375, 1e-6);
    EXPECT_NEAR (left.diffuser1->delayedGain, 0.844, 1e-6);
    EXPECT_NEAR (right.diffuser2->getGain(), -0.312, 1e-6);
    EXPECT_NEAR (right.diffuser2->delayedGain, 0.906, 1e-6);
    EXPECT_NEAR (allPassOf (left.shortChain, 0).getGain(), 0.406, 1e-6);
    EXPECT_NEAR (allPassOf (left.longChain, 0).getGain(), -0.406, 1e-6);
    EXPECT_NEAR (allPassOf (right.longChain, 0).delayedGain, 0.844, 1e-6);
    for (int i : { 1, 2 })
    {
        EXPECT_NEAR (allPassOf (left.longChain, i).getGain(), -0.25, 1e-6);
        EXPECT_NEAR (allPassOf (right.longChain, i).delayedGain, 0.938, 1e-6);
    }
    EXPECT_NEAR (allPassOf (right.shortChain, 1).getGain(), -0.25, 1e-6);
    EXPECT_NEAR (left.damping.a, 0.312, 1e-6);
    EXPECT_NEAR (left.damping.b, 0.688, 1e-6);
    auto* comb = dynamic_cast<const Chain::FeedforwardCombElement*> (right.longChain.get (3));
    // An assertion that stops the test, because the next lines read through the pointer and the
    // cast gives null if another element sits at position 3.
    ASSERT_NE (comb, nullptr);
    EXPECT_NEAR (comb->getGain(), 0.812, 1e-6);
    EXPECT_NEAR (comb->getDirectGain(), 0.188, 1e-6);
    auto* modulated = dynamic_cast<const Chain::ModulatedAllPassElement*> (left.longChain.get (2));
    ASSERT_NE (modulated, nullptr);
    EXPECT_NEAR (modulated->oscillator.scale, 0.25, 1e-7);
    EXPECT_NEAR (modulated->oscillator.increment, 0.25 / 44100.0, 1e-12);
    // Base less excursion is the nearest the sweep may read: 3133 - 313 = 2820 samples back.
    EXPECT_EQ (modulated->baseDelay, 3133);
    EXPECT_EQ (modulated->excursion, 313);
    EXPECT_NEAR (e.shimmerLevel, 0.25, 1e-7);
    // The right shimmer is nine tenths as long as the left, 22050 * 0.9 = 19845, so the two sides
    // do not repeat together.
    EXPECT_EQ (e.shimmerLeft.getLength(), 22050);
    EXPECT_EQ (e.shimmerRight.getLength(), 19845);
    EXPECT_EQ (e.shimmerLeft.getIncrement(), -1.0);
    EXPECT_EQ (e.outputSwitch, 0);
    EXPECT_EQ (s.getTailLength(), 1323000);
}

TEST (SpaceReverb, DiscreteSettings)
{
    SpaceReverbV1 s;
    auto& e = s.getEngine();
    s.setParameterValue (SpaceReverbV1::ShimPreDelay, 0.0f);
    // Both sides stop at 128 at the bottom of the control. The nine-tenths ratio does not hold
    // there, though it does at the top: 88200 * 0.9 = 79380.
    EXPECT_EQ (e.shimmerLeft.getLength(), 128);
    EXPECT_EQ (e.shimmerRight.getLength(), 128);
    s.setParameterValue (SpaceReverbV1::ShimPreDelay, 1.0f);
    EXPECT_EQ (e.shimmerLeft.getLength(), 88200);
    EXPECT_EQ (e.shimmerRight.getLength(), 79380);
    s.setParameterValue (SpaceReverbV1::ShimMode, 0.5f);
    // The increment is how far the read moves towards the newest sample per step, on top of normal
    // playing. At -1 the sound plays at twice its speed, an octave up; at -2 at three times, an
    // octave and a fifth.
    EXPECT_EQ (e.shimmerLeft.getIncrement(), -2.0);
    // The switch turns over at exactly 0.5, so the values sit on both sides of that edge.
    for (const auto& c : { std::pair { 0.49f, 0 }, std::pair { 0.5f, 1 }, std::pair { 1.0f, 1 } })
    {
        s.setParameterValue (SpaceReverbV1::OutputNodes, c.first);
        EXPECT_EQ (e.outputSwitch, c.second) << c.first;
    }
    s.setParameterValue (SpaceReverbV1::ModSpeed, 0.0f);
    auto* modulated = dynamic_cast<const Chain::ModulatedAllPassElement*> (e.tank.halves[0].longChain.get (2));
    // Speed zero is an edge case of its own: the oscillator stands still, and its period is 0
    // rather than the result of a division by zero.
    EXPECT_EQ (modulated->oscillator.increment, 0.0);
    EXPECT_EQ (modulated->oscillator.period, 0);
    s.setParameterValue (SpaceReverbV1::PreDelay, 0.0f);
    EXPECT_EQ (e.tank.halves[0].preDelay->getDelaySamples(), 0);
}

TEST (SpaceReverbEngine, RateChangeMovesNodesAndEarlyTaps)
{
    Engine e;
    e.setSampleRate (48000.0f);
    // Nodes are whole samples with the fraction dropped. Design length 1572 becomes 2211, a ratio
    // of about 1.4065; 312 at that ratio is 438.8, and its node is 438.
    const double nodes[10] = { 388, 658, 879, 438, 11, 33, 50, 56, 270, 2211 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (e.getNode (i), nodes[i]);
    // The taps keep their fractions, unlike the nodes: 19.7 ms at 48 samples per ms is 945.6, and
    // 67.1 ms is 3220.8.
    const double taps[5] = { 945.6, 1406.4, 1814.4, 2025.6, 3220.8 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (e.getEarly (0).getLine().getTapDelays()[i], taps[i], 1e-9);
    EXPECT_EQ (e.tank.halves[0].lines[0]->getDelaySamples(), 4);
    EXPECT_EQ (e.tank.halves[0].unitDelay->getDelaySamples(), 2);
    EXPECT_EQ (e.shimmerLeft.getLength(), 88200); // kept in samples
}

TEST (SpaceReverbEngine, ShifterWrapsAndShiftsAnOctaveUp)
{
    Engine::ShimmerShifter s (44100.0f);
    s.setIncrement (-1.0);
    s.setLength (22050);
    // The range is the length less 24, and positions run from 12 to 12 + 22026 = 22038. The first
    // step of -1 therefore lands on 22037.
    EXPECT_EQ (s.getRange(), 22026);
    s.process (0.0);
    EXPECT_EQ (s.getPositionA(), 22037.0);
    // More steps than the range of 22026, so the position has to wrap at least once within the
    // loop.
    for (int i = 0; i < 30000; ++i)
    {
        s.process (0.0);
        ASSERT_GE (s.getPositionA(), 12.0);
        ASSERT_LE (s.getPositionA(), 22038.0);
        // The two read positions stay half a range apart, 22026 / 2 = 11013, across a wrap. B - A
        // can be negative, and fmod keeps the sign, so two ranges are added first: -11013 + 44052
        // = 33039, which leaves 11013.
        const double apart = std::fmod (s.getPositionB() - s.getPositionA() + 2 * 22026.0, 22026.0);
        ASSERT_NEAR (apart, 11013.0, 1e-9);
    }

    Engine::ShimmerShifter octave (44100.0f);
    octave.setIncrement (-1.0);
    octave.setLength (4410);
    const auto in = Sig::sine (441.0, 44100.0, 44100);
    std::vector<double> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = octave.process (in[i]);
    EXPECT_GT (Sig::magnitudeAt (out, 882.0, 44100.0, 8820), 4.0 * Sig::magnitudeAt (out, 441.0, 44100.0, 8820));
}

TEST (SpaceReverbEngine, ShifterLengthChangesStartFromSilenceWithoutClearingTheReserve)
{
    // A length change starts the shifter again from silence, as a new one at that length
    // would, however long it played before and whichever way the length moved.
    const auto in = Sig::sine (220.0, 44100.0, 30000);
    // The cases cover a shifter that has not played, a longer length, a shorter one and an
    // unchanged one.
    for (const auto& [played, first, second] :
         { std::tuple { 0, 22050, 4410 }, { 100, 4410, 30000 }, { 20000, 30000, 4410 }, { 29999, 4410, 4410 } })
    {
        Engine::ShimmerShifter s (44100.0f), fresh (44100.0f);
        s.setLength (first);
        for (int i = 0; i < played; ++i)
            s.process (in[(size_t)i]);
        s.setLength (second);
        // With the same length there is no change to start it afresh, so reset does it before the
        // comparison.
        if (second == first)
            s.reset();
        fresh.setLength (second);
        // Twice the new length takes the reads through the whole delay, where a sample left over
        // from before the change would differ from the fresh shifter. The input repeats by modulo,
        // since 2 * 30000 is longer than its 30000 samples.
        for (int i = 0; i < 2 * second; ++i)
            ASSERT_EQ (s.process (in[(size_t)i % in.size()]), fresh.process (in[(size_t)i % in.size()]))
                << played << " samples at " << first << ", then " << second << ": sample " << i;
    }
}

TEST (SpaceReverb, SilenceIsExactAndDecayFollowsRegeneration)
{
    double previous = 0.0;
    for (float regeneration : { 0.1f, 0.344f, 0.6f })
    {
        SpaceReverbV1 s;
        s.setMaximumBlockSize (512);
        s.setParameterValue (SpaceReverbV1::Regeneration, regeneration);
        // The dry impulse would otherwise add its energy to the start of the response and upset
        // the decay measured from it.
        s.setParameterValue (SpaceReverbV1::DryLevel, 0.0f);
        std::vector<double> l, r;
        const std::vector<double> zeros (4096, 0.0);
        ReverbTest::runStereo (s, zeros, zeros, l, r);
        ASSERT_EQ (Sig::peak (l), 0.0);
        ASSERT_EQ (Sig::peak (r), 0.0);
        const auto in = Sig::impulse (8 * 44100);
        ReverbTest::runStereo (s, in, in, l, r);
        const double t = ReverbTest::rt60 (l, 44100.0);
        // The settings rise, so each decay must be strictly longer than the one before; previous
        // starts at zero, so the first must be above zero too.
        EXPECT_GT (t, previous) << regeneration;
        previous = t;
    }
}

TEST (SpaceReverb, EverySettingStaysBounded)
{
    // The longest regeneration with full shimmer: 30 s of noise, then silence.
    for (float shimmer : { 0.25f, 1.0f })
    {
        SpaceReverbV1 s;
        s.setMaximumBlockSize (512);
        s.setParameterValue (SpaceReverbV1::Regeneration, 1.0f);
        s.setParameterValue (SpaceReverbV1::ShimFactor, shimmer);
        s.setParameterValue (SpaceReverbV1::ShimMode, 1.0f);
        const auto noise = Sig::noise (44100, 5, 0.5);
        std::vector<double> l, r;
        double loudest = 0.0;
        for (int second = 0; second < 30; ++second)
        {
            ReverbTest::runStereo (s, noise, noise, l, r);
            loudest = std::max ({ loudest, Sig::peak (l), Sig::peak (r) });
        }
        EXPECT_TRUE (std::isfinite (loudest));
        EXPECT_LT (loudest, 1000.0) << shimmer;
        // ... and dies away once the input stops.
        const std::vector<double> zeros (44100, 0.0);
        ReverbTest::runStereo (s, zeros, zeros, l, r);
        const double first = Sig::rms (l);
        // Nine more seconds of silence. runStereo overwrites l on each call, so the level compared
        // below is that of the tenth second alone.
        for (int second = 1; second < 10; ++second)
            ReverbTest::runStereo (s, zeros, zeros, l, r);
        EXPECT_LT (Sig::rms (l), 0.05 * first) << shimmer;
    }
}

TEST (SpaceReverb, MonoFeedsNoRightTankInput)
{
    SpaceReverbV1 a, b;
    a.setMaximumBlockSize (512);
    b.setMaximumBlockSize (512);
    const auto in = Sig::noise (4096);
    std::vector<double> mono (in.size()), l, r;
    for (size_t i = 0; i < in.size(); i += 512)
        a.processDoubleMono (in.data() + i, mono.data() + i, 512);
    const std::vector<double> zeros (in.size(), 0.0);
    // The stereo kernel with a silent right input gives the same left output.
    ReverbTest::runStereo (b, in, zeros, l, r);
    // The mono kernel gives the left output rather than a mix of both sides. The tolerance leaves
    // room for rounding, so the two kernels need not add in the same order.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (mono[i], l[i], 1e-12) << i;
}

// The dry comes after the 1 ms pre-modulation delays, which hear nothing while the module is
// bypassed or rings its tail out on silence: switched on, it takes the playing up without a
// gap of that millisecond. Gapped, the step was 1.26 times the sine's own from bypass (the
// gap ends inside the switch's blend) and 4 times from the tail; now it is the sine's own.
TEST (SpaceReverb, SwitchedOnTheDryGoesOnWithoutAGap)
{
    for (const bool spillover : { false, true })
    {
        SpaceReverbV1 s;
        s.setMaximumBlockSize (64);
        s.setParameterValue (SpaceReverbV1::WetLevel, 0.0f);
        s.setParameterValue (SpaceReverbV1::TailSpillover, spillover ? 1.0f : 0.0f);
        const auto x = Sig::sine (440.0, 44100.0, 32768, 0.5);
        std::vector<double> y (x.size());
        const size_t on = 16384;
        for (size_t i = 0; i < x.size(); i += 64)
        {
            // Both switch points are multiples of 64, so the loop meets them exactly at a block
            // start. The module is off for the 8192 samples between them.
            if (i == 8192 || i == on)
                s.setParameterValue (SpaceReverbV1::Status, i == on ? 1.0f : 0.0f);
            s.processDoubleMono (x.data() + i, y.data() + i, 64);
        }
        // The largest step between neighbouring samples of a sine is 2 * sin(pi * f / rate) times
        // its amplitude, here about 0.0313. The wet level is zero, so the dry alone is measured.
        const double steady = 2.0 * std::sin (M_PI * 440.0 / 44100.0) * 0.5;
        double largest = 0.0;
        // Starting at on compares with the last sample before the switch, so a jump at the block
        // edge itself counts.
        for (size_t i = on; i < x.size(); ++i)
            largest = std::max (largest, std::fabs (y[i] - y[i - 1]));
        EXPECT_LT (largest, 1.05 * steady) << (spillover ? "from the tail" : "from bypass");
        // ... and then plays the delayed dry at its level.
        EXPECT_NEAR (Sig::rms (y, (int)x.size() - 4096), 0.5 / std::sqrt (2.0), 0.01);
    }
}

TEST (SpaceReverb, SweepsNeverAllocate)
{
    SpaceReverbV1 s;
    s.setSampleRate (192000.0f); // the reservations follow the rate
    s.setMaximumBlockSize (512);
    std::vector<double> in = Sig::noise (512), l (512), r (512);
    // Created after the reverb and the buffers, so their own allocations stay out of the count.
    KorvelTest::AudioThreadGuard guard;
    for (int k = 0; k <= 40; ++k)
    {
        // Runs from 0 to 1 in tenths, then drops back to 0. Lengths thus grow step by step and
        // also shrink in one jump, both without taking new memory.
        const float v = (k % 11) / 10.0f;
        for (int p = 1; p < SpaceReverbV1::NumParameters; ++p)
            if (p != SpaceReverbV1::Regeneration && p != SpaceReverbV1::ShimFactor)
                s.setParameterValue (p, v);
        s.processDoubleStereo (in.data(), in.data(), l.data(), r.data(), 512);
        s.processDoubleMonoToStereo (in.data(), l.data(), r.data(), 512);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
