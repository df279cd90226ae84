#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "PlayerFixtures.h"
#include "core/io/File.h"
#include "neural_tracer/player/TraceBankPresets.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"

// Kept out of the bank's translation unit: the power amp's headers.
#include "amps/poweramp/DefaultPoweramp.h"

using namespace Tavrin;
using namespace PlayerFixtures;

namespace
{
struct MatchTest : ::testing::Test
{
    KorvelTest::TemporaryFolder folder;
    NeuralTracePlayer player { "Neural Tracer Preview Player" };
    std::string noisePath, tonePath, recordingPath;

    void SetUp() override
    {
        prepare (player);
        noisePath = folder.path ("WhiteNoise.wav").string();
        tonePath = folder.path ("TracerTone.wav").string();
        recordingPath = folder.path ("Recording.wav").string();
        ASSERT_TRUE (KorvelTest::writeFloatWav (noisePath, KorvelTest::Signals::noise (441000, 77, 0.25), 44100));
        ASSERT_TRUE (KorvelTest::writeFloatWav (tonePath, KorvelTest::Signals::noise (96000, 5, 0.2), 48000));
        ASSERT_TRUE (KorvelTest::writeFloatWav (recordingPath, KorvelTest::Signals::noise (96000, 6, 0.1), 48000));
        ASSERT_TRUE (player.setMetadataValue ("NamModelData", Variant (modelText (3).c_str())).wasOk());
    }

    Result match (const std::string& recording = {})
    {
        return player.match (File (noisePath.c_str()), File (recording.c_str()), File (tonePath.c_str()));
    }

    std::vector<float> compensationTaps()
    {
        CompensationData data;
        EXPECT_TRUE (
            CompensationData::decode (player.getMetadataValue ("CompensationSpectrum").getString(), data).wasOk());
        EXPECT_EQ (data.sampleRate, 44100.0f);
        return data.taps;
    }

    void expectRestored()
    {
        EXPECT_EQ (player.getRunner().getHostSampleRate(), 48000.0);
        EXPECT_EQ (player.getRunner().getMaxBlockSize(), 256);
        EXPECT_EQ (player.getBankSlot (0, player.getTonestackSlot()).processor().getSampleRate(), 48000.0f);
        EXPECT_EQ (player.getCabinet (0).getSampleRate(), 48000.0f);
        EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Active);
    }
};
} // namespace

TEST_F (MatchTest, ToneStackAndPowerFilterComeOutFlat)
{
    setTrace (player, "Amp");
    (void)player.setMetadataValue ("TonestackModel", Variant ("MarshallJCM800"));
    player.setParameterValue (NeuralTracePlayer::TonestackBass, 0.8f);
    player.setParameterValue (NeuralTracePlayer::TonestackTreble, 0.3f);
    player.setParameterValue (NeuralTracePlayer::PowerampPresence, 0.7f);
    const Result r = match();
    ASSERT_TRUE (r.wasOk()) << r.getMessage().toRawUTF8();
    EXPECT_EQ (player.getMetadataValue ("CompensationSpectrum").getString().getNumBytesAsUTF8(), 10928);
    const auto taps = compensationTaps();
    ASSERT_EQ (taps.size(), 2048u);
    double sum = 0.0;
    for (float t : taps)
        sum += t;
    EXPECT_NEAR (sum, 0.0, 1e-3); // no response at 0 Hz
    EXPECT_FALSE (player.isSilenced());
    expectRestored();

    // The same stack and power filter, settled at the same knobs, then the FIR.
    auto stack = TonestackBank::createSlot (0);
    applyFmvPreset (*stack, 1);
    stack->setTarget (0, 0.8f);
    stack->setTarget (2, 0.3f);
    stack->processor().setSampleRate (44100.0f);
    DefaultPowerampFilterOnly power;
    power.setSampleRate (44100.0f);
    power.setParameter (0, 0.5f);
    power.setParameter (1, 0.7f);
    power.setParameter (2, 0.5f);
    std::vector<double> settle (44100, 0.0), h = KorvelTest::Signals::impulse (8192);
    stack->processor().processBlock (settle.data(), settle.data(), 44100);
    power.process (settle.data(), settle.data(), 44100);
    stack->processor().processBlock (h.data(), h.data(), 8192);
    power.process (h.data(), h.data(), 8192);
    std::vector<double> fir (taps.begin(), taps.end());
    const auto chain = KorvelTest::Signals::convolve (h, fir);
    const double at440 = KorvelTest::Signals::responseMagnitude (chain, 440.0, 44100.0);
    for (double f : { 100.0, 150.0, 250.0, 700.0, 1000.0, 2000.0, 3500.0, 5000.0, 8000.0, 11000.0, 15000.0 })
        EXPECT_NEAR (
            KorvelTest::Signals::toDecibels (KorvelTest::Signals::responseMagnitude (chain, f, 44100.0) / at440), 0.0,
            1.0)
            << f << " Hz";
}

