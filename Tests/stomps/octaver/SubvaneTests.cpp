/*
 * Tests a pitch-shifting octaver: how its shift knob maps to semitones, what latency each quality
 * has, and how its dry and wet paths line up. Most tests build a pedal with a set rate and largest
 * block, pass a whole signal through it in blocks, and compare the output with the delayed input
 * or measure its strength at chosen frequencies. One test changes quality and knobs from a second
 * thread while audio is processed, and counts allocations and locks in the audio loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "stomps/octaver/Subvane.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

using namespace Tavrin;
namespace S = KorvelTest::Signals;

namespace
{

// The block argument is the largest block the pedal is prepared for, so later calls must stay
// within it.
std::unique_ptr<Subvane> makeOctaver (float rate, int block = 256)
{
    auto o = std::make_unique<Subvane>();
    o->setSampleRate (rate);
    o->setMaximumBlockSize (block);
    return o;
}

// Takes the block lengths in rotation and cuts the last one to what is left: 1000 samples in
// blocks of 256 end with one of 232.
std::vector<double> run (Subvane& o, const std::vector<double>& x, const std::vector<int>& blocks = { 256 })
{
    std::vector<double> y (x.size());
    size_t i = 0, b = 0;
    while (i < x.size())
    {
        const int n = (int)std::min<size_t> ((size_t)blocks[b++ % blocks.size()], x.size() - i);
        o.processDoubleMono (x.data() + i, y.data() + i, n);
        i += (size_t)n;
    }
    return y;
}

// Returns one of the given frequencies unchanged, so callers can compare it exactly with a
// literal. Starting from -1 means that even silence yields a candidate.
double strongestOf (const std::vector<double>& y, int start, int length, double rate, std::initializer_list<double> fs)
{
    double best = -1.0, bestF = 0.0;
    for (const double f : fs)
    {
        const double m = S::magnitudeAt (y.data() + start, length, f, rate);
        if (m > best)
        {
            best = m;
            bestF = f;
        }
    }
    return bestF;
}

} // namespace

TEST (Subvane, ShiftGivesSemitonesInBothModes)
{
    Subvane o;
    EXPECT_EQ (o.getName(), String ("Subvane"));
    EXPECT_EQ (o.getSemitones(), 0.0f);
    EXPECT_EQ (o.getPitchRatio(), 1.0);
    struct Case
    {
        float shift, semitoneMode, semitones;
    };
    // The knob covers -12 to 0 semitones linearly, so 0.25 gives -9. Semitone mode rounds to whole
    // steps: 0.08 is -11.04 and becomes -11, while 0.999 becomes a zero that compares equal
    // whatever its sign.
    for (const Case c : { Case { 0.5f, 1.0f, -6.0f }, Case { 0.5f, 0.0f, -6.0f }, Case { 0.0f, 1.0f, -12.0f },
                          Case { 1.0f, 1.0f, 0.0f }, Case { 0.999f, 1.0f, -0.0f }, Case { 0.08f, 1.0f, -11.0f },
                          Case { 0.25f, 0.0f, -9.0f } })
    {
        o.setParameterValue (Subvane::SemitoneMode, c.semitoneMode);
        o.setParameterValue (Subvane::Shift, c.shift);
        EXPECT_EQ (o.getSemitones(), c.semitones) << c.shift << " " << c.semitoneMode;
        // The power is taken in float and then widened; computing it in double would differ in the
        // low bits and fail the exact comparison.
        EXPECT_EQ (o.getPitchRatio(), (double)std::exp2 (c.semitones / 12.0f));
    }
}

TEST (Subvane, LatencyOfEachQualityAtEachRate)
{
    struct Case
    {
        const String& algorithm;
        float rate;
        int latency;
    };
    // The base lengths grow with the whole part of rate / 44100, and the latency is one less: 1152
    // - 1 at 44.1 kHz, 2 * 1152 - 1 at 96 kHz, 4 * 5120 - 1 at 192 kHz.
    const Case cases[] = { { Subvane::lowQuality(), 44100.0f, 1151 },
                           { Subvane::mediumQuality(), 48000.0f, 2303 },
                           { Subvane::highQuality(), 44100.0f, 5119 },
                           { Subvane::lowQuality(), 96000.0f, 2303 },
                           { Subvane::highQuality(), 192000.0f, 20479 } };
    for (const auto& c : cases)
    {
        auto o = makeOctaver (c.rate);
        ASSERT_TRUE (o->setMetadataValue (Subvane::algorithmKey(), Variant (c.algorithm)).wasOk());
        EXPECT_EQ (o->getProcessingLatency(), (float)c.latency);
        std::vector<double> block (256, 0.0);
        // A block is processed first so that the vocoder read next is the one in use after
        // processing. Input and output share a buffer here.
        o->processDoubleMono (block.data(), block.data(), 256);
        EXPECT_EQ (o->getCurrentVocoder().getLatency(), c.latency);
        EXPECT_LE (o->getCurrentVocoder().getTransformSize(), 8192 * (int)(c.rate / 44100.0f));
    }
}

TEST (Subvane, AlgorithmMetadataAcceptsOnlyStrings)
{
    Subvane o;
    EXPECT_TRUE (o.setMetadataValue (Subvane::algorithmKey(), Variant ("anything")).wasOk());
    EXPECT_EQ (o.getProcessingLatency(), 1151.0f); // unknown names take the low quality
    const Result number = o.setMetadataValue (Subvane::algorithmKey(), Variant (3));
    EXPECT_FALSE (number.wasOk());
    EXPECT_EQ (number.getMessage(), String ("KO"));
    // An unknown key is refused even when its value is a string.
    EXPECT_FALSE (o.canSetMetadata ("Quality", Variant ("DaridOziz HQ / HL")).wasOk());
}

TEST (Subvane, DryAndWetStayAlignedForAnyBlockSize)
{
    const auto x = S::noise (30000, 21, 0.5);
    // The last pattern mixes a single sample with 1025, the largest block the pedal was prepared
    // for.
    for (const auto& blocks :
         { std::vector<int> { 256 }, std::vector<int> { 100 }, std::vector<int> { 1, 77, 1025, 300 } })
    {
        auto o = makeOctaver (44100.0f, 1025);
        o->setParameterValue (Subvane::Dry, 1.0f);
        o->setParameterValue (Subvane::Wet, 0.0f);
        const int latency = (int)o->getProcessingLatency();
        auto y = run (*o, x, blocks);
        // With the wet path muted the output must be the input to the bit, only delayed. The check
        // starts at the latency because earlier outputs have no matching input.
        for (size_t i = (size_t)latency; i < x.size(); ++i)
            ASSERT_EQ (y[i], x[i - (size_t)latency]) << i;
        // Dry and wet together at ratio 1: twice the input, one latency later.
        o = makeOctaver (44100.0f, 1025);
        o->setParameterValue (Subvane::Dry, 1.0f);
        y = run (*o, x, blocks);
        // The wet path passes through the vocoder, so a small tolerance replaces equality, and the
        // start-up stretch is skipped.
        for (size_t i = 8000; i < x.size(); ++i)
            ASSERT_NEAR (y[i], 2.0 * x[i - (size_t)latency], 1e-6) << i;
    }
}

KORVEL_ONE_THREAD ("Subvane.OutputPitchOfAShiftedSine");
TEST (Subvane, OutputPitchOfAShiftedSine)
{
    for (const float rate : { 44100.0f, 96000.0f })
        for (const auto* algorithm : { &Subvane::lowQuality(), &Subvane::mediumQuality(), &Subvane::highQuality() })
        {
            auto o = makeOctaver (rate);
            EXPECT_TRUE (o->setMetadataValue (Subvane::algorithmKey(), Variant (*algorithm)).wasOk());
            const auto x = S::sine (1000.0, rate, (int)rate, 0.5);
            o->setParameterValue (Subvane::Shift, 0.0f); // -12
            auto y = run (*o, x);
            // The quarter second measured starts half a second in, after the longest latency has
            // passed.
            const int start = (int)rate / 2, length = (int)rate / 4;
            EXPECT_EQ (strongestOf (y, start, length, rate, { 500.0, 707.1, 1000.0, 250.0 }), 500.0)
                << algorithm->toStdString();
            // Being the strongest candidate says nothing about loudness, so a minimum level is
            // required too.
            EXPECT_GT (S::magnitudeAt (y.data() + start, length, 500.0, rate), 0.25) << algorithm->toStdString();
            o->reset();
            o->setParameterValue (Subvane::Shift, 0.5f); // -6
            y = run (*o, x);
            // Six semitones down is 1000 / sqrt (2) = 707.1 Hz. The neighbours 840.9 and 594.6 are
            // shifts of 3 and 9 semitones.
            EXPECT_EQ (strongestOf (y, start, length, rate, { 500.0, 707.1, 1000.0, 840.9, 594.6 }), 707.1)
                << algorithm->toStdString();
        }
}

TEST (Subvane, HandOverIsRaceFreeWhileTheQualityKeepsChanging)
{
    auto o = makeOctaver (48000.0f, 128);
    o->setParameterValue (Subvane::Shift, 0.0f);
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            const String* names[] = { &Subvane::lowQuality(), &Subvane::mediumQuality(), &Subvane::highQuality() };
            for (int i = 0; ! done.load(); ++i)
            {
                EXPECT_TRUE (o->setMetadataValue (Subvane::algorithmKey(), Variant (*names[i % 3])).wasOk());
                o->setParameterValue (Subvane::Shift, (float)(i % 13) / 13.0f);
                o->setParameterValue (Subvane::Dry, (float)(i % 2));
            }
        });
    const auto x = S::sine (200.0, 48000.0, 48000, 0.5);
    std::vector<double> y (x.size());
    {
        // The guard's scope holds nothing but the processing loop; the buffers are allocated
        // before it. 48000 samples make exactly 375 blocks of 128.
        KorvelTest::AudioThreadGuard guard;
        for (size_t i = 0; i + 128 <= x.size(); i += 128)
            o->processDoubleMono (x.data() + i, y.data() + i, 128);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    done = true;
    // The writer uses the pedal and the flag by reference, so it has to end before either goes out
    // of scope.
    writer.join();
    for (const double v : y)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 10.0);
}

TEST (Subvane, StatusOffCopiesTheInputUndelayed)
{
    auto o = makeOctaver (44100.0f);
    // A value of 0.2 counts as off. The reported latency must then drop to 0 along with the actual
    // delay.
    o->setParameterValue (Subvane::Status, 0.2f);
    EXPECT_EQ (o->getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (o->getLatency(), 0.0f);
    const auto x = S::noise (1000, 3, 0.5);
    EXPECT_EQ (run (*o, x), x);
}
