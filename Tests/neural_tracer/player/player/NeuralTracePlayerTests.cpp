#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "PlayerFixtures.h"
#include "neural_tracer/player/TraceBankPresets.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

using namespace Tavrin;
using namespace PlayerFixtures;

namespace
{
struct PlayerTest : ::testing::Test
{
    NeuralTracePlayer player { "Neural Tracer Amp Player" };
    void SetUp() override { prepare (player); }
    Result load (const std::string& text) { return player.setMetadataValue ("NamModelData", Variant (text.c_str())); }
};
} // namespace

TEST_F (PlayerTest, StartsWithoutModelInBypassAndSilencedForAnAmpTrace)
{
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (player.getTonestackSlot(), 0);
    EXPECT_EQ (player.getFmvPreset(), 3);
    EXPECT_TRUE (player.isSilenced());
    EXPECT_FALSE (player.isAmpChainEnabled());
    EXPECT_TRUE (player.isCabinetEnabled());
    EXPECT_FALSE (player.isGateEnabled());
    EXPECT_DOUBLE_EQ (player.getInputGain(), 1.0);

    // Status on without a model: the input passes.
    const auto in = KorvelTest::Signals::noise (512, 3, 0.5);
    EXPECT_EQ (runMono (player, in), in);
}

TEST_F (PlayerTest, TonestackModelSelectsItsSlot)
{
    const struct
    {
        const char* value;
        int slot;
        bool ownVolume;
        int preset;
    } cases[] = {
        { "AmpegSVT", 2, true, -1 },
        { "", 2, true, -1 },
        { "SomethingElse", 2, true, -1 },
        { "Peavey5150", 1, true, -1 },
        { "FenderBassman", 0, true, 0 },
        { "MarshallJCM800", 0, true, 1 },
        { "JCM800", 0, true, 1 },
        { "VoxAC30", 0, true, 2 },
        { "EVH5150III", 0, true, 4 },
        { "MesaBoogieTripleCrown", 0, true, 6 },
        { "MesaTripleCrown", 0, true, 6 },
        { "DiezelVH4", 0, true, 7 },
        { "OrangeRockerverbClean", 6, false, -1 },
        { "SoldanoSLO100", 8, true, -1 },
        { "BossHM2", 9, false, -1 },
        { "TonestackModelFenderHotRodDeville", 13, false, -1 },
        { "TonestackModelKlonCentaur", 21, false, -1 },
        { "TonestackModelTech21BassDriverDI", 23, false, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        ASSERT_TRUE (player.setMetadataValue ("TonestackModel", Variant (c.value)).wasOk());
        EXPECT_EQ (player.getTonestackSlot(), c.slot);
        EXPECT_EQ (player.tonestackCarriesVolume(), c.ownVolume);
        if (c.preset >= 0)
        {
            EXPECT_EQ (player.getFmvPreset(), c.preset);
        }
    }
}

// Tone stacks are built when first chosen: one chosen after its knobs moved (a knob away and
// back included) and after rate changes plays what one chosen before them plays.
TEST (PlayerTonestacks, AStackChosenLatePlaysAsOneChosenFirst)
{
    const auto in = KorvelTest::Signals::noise (2048, 4, 0.3);
    const struct
    {
        const char* stack;
        bool onlyAwayAndBack;
    } cases[] = {
        { "SoldanoSLO100", true },
        { "SoldanoSLO100", false },
        { "TonestackModelMesaDualRectifier2ChRed", false },
        { "TonestackModelKlonCentaur", false },
        { "BossHM2", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stack);
        auto play = [&] (bool chosenFirst)
        {
            NeuralTracePlayer player { "Neural Tracer Amp Player" };
            if (chosenFirst)
                (void)player.setMetadataValue ("TonestackModel", Variant (c.stack));
            player.setParameterValue (NeuralTracePlayer::TonestackBass, 0.8f);
            player.setParameterValue (NeuralTracePlayer::TonestackBass, 0.5f);
            if (! c.onlyAwayAndBack)
            {
                player.setParameterValue (NeuralTracePlayer::TonestackTreble, 0.2f);
                player.setParameterValue (NeuralTracePlayer::TonestackMiddle, 0.9f);
                player.setParameterValue (NeuralTracePlayer::Volume, 0.7f);
            }
            prepare (player, 96000.0f);
            prepare (player, 48000.0f);
            if (! chosenFirst)
                (void)player.setMetadataValue ("TonestackModel", Variant (c.stack));
            setTrace (player, "Amp", unitCompensation());
            EXPECT_TRUE (player.setMetadataValue ("NamModelData", Variant (modelText (3).c_str())).wasOk());
            return runMono (player, in);
        };
        const auto first = play (true);
        EXPECT_GT (KorvelTest::Signals::rms (first, 512), 1e-5);
        EXPECT_EQ (first, play (false));
    }
}

TEST (PlayerLaws, VolumeCurve)
{
    const double c = 0.2f;
    const double cases[][2] = { { 0.0, 0.0 }, { 0.25, c / 2 }, { 0.5, c }, { 0.75, c + 0.5 * (1 - c) }, { 1.0, 1.0 } };
    for (const auto& v : cases)
        EXPECT_DOUBLE_EQ (NeuralTracePlayer::volumeCurve (v[0]), v[1]) << v[0];
}

TEST_F (PlayerTest, InputGainAndGateFollowTheirKnobs)
{
    (void)player.setMetadataValue ("InputLevelScalingFactor", Variant (2.0));
    player.setParameterValue (NeuralTracePlayer::Gain, 0.0f);
    EXPECT_NEAR (player.getInputGain(), 0.2, 1e-6);
    player.setParameterValue (NeuralTracePlayer::Gain, 0.5f);
    EXPECT_NEAR (player.getInputGain(), 2.0, 1e-6);
    player.setParameterValue (NeuralTracePlayer::Gain, 1.0f);
    EXPECT_NEAR (player.getInputGain(), 20.0, 1e-4);

    // Outside values from a trace are refused and the factor stays.
    for (const Variant& bad :
         { Variant (std::nan ("")), Variant (0.0), Variant (-2.0), Variant (1.0e6), Variant ("2") })
        EXPECT_TRUE (player.setMetadataValue ("InputLevelScalingFactor", bad).failed());
    EXPECT_NEAR (player.getInputGain(), 20.0, 1e-4);

    player.setParameterValue (NeuralTracePlayer::NamPlayerGateThreshold, 0.0f);
    EXPECT_FALSE (player.isGateEnabled());
    player.setParameterValue (NeuralTracePlayer::NamPlayerGateThreshold, 0.5f);
    EXPECT_TRUE (player.isGateEnabled());
    EXPECT_FLOAT_EQ (player.getGateThresholdDb(), -46.0f);
}

TEST_F (PlayerTest, TraceTypeCompensationAndPreviewDecideTheChain)
{
    const struct
    {
        const char* type;
        bool compensation, preview;
        bool silenced, ampChain, stompChain, cabinet;
    } cases[] = {
        { "Stomp", false, false, false, false, true, false },
        { "Stomp", true, true, false, false, true, false },
        { "Amp", false, false, true, false, false, false },
        { "AmpCab", false, false, true, false, false, true },
        { "StompAmp", true, false, false, true, false, false },
        { "StompAmpCab", true, false, false, true, false, true },
        { "AmpCab", true, true, false, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.type) + (c.compensation ? " comp" : "") + (c.preview ? " preview" : ""));
        (void)player.setMetadataValue ("PreviewRawTrace", Variant (c.preview));
        (void)player.setMetadataValue ("TraceType", Variant (c.type));
        ASSERT_TRUE (
            player.setMetadataValue ("CompensationSpectrum", Variant (c.compensation ? unitCompensation() : String()))
                .wasOk());
        EXPECT_EQ (player.isSilenced(), c.silenced);
        EXPECT_EQ (player.isAmpChainEnabled(), c.ampChain);
        EXPECT_EQ (player.isStompChainEnabled(), c.stompChain);
        EXPECT_EQ (player.isCabinetEnabled(), c.cabinet);
    }
    // Silence is decided when the compensation is set, from the trace type stored then.
    (void)player.setMetadataValue ("CompensationSpectrum", Variant (String()));
    EXPECT_TRUE (player.isSilenced());
    (void)player.setMetadataValue ("TraceType", Variant ("Stomp"));
    EXPECT_TRUE (player.isSilenced());
    (void)player.setMetadataValue ("CompensationSpectrum", Variant (String()));
    EXPECT_FALSE (player.isSilenced());
    (void)player.setMetadataValue ("TraceType", Variant ("Amp"));
    (void)player.setMetadataValue ("CompensationSpectrum", Variant (unitCompensation()));

    // Turning the preview off brings the amp chain back only with a compensation filter.
    (void)player.setMetadataValue ("PreviewRawTrace", Variant (false));
    EXPECT_TRUE (player.isAmpChainEnabled());
}

