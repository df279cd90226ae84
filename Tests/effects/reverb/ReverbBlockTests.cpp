/*
 * Checks the building blocks of the reverbs one at a time: all-pass and comb filters, the nested
 * chain that holds them, the one-pole damping and the early reflections. Most tests run a block
 * against a closed formula or a plain filter fed with the same samples. The others change the
 * sample rate and check which values follow it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/reverb/ReverbBlocks.h"
#include "support/Signals.h"

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;
using Chain = NestedAllPassFilterChain<double>;

TEST (ReverbBlocks, LossyAllPassSettlesAtItsDcGain)
{
    AllPassFilter<double> ap (37, 0.25, 0.938, 44100.0f);
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = ap.processSample (1.0);
    // Once settled, the line's input and output are both 1 / (1 + 0.25) = 0.8, and the output is
    // 0.25 + 0.938 times that, 0.9504. With a delayed gain of 1 it would be exactly 1. 20000
    // samples are some 540 trips round the 37-sample loop.
    EXPECT_NEAR (y, (0.25 + 0.938) / (1.0 + 0.25), 1e-12);
    EXPECT_NEAR (y, 0.9504, 1e-4);
}

TEST (ReverbBlocks, TrueAllPassKeepsTheAmplitudeOfASine)
{
    for (double hz : { 100.0, 1000.0, 7000.0 })
    {
        AllPassFilter<double> ap (113, 0.6, 1.0, 44100.0f);
        const auto in = Sig::sine (hz, 44100.0, 44100);
        std::vector<double> out (in.size());
        ap.processBlock (in.data(), out.data(), (int)in.size());
        // The first half second is left out so that only the settled sine is compared.
        EXPECT_NEAR (Sig::rms (out, 22050), Sig::rms (in, 22050), 1e-3) << hz;
    }
}

TEST (ReverbBlocks, ChainElementsReduceToTheirPlainFilters)
{
    const auto in = Sig::noise (3000);

    Chain dummyOnly;
    // A chain with nothing inserted passes its input through unchanged.
    for (double x : in)
        ASSERT_EQ (dummyOnly.process (x), x);

    Chain single;
    single.insert (0, new Chain::AllPassElement (57, 0.4, 0.9, 44100.0f));
    AllPassFilter<double> plain (57, 0.4, 0.9, 44100.0f);
    Chain modulated;
    // With an excursion of 0 the read position never moves, so the element must match the plain
    // all-pass to the last bit.
    auto* m = new Chain::ModulatedAllPassElement (57, 0, 0.4, 0.9, 44100.0f);
    modulated.insert (0, m);
    for (double x : in)
    {
        const double y = plain.processSample (x);
        ASSERT_EQ (single.process (x), y);
        ASSERT_EQ (modulated.process (x), y);
    }
    // The built-in end element counts too, so one insertion makes two.
    EXPECT_EQ (single.size(), 2);

    // Reset restarts the oscillator and silence stays exact silence.
    modulated.reset();
    EXPECT_EQ (m->oscillator.phase, 0.0);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (modulated.process (0.0), 0.0);
}

TEST (ReverbBlocks, OneSampleFeedforwardCombOnAStep)
{
    Chain chain;
    chain.insert (0, new Chain::FeedforwardCombElement (1, 0.219, 0.781, 44100.0f));
    // The first output is 0.781 of the input alone; one sample later the delayed 0.219 joins it
    // and the sum is 1.
    EXPECT_DOUBLE_EQ (chain.process (1.0), 0.781);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (chain.process (1.0), 1.0);
}

TEST (ReverbBlocks, NestingPutsTheInnerFilterInsideTheLoop)
{
    Chain chain;
    chain.insert (0, new Chain::AllPassElement (13, 0.3, 0.9, 44100.0f)); // inner
    // Inserting at 0 again pushes the earlier filter inwards, so the outermost one goes in last.
    chain.insert (0, new Chain::AllPassElement (29, 0.5, 0.8, 44100.0f)); // outer
    ASSERT_EQ (chain.size(), 3);
    AllPassFilter<double> outer (29, 0.5, 0.8, 44100.0f), inner (13, 0.3, 0.9, 44100.0f);
    for (double x : Sig::noise (2000))
    {
        // Reference: the outer all-pass with the inner one between its sum and its memory.
        const double d = outer.line.getBuffer()[outer.line.getReadIndex()];
        const double v = x - 0.5 * d;
        // This call overwrites the line, which is why d had to be read before it.
        const double d2 = outer.line.processSample (inner.processSample (v));
        ASSERT_NEAR (chain.process (x), 0.5 * v + 0.8 * d2, 1e-15);
    }
}

TEST (ReverbBlocks, OnePoleKeepsItsCornerAcrossRates)
{
    OnePole p;
    p.set (OnePole::coefficientFor (1000.0, 44100.0));
    EXPECT_DOUBLE_EQ (p.a, 0.12470798082478986);
    p.setSampleRate (96000.0f);
    // The filter was only given a coefficient, so it has to recover the corner from that and the
    // old rate. Here 0.1247 becomes about 0.0614.
    EXPECT_NEAR (p.a, OnePole::coefficientFor (1000.0, 96000.0), 1e-6);
    EXPECT_EQ (p.rate, 96000.0f);
}

TEST (ReverbBlocks, ModulatedElementRescalesItsDelaysButNotItsOscillator)
{
    Chain::ModulatedAllPassElement m (1567, 157, 0.25, 0.938, 44100.0f);
    const double increment = m.oscillator.increment;
    m.setSampleRate (48000.0f);
    // 1567 * 48000 / 44100 = 1705.58 is cut to 1705, and the excursion of 157 to 170.
    EXPECT_EQ (m.baseDelay, (int)(1567.0f * (48000.0f / 44100.0f)));
    EXPECT_EQ (m.excursion, (int)(157.0f * (48000.0f / 44100.0f)));
    // The increment is per sample, so whoever changes the rate must set the frequency again to
    // keep the same speed in hertz.
    EXPECT_EQ (m.oscillator.increment, increment);
    m.setOscillatorFrequency (0.0); // "Mod. Speed" 0: stands still
    EXPECT_EQ (m.oscillator.increment, 0.0);
}

TEST (ReverbBlocks, EarlyReflectionsFollowTheRate)
{
    EarlyReflections early (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f);
    early.setSampleRate (48000.0f);
    // Delays keep their fractions: the first is 19.7 ms, and 19.7 * 48 = 945.6 samples.
    const double expected[5] = { 945.6, 1406.4, 1814.4, 2025.6, 3220.8 };
    ASSERT_EQ (early.getLine().getNumTaps(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (early.getLine().getTapDelays()[i], expected[i], 1e-9);
}
