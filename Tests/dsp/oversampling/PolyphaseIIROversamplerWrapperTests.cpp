/*
 * Drives an oversampling wrapper around recording inner processors and checks what reaches them
 * and what comes back. The wrapper is configured first (factor, block size, sample rate); the
 * probes then show the multiplied rate and block size, and during processing they note peak input,
 * largest call and resets. Processor 0 serves mono and the left channel, processor 1 the right
 * channel, so the two probes have different gains to tell the sides apart. The tests keep raw
 * pointers to the probes after adding them, which lets them read the records between calls.
 */
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

using Wrapper = PolyphaseIIROversamplerWrapper<double, InstructionSet::Vector128>;

// An inner processor that scales its input and records what it was told.
class Probe : public SpecializedAudioProcessor<double>
{
public:
    explicit Probe (double g = 1.0, float latencySamples = 0.0f)
        : SpecializedAudioProcessor<double> (1, 1)
        , gain (g)
        , latency (latencySamples)
    {
    }

    using SpecializedAudioProcessor<double>::processMono;
    void processMono (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // The peak and the largest call build up over calls, so a test that wants a fresh
            // reading must zero the field itself.
            peakInput = std::max (peakInput, std::abs (in[i]));
            out[i] = gain * in[i];
        }
        largestCall = std::max (largestCall, n);
    }
    void reset() override { ++resets; }
    float getProcessingLatency() const override { return latency; }
    void tempoChanged (float) override { ++tempoCalls; }

    double gain;
    float latency;
    double peakInput = 0.0;
    int largestCall = 0;
    int resets = 0;
    int tempoCalls = 0;
};

// The owner drives the wrapper through the processor interface.
[[gnu::noinline]] AudioProcessor& entries (Wrapper& wrapper) { return wrapper; }

struct WrapperFixture : ::testing::Test
{
    Wrapper wrapper;
    Probe* left = new Probe (2.0, 8.0f);
    Probe* right = new Probe (3.0);

    void SetUp() override
    {
        // The order of adding sets the index: left becomes processor 0 and right processor 1.
        wrapper.addProcessor (left);
        wrapper.addProcessor (right);
    }
};

} // namespace

TEST_F (WrapperFixture, InnerProcessorsFollowRateBlockSizeAndFactor)
{
    EXPECT_EQ (wrapper.getOversamplingFactor(), 8);
    EXPECT_FLOAT_EQ (left->getSampleRate(), 44100.0f * 8);

    wrapper.setOversamplingFactor (4);
    EXPECT_FLOAT_EQ (left->getSampleRate(), 176400.0f);
    EXPECT_EQ (left->getMaximumBlockSize(), 0) << "no block size yet";

    wrapper.setMaximumBlockSize (256);
    // 256 host samples times the factor 4.
    EXPECT_EQ (left->getMaximumBlockSize(), 1024);
    EXPECT_EQ (right->getMaximumBlockSize(), 1024);

    wrapper.setSampleRate (48000.0f);
    EXPECT_FLOAT_EQ (right->getSampleRate(), 192000.0f);

    wrapper.setOversamplingFactor (2);
    EXPECT_FLOAT_EQ (left->getSampleRate(), 96000.0f);
    // Worked out again from the host's 256, not from the 1024 passed on before: 256 * 2 = 512.
    EXPECT_EQ (left->getMaximumBlockSize(), 512);
    EXPECT_EQ (left->resets, 0) << "a factor change does not reset the inner processors";

    wrapper.setMaximumBlockSize (64); // smaller: still passed on times the factor
    EXPECT_EQ (left->getMaximumBlockSize(), 128);

    auto* late = new Probe();
    wrapper.addProcessor (late);
    EXPECT_EQ (late->getMaximumBlockSize(), 128) << "a processor added late is prepared at once";

    wrapper.requestReset();
    EXPECT_EQ (left->resets, 1);
    EXPECT_EQ (right->resets, 1);
}

