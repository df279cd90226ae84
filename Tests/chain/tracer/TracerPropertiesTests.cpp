#include "chain/KorvelTracer.h"

#include "amps/tonestacks/GenericTonestacks.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

using namespace Tavrin;

namespace
{
Result set (KorvelTracer& t, const char* key, const char* value)
{
    return t.setMetadataValue (key, Variant (String (value)));
}
} // namespace

TEST (TracerProperties, DefaultsReachTheCores)
{
    KorvelTracer tracer;
    for (int c = 0; c < 2; ++c)
    {
        auto& core = tracer.getCore (c);
        EXPECT_EQ (core.preampIndex.load(), 3);    // "EVH5150III"
        EXPECT_EQ (core.tonestackIndex.load(), 0); // FMV
        EXPECT_EQ (core.levelColumn.load(), 1);    // "JCM800"
        EXPECT_EQ (core.getTubeStage(), 0);        // "EL34"
        EXPECT_TRUE (core.isAmplifierOn());
    }
    EXPECT_EQ (tracer.getOutputMode(), KorvelTracer::Stream);
}

TEST (TracerProperties, ModelChoicesCompareExactly)
{
    KorvelTracer tracer;
    const struct
    {
        const char* key;
        const char* value;
        int preamp, stack, column, tube, mode;
    } cases[] = {
        { "PreampModel", "Brevick", 10, 0, 1, 0, 0 },       { "PreampModel", "brevick", 10, 0, 1, 0, 0 },
        { "TonestackModel", "Peavey5150", 10, 1, 5, 0, 0 }, { "TonestackModel", "AmpegSVT", 10, 2, 8, 0, 0 },
        { "TonestackModel", "VoxAC30", 10, 0, 2, 0, 0 },    { "TonestackModel", "", 10, 0, 2, 0, 0 },
        { "PowerampTubes", "KT88", 10, 0, 2, 2, 0 },        { "PowerampTubes", "kt88", 10, 0, 2, 2, 0 },
        { "PowerampModel", "Other", 10, 0, 2, 2, 0 },       { "OutputMode", "LoopDirect", 10, 0, 2, 2, 2 },
        { "OutputMode", "loopdirect", 10, 0, 2, 2, 2 },     { "OutputMode", "Stream", 10, 0, 2, 2, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (set (tracer, c.key, c.value).wasOk()) << c.key;
        for (int core = 0; core < 2; ++core)
        {
            auto& k = tracer.getCore (core);
            EXPECT_EQ (k.preampIndex.load(), c.preamp) << c.key << " " << c.value;
            EXPECT_EQ (k.tonestackIndex.load(), c.stack) << c.key << " " << c.value;
            EXPECT_EQ (k.levelColumn.load(), c.column) << c.key << " " << c.value;
            EXPECT_EQ (k.getTubeStage(), c.tube) << c.key << " " << c.value;
        }
        EXPECT_EQ (tracer.getOutputMode(), c.mode) << c.key << " " << c.value;
    }
}

TEST (TracerProperties, PeaveyLeavesTheFMVComponentsAndSVTLoadsTheStandardBaxandall)
{
    KorvelTracer tracer;
    tracer.setSampleRate (44100.0f);
    tracer.setMaximumBlockSize (64);
    EXPECT_TRUE (set (tracer, "TonestackModel", "Peavey5150").wasOk());
    EXPECT_TRUE (set (tracer, "TonestackModel", "AmpegSVT").wasOk());
    std::vector<double> x (64, 0.1), y (64);
    // The stacks take published components with their next block.
    const double standard[12] = { 0.0,       220000.0,  120000.0, 22000.0, 1000000.0, 25000.0,
                                  1000000.0, 1000000.0, 4.7e-11,  1e-9,    1e-8,      4.7e-10 };
    for (int c = 0; c < 2; ++c)
    {
        tracer.getCore (c).getTonestack (KorvelCore::FMVStack).processBlock (x.data(), y.data(), 64);
        tracer.getCore (c).getTonestack (KorvelCore::BaxandallStack).processBlock (x.data(), y.data(), 64);
        double jcm800[12];
        FMVTonestack::presetComponents (1, jcm800);
        EXPECT_EQ (tracer.getCore (c).getFMVTonestack().getSettings().components[FMVTonestack::R1],
                   jcm800[FMVTonestack::R1]);
        EXPECT_EQ (tracer.getCore (c).getFMVTonestack().getSettings().mode, 1);
        const auto& bax = static_cast<FilterParameterChangeSmoother<double, BaxandallTonestack>&> (
                              tracer.getCore (c).getTonestack (KorvelCore::BaxandallStack))
                              .getFilter()
                              .getSettings();
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (bax.components[i], standard[i]) << i;
    }
}

TEST (TracerProperties, LoopFilesAreCheckedAndShareTheLongerLength)
{
    KorvelTest::TemporaryFolder folder;
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("ref.wav").string(), std::vector<double> (2000, 0.1), 44100));
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("dir.wav").string(), std::vector<double> (3000, 0.2), 44100));
    KorvelTracer tracer;
    tracer.setSampleRate (44100.0f);
    tracer.setMaximumBlockSize (64);

    const struct
    {
        const char* key;
        std::string path;
        bool ok;
    } cases[] = {
        { "AudioDirect", folder.path ("dir.wav").string(), true },
        { "AudioReference", folder.path ("missing.wav").string(), false },
        { "AudioReference", folder.path ("ref.wav").string(), true },
        { "AudioDirect", folder.path ("missing.wav").string(), false },
    };
    for (const auto& c : cases)
    {
        const Result r = set (tracer, c.key, c.path.c_str());
        EXPECT_EQ (r.wasOk(), c.ok) << c.key << " " << c.path;
        if (! c.ok)
        {
            EXPECT_EQ (r.getMessage(), String ("Error loading the file"));
        }
        EXPECT_EQ (tracer.getProcessingState(), ProcessingMode::Active);
    }
    EXPECT_EQ (tracer.getMetadataValue ("AudioDirect").getString(), String (folder.path ("dir.wav").string().c_str()));
    EXPECT_EQ (tracer.getReferenceLoop().getLength(), 3000);
    EXPECT_EQ (tracer.getDirectLoop().getLength(), 3000);
}