TEST_F (PlayerTest, BadCompensationDataIsRefusedAndChangesNothing)
{
    (void)player.setMetadataValue ("TraceType", Variant ("Amp"));
    const String good = unitCompensation();
    ASSERT_TRUE (player.setMetadataValue ("CompensationSpectrum", Variant (good)).wasOk());

    const float nan = std::nanf ("");
    const float oneTap[2] = { 48000.0f, 1.0f };
    const float badTap[2] = { 48000.0f, nan };
    const unsigned char sevenBytes[7] = { 0, 0, 0x3b, 0x47, 0, 0, 0x80 };
    std::vector<float> tooLong (CompensationData::maximumTaps + 2, 0.0f);
    const struct
    {
        const char* what;
        String text;
    } cases[] = {
        { "not Base64", String ("@@@@") },
        { "rate only", base64Encode (oneTap, 4) },
        { "partial float", base64Encode (sevenBytes, 7) },
        { "rate zero", CompensationData::encode (0.0f, oneTap + 1, 1) },
        { "rate negative", CompensationData::encode (-48000.0f, oneTap + 1, 1) },
        { "rate NaN", CompensationData::encode (nan, oneTap + 1, 1) },
        { "rate huge", CompensationData::encode (1.0e9f, oneTap + 1, 1) },
        { "tap NaN", base64Encode (badTap, 8) },
        { "too long", CompensationData::encode (48000.0f, tooLong.data(), static_cast<int> (tooLong.size())) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (player.setMetadataValue ("CompensationSpectrum", Variant (c.text)).failed());
        EXPECT_TRUE (player.getMetadataValue ("CompensationSpectrum").getString() == good);
        EXPECT_FALSE (player.isSilenced());
        EXPECT_TRUE (player.isAmpChainEnabled());
    }
}

TEST_F (PlayerTest, ModelLoadSwapAndRefusal)
{
    setTrace (player, "Stomp");
    (void)player.setMetadataValue ("PreviewRawTrace", Variant (true));
    ASSERT_TRUE (load (modelText (1)).wasOk());
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Active);
    EXPECT_EQ (player.getRunner().getModelSampleRate(), 48000.0);

    const auto in = KorvelTest::Signals::sine (220.0, 48000.0, 4800, 0.3);
    const auto first = runMono (player, in);
    EXPECT_GT (KorvelTest::Signals::rms (first, 2400), 1e-4);

    // A text that does not load is refused; the old model and its text stay.
    std::vector<std::string> bad { "{", "{\"version\": \"0.4.0\"}", "[1, 2]" };
    for (double rate : { 0.0, -48000.0, 44100.5, 1.0e12 })
    {
        auto json = nlohmann::json::parse (modelText (1));
        json["samplerate"] = rate;
        bad.push_back (json.dump());
    }
    for (const auto& text : bad)
    {
        SCOPED_TRACE (text.substr (0, 40));
        EXPECT_TRUE (load (text).failed());
        EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Active);
    }
    EXPECT_TRUE (player.getMetadataValue ("NamModelData").getString() == String (modelText (1).c_str()));
    EXPECT_TRUE (load (modelText (1, 0.0)).wasOk()); // same text again: a fresh model
    const auto again = runMono (player, in);
    for (int i = 2400; i < 4800; i += 97)
        EXPECT_NEAR (again[i], first[i], 1e-6);

    // A model at another rate runs resampled; Status off and an empty text bypass.
    ASSERT_TRUE (load (modelText (2, 44100.0)).wasOk());
    EXPECT_EQ (player.getRunner().getModelSampleRate(), 44100.0);
    player.setParameterValue (NeuralTracePlayer::Status, 0.0f);
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Bypass);
    player.setParameterValue (NeuralTracePlayer::Status, 1.0f);
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Active);
    ASSERT_TRUE (load ("").wasOk());
    EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (runMono (player, in), in);
}