TEST_F (WrapperFixture, LatencyAddsProcessorZeroAtTheInnerRate)
{
    wrapper.setOversamplingFactor (1);
    EXPECT_FLOAT_EQ (wrapper.getLatency(), 8.0f);
    wrapper.setOversamplingFactor (4);
    // The 8 samples of processor 0 are counted at the inner rate, so at factor 4 they add 8 / 4 =
    // 2 host samples to the 6.86 of the filters.
    EXPECT_NEAR (wrapper.getLatency(), 6.86f + 8.0f / 4, 0.01f);
    right->latency = 100.0f; // processor 1 does not count
    EXPECT_NEAR (wrapper.getLatency(), 6.86f + 8.0f / 4, 0.01f);
    wrapper.setProcessingState (ProcessingMode::Bypass, true);
    EXPECT_EQ (wrapper.getLatency(), 0.0f);
}

TEST_F (WrapperFixture, TempoReachesInnerProcessorsOnce)
{
    wrapper.setTempo (140.0f);
    EXPECT_EQ (left->getTempo(), 140.0f);
    EXPECT_EQ (right->tempoCalls, 1);
    // The same tempo again must not call tempoChanged a second time.
    wrapper.setTempo (140.0f);
    EXPECT_EQ (right->tempoCalls, 1);
}

TEST_F (WrapperFixture, FloatAndStereoEntriesRunTheInnerProcessorsOversampled)
{
    wrapper.setOversamplingFactor (4);
    wrapper.setMaximumBlockSize (128);

    // Mono through the float entry: processor 0's gain of 2 on a settled constant (the
    // sharpest stage rings for a few thousand samples).
    std::vector<float> in (128, 0.25f), out (128);
    // 40 blocks of 128 give the filters 5120 samples to settle.
    for (int pass = 0; pass < 40; ++pass)
        entries (wrapper).processFloatMono (in.data(), out.data(), 128);
    EXPECT_NEAR (out.back(), 0.5f, 1e-6f);
    EXPECT_EQ (left->largestCall, 512);

    // Stereo: processor 1 sees only the right channel.
    left->peakInput = 0.0;
    // The constant of the mono part must leave the filters first, since the left side is compared
    // with exact zeros below.
    wrapper.requestReset();
    std::vector<double> silence (128, 0.0), tone (128), outL (128), outR (128);
    for (int i = 0; i < 128; ++i)
        tone[static_cast<size_t> (i)] = std::sin (2 * std::numbers::pi * i / 32.0); // whole periods per block
    for (int pass = 0; pass < 40; ++pass)
        entries (wrapper).processDoubleStereo (silence.data(), tone.data(), outL.data(), outR.data(), 128);
    EXPECT_EQ (left->peakInput, 0.0);
    EXPECT_GT (right->peakInput, 0.9);
    EXPECT_EQ (outL, silence);
    double peak = 0.0;
    for (double v : outR)
        peak = std::max (peak, std::abs (v));
    // With 32 samples per period the nearest sample lies at most half a step from the crest: 3 *
    // cos (pi / 32) is about 2.986, within the tolerance.
    EXPECT_NEAR (peak, 3.0, 0.02);
}

TEST (PolyphaseIIROversamplerWrapper, FactorOneAndMissingProcessorsPassSamplesThrough)
{
    Wrapper wrapper;
    auto* probe = new Probe (2.0);
    wrapper.addProcessor (probe);
    wrapper.setOversamplingFactor (1);
    wrapper.setMaximumBlockSize (4);
    EXPECT_FLOAT_EQ (probe->getSampleRate(), 44100.0f);
    EXPECT_EQ (probe->getMaximumBlockSize(), 4);

    const double inL[4] = { 1, 2, 3, 4 }, inR[4] = { -1, -2, -3, -4 };
    double outL[4], outR[4];
    entries (wrapper).processDoubleStereo (inL, inR, outL, outR, 4);
    EXPECT_EQ (std::vector<double> (outL, outL + 4), (std::vector<double> { 2, 4, 6, 8 }));
    // A channel without a processor of its own comes out unchanged, while the left one is still
    // doubled.
    EXPECT_EQ (std::vector<double> (outR, outR + 4), (std::vector<double> { -1, -2, -3, -4 })) << "no processor 1";
}
