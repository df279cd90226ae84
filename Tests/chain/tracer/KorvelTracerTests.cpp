/*
 * Drives the whole tracer through its public calls and judges it mostly by the samples that come
 * out. The fixture prepares a tracer at 44100 Hz with 64-sample blocks, and its stereo helper
 * feeds longer signals in such blocks, so stage state and loop positions carry over from block to
 * block. Several tests compare samples for exact equality, which relies on equal state at the
 * start and on values that floats hold exactly. Others count allocations and locks on the
 * processing path or run it against a muting thread.
 */
#include "chain/KorvelTracer.h"

#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

struct TracerFixture : ::testing::Test
{
    KorvelTracer tracer;
    static constexpr int block = 64;

    void SetUp() override
    {
        tracer.setSampleRate (44100.0f);
        tracer.setMaximumBlockSize (block);
    }

    // Feeds the signals in blocks of n and sizes the outputs to match; l and r must be equally
    // long, as l alone sets the end. The tail is a shorter block: 100 samples at n = 64 go in as
    // 64 and 36.
    void stereo (const std::vector<double>& l, const std::vector<double>& r, std::vector<double>& outL,
                 std::vector<double>& outR, int n = block)
    {
        outL.assign (l.size(), 0.0);
        outR.assign (r.size(), 0.0);
        for (size_t i = 0; i < l.size(); i += static_cast<size_t> (n))
        {
            const int m = static_cast<int> (std::min<size_t> (static_cast<size_t> (n), l.size() - i));
            tracer.processDoubleStereo (l.data() + i, r.data() + i, outL.data() + i, outR.data() + i, m);
        }
    }
};

} // namespace

TEST (KorvelTracer, CoresRunAtAPowerOfTwoOfTheHostRate)
{
    KorvelTracer tracer;
    // A fresh tracer stands at 44100 Hz, so its cores run at 4 x 44100 = 176400 Hz before any
    // prepare.
    EXPECT_EQ (tracer.getOversampler().getOversamplingFactor(), 4);
    EXPECT_EQ (tracer.getCore (0).getSampleRate(), 176400.0f);
    const struct
    {
        float rate;
        int factor;
    } cases[] = { { 11025.0f, 8 }, { 32000.0f, 8 }, { 48000.0f, 4 }, { 64000.0f, 4 }, { 96000.0f, 2 } };
    for (const auto& c : cases)
    {
        tracer.setSampleRate (c.rate);
        EXPECT_EQ (tracer.getOversampler().getOversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (tracer.getCore (1).getSampleRate(), c.rate * static_cast<float> (c.factor)) << c.rate;
    }
}

// The modelled amp sounds from its first block, also when the host runs a block before it
// prepares the chain.
TEST (KorvelTracer, StartsAtFullLevelEvenUnprepared)
{
    for (const bool prepared : { true, false })
    {
        KorvelTracer tracer;
        if (prepared)
        {
            tracer.setSampleRate (48000.0f);
            tracer.setMaximumBlockSize (128);
        }
        // Asked of the tracer because the unprepared one keeps its default rate, and the test tone
        // must fit the rate in use.
        const double rate = tracer.getSampleRate();
        const auto x = Signals::sine (220.0, rate, 128 * 64, 0.3);
        std::vector<double> y (x.size());
        for (size_t i = 0; i < x.size(); i += 128)
            tracer.processDoubleMono (x.data() + i, y.data() + i, 128);
        const int tenMs = static_cast<int> (rate / 100.0);
        // The second half of the signal gives the settled level. The first ten milliseconds, 480
        // samples at 48000 Hz, must lie within 1 dB of it, so a fade-in or a warm-up of the stages
        // fails.
        const double steady = Signals::rms (y, static_cast<int> (y.size()) / 2, static_cast<int> (y.size()) / 2);
        // Keeps a silent output from passing as even, with a ratio of two zeros below.
        EXPECT_GT (steady, 0.05) << prepared;
        EXPECT_NEAR (Signals::toDecibels (Signals::rms (y, 0, tenMs) / steady), 0.0, 1.0) << prepared;
    }
}

TEST_F (TracerFixture, MutedGivesExactZerosUntilMadeActive)
{
    const auto x = Signals::sine (220.0, 44100.0, 1024, 0.5);
    std::vector<double> l, r;
    tracer.muteAndWaitForAudioThread();
    stereo (x, x, l, r);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE (l[i] == 0.0 && r[i] == 0.0) << i;
    // Filled with ones, so a zero afterwards must have been written by the call.
    std::vector<double> mono (x.size(), 1.0);
    tracer.processDoubleMono (x.data(), mono.data(), block);
    EXPECT_EQ (mono[0], 0.0);

    tracer.setProcessingState (ProcessingMode::Active, true);
    stereo (x, x, l, r);
    EXPECT_GT (Signals::peak (l), 0.0);
}

TEST_F (TracerFixture, StereoChannelsStayApart)
{
    const std::vector<double> silent (2048, 0.0);
    const auto hit = Signals::impulse (2048, 10, 0.8);
    std::vector<double> l0, r0, l1, r1;
    stereo (silent, silent, l0, r0);
    // Puts the stages back to their start, so the second run differs from the first by its right
    // input alone.
    tracer.reset();
    stereo (silent, hit, l1, r1);
    EXPECT_EQ (l0, l1); // the right input never reaches a left-hand stage
    EXPECT_NE (r0, r1);
}

TEST_F (TracerFixture, LoopModesReadAcrossBlockEdgesAndAdvanceTogether)
{
    KorvelTest::TemporaryFolder folder;
    std::vector<double> take (100);
    // The samples are multiples of 1/128, which float holds exactly; they survive the WAV file and
    // the gain of 0.5 unchanged, so the check can use equality.
    for (int i = 0; i < 100; ++i)
        take[static_cast<size_t> (i)] = (i + 1) / 128.0;
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("reference.wav").string(), take, 44100));
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("direct.wav").string(), take, 44100));
    ASSERT_TRUE (tracer.loadReferenceLoop (folder.file ("reference.wav")).wasOk());
    ASSERT_TRUE (tracer.loadDirectLoop (folder.file ("direct.wav")).wasOk());
    EXPECT_EQ (tracer.getProcessingState(), ProcessingMode::Active);

    tracer.setOutputMode (KorvelTracer::LoopReference);
    tracer.setReferenceGain (0.5);
    const std::vector<double> input (block, 0.9);
    std::vector<double> l, r;
    // Here first is the number of samples played before this block. The take wraps at 100: with
    // first = 64, sample 36 of the block is take[0] again.
    auto expectSamples = [&] (int first)
    {
        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ (l[static_cast<size_t> (i)], take[static_cast<size_t> ((first + i) % 100)] * 0.5) << first + i;
            ASSERT_EQ (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        }
    };
    stereo (input, input, l, r);
    expectSamples (0);
    stereo (input, input, l, r);
    expectSamples (64);
    // A block in the direct mode moves the reference loop on too.
    tracer.setOutputMode (KorvelTracer::LoopDirect);
    stereo (input, input, l, r);
    EXPECT_EQ (l, r);
    tracer.setOutputMode (KorvelTracer::LoopReference);
    stereo (input, input, l, r);
    // Three blocks have passed, the direct one included, so playback stands at 3 x 64 = 192, which
    // is take[92].
    expectSamples (192);
}

