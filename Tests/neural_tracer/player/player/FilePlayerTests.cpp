#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/io/File.h"
#include "neural_tracer/player/AudioPlayerMono.h"
#include "neural_tracer/player/SpectrumAccumulator.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"

using namespace Tavrin;

namespace
{
std::vector<double> ramp (int n)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[i] = (i % 1000) / 1000.0;
    return x;
}

// A player holding a whole file at its own length, as matching loads it.
void loadWhole (AudioPlayerMono<double>& player, const std::string& path)
{
    AudioFile header;
    ASSERT_EQ (readAudioFile (header, path.c_str(), 0, true), 0);
    player.setLengthMs (static_cast<float> (header.frames) * 1000.0f / static_cast<float> (header.sampleRate));
    ASSERT_TRUE (player.loadFile (path.c_str()).wasOk());
    player.applyPendingSample();
    player.setRegionStart (0.0f);
    player.setRegionEnd (1.0f);
    player.reset();
}
} // namespace

TEST (FilePlayer, ConvertsToItsRateAndFitsTheLength)
{
    KorvelTest::TemporaryFolder folder;
    const std::string path = folder.path ("tone.wav").string();
    ASSERT_TRUE (KorvelTest::writeFloatWav (path, KorvelTest::Signals::sine (1000.0, 48000.0, 48000, 0.5), 48000));

    AudioPlayerMono<double> player;
    player.setSampleRate (44100.0f);
    loadWhole (player, path);
    EXPECT_EQ (player.getLength(), 44100);
    EXPECT_EQ (player.getCurrent().getCount(), 44100);
    EXPECT_EQ (player.getCurrent().getStart(), 0);
    EXPECT_EQ (player.getCurrent().getEnd(), 44099);
    EXPECT_FLOAT_EQ (player.getDurationMs(), 1000.0f);

    std::vector<double> out (44100);
    player.read (out.data(), 44100);
    EXPECT_NEAR (KorvelTest::Signals::magnitudeAt (out, 1000.0, 44100.0, 4410, 35280), 0.5, 0.01);
    EXPECT_NEAR (KorvelTest::Signals::rms (out, 4410, 35280), 0.5 / std::sqrt (2.0), 0.01);
}

TEST (FilePlayer, RegionEndWithAndWithoutLoop)
{
    KorvelTest::TemporaryFolder folder;
    const std::string path = folder.path ("ramp.wav").string();
    const auto x = ramp (1000);
    ASSERT_TRUE (KorvelTest::writeFloatWav (path, x, 44100));
    for (bool loop : { false, true })
    {
        SCOPED_TRACE (loop);
        AudioPlayerMono<double> player (loop);
        loadWhole (player, path);
        std::vector<double> out (512);
        player.read (out.data(), 512);
        player.read (out.data(), 388);
        // 100 samples left in the region, then a block of 512.
        player.read (out.data(), 512);
        for (int i = 0; i < 100; ++i)
            ASSERT_FLOAT_EQ (static_cast<float> (out[i]), static_cast<float> (x[900 + i]));
        for (int i = 100; i < 512; ++i)
            ASSERT_EQ (out[i], loop ? static_cast<double> (static_cast<float> (x[i - 100])) : 0.0) << i;
        EXPECT_EQ (player.getCurrent().getPosition(), loop ? 412 : 1000);
        if (! loop)
        {
            player.read (out.data(), 512);
            EXPECT_EQ (KorvelTest::Signals::peak (out), 0.0);
        }
    }
}

TEST (FilePlayer, LoadErrorsKeepThePlayingSample)
{
    KorvelTest::TemporaryFolder folder;
    const std::string good = folder.path ("ramp.wav").string(), text = folder.path ("notes.wav").string();
    ASSERT_TRUE (KorvelTest::writeFloatWav (good, ramp (1000), 44100));
    std::ofstream (text) << "not audio at all";

    AudioPlayerMono<double> player;
    loadWhole (player, good);
    for (const std::string& bad : { text, folder.path ("missing.wav").string() })
    {
        const Result r = player.loadFile (bad.c_str());
        EXPECT_TRUE (r.failed());
        EXPECT_STREQ (r.getMessage().toRawUTF8(), "Error loading file");
        EXPECT_FALSE (player.hasPendingSample());
        EXPECT_EQ (player.getCurrent().getCount(), 1000);
    }
    // An empty player reads silence.
    AudioPlayerMono<double> empty;
    std::vector<double> out (64, 1.0);
    empty.read (out.data(), 64);
    EXPECT_EQ (KorvelTest::Signals::peak (out), 0.0);
}

TEST (SpectrumAccumulatorTest, FramesCountsAndLevels)
{
    SpectrumAccumulator<double> accumulator (2048, 10);
    std::vector<double> average (2050);
    EXPECT_EQ (accumulator.getAverage (average.data()), 0);
    EXPECT_EQ (accumulator.getProcessedSampleCount(), 0u);

    const std::vector<double> dc (5120, 1.0);
    accumulator.process (dc.data(), 3000);
    accumulator.process (dc.data(), 2120);
    EXPECT_EQ (accumulator.getFrameCount(), 4u);
    EXPECT_EQ (accumulator.getProcessedSampleCount(), 5120u);
    EXPECT_EQ (accumulator.getAverage (average.data()), 2050);
    EXPECT_NEAR (average[0], 2048.0, 1e-6);

    // A sine of amplitude a reads a * n / 2 at its bin (window gain corrected).
    accumulator.reset();
    EXPECT_EQ (accumulator.getFrameCount(), 0u);
    const auto s = KorvelTest::Signals::sine (44100.0 * 64 / 2048, 44100.0, 8192, 0.5);
    accumulator.process (s.data(), 8192);
    accumulator.getAverage (average.data());
    EXPECT_NEAR (average[2 * 64], 0.5 * 1024, 1.0);
    EXPECT_EQ (average[2 * 64 + 1], 0.0);
}
