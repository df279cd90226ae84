/*
 * Checks how the processor moves a program's parameter values from older scales to the current
 * ones, going by the program's version number. A helper builds programs with chosen values for
 * three parameters, which are then upgraded alone or together in a bank and read back. The version
 * selects the conversions and, once raised, keeps them from running again, so the tests set it
 * explicitly before upgrading.
 */
#include "framework/programs/Program.h"
#include "framework/programs/ProgramBank.h"
#include "framework/properties/PluginProperties.h"
#include "processor/HostParameterTable.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using Tavrin::Program;

constexpr int outputLevel = KorvelProfilerAudioProcessor::outputLevelSlot;
constexpr int chorusRate = 97;

// The values go in before storeCurrentAsDefaults, so each default starts equal to its value and a
// test can tell whether an upgrade converted both.
Program stored (int version, float p0, float p97, float p113)
{
    Program program ("Old", Korvel::makeHostParameterSchema());
    program.setParameterValue (0, p0);
    program.setParameterValue (chorusRate, p97);
    program.setParameterValue (outputLevel, p113);
    program.storeCurrentAsDefaults();
    program.setVersion (version);
    return program;
}

class UpgradeTest : public ::testing::Test
{
protected:
    // Declared before the processor, so JUCE is up before the processor is built and shuts down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    // The binary's environment keeps the user folders in a temporary tree.
    KorvelProfilerAudioProcessor processor;
};

TEST_F (UpgradeTest, ConvertsTheOldScalesByVersion)
{
    const struct
    {
        int version;
        // Both arrays hold parameter 0, chorus rate, output level. The first and last fit 0.5 + 20
        // log10(2x) / 48, held at 0 from below: 0.25 is -6.02 dB and gives 0.374572, while 0.03 is
        // -24.4 dB, past the -24 dB end, and gives 0.
        float in[3];
        float out[3];
        int versionAfter;
    } cases[] = {
        // Already on today's scales, or marked upgraded: untouched.
        { 100, { 0.5f, 0.5f, 0.25f }, { 0.5f, 0.5f, 0.25f }, 100 },
        { 1620, { 0.5f, 0.5f, 0.25f }, { 0.5f, 0.5f, 0.25f }, 1620 },
        { 2000, { 0.5f, 0.5f, 0.25f }, { 0.5f, 0.5f, 0.25f }, 2000 },
        // All three conversions.
        { 1000, { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.9f, 0.5f }, 1620 },
        { 1000, { 0.25f, 0.0f, 1.0f }, { 0.374572f, 0.0f, 0.625428f }, 1620 },
        { -5, { 0.03f, 1.0f, 0.0f }, { 0.0f, 1.0f, 0.0f }, 1620 },
        // The chorus rate and the output level, then the output level alone.
        { 1300, { 0.25f, 0.5f, 0.25f }, { 0.25f, 0.9f, 0.374572f }, 1620 },
        { 1600, { 0.25f, 0.5f, 0.25f }, { 0.25f, 0.5f, 0.374572f }, 1620 },
    };
    for (const auto& c : cases)
    {
        auto program = stored (c.version, c.in[0], c.in[1], c.in[2]);
        ASSERT_TRUE (processor.upgradeProgram (program).wasOk());
        SCOPED_TRACE (c.version);
        EXPECT_NEAR (program.getParameter (0).value, c.out[0], 1e-5f);
        EXPECT_NEAR (program.getParameter (chorusRate).value, c.out[1], 1e-5f);
        EXPECT_NEAR (program.getParameter (outputLevel).value, c.out[2], 1e-5f);
        // Holds only if the default went through the same conversion as the value.
        EXPECT_EQ (program.getParameter (outputLevel).defaultValue, program.getParameter (outputLevel).value);
        EXPECT_EQ (program.getVersion(), c.versionAfter);
        EXPECT_GE (program.getVersion(), c.version); // versions only go up

        // A second pass changes nothing.
        const float level = program.getParameter (outputLevel).value;
        // Converting again would show: 0.374572 would become about 0.448.
        EXPECT_TRUE (processor.upgradeProgram (program).wasOk());
        EXPECT_EQ (program.getParameter (outputLevel).value, level);
        EXPECT_EQ (program.getVersion(), c.versionAfter);
    }
}

TEST_F (UpgradeTest, ABankUpgradesEachProgram)
{
    const auto schema = Korvel::makeHostParameterSchema();
    Tavrin::ProgramBank bank ("Mixed", schema, &PluginProperties::getInstance());
    bank.addProgram (stored (100, 0.5f, 0.5f, 0.25f), false);
    auto second = stored (1300, 0.5f, 0.5f, 0.25f);
    // Every stored program is named "Old", and the lookups below go by name.
    second.setName ("Second");
    bank.addProgram (second, false);
    auto third = stored (1650, 0.5f, 0.5f, 0.25f);
    third.setName ("Third");
    bank.addProgram (third, false);
    const auto at = [&] (const char* name) -> const Program& { return bank.getProgram (bank.findProgramIndex (name)); };
    // The lambda passes the index on unchecked, so a failed lookup has to stop the test here.
    ASSERT_GE (bank.findProgramIndex ("Old"), 0);
    ASSERT_GE (bank.findProgramIndex ("Second"), 0);
    ASSERT_GE (bank.findProgramIndex ("Third"), 0);
    // The bank stamps what it adds; give them back their stored versions.
    bank.getProgram (bank.findProgramIndex ("Old")).setVersion (100);
    bank.getProgram (bank.findProgramIndex ("Second")).setVersion (1300);
    bank.getProgram (bank.findProgramIndex ("Third")).setVersion (1650);

    EXPECT_TRUE (processor.upgradeProgramBank (bank).wasOk());
    // Version 100 stays as it is even beside a program that is converted.
    EXPECT_FLOAT_EQ (at ("Old").getParameter (chorusRate).value, 0.5f);
    EXPECT_FLOAT_EQ (at ("Second").getParameter (chorusRate).value, 0.9f);
    EXPECT_NEAR (at ("Second").getParameter (outputLevel).value, 0.374572f, 1e-5f);
    EXPECT_FLOAT_EQ (at ("Third").getParameter (outputLevel).value, 0.25f);
    EXPECT_EQ (at ("Old").getVersion(), 100);
    EXPECT_EQ (at ("Second").getVersion(), 1620);
    EXPECT_EQ (at ("Third").getVersion(), 1650);
}
} // namespace
