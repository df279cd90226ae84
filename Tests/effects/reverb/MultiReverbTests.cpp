/*
 * Checks three reverberation engines, first on their own and then behind MultiReverb, which picks
 * one from a normalised parameter: 0 is the long plate, 1 the plate and 2 the hall. The engine
 * tests drive a tank directly and read back its lengths, gains and outputs. The MultiReverb tests
 * set parameters and then process blocks, because a change to the long plate only takes hold while
 * blocks run. That plate keeps an active and a standby engine with a crossfade between them, so
 * tests that measure it have to allow for a fade of 22050 samples.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "ReverbTestKit.h"
#include "dsp/delay/DelayLine.h"
#include "effects/reverb/MultiReverb.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;

namespace
{

// Aims at the middle of the algorithm's third of the range, so rounding at an edge cannot select a
// neighbour: 0, 1 and 2 become 1/6, 1/2 and 5/6. Blocks passed to the result must not exceed 512
// samples.
std::unique_ptr<MultiReverb> makeReverb (int algorithm)
{
    auto r = std::make_unique<MultiReverb>();
    r->setMaximumBlockSize (512);
    r->setParameterValue (MultiReverb::Algorithm, (2 * algorithm + 1) / 6.0f);
    return r;
}

// Leaves the reverb fully wet for the caller and returns the left channel only. Nothing is reset
// first, so a tail or fade still running in r would be part of the response.
std::vector<double> impulseResponseOf (MultiReverb& r, int length)
{
    r.setParameterValue (MultiReverb::DryLevel, 0.0f);
    r.setParameterValue (MultiReverb::WetLevel, 1.0f);
    const auto in = Sig::impulse (length);
    std::vector<double> l, right;
    ReverbTest::runStereo (r, in, in, l, right);
    return l;
}

} // namespace

TEST (PlateEngines, LongPlateLengthsAtTheConstructionRate)
{
    DattorroReverb<double> p;
    EXPECT_EQ (p.getRecord (0).line->getDelaySamples(), 9306);
    EXPECT_EQ (p.getRecord (7).line->getDelaySamples(), 173578);
    EXPECT_EQ (p.getTankLine (0).getDelaySamples(), 6599);
    EXPECT_EQ (p.getExcursion(), 24);
    EXPECT_NEAR (p.getTapPosition (0), 394.160067, 1e-6);
    p.setSize (0.1);
    EXPECT_EQ (p.getExcursion(), 3);
    p.setPreDelay (0.0);
    // Zero pre-delay still leaves one sample in the line.
    EXPECT_EQ (p.getPreDelayLine().getDelaySamples(), 1);

    PlateReverb<double> plate;
    EXPECT_EQ (plate.getBase (0), 996);
    EXPECT_EQ (plate.getBase (1), 1346);
    plate.setSize (0.1);
    // Scaled lengths are cut down to whole samples, not rounded: 996 * 0.1 = 99.6 gives 99, and
    // 1346 * 0.1 = 134.6 gives 134.
    EXPECT_EQ (plate.getBase (0), 99);
    EXPECT_EQ (plate.getBase (1), 134);
    plate.setPreDelay (0.0);
    // Unlike the long plate above, this one does not take a request for zero literally: it reads
    // back 5.0.
    EXPECT_EQ (plate.getPreDelay(), 5.0);
}

TEST (PlateEngines, PureTankOutputsAndExactSilenceAfterReset)
{
    DattorroReverb<double> p;
    p.setParameter (DattorroReverb<double>::Dry, 0.0f);
    p.setParameter (DattorroReverb<double>::Wet, 1.0f);
    const auto in = Sig::noise (4000);
    std::vector<double> l (in.size()), r (in.size());
    // One sample per call, because the tank outputs can only be compared with the sample just
    // processed. With Dry at 0 and Wet at 1 the match has to be exact from the first sample on, so
    // the mix may add neither scaling nor a ramp.
    for (size_t i = 0; i < in.size(); ++i)
    {
        p.processStereo (&in[i], &in[i], &l[i], &r[i], 1);
        ASSERT_EQ (l[i], p.tankOutputLeft());
        ASSERT_EQ (r[i], p.tankOutputRight());
    }
    p.reset();
    // The peak is compared with exactly zero, so a single sample of the earlier noise that
    // survived the reset and surfaced within these 2000 samples would fail the test.
    std::vector<double> zeros (2000, 0.0), ol (2000), orr (2000);
    p.processStereo (zeros.data(), zeros.data(), ol.data(), orr.data(), 2000);
    EXPECT_EQ (Sig::peak (ol), 0.0);
    EXPECT_EQ (Sig::peak (orr), 0.0);
}

TEST (HallEngine, TapsFollowTheRateAndSilenceStaysSilent)
{
    GriesingerHallReverb<double> h;
    const double at44[10] = { 356, 604, 807, 403, 10, 31, 46, 51, 248, 2031 };
    // This table cannot be had by rescaling the whole numbers above with one rounding rule: 356 *
    // 48000 / 44100 = 387.48 goes up to 388, while 403 gives 438.64 and goes down to 438. The taps
    // therefore have to be worked out again from unrounded values when the rate changes.
    const double at48[10] = { 388, 658, 879, 438, 11, 33, 50, 56, 270, 2211 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (h.getTap (i), at44[i]);
    h.setSampleRate (48000.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (h.getTap (i), at48[i]);
    EXPECT_EQ (h.outputForm, 0);
    for (int i = 0; i < 3000; ++i)
    {
        h.processTank (0.0, 0.0);
        ASSERT_EQ (h.tankOutputLeft(), 0.0);
        ASSERT_EQ (h.tankOutputRight(), 0.0);
    }
}

KORVEL_ONE_THREAD ("HallEngine.TheLongestTimeStaysBoundedAndDecays");
TEST (HallEngine, TheLongestTimeStaysBoundedAndDecays)
{
    // The default Time: 60 s of noise, then silence, as built and as tuned at start-up.
    for (bool tuned : { false, true })
    {
        GriesingerHallReverb<double> h;
        if (tuned)
            h.applyStartupCoefficients();
        // The request lies above what the ring can sustain, so the setter has to cap it; the rest
        // of the test runs at that capped gain.
        h.setFeedbackGain (3.4);
        EXPECT_LE (h.getFeedbackGain(), GriesingerHallReverb<double>::maximumFeedbackGain);
        const auto noise = Sig::noise (44100, 3, 0.5);
        double loudest = 0.0;
        for (int second = 0; second < 60; ++second)
            for (double x : noise)
            {
                // Opposite signs feed the two halves different signals, and the sum of magnitudes
                // below keeps opposite outputs from cancelling in the measurement.
                h.processTank (x, -x);
                loudest = std::max (loudest, std::abs (h.tankOutputLeft()) + std::abs (h.tankOutputRight()));
            }
        EXPECT_LT (loudest, 100.0) << tuned;
        double energyFirst = 0.0, energyLast = 0.0;
        // Compares the first second of silence with the twentieth. A factor of 1e-4 in energy is a
        // drop of 40 dB, so a ring that merely stays bounded without decaying fails.
        for (int i = 0; i < 20 * 44100; ++i)
        {
            h.processTank (0.0, 0.0);
            const double e = h.tankOutputLeft() * h.tankOutputLeft();
            if (i < 44100)
                energyFirst += e;
            if (i >= 19 * 44100)
                energyLast += e;
        }
        EXPECT_LT (energyLast, energyFirst * 1e-4) << tuned;
    }
}

namespace
{

using Chain = FigureEightTank::Chain;

// Every gain of the running ring, side by side, in a fixed order.
std::vector<double> ringGains (const GriesingerHallReverb<double>& h)
{
    // Gives 20 values per half: 8 from the filters, damping and diffusers, then 2 for each of the
    // two short and four long chain elements. Tests index by this stride, so a new entry here
    // shifts their tables and their modulo checks.
    std::vector<double> g;
    for (const auto& half : h.getTank().halves)
    {
        g.insert (g.end(), { half.inputFilter->gain, half.inputFilter->directGain, half.damping.a, half.damping.b,
                             half.diffuser1->gain, half.diffuser1->delayedGain, half.diffuser2->gain,
                             half.diffuser2->delayedGain });
        // The last slot of a chain is its built-in end element, which has no gains; hence the
        // bound i + 1 < size.
        for (const Chain* c : { &half.shortChain, &half.longChain })
            for (int i = 0; i + 1 < c->size(); ++i)
            {
                // The first cast must succeed for each element visited, since f is used unchecked.
                // The second tells an all-pass, which has a delayed gain, from a comb, which has a
                // direct gain instead.
                const auto* f = dynamic_cast<const BaseCombFilter<double>*> (c->get (i));
                const auto* a = dynamic_cast<const AllPassFilter<double>*> (c->get (i));
                g.insert (g.end(), { f->gain, a != nullptr ? a->delayedGain : f->directGain });
            }
    }
    return g;
}

} // namespace

TEST (HallEngine, StartupTuningReachesEveryElementAndOutlastsRateChanges)
{
    MultiReverb r;
    r.applyStartupHallCoefficients();
    auto& h = r.getHall();
    // Per half: input filter, damping pair, the two diffusers, the short chain (outer,
    // inner) and the long chain (outer, second, modulated, comb), each gain then the
    // delayed-path factor (the comb's direct gain).
    const std::vector<double> left = { 0.01,  0.99,  0.312,  0.688, -0.375, 0.844, -0.312, 0.906, 0.406, 0.866,
                                       -0.25, 0.938, -0.406, 0.866, -0.25,  0.938, -0.25,  0.938, 0.219, 0.781 };
    std::vector<double> expected = left;
    // The right half repeats the left except for the comb at the end of its long chain, whose pair
    // is 0.812 and 0.188 in place of 0.219 and 0.781.
    expected.insert (expected.end(), left.begin(), left.end() - 2);
    expected.insert (expected.end(), { 0.812, 0.188 });
    const auto gains = ringGains (h);
    // Has to stop the test on a mismatch, as the loop below indexes both vectors with one counter.
    ASSERT_EQ (gains.size(), expected.size());
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_DOUBLE_EQ (gains[i], expected[i]) << "gain " << i;
    EXPECT_EQ (h.earlyLevel, 0.1);
    EXPECT_EQ (h.outputForm, 0);
    EXPECT_EQ (h.getModulationDepth(), 0.311);
    EXPECT_EQ (h.getModulationRate(), 0.351);

    // Index 2 is the modulated element's place in the long chain, after the outer and second
    // all-passes. The element is looked up on each call, so no reference is kept across a rate
    // change.
    const auto modulated = [&h] (int side) -> const Chain::ModulatedAllPassElement&
    { return *h.getTank().halves[side].longChain.getAs<Chain::ModulatedAllPassElement> (2); };
    // Going up to 96 kHz and back shows that nothing is lost on the way: the second visit to 44.1
    // kHz has to meet the same values as the first.
    for (float rate : { 44100.0f, 96000.0f, 44100.0f })
    {
        r.setSampleRate (rate);
        for (int side = 0; side < 2; ++side)
        {
            const auto& o = modulated (side).oscillator;
            EXPECT_EQ (o.scale, 0.311);
            // The oscillator keeps its frequency in hertz, so its period in samples follows the
            // rate: 44100 / 0.351 = 125641.03 is cut to 125641, and 96000 / 0.351 to 273504.
            EXPECT_EQ (o.period, static_cast<int> (rate / 0.351));
            EXPECT_DOUBLE_EQ (o.increment, 0.351 / rate);
        }
        // The damping keeps its corner; the other gains do not depend on the rate.
        const double w = 0.312 / 0.688 * 44100.0 / rate;
        // w is proportional to corner over rate. At 44.1 kHz it is 0.4535 and gives back 0.312; at
        // 96 kHz it shrinks to 0.2083 and the coefficient to about 0.1724.
        EXPECT_NEAR (h.getTank().halves[0].damping.a, w / (w + 1.0), 1e-6);
        const auto now = ringGains (h);
        for (size_t i = 0; i < now.size(); ++i)
        {
            // Positions 2 and 3 of each half are the damping pair, which does move with the rate.
            if (i % 20 == 2 || i % 20 == 3)
                continue;
            EXPECT_EQ (now[i], expected[i]) << "gain " << i << " at " << rate;
        }
    }

    // A second application changes nothing, here at 96 kHz too.
    r.setSampleRate (96000.0f);
    const auto once = ringGains (h);
    const auto period = modulated (0).oscillator.period;
    // The damping coefficient at 96 kHz is no longer 0.312, so applying the 44.1 kHz figures again
    // without converting them would show up here.
    r.applyStartupHallCoefficients();
    EXPECT_EQ (ringGains (h), once);
    EXPECT_EQ (modulated (0).oscillator.period, period);
}

TEST (HallEngine, TunedRingDecaysAtTheLongestTime)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        GriesingerHallReverb<double> h;
        // The tuning comes before the rate on purpose: the 96 kHz pass then also covers
        // coefficients converted after they were set.
        h.applyStartupCoefficients();
        h.setSampleRate (rate);
        h.setFeedbackGain (GriesingerHallReverb<double>::maximumFeedbackGain);
        const int second = static_cast<int> (rate);
        double energy[4] {};
        bool finite = true;
        // A single impulse on the left, then silence. The index i / second sorts the samples into
        // four one-second sums, each of which must hold less than half the energy of the one
        // before, a fall of more than 3 dB.
        for (int i = 0; i < 4 * second; ++i)
        {
            h.processTank (i == 0 ? 1.0 : 0.0, 0.0);
            const double l = h.tankOutputLeft(), rr = h.tankOutputRight();
            finite = finite && std::isfinite (l) && std::isfinite (rr);
            energy[i / second] += l * l + rr * rr;
        }
        ASSERT_TRUE (finite) << rate;
        EXPECT_GT (energy[0], 0.0) << rate;
        for (int s = 1; s < 4; ++s)
            EXPECT_LT (energy[s], energy[s - 1] * 0.5) << rate << " Hz, second " << s;
    }
}

TEST (MultiReverb, AlgorithmRangesAndDefaults)
{
    MultiReverb r;
    struct Case
    {
        float v;
        int algorithm;
    };
    // The range splits into thirds whose lower edge belongs to the upper one: 0.333 is still 0,
    // while 1/3 is already 1. The top value 1.0 would begin a fourth part and is held at 2.
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.333f, 0 }, Case { 1.0f / 3.0f, 1 }, Case { 0.5f, 1 },
                          Case { 0.6666f, 1 }, Case { 5.0f / 6.0f, 2 }, Case { 1.0f, 2 } })
    {
        r.setParameterValue (MultiReverb::Algorithm, c.v);
        EXPECT_EQ (r.getAlgorithm(), c.algorithm) << c.v;
    }
    // 1323000 samples are 30 s at 44.1 kHz.
    EXPECT_EQ (r.getTailLength(), 1323000);
    EXPECT_EQ (r.getPreDelay (0).getDelaySamples(), 45);
    EXPECT_EQ (r.getPreDelay (0).getMaximumModulationDepth(), 9);
    EXPECT_DOUBLE_EQ (r.getHall().getFeedbackGain(), GriesingerHallReverb<double>::maximumFeedbackGain);
}

TEST (MultiReverb, SilenceGivesZerosAndAnImpulseItselfFirst)
{
    for (int algorithm = 0; algorithm < 3; ++algorithm)
    {
        auto r = makeReverb (algorithm);
        std::vector<double> l, right;
        const std::vector<double> zeros (4096, 0.0);
        ReverbTest::runStereo (*r, zeros, zeros, l, right);
        EXPECT_EQ (Sig::peak (l), 0.0);
        EXPECT_EQ (Sig::peak (right), 0.0);

        // The same instance is used again after only 4096 samples, so for the long plate its first
        // fade is still under way. The dry impulse must come through at exactly 1.0 even then.
        const auto in = Sig::impulse (44100);
        ReverbTest::runStereo (*r, in, in, l, right);
        EXPECT_EQ (l[0], 1.0) << algorithm;
        EXPECT_EQ (right[0], 1.0) << algorithm;
        for (int i = 1; i < 44; ++i)
            ASSERT_EQ (l[i], 0.0) << algorithm << " " << i; // the 1 ms pre-delay
        EXPECT_GT (Sig::rms (l, 44, 20000), 1e-4) << algorithm;
    }
}

KORVEL_ONE_THREAD ("MultiReverb.DecayRisesWithTimeAndStaysFinite");
TEST (MultiReverb, DecayRisesWithTimeAndStaysFinite)
{
    // Only the long plate and the hall are required to ring longer as Time rises. Previous starts
    // at 0, so the first measured decay must be positive as well.
    for (int algorithm : { 0, 2 })
    {
        double previous = 0.0;
        for (float time : { 0.0f, 0.3f, 1.0f })
        {
            auto r = makeReverb (algorithm);
            r->setParameterValue (MultiReverb::Time, time);
            r->setParameterValue (MultiReverb::PreDelay, 0.0f);
            // Let the long plate's first fade end before the impulse.
            std::vector<double> l, right;
            // 30000 samples outlast the fade of 22050; an impulse sent earlier would be split
            // between two engines.
            const std::vector<double> zeros (30000, 0.0);
            ReverbTest::runStereo (*r, zeros, zeros, l, right);
            // The long plate gets 16 s instead of 6 so that its slower decay fits into the
            // measured stretch.
            const auto ir = impulseResponseOf (*r, (algorithm == 0 ? 16 : 6) * 44100);
            const double t = ReverbTest::rt60 (ir, 44100.0);
            EXPECT_TRUE (std::isfinite (Sig::peak (ir)));
            EXPECT_LT (Sig::peak (ir), 10.0);
            EXPECT_GT (t, previous) << "algorithm " << algorithm << " time " << time;
            previous = t;
        }
    }
    // The plate: every Time gives a finite, decaying response.
    for (float time : { 0.0f, 0.5f, 1.0f })
    {
        auto r = makeReverb (1);
        ASSERT_EQ (r->getAlgorithm(), 1);
        r->setParameterValue (MultiReverb::Time, time);
        const auto ir = impulseResponseOf (*r, 6 * 44100);
        // The sixth second against the first: 0.05 in level is about 26 dB down.
        EXPECT_LT (Sig::rms (ir, 5 * 44100), 0.05 * Sig::rms (ir, 0, 44100)) << time;
    }
}

TEST (MultiReverb, LongPlateChangesFadeOverHalfASecond)
{
    auto r = makeReverb (0);
    auto& core = r->getCrossfader().getCrossfade();
    const auto in = Sig::noise (512);
    std::vector<double> l (512), right (512);
    // The engines were built with a 10 ms pre-delay: the default of 0 starts a fade.
    int blocks = 0;
    // The fade starts inside the first block, so the state can only be tested after processing.
    // The limit of 100 ends the loop if a fade never finishes.
    do
    {
        r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
        ++blocks;
        if (blocks == 1)
        {
            EXPECT_TRUE (core.isFading());
        }
    } while (core.isFading() && blocks < 100);
    // 22050 / 512 = 43.07, so the fade ends early in the 44th block.
    EXPECT_EQ (blocks, 44); // 22050 samples in blocks of 512
    EXPECT_EQ (r->getCrossfader().getActiveObject().getParameter (DattorroReverb<double>::PreDelay), 0.0f);
    // The engine left behind must take the new value too, or the next fade would start from an
    // outdated setting.
    EXPECT_EQ (r->getCrossfader().getStandbyObject().getParameter (DattorroReverb<double>::PreDelay), 0.0f);

    // The same value again starts nothing; two changes before one block start one fade.
    r->setParameterValue (MultiReverb::PreDelay, 0.0f);
    r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
    EXPECT_FALSE (core.isFading());
    r->setParameterValue (MultiReverb::PreDelay, 0.25f);
    r->setParameterValue (MultiReverb::Time, 0.5f);
    r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
    EXPECT_TRUE (core.isFading());
    // A change during the fade waits for it; only the newest value arrives.
    r->setParameterValue (MultiReverb::Time, 0.2f);
    r->setParameterValue (MultiReverb::Time, 0.3f);
    // Counts from 1 because the block that started the fade was already the first of the 44.
    for (int b = 1; b < 44; ++b)
        r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
    // The fade ends at its own sample inside the last block; the waiting change starts once
    // the engine it left is silent again (a bounded share of it cleared per sample).
    EXPECT_FALSE (core.isFading());
    auto& active = r->getCrossfader().getActiveObject();
    EXPECT_EQ (active.getParameter (DattorroReverb<double>::PreDelay), 50.0f);
    // Size follows Time as 0.1 + 0.9 * Time: 0.5 gives 0.55 here, and the waiting 0.3 gives 0.37
    // below. The skipped 0.2 would have given 0.28.
    EXPECT_FLOAT_EQ (active.getParameter (DattorroReverb<double>::Size), 0.55f);
    r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
    EXPECT_TRUE (core.isFading());
    EXPECT_FLOAT_EQ (r->getCrossfader().getStandbyObject().getParameter (DattorroReverb<double>::Size), 0.37f);
}

// The engine a fade leaves holds seconds of reverberation: it is cleared a bounded share per
// block, and a change waiting behind the fade starts once it is silent.
TEST (MultiReverb, LongPlateClearsTheEngineAFadeLeftInBoundedSteps)
{
    auto r = makeReverb (0);
    auto& core = r->getCrossfader().getCrossfade();
    constexpr int block = 64;
    const auto in = Sig::noise (block);
    std::vector<double> l (block), right (block);
    long long most = 0, total = 0;
    int fades = 0;
    bool wasFading = false;
    for (int b = 0; b < 4 * 44100 / block; ++b)
    {
        // A change every 6400 samples comes faster than a fade of 22050 can finish, so changes
        // keep queuing. Neighbouring steps of the seven-value cycle differ, which makes each one a
        // real change.
        if (b % 100 == 0)
            r->setParameterValue (MultiReverb::Time, 0.2f + 0.1f * (float)(b / 100 % 7));
        // The counter belongs to the thread and keeps running, so only the difference around the
        // call tells what this block cleared.
        const long long before = DelayClearScope::clearedOnThisThread();
        r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), block);
        const long long cleared = DelayClearScope::clearedOnThisThread() - before;
        most = std::max (most, cleared);
        total += cleared;
        // Counts a fade when a block ends fading and the one before did not. A fade that ended and
        // gave way to another within one block would be missed, so the count can only be too low.
        fades += core.isFading() && ! wasFading ? 1 : 0;
        wasFading = core.isFading();
    }
    EXPECT_LE (most, TailSpilloverProcessor::clearSamplesPerSample * block);
    EXPECT_GT (total, 100000); // whole engines were cleared, in pieces
    // The run of about 176000 samples has room for at most 8 fades end to end; 6 leaves time for
    // clearing between them.
    EXPECT_GE (fades, 6);      // a fade every half second or so, the changes waiting behind them
}

TEST (MultiReverb, StatusAndOuterStateFollowTheSpilloverRule)
{
    auto r = makeReverb (2);
    r->setParameterValue (MultiReverb::TailSpillover, 1.0f);
    r->setParameterValue (MultiReverb::Status, 0.0f);
    EXPECT_EQ (r->getProcessingMode(), ProcessingMode::TailSpillover);
    r->setParameterValue (MultiReverb::Status, 1.0f);
    EXPECT_EQ (r->getProcessingMode(), ProcessingMode::Active);

    // An outer bypass is also turned into a spillover while that option is on, so the tail can
    // ring out.
    r->setProcessingState (ProcessingMode::Bypass, false);
    EXPECT_EQ (r->getDispatchedMode(), ProcessingMode::TailSpillover);
    r->setProcessingState (ProcessingMode::Active, false);
    EXPECT_EQ (r->getDispatchedMode(), ProcessingMode::Active);

    r->setParameterValue (MultiReverb::TailSpillover, 0.0f);
    const auto in = Sig::impulse (512);
    std::vector<double> l, right;
    // Loads the delay lines before a true bypass. Coming back to Active must have emptied them, or
    // the silent run below would bring out the old tail.
    ReverbTest::runStereo (*r, in, in, l, right);
    r->setParameterValue (MultiReverb::Status, 0.0f);
    EXPECT_EQ (r->getProcessingMode(), ProcessingMode::Bypass);
    r->setParameterValue (MultiReverb::Status, 1.0f);
    const std::vector<double> zeros (4096, 0.0);
    ReverbTest::runStereo (*r, zeros, zeros, l, right);
    EXPECT_EQ (Sig::peak (l), 0.0); // cleared
}

TEST (MultiReverb, SweepsNeverAllocateEvenDuringFades)
{
    MultiReverb r;
    r.setSampleRate (192000.0f); // the reservations follow the rate
    r.setMaximumBlockSize (512);
    std::vector<double> in = Sig::noise (512), l (512), right (512);
    // Created after the vectors and the setup calls, whose allocations are allowed.
    KorvelTest::AudioThreadGuard guard;
    for (int k = 0; k <= 60; ++k)
    {
        const float v = (k % 20) / 19.0f;
        for (int p = 1; p < MultiReverb::NumParameters; ++p)
            if (p != MultiReverb::Algorithm && p != MultiReverb::DryLevel)
                r.setParameterValue (p, v);
        // Gives 0.1, 0.43 and 0.77, so the engine changes with each pass. As 3 and 20 share no
        // factor, 60 passes pair each algorithm with each of the 20 sweep values.
        r.setParameterValue (MultiReverb::Algorithm, (k % 3) / 3.0f + 0.1f);
        r.processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 512);
        r.processDoubleMonoToStereo (in.data(), l.data(), right.data(), 512);
        r.processDoubleMono (in.data(), l.data(), 512);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_TRUE (std::isfinite (Sig::rms (l)));
}

TEST (MultiReverb, LongPlateChangesFromAnotherThreadArriveWhole)
{
    auto r = makeReverb (0);
    // 256 samples are four blocks of 64, short enough for many fades to run while the setter
    // thread is busy.
    r->getCrossfader().setFadeLength (256);
    auto& core = r->getCrossfader().getCrossfade();
    const auto in = Sig::noise (64);
    std::vector<double> l (64), right (64);
    std::atomic<bool> done { false };
    // Lies outside the 0.5 to 0.6 range of the sweep, so the final value cannot be mistaken for
    // one of the earlier ones.
    const float last = 0.4f;
    std::thread setter (
        [&]
        {
            for (int k = 0; k < 3000; ++k)
                r->getCrossfader().setParameter (DattorroReverb<double>::Size, 0.5f + 0.001f * (float)(k % 100));
            r->getCrossfader().setParameter (DattorroReverb<double>::Size, last);
            done.store (true);
        });
    KorvelTest::AudioThreadGuard guard;
    // Runs at least 400 blocks, and then on until the setter has finished and no fade is left.
    for (int b = 0; b < 400 || ! done.load() || core.isFading(); ++b)
    {
        r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 64);
        const float size = r->getCrossfader().getActiveObject().getParameter (DattorroReverb<double>::Size);
        // 1.0 is the size before the first change arrives. Apart from that only values that were
        // really sent may appear; a half-written one would most likely fall outside.
        ASSERT_TRUE (size == 1.0f || size == last || (size >= 0.5f && size < 0.6f)) << size;
    }
    EXPECT_EQ (guard.allocations(), 0);
    setter.join();
    // 20 blocks are 1280 samples, enough for a last waiting change to start and complete its
    // 256-sample fade.
    for (int b = 0; b < 20; ++b)
        r->processDoubleStereo (in.data(), in.data(), l.data(), right.data(), 64);
    EXPECT_EQ (r->getCrossfader().getActiveObject().getParameter (DattorroReverb<double>::Size), last);
}

TEST (MultiReverb, MonoAndStereoLayoutsFeedTheEnginesAsDesigned)
{
    // The long plate given no right input is its mono-to-stereo kernel.
    DattorroReverb<double> a, b;
    const auto in = Sig::noise (3000);
    std::vector<double> l1 (in.size()), r1 (in.size()), l2 (in.size()), r2 (in.size());
    a.processStereo (in.data(), nullptr, l1.data(), r1.data(), (int)in.size());
    b.processMonoToStereo (in.data(), l2.data(), r2.data(), (int)in.size());
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);

    // In mono the hall's right half gets no input: the same as stereo with a silent right
    // input, read on the left.
    auto mono = makeReverb (2), stereo = makeReverb (2);
    std::vector<double> out (in.size()), l, r;
    // 3000 divides evenly into blocks of 500, so the last step stays inside the buffers; the
    // stereo run uses the same block size.
    for (size_t i = 0; i < in.size(); i += 500)
        mono->processDoubleMono (in.data() + i, out.data() + i, 500);
    ReverbTest::runStereo (*stereo, in, std::vector<double> (in.size(), 0.0), l, r, 500);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], l[i], 1e-12) << i;
}