// A refusal reaches standard output as one line in the product's words, whatever the file:
// which versions are read, which key is missing or of the wrong kind.
TEST_F (PlayerTest, RefusalsAreReportedOnceInTheProductsWords)
{
    const auto good = nlohmann::json::parse (modelText (1));
    auto with = [&] (const std::function<void (nlohmann::json&)>& change)
    {
        auto j = good;
        change (j);
        return j.dump();
    };
    // The public trainer's newest layout: per-layer kernel sizes, activations as objects.
    auto newest = [&] (const char* version)
    {
        return with (
            [version] (nlohmann::json& j)
            {
                j["version"] = version;
                for (auto& layer : j["config"]["layers"])
                {
                    layer["kernel_sizes"] = nlohmann::json::array ({ layer["kernel_size"] });
                    layer.erase ("kernel_size");
                    layer["activation"] = { { "type", "Tanh" } };
                }
            });
    };
    const struct
    {
        const char* what;
        std::string text;
        std::string why;
    } cases[] = {
        { "the newest layout", newest ("0.7.0"),
          "Model config is an unsupported version (\"0.7.0\"): the files read are those of versions 0.5.0 to 0.5.x" },
        { "the newest layout relabelled", newest ("0.5.4"), "Model key config.layers[0].kernel_size is missing" },
        { "a size of the wrong kind", with ([] (auto& j) { j["config"]["layers"][1]["channels"] = "8"; }),
          "Model key config.layers[1].channels is text, not a number" },
        { "no weights", with ([] (auto& j) { j.erase ("weights"); }), "Model key weights is missing" },
        { "a rate between two", with ([] (auto& j) { j["samplerate"] = 44100.5; }), "Unsupported model sample rate" },
        { "a weight of 1e20", with ([] (auto& j) { j["weights"][4] = 1e20; }),
          "Model weights are out of range: weight 4 is 1e+20, where trained weights stay within 10000 of 0" },
        { "not JSON", "{\"version\":", "The model file is not JSON text" },
    };
    ASSERT_TRUE (load (good.dump()).wasOk());
    for (const auto& c : cases)
    {
        const std::string expected = "The trace's model cannot be loaded: " + c.why;
        ::testing::internal::CaptureStdout();
        const Result r = load (c.text);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ (r.getMessage().toStdString(), expected) << c.what;
        EXPECT_EQ (printed, expected + "\n") << c.what;
        EXPECT_EQ (player.getProcessingMode(), ProcessingMode::Active) << "the old model plays on";
    }
}