TEST (TracerProperties, ALoopFileThatFailsAfterItsHeaderIsNotStored)
{
    KorvelTest::TemporaryFolder folder;
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("good.wav").string(), std::vector<double> (500, 0.25), 44100));
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("cut.wav").string(), std::vector<double> (3000, 0.5), 44100));
    std::filesystem::resize_file (folder.path ("cut.wav"), 200); // the header stays, the samples do not
    KorvelTracer tracer;
    tracer.setSampleRate (44100.0f);
    tracer.setMaximumBlockSize (64);
    ASSERT_TRUE (set (tracer, "AudioReference", folder.path ("good.wav").string().c_str()).wasOk());
    const Result r = set (tracer, "AudioReference", folder.path ("cut.wav").string().c_str());
    EXPECT_EQ (r.getMessage(), String ("Error loading the file"));
    EXPECT_EQ (tracer.getMetadataValue ("AudioReference").getString(),
               String (folder.path ("good.wav").string().c_str()));
    EXPECT_EQ (tracer.getReferenceLoop().getLength(), 500);
    EXPECT_EQ (tracer.getProcessingState(), ProcessingMode::Active);
    tracer.setOutputMode (KorvelTracer::LoopReference);
    std::vector<double> out (64, 0.0);
    tracer.processDoubleMono (out.data(), out.data(), 64);
    EXPECT_EQ (out[10], 0.25);
}

TEST (TracerProperties, NeuralAmpTypeTakesTheCoresAmpAndPreEqOff)
{
    KorvelTracer tracer;
    EXPECT_TRUE (set (tracer, "PlayerAmpType", "PlayerAmpTypeNeuralTracer").wasOk());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FALSE (tracer.getCore (c).isAmplifierOn());
        EXPECT_EQ (tracer.getCore (c).getPreEq().getProcessingMode(), ProcessingMode::Bypass);
    }
    tracer.setParameterValue (2, 1.0f); // "PreEq Status": kept for the modelled amp
    EXPECT_EQ (tracer.getCore (0).getPreEq().getProcessingMode(), ProcessingMode::Bypass);
    tracer.setParameterValue (2, 0.0f);
    tracer.setParameterValue (2, 1.0f);
    EXPECT_TRUE (set (tracer, "PlayerAmpType", "PlayerAmpTypeKorvelTracer").wasOk());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (tracer.getCore (c).isAmplifierOn());
        EXPECT_EQ (tracer.getCore (c).getPreEq().getProcessingMode(), ProcessingMode::Active);
    }
}

