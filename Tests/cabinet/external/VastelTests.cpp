/*
 * Drives Vastel with WAV files written to a temporary folder, from path validation through loading
 * to processing. A path set as metadata is checked, read, converted, cut and normalised inside
 * setMetadataValue, so the tests can read the loaded response as soon as it returns. Later tests
 * switch Status, Solo and Consolidate between blocks, and finally change paths on one thread while
 * another processes. AudioThreadGuard counts allocations around the processing calls, which must
 * make none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <fstream>
#include <thread>

#include "cabinet/external/Vastel.h"
#include "cabinet/model/CabinetPack.h"
#include "support/AudioThreadGuard.h"
#include "support/TemporaryFolder.h"

using namespace Tavrin;
using V = Vastel<float, 1, InstructionSet::Vector128>;

namespace
{
// Gives each test its own folder, so file names can repeat between tests.
class VastelFiles : public ::testing::Test
{
protected:
    // Writes the samples as a float WAV and returns its full path. The stream closes as the method
    // returns, so the file is complete before a caller loads it.
    std::string write (const std::string& name, const std::vector<float>& samples, int rate)
    {
        const auto bytes = makeFloatWav (samples.data(), static_cast<int> (samples.size()), rate);
        std::ofstream out (folder.path (name), std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        return folder.path (name).string();
    }
    static Variant text (const std::string& s) { return Variant (String (s.c_str())); }

    KorvelTest::TemporaryFolder folder;
};

double absoluteSum (const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += std::fabs (v);
    return s;
}
} // namespace

TEST_F (VastelFiles, ValidationTexts)
{
    V v ("External IR Processor");
    EXPECT_TRUE (v.setMetadataValue ("IRPath0", text ("")).wasOk());
    EXPECT_EQ (v.setMetadataValue ("Foo", text ("")).getMessage(), String ("Unknown Metadata key: Foo"));

    const std::string missing = folder.path ("missing.wav").string();
    EXPECT_EQ (v.setMetadataValue ("IRPath0", text (missing)).getMessage(),
               String (("File: " + missing + " does not exist").c_str()));

    const std::string bogus = folder.path ("text.wav").string();
    // The unnamed stream is destroyed at the end of the statement, which puts the text on disk
    // before the path is tried.
    std::ofstream (bogus) << "this is not audio";
    EXPECT_EQ (v.setMetadataValue ("IRPath0", text (bogus)).getMessage(),
               String (("File: " + bogus + " is not a valid audio format").c_str()));

    // A well-formed WAV without samples gets its own message, distinct from the one for an
    // unreadable format.
    const std::string empty = write ("empty.wav", {}, 44100);
    EXPECT_EQ (v.setMetadataValue ("IRPath0", text (empty)).getMessage(),
               String (("File: " + empty + " is empty").c_str()));

    const std::string silent = write ("silent.wav", std::vector<float> (100, 0.0f), 44100);
    // For silence and for a folder only the failure is checked, not its wording.
    EXPECT_TRUE (v.setMetadataValue ("IRPath0", text (silent)).failed());
    EXPECT_TRUE (v.setMetadataValue ("IRPath0", text (folder.path().string())).failed()); // a folder
}

TEST_F (VastelFiles, LoadsConvertsAndNormalises)
{
    V v ("External IR Processor");
    std::vector<float> ir (1000, 0.0f);
    ir[10] = -0.8f; // the largest negative sample comes first: the IR is inverted
    ir[20] = 0.5f;
    for (int i = 30; i < 1000; ++i)
        ir[i] = 0.001f * std::sin (0.1f * i);
    ASSERT_TRUE (v.setMetadataValue ("IRPath0", text (write ("a.wav", ir, 48000))).wasOk());
    const auto loaded = v.getLoadedImpulseResponse();
    // 1000 samples at 48 kHz last 918.75 samples at 44.1 kHz, which rounds up to 919.
    EXPECT_EQ (loaded.size(), 919u);
    EXPECT_NEAR (absoluteSum (loaded), 4.0, 1e-3);
    // Finds the sample of largest magnitude but keeps its sign. The -0.8 outweighs the 0.5, so a
    // positive result shows that the whole response was inverted.
    float largest = 0.0f;
    for (float x : loaded)
        largest = std::fabs (x) > std::fabs (largest) ? x : largest;
    EXPECT_GT (largest, 0.0f);

    std::vector<float> longIr (30000, 0.0f);
    longIr[0] = 1.0f;
    longIr[25000] = 1.0f; // beyond the cut
    ASSERT_TRUE (v.setMetadataValue ("IRPath0", text (write ("long.wav", longIr, 44100))).wasOk());
    const auto cut = v.getLoadedImpulseResponse();
    EXPECT_EQ (cut.size(), 20000u);
    // The sum of 4 is reached after the cut. Had the pulse at 25000 still counted, the two would
    // share it and this sample would be 2.
    EXPECT_NEAR (cut[0], 4.0f, 1e-5f);
}

TEST_F (VastelFiles, StatusSoloAndConsolidation)
{
    V v ("External IR Processor");
    v.setSampleRate (44100.0f);
    v.setMaximumBlockSize (256);
    std::vector<float> ir (64, 0.0f);
    ir[0] = 1.0f;
    ir[3] = 1.0f;
    ASSERT_TRUE (v.setMetadataValue ("IRPath0", text (write ("b.wav", ir, 44100))).wasOk());
    std::vector<float> x (256, 0.0f), y (256);
    x[0] = 1.0f;
    // An absolute sum of 4 (2 and 2) at the default output level of 0.5.
    v.processFloatMono (x.data(), y.data(), 256);
    EXPECT_NEAR (y[0], 1.0f, 1e-3f);
    EXPECT_NEAR (y[3], 1.0f, 1e-3f);

    // Each switch first blends over 5 ms (221 samples), a block of its own here.
    v.setParameterValue (V::Status, 0.0f);
    v.processFloatMono (x.data(), y.data(), 256);
    // Overwrites y, so the check sees only the block after the blend. The response is 64 samples
    // long and the impulse comes first, so nothing rings on into the next block.
    v.processFloatMono (x.data(), y.data(), 256);
    EXPECT_EQ (y[0], 0.0f);
    // Solo makes the slot audible although Status is still 0.
    v.setParameterValue (V::Solo, 1.0f);
    v.processFloatMono (x.data(), y.data(), 256);
    v.processFloatMono (x.data(), y.data(), 256);
    EXPECT_NEAR (y[0], 1.0f, 1e-3f);

    // Consolidated, the output is the rendered chain.
    v.setParameterValue (V::Consolidate, 1.0f);
    ASSERT_TRUE (v.isConsolidated());
    v.processFloatMono (x.data(), y.data(), 256);
    EXPECT_NEAR (y[0], 1.0f, 1e-3f);
    EXPECT_NEAR (y[3], 1.0f, 1e-3f);

    // A muted slot consolidates to silence and stays silent.
    v.setParameterValue (V::Consolidate, 0.0f);
    // Status is still 0, so dropping Solo mutes the slot before it is rendered again.
    // Consolidation is switched off first so that switching it on makes a new render.
    v.setParameterValue (V::Solo, 0.0f);
    v.setParameterValue (V::Consolidate, 1.0f);
    // Starts after the parameter changes, so only processing is held to zero allocations.
    KorvelTest::AudioThreadGuard guard;
    // No block is set aside for a blend this time: the first one after the switch must already be
    // exactly zero.
    v.processFloatMono (x.data(), y.data(), 256);
    EXPECT_EQ (guard.allocations(), 0);
    for (float s : y)
        ASSERT_EQ (s, 0.0f);
}

TEST_F (VastelFiles, PathChangesAgainstProcessing)
{
    V v ("External IR Processor");
    v.setMaximumBlockSize (128);
    // The two responses differ in length, rate and polarity, so each change of path replaces more
    // than the sample values.
    std::vector<float> a (300, 0.0f), b (700, 0.0f);
    a[0] = 1.0f;
    b[5] = -1.0f;
    const std::string first = write ("first.wav", a, 44100), second = write ("second.wav", b, 48000);
    std::atomic<bool> stop { false };
    std::thread messageThread (
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                // Odd passes load first and even passes load second, so no load repeats the one
                // before it.
                EXPECT_TRUE (v.setMetadataValue ("IRPath0", text (i % 2 ? first : second)).wasOk());
                v.setParameterValue (V::Delay, static_cast<float> (i % 4) / 4.0f);
            }
            // Set only after all 40 loads, which keeps the processing loop below running against
            // them.
            stop = true;
        });
    std::vector<float> x (128, 0.1f), y (128);
    bool finite = true;
    {
        KorvelTest::AudioThreadGuard guard;
        while (! stop)
        {
            v.processFloatMono (x.data(), y.data(), 128);
            // Gathers the result in a flag, checked once the other thread has been joined.
            finite = finite && std::isfinite (y[127]);
        }
        EXPECT_EQ (guard.allocations(), 0);
    }
    messageThread.join();
    EXPECT_TRUE (finite);
}