TEST_F (PlayerTest, StompChainVolumeAndRawPreview)
{
    NeuralTracePlayer raw ("raw");
    prepare (raw);
    for (auto* p : { &player, &raw })
    {
        setTrace (*p, "Stomp");
        ASSERT_TRUE (p->setMetadataValue ("NamModelData", Variant (modelText (4).c_str())).wasOk());
    }
    (void)raw.setMetadataValue ("PreviewRawTrace", Variant (true));
    const auto in = KorvelTest::Signals::sine (330.0, 48000.0, 9600, 0.3);
    const auto reference = runMono (raw, in);
    const auto flat = runMono (player, in);
    for (int i = 0; i < 9600; i += 31)
        ASSERT_NEAR (flat[i], reference[i], 1e-6 + 1e-6 * std::abs (reference[i])) << i;

    // Volume 1: five times louder (+14 dB), Volume 0: silent.
    NeuralTracePlayer loud ("loud"), quiet ("quiet");
    for (auto* p : { &loud, &quiet })
    {
        prepare (*p);
        setTrace (*p, "Stomp");
        (void)p->setMetadataValue ("NamModelData", Variant (modelText (4).c_str()));
    }
    loud.setParameterValue (NeuralTracePlayer::Volume, 1.0f);
    quiet.setParameterValue (NeuralTracePlayer::Volume, 0.0f);
    const auto l = runMono (loud, in);
    const auto q = runMono (quiet, in);
    EXPECT_NEAR (KorvelTest::Signals::rms (l, 4800) / KorvelTest::Signals::rms (reference, 4800), 5.0, 1e-4);
    EXPECT_EQ (KorvelTest::Signals::peak (q), 0.0);
}

