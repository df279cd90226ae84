/*
 * Checks the two cabinet stages against results computed outside them. For the single stage, the
 * angle filter's blend is compared with a direct convolution and then, bit for bit, with a twin
 * cabinet followed by a separate convolver. For the two-slot stage, sineAmplitude measures the
 * level of a 1 kHz sine under different slot, balance and cabinet settings. Several of those tests
 * set no sample rate and rely on the stage starting at 44.1 kHz, the rate the sine is computed
 * for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/model/CabinetModel.h"
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "cabinet/stages/KorvelIRPostProcessorV2.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

using namespace Tavrin;

TEST (KorvelIRPostProcessor, AngleBlendMixesTheAngleFilterIn)
{
    KorvelIRPostProcessor<float> plain, filtered, half;
    std::vector<float> x (512, 0.0f), a (512), b (512), c (512);
    x[0] = 1.0f;
    for (auto* s : { &plain, &filtered, &half })
    {
        s->setSampleRate (44100.0f);
        s->setMaximumBlockSize (512);
    }
    filtered.setAngleBlend (1.0f);
    half.setAngleBlend (0.5f);
    plain.processFloatMono (x.data(), a.data(), 512);
    filtered.processFloatMono (x.data(), b.data(), 512);
    half.processFloatMono (x.data(), c.data(), 512);
    // The filtered path is the cabinet convolved with the angle filter.
    const auto& taps = angleFilterTaps();
    // The three points cover the first tap alone, a sum of 11 taps, and a point past the filter's
    // 138 taps, where the sum stops at k = 137. A match at 0 also shows that the filter adds no
    // delay.
    for (int t : { 0, 10, 200 })
    {
        double expected = 0.0;
        for (int k = 0; k <= t && k < 138; ++k)
            expected += taps[k] * a[t - k];
        EXPECT_NEAR (b[t], expected, 1e-4) << t;
        // Half blend is the plain mean of the two paths, which holds only if they are aligned in
        // time.
        EXPECT_NEAR (c[t], 0.5 * (a[t] + b[t]), 1e-4) << t;
    }
}

// While the blend rests at 0 the angle filter's output goes unheard, but the stage must still
// give the bits of the mix s * a + y * (1 - a) over its own cabinet's output y, and a blend
// that moves later must find the filter's history whole.
TEST (KorvelIRPostProcessor, TheMixKeepsItsBitsWhileTheBlendRestsAtZero)
{
    struct Case
    {
        float rate;
        int block;
    };
    // The cases cover one-sample blocks, a power of two and an odd size that does not divide
    // evenly into one.
    for (const Case c : { Case { 192000.0f, 1 }, Case { 48000.0f, 64 }, Case { 44100.0f, 7 } })
    {
        KorvelIRPostProcessor<float> stage, twin;
        for (auto* s : { &stage, &twin })
        {
            s->setNonRealtime (true);
            s->setSampleRate (c.rate);
            s->setMaximumBlockSize (c.block);
        }
        // Taken after the rate is set, because the filter's taps change with the rate.
        const auto ir = stage.getAngleFilter().getLoadedImpulseResponse();
        const int irLength = static_cast<int> (ir.size());
        // The partition size comes from the block and the response's length. Another size would
        // round differently, and the comparison below is on bits.
        FFTConvolver<float, InstructionSet::Vector128> filter (
            ir.data(), irLength, ConvolverDoubleBuffer::partitionSizeFor (c.block, irLength));

        // Noise bursts between silences longer than the cabinet's response.
        const int length = static_cast<int> (c.rate * 0.4f);
        auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (length, 4, 0.3));
        // Each eighth of the signal lasts 50 ms, and every second one is silenced. At 48 kHz that
        // is 2400 samples of noise, then 2400 zeros.
        for (int i = 0; i < length; ++i)
            if ((i / (length / 8)) % 2 == 1)
                x[(size_t)i] = 0.0f;
        std::vector<float> out ((size_t)c.block), y ((size_t)c.block), s ((size_t)c.block);
        const int lengths[] = { 1, 5, 64, 13, 2 };
        for (int at = 0, call = 0; at < length; ++call)
        {
            // Call lengths vary but stay within the prepared block: with block 7 they run 1, 5, 7,
            // 7, 2, and with block 1 they are all 1.
            const int n = std::min ({ lengths[call % 5], c.block, length - at });
            // At rest, then moved for a few calls inside the second burst, then at rest again.
            const int moved = length * 5 / 16;
            // The move starts halfway through the third eighth, which is the second burst. In the
            // last eighth the blend is 1 over silent input, so what is heard there comes from the
            // filter's history of the burst before.
            const float a = at > moved && at < moved + 40 ? 0.5f : at > length * 7 / 8 ? 1.0f : 0.0f;
            stage.setAngleBlend (a);
            stage.processFloatMono (x.data() + at, out.data(), n);
            twin.getCabinet().processFloatMono (x.data() + at, y.data(), n);
            // The reference filter runs on every call, also at blend 0; skipping one would leave a
            // gap in the history it needs later.
            filter.process (y.data(), s.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const float expected = s[(size_t)i] * a + y[(size_t)i] * (1.0f - a);
                // Comparing bytes also tells -0.0 from 0.0, which == does not. At blend 0 the term
                // s * 0 still matters here: for y = -0.0 the sum is 0.0 if s is positive and -0.0
                // if s is negative.
                ASSERT_EQ (std::memcmp (&out[(size_t)i], &expected, sizeof (float)), 0)
                    << c.rate << " Hz, block " << c.block << ", at " << at + i << ": " << out[(size_t)i] << " against "
                    << expected;
            }
            at += n;
        }
    }
}

TEST (KorvelIRPostProcessor, AngleFilterFollowsTheRate)
{
    KorvelIRPostProcessor<float> stage;
    EXPECT_EQ (stage.getAngleFilter().getLoadedImpulseResponse().size(), 138u);
    stage.setSampleRate (96000.0f);
    const auto ir = stage.getAngleFilter().getLoadedImpulseResponse();
    // The 138 taps at 44.1 kHz stretch to 138 * 96000 / 44100, about 300.4, hence the limit of
    // 301.
    EXPECT_LE (ir.size(), 301u);
    EXPECT_GT (ir.size(), 200u);
}

TEST (KorvelIRPostProcessor, MicMovesWithTheWorkerDoNotAllocate)
{
    KorvelIRPostProcessor<float> stage;
    stage.setSampleRate (48000.0f);
    stage.setMaximumBlockSize (128);
    std::vector<float> x (128, 0.01f);
    // One block runs before the guard starts, so work done only on a first call is not counted.
    stage.processFloatMono (x.data(), x.data(), 128);
    KorvelTest::AudioThreadGuard guard;
    for (int i = 0; i < 100; ++i)
    {
        // Publishes a new position at blocks 0, 25, 50 and 75 with the values 0, 0.25, 0.5 and
        // 0.75, leaving 25 blocks to take up each one.
        if (i % 25 == 0)
            stage.getCabinet().getCrossfade().publishMic (2, static_cast<float> (i) / 100.0f);
        stage.processFloatMono (x.data(), x.data(), 128);
    }
    EXPECT_EQ (guard.allocations(), 0);
}

namespace
{
float sineAmplitude (KorvelIRPostProcessorV2<float>& stage)
{
    // 441 samples hold exactly ten periods of 1 kHz at 44.1 kHz, so the mean square has no error
    // from a cut period, and the amplitude is the root of twice that mean.
    std::vector<float> x (441), y (441);
    double phase = 0.0, e = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        for (float& v : x)
        {
            v = static_cast<float> (std::sin (phase));
            phase += 2.0 * M_PI * 1000.0 / 44100.0;
        }
        stage.processFloatMono (x.data(), y.data(), 441);
    }
    // y holds just the last of the 20 blocks, 190 ms after the start, when fades from earlier
    // settings should be over.
    for (float v : y)
        e += static_cast<double> (v) * v;
    return static_cast<float> (std::sqrt (2.0 * e / 441.0));
}
} // namespace

TEST (KorvelIRPostProcessorV2, SlotsBalanceAndModes)
{
    // -18 dB is a factor of about 0.126.
    const float slotGain = std::pow (10.0f, -18.0f / 20.0f); // the stored Level in the narrowed range
    {
        KorvelIRPostProcessorV2<float> stage;
        stage.setSampleRate (44100.0f);
        stage.setMaximumBlockSize (441);
        EXPECT_NEAR (sineAmplitude (stage), slotGain, 0.01f);
    }
    {
        KorvelIRPostProcessorV2<float> stage;
        stage.setMaximumBlockSize (441);
        stage.setSlotEnabled (1, false);
        // At the middle balance each slot gives half the sum, so one slot alone leaves about
        // 0.063. With both off the output is exactly zero, not merely small.
        EXPECT_NEAR (sineAmplitude (stage), 0.5f * slotGain, 0.01f);
        stage.setSlotEnabled (0, false);
        EXPECT_EQ (sineAmplitude (stage), 0.0f);
    }
    {
        KorvelIRPostProcessorV2<float> stage;
        stage.setMaximumBlockSize (441);
        stage.setBalance (0.0f);
        stage.setSlotMode (1, 1);
        EXPECT_NEAR (sineAmplitude (stage), slotGain, 0.01f);
    }
}

TEST (KorvelIRPostProcessorV2, CabinetInstallAndTransparentFallback)
{
    KorvelIRPostProcessorV2<float> stage;
    stage.setMaximumBlockSize (441);
    std::vector<float> half (64, 0.0f);
    half[0] = 0.5f;
    auto grid = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (2, 2, 2, 2, 64, 44100.0f);
    // Each position shares the same response, a single tap of 0.5, so the microphone's place does
    // not matter and the signal is simply halved. The grid borrows these samples: half must stay
    // alive and unresized while a cabinet plays it.
    for (auto& s : grid->table)
        s = half.data();
    const float slotGain = std::pow (10.0f, -18.0f / 20.0f);
    ASSERT_TRUE (stage.setCabinetHandler (0, grid).wasOk());
    ASSERT_TRUE (stage.setCabinetHandler (1, grid).wasOk());
    stage.setNonRealtime (true);
    EXPECT_NEAR (sineAmplitude (stage), 0.5f * slotGain, 0.01f);
    // Removing a cabinet is a valid request and brings back the unchanged level, whereas slot 2 is
    // refused because the slots are 0 and 1.
    EXPECT_TRUE (stage.setCabinetHandler (0, nullptr).wasOk());
    EXPECT_TRUE (stage.setCabinetHandler (1, nullptr).wasOk());
    EXPECT_NEAR (sineAmplitude (stage), slotGain, 0.01f);
    EXPECT_TRUE (stage.setCabinetHandler (2, nullptr).failed());
}
