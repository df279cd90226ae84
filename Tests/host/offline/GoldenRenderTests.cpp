/*
 * Takes one rendered buffer through the life of a golden file: missing, written, matched, then
 * compared with a buffer that has one altered sample and with one of another length. The steps
 * depend on each other, since the comparisons after the first need the file written while the
 * update variable is set.
 */
#include "HostTestSupport.h"

#include "support/GoldenRender.h"

#include <cstdlib>

using namespace Korvel::Host;

namespace
{
class GoldenRenderTest : public HostTest::HostFixture
{
};
} // namespace

TEST_F (GoldenRenderTest, GoldenRenderMatchesItselfAndFindsTheSampleThatDiffers)
{
    ::unsetenv ("KORVEL_UPDATE_GOLDEN");
    HostSettings settings;
    settings.layout = HostLayout::monoStereo;
    const auto input = HostTest::sine (1000, { 440.0 });
    HostScript script;
    ASSERT_TRUE (HostScript::parse (R"({"events":[{"sample":500,"type":"param","id":"gain","value":0.5}]})",
                                    settings.sampleRate, script)
                     .wasOk());

    juce::AudioBuffer<float> rendered;
    ASSERT_TRUE (
        KorvelTest::renderThroughHost (HostTest::countingGainFactory(), settings, input, rendered, script, 10).wasOk());
    // The 1000 input samples plus the tail of 10 asked for in the render call.
    ASSERT_EQ (rendered.getNumSamples(), 1010);

    const auto golden = dir.getChildFile ("gain.wav");
    const auto missing = KorvelTest::compareWithGolden (rendered, settings.sampleRate, golden);
    EXPECT_FALSE (missing.matches);
    // A missing golden file must fail and name the variable that creates it, not pass silently.
    EXPECT_NE (missing.problem.find ("KORVEL_UPDATE_GOLDEN"), std::string::npos) << missing.describe();

    ::setenv ("KORVEL_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE (KorvelTest::compareWithGolden (rendered, settings.sampleRate, golden).matches);
    ::unsetenv ("KORVEL_UPDATE_GOLDEN");
    const auto same = KorvelTest::compareWithGolden (rendered, settings.sampleRate, golden);
    EXPECT_TRUE (same.matches) << same.describe();

    auto changed = rendered;
    // One sample on the second channel is moved, so the comparison has to search beyond the first
    // channel to find it.
    changed.setSample (1, 700, changed.getSample (1, 700) + 1.0e-3f);
    const auto differs = KorvelTest::compareWithGolden (changed, settings.sampleRate, golden);
    EXPECT_FALSE (differs.matches);
    EXPECT_EQ (differs.worstChannel, 1);
    EXPECT_EQ (differs.worstSample, 700);
    EXPECT_NEAR (differs.maximumError, 1.0e-3f, 1.0e-6f);
    // The same altered buffer passes once the limit of 0.002 is above its error of 0.001.
    EXPECT_TRUE (KorvelTest::compareWithGolden (changed, settings.sampleRate, golden, { 2.0e-3f, -40.0 }).matches);

    juce::AudioBuffer<float> shorter (2, 1000);
    shorter.clear();
    EXPECT_NE (KorvelTest::compareWithGolden (shorter, settings.sampleRate, golden).problem.find ("1010"),
               std::string::npos);
}