TEST_F (PlayerTest, AmpTraceWithoutCompensationIsSilentAndStereoChannelsMatch)
{
    (void)player.setMetadataValue ("TraceType", Variant ("AmpCab"));
    ASSERT_TRUE (load (modelText (5)).wasOk());
    const auto in = KorvelTest::Signals::noise (1024, 9, 0.3);
    EXPECT_EQ (KorvelTest::Signals::peak (runMono (player, in)), 0.0);

    (void)player.setMetadataValue ("TraceType", Variant ("Amp"));
    ASSERT_TRUE (player.setMetadataValue ("CompensationSpectrum", Variant (unitCompensation())).wasOk());
    (void)player.setMetadataValue ("TonestackModel", Variant ("TonestackModelKlonCentaur"));
    // Each channel has its own model instance and state, directly and resampled.
    for (double modelRate : { 0.0, 44100.0 })
    {
        SCOPED_TRACE (modelRate);
        ASSERT_TRUE (load (modelText (5, modelRate)).wasOk());
        std::vector<double> left (1024), right (1024);
        for (int at = 0; at < 1024; at += 256)
            player.processDoubleStereo (in.data() + at, in.data() + at, left.data() + at, right.data() + at, 256);
        EXPECT_GT (KorvelTest::Signals::rms (left, 512), 1e-5);
        for (int i = 0; i < 1024; ++i)
            ASSERT_DOUBLE_EQ (left[i], right[i]) << i;
    }
}

TEST_F (PlayerTest, FmvPresetsRewriteEveryComponent)
{
    // The preset rows the bank writes, as the trace table gives them.
    const double rows[][12] = {
        { 0, 1e7, 5.6e4, 2.5e5, 1e6, 2.5e4, 1e9, 1e6, 1e-15, 2.5e-10, 2.2e-8, 2.2e-8 },
        { 0, 1e7, 3.3e4, 2.2e5, 1e6, 2.2e4, 1e9, 1e6, 1e-15, 4.7e-10, 2.2e-8, 2.2e-8 },
        { 0, 1e7, 1e5, 1e6, 1e6, 2.2e4, 1e9, 1e6, 1e-15, 5e-11, 2.2e-8, 2.2e-8 },
        { 0, 1e7, 3.3e4, 5e5, 1e6, 2.5e4, 2.7e5, 5e5, 1e-15, 2.7e-10, 4.4e-8, 2.2e-8 },
        { 4.3e4, 3.3e4, 4.7e4, 2.5e5, 1e6, 2.5e4, 1e9, 1e6, 1e-8, 4.7e-10, 2.2e-8, 2.2e-8 },
    };
    for (int p = 0; p < 5; ++p)
    {
        double values[12];
        fmvPresetComponents (p, values);
        for (int i = 0; i < 12; ++i)
            EXPECT_DOUBLE_EQ (values[i], rows[p][i]) << p << " " << i;
    }
    (void)player.setMetadataValue ("TonestackModel", Variant ("VoxAC30"));
    (void)player.setMetadataValue ("TonestackModel", Variant ("FenderBassman"));
    EXPECT_EQ (player.getFmvPreset(), 0);
}

TEST_F (PlayerTest, ModelSwapsWhileAudioRunsNeverAllocateOnTheAudioThread)
{
    (void)player.setMetadataValue ("TraceType", Variant ("Amp"));
    (void)player.setMetadataValue ("CompensationSpectrum", Variant (unitCompensation()));
    ASSERT_TRUE (load (modelText (1)).wasOk());
    std::atomic<bool> stop { false };
    std::atomic<int64_t> allocations { 0 }, locks { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
        {
            const auto in = KorvelTest::Signals::noise (256, 2, 0.3);
            std::vector<double> l (256), r (256);
            while (! stop.load())
            {
                KorvelTest::AudioThreadGuard guard;
                player.processDoubleStereo (in.data(), in.data(), l.data(), r.data(), 256);
                allocations += guard.allocations();
                locks += guard.locks();
                for (double v : l)
                    if (! std::isfinite (v))
                        finite = false;
                ++blocks;
            }
        });
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (load (modelText (static_cast<uint32_t> (10 + i), i % 3 == 0 ? 44100.0 : 0.0)).wasOk());
        player.setParameterValue (NeuralTracePlayer::TonestackBass, (i % 5) / 4.0f);
        player.setParameterValue (NeuralTracePlayer::PowerampPresence, (i % 3) / 2.0f);
        // Stacks not chosen before are built here, while the audio thread plays another.
        const char* stacks[] = { "VoxAC30", "TonestackModelKlonCentaur", "SoldanoSLO100", "BossHM2" };
        (void)player.setMetadataValue ("TonestackModel", Variant (stacks[i % 4]));
        EXPECT_TRUE (load ("{ broken").failed());
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    EXPECT_TRUE (finite.load());
}