TEST_F (TracerFixture, FailedLoopLoadKeepsTheOldLoop)
{
    KorvelTest::TemporaryFolder folder;
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("take.wav").string(), std::vector<double> (100, 0.25), 44100));
    ASSERT_TRUE (tracer.loadReferenceLoop (folder.file ("take.wav")).wasOk());
    const Result r = tracer.loadReferenceLoop (folder.file ("missing.wav"));
    EXPECT_TRUE (r.failed());
    EXPECT_FALSE (r.getMessage().isEmpty());
    EXPECT_EQ (tracer.getProcessingState(), ProcessingMode::Active);
    tracer.setOutputMode (KorvelTracer::LoopReference);
    std::vector<double> out (block, 0.0);
    tracer.processDoubleMono (out.data(), out.data(), block);
    // The take's own value at the default reference gain of 1: the old loop still plays.
    EXPECT_EQ (out[0], 0.25);
}

TEST_F (TracerFixture, BlocksAllocateNothingAndLongBlocksFit)
{
    const auto x = Signals::sine (110.0, 44100.0, 1000, 0.5);
    std::vector<double> l (x.size()), r (x.size());
    tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
    // Starts after one block, so whatever the first block sets up is not counted.
    KorvelTest::AudioThreadGuard guard;
    tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), 1000); // larger than prepared
    tracer.setOutputMode (KorvelTracer::LoopReference);
    tracer.processDoubleMono (x.data(), l.data(), 1000);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0); // the block lock is only tried
}

// Hosts deliver automation on the audio thread: every slot moved between blocks reaches the
// stages without allocating or taking a lock.
TEST_F (TracerFixture, AutomatingEverySlotNeitherAllocatesNorLocks)
{
    const auto x = Signals::sine (110.0, 44100.0, block, 0.5);
    std::vector<double> l (x.size()), r (x.size());
    tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
    std::string allocating, locking;
    for (int index = 0; index < tracer.getNumParameters(); ++index)
    {
        const float start = tracer.getParameterValue (index);
        // A new guard for each slot ties the counts to that slot. Ending on the start value keeps
        // one slot's setting out of the next slot's run.
        KorvelTest::AudioThreadGuard guard;
        for (const float value : { 0.0f, 0.7f, 1.0f, start })
        {
            tracer.setParameterValue (index, value);
            tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
        }
        if (guard.allocations() > 0)
            allocating += " " + std::to_string (index);
        // Lock counts decide only where the guard is able to count them.
        if (guard.locks() > 0 && KorvelTest::AudioThreadGuard::countsLocks())
            locking += " " + std::to_string (index);
    }
    EXPECT_EQ (allocating, "") << "slots that allocate:" << allocating;
    EXPECT_EQ (locking, "") << "slots that lock:" << locking;
}

// The message thread mutes and waits while the audio thread runs blocks: the audio thread
// never waits, and once the mute has returned every block is silent.
TEST_F (TracerFixture, MuteHandshakeAgainstRunningBlocks)
{
    const auto x = Signals::sine (110.0, 44100.0, block, 0.5);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            std::vector<double> l (block), r (block);
            while (! stop.load())
            {
                tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
                blocks.fetch_add (1);
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        tracer.muteAndWaitForAudioThread();
        tracer.setProcessingState (ProcessingMode::Active, true);
    }
    tracer.muteAndWaitForAudioThread();
    // The mute has returned by now. Waiting for three more blocks proves that the audio thread
    // keeps running while muted.
    const int before = blocks.load();
    while (blocks.load() < before + 3)
        std::this_thread::yield();
    stop.store (true);
    // The last block runs on this thread, so the audio thread must have ended first; otherwise two
    // threads would process at once.
    audio.join();
    std::vector<double> l (block), r (block);
    tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (l[static_cast<size_t> (i)], 0.0);
}