namespace
{
// Base64 of native floats, as the matching job writes them.
std::string floatsToBase64 (const std::vector<float>& values)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes (values.size() * 4);
    std::memcpy (bytes.data(), values.data(), bytes.size());
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const uint32_t b0 = bytes[i], b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0u,
                       b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0u;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}
} // namespace

TEST (TracerProperties, MatchingEqIsCheckedOutsideInput)
{
    KorvelTracer tracer;
    const std::string good = floatsToBase64 ({ 44100.0f, 0.5f });
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {
        { "", true },
        { good, true },
        { "not base64!", false },
        { floatsToBase64 ({ 44100.0f }), false },     // a rate and no sample
        { floatsToBase64 ({ 100.0f, 0.5f }), false }, // no audio rate
        { floatsToBase64 ({ 44100.0f, std::nanf ("") }), false },
        { good.substr (0, good.size() - 4), false }, // cut inside the floats
        // Gains: the peak of the magnitude response may reach +24 dB (15.85), no more.
        { floatsToBase64 ({ 44100.0f, 15.8f }), true },
        { floatsToBase64 ({ 44100.0f, 1000.0f }), false },
        { floatsToBase64 ({ 44100.0f, 3e38f }), false },
        { floatsToBase64 ({ 44100.0f, 8.0f, 8.0f }), false }, // +24.1 dB at DC
        // A Barker code: its magnitudes add up to 19.5, yet no frequency is lifted beyond 9.
        { floatsToBase64 (
              { 44100.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, -1.5f, -1.5f, 1.5f, 1.5f, -1.5f, 1.5f, -1.5f, 1.5f }),
          true },
    };
    for (const auto& c : cases)
    {
        const Result r = tracer.setMetadataValue ("MatchingEq", Variant (String (c.text.c_str())));
        EXPECT_EQ (r.wasOk(), c.ok) << c.text;
        if (! c.ok)
        {
            EXPECT_EQ (r.getMessage(), String ("The matching EQ is not a valid impulse response"));
        }
    }
    ASSERT_TRUE (tracer.setMetadataValue ("MatchingEq", Variant (String (good.c_str()))).wasOk());
    EXPECT_TRUE (
        tracer.setMetadataValue ("MatchingEq", Variant (String (floatsToBase64 ({ 44100.0f, 1000.0f }).c_str())))
            .failed());
    EXPECT_EQ (tracer.getMetadataValue ("MatchingEq").getString(), String (good.c_str()));
}

TEST (TracerProperties, MatchingEqScalesTheChainOutput)
{
    KorvelTracer plain, matched;
    for (auto* t : { &plain, &matched })
    {
        t->setSampleRate (44100.0f);
        t->setMaximumBlockSize (64);
    }
    ASSERT_TRUE (matched.setMetadataValue ("MatchingEq", Variant (String (floatsToBase64 ({ 44100.0f, 0.5f }).c_str())))
                     .wasOk());
    std::vector<double> x (64), a (64), b (64);
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 64; ++i)
            x[static_cast<size_t> (i)] = 0.5 * std::sin (2.0 * 3.141592653589793 * 220.0 * (block * 64 + i) / 44100.0);
        plain.processDoubleMono (x.data(), a.data(), 64);
        matched.processDoubleMono (x.data(), b.data(), 64);
    }
    double energy = 0.0;
    for (double v : a)
        energy += v * v;
    ASSERT_GT (energy, 1e-3);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (b[static_cast<size_t> (i)], 0.5 * a[static_cast<size_t> (i)],
                     1e-6 + 1e-5 * std::abs (a[static_cast<size_t> (i)]));
}