TEST_F (MatchTest, CabinetTraceStoresTheRecordingAndMatchesAgainFromIt)
{
    setTrace (player, "AmpCab");
    (void)player.setMetadataValue ("CabMatchingAudioFileStartTime", Variant (0.25));
    (void)player.setMetadataValue ("CabMatchingAudioFileEndTime", Variant (0.75));
    Result r = match (recordingPath);
    ASSERT_TRUE (r.wasOk()) << r.getMessage().toRawUTF8();
    EXPECT_EQ (player.getMetadataValue ("ProcessedTracerAudioFileSpectrum").getString().getNumBytesAsUTF8(), 21880);
    for (float t : compensationTaps())
        ASSERT_TRUE (std::isfinite (t));
    expectRestored();

    // Again without the recording: from the stored spectrum.
    r = match();
    EXPECT_TRUE (r.wasOk()) << r.getMessage().toRawUTF8();

    // The player follows Status afterwards instead of being forced on.
    player.setParameterValue (NeuralTracePlayer::Status, 0.0f);
    EXPECT_TRUE (match().wasOk());
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Bypass);
}

TEST_F (MatchTest, FailuresAreReportedAndLeaveThePlayerAsItWas)
{
    setTrace (player, "AmpCab", unitCompensation());
    player.setParameterValue (NeuralTracePlayer::Gain, 0.75f);
    const double gain = player.getInputGain();
    const std::string missing = folder.path ("nothing.wav").string();
    const double values[3] = { 48000.0, 1.0, 2.0 };
    const std::vector<double> spectrum (2050, 1.0);
    const struct
    {
        const char* what;
        std::string noise, recording;
        String stored;
        double end;
        const char* message;
    } cases[] = {
        { "no noise", missing, "", String(), 0.75, "Can't load audio file for tone stack matching" },
        { "no recording", noisePath, missing, String(), 0.75, "Can't load audio file for matching" },
        { "nothing stored", noisePath, "", String(), 0.75, "Data for cabinet matching does not exist" },
        { "stored too short", noisePath, "", RecordingSpectrum::encode (48000.0, values + 1, 2), 0.75,
          "Incompatible data size for cabinet matching" },
        { "stored rate negative", noisePath, "", RecordingSpectrum::encode (-48000.0, spectrum.data(), 2050), 0.75,
          "Incompatible data for cabinet matching" },
        { "region too short", noisePath, recordingPath, String(), 0.26,
          "The audio for matching is shorter than one analysis window" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        (void)player.setMetadataValue ("ProcessedTracerAudioFileSpectrum", Variant (c.stored));
        (void)player.setMetadataValue ("CabMatchingAudioFileStartTime", Variant (0.25));
        (void)player.setMetadataValue ("CabMatchingAudioFileEndTime", Variant (c.end));
        const Result r = player.match (File (c.noise.c_str()), File (c.recording.c_str()), File (tonePath.c_str()));
        EXPECT_TRUE (r.failed());
        EXPECT_STREQ (r.getMessage().toRawUTF8(), c.message);
        EXPECT_TRUE (player.getMetadataValue ("CompensationSpectrum").getString() == unitCompensation());
        EXPECT_DOUBLE_EQ (player.getInputGain(), gain);
        expectRestored();
    }
}

TEST_F (MatchTest, AudioKeepsRunningInSilenceWhileMatching)
{
    setTrace (player, "Amp", unitCompensation());
    std::atomic<bool> matching { true };
    std::atomic<int> blocksDuring { 0 };
    std::atomic<double> longestBlock { 0.0 };
    std::thread audio (
        [&]
        {
            const auto in = KorvelTest::Signals::noise (256, 4, 0.3);
            std::vector<double> out (256);
            while (matching.load())
            {
                const auto t0 = std::chrono::steady_clock::now();
                player.processDoubleMono (in.data(), out.data(), 256);
                const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
                longestBlock = std::max (longestBlock.load(), took);
                if (player.getProcessingMode() == ProcessingMode::Mute)
                    ++blocksDuring;
            }
        });
    const auto t0 = std::chrono::steady_clock::now();
    const Result r = match();
    const double matchSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    matching = false;
    audio.join();
    EXPECT_TRUE (r.wasOk());
    EXPECT_GT (blocksDuring.load(), 0);
    // Never held up for the length of a match, however slow the machine runs both.
    EXPECT_LT (longestBlock.load(), std::max (0.05, matchSeconds / 10.0)) << matchSeconds << " s of matching";
}
