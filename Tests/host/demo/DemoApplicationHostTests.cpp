/*
 * The demo application is run offline through the host, first directly with a script of timed
 * events and then through parsed command line options with WAV and state files. The fixture
 * supplies the test signal, the script and the settings, and keeps JUCE initialised during each
 * test. The tests compare rendered samples with known gains and saved states byte by byte, with
 * and without a reload in the middle. The last one exchanges states between two different
 * processors and expects each to refuse the other's.
 */
#include "support/TemporaryFolder.h"
#include "host/AudioFileIO.h"
#include "host/DemoApplication.h"
#include "host/OfflineHost.h"
#include "host/OfflineJob.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

using namespace Korvel::Host;

namespace
{
class DemoApplicationHostTest : public ::testing::Test
{
protected:
    // As a fixture member it is built before the test body and destroyed after it, so JUCE objects
    // local to a test live entirely within its lifetime.
    juce::ScopedJuceInitialiser_GUI juceInit;

    static juce::AudioBuffer<float> sine (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float)(0.5 * std::sin (0.01 * i + ch)));
        return buffer;
    }

    static HostScript script (bool withReload)
    {
        // The positions are multiples of the 256 sample block size (1024 is 4 blocks, 3072 is 12),
        // so each event falls on the start of a block.
        juce::String events = R"({"sample":1024,"type":"param","id":"Gain","value":0.5},
                                 {"sample":2048,"type":"cc","controller":7,"value":127},
                                 {"sample":3072,"type":"program","program":1})";
        // The reload comes 1024 samples after the program change, when the new program is already
        // in effect.
        if (withReload)
            events << R"(,{"sample":4096,"type":"reload"})";
        HostScript s;
        // A failed expectation here marks the test as failed but still returns the script.
        EXPECT_TRUE (HostScript::parse ("{\"events\":[" + events + "]}", 48000.0, s).wasOk());
        return s;
    }

    static HostSettings settings()
    {
        HostSettings s;
        s.sampleRate = 48000.0;
        s.blockSize = 256;
        return s;
    }
};
} // namespace

TEST_F (DemoApplicationHostTest, RunsAutomationMidiAndSpecialActionsAndRestoresStateExactly)
{
    const auto input = sine (5000);

    OfflineHost plain (createDemoApplication, settings());
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (plain.process (input, script (false), expected).wasOk());

    // 0 dB, then -6 dB from the automation at 1024, +12 dB from CC 7 at 2048, and the
    // "Quiet" program (-12 dB) from the block after the program change at 3072.
    struct Span
    {
        int from, to;
        float db;
    };
    // The last span starts at 3072 + 256 = 3328 because the program takes effect one block late,
    // whereas the parameter and controller changes apply from their own sample.
    for (auto span : { Span { 0, 1024, 0.0f }, Span { 1024, 2048, -6.0f }, Span { 2048, 3328, 12.0f },
                       Span { 3328, 5000, -12.0f } })
    {
        // -6 dB is a factor of about 0.5 and +12 dB one of about 4, so the 0.5 sine peaks near 2
        // in the third span and must pass without clipping.
        const float g = juce::Decibels::decibelsToGain (span.db);
        for (int i = span.from; i < span.to; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (expected.getSample (ch, i), input.getSample (ch, i) * g, 1e-5f) << "sample " << i;
    }

    OfflineHost reloading (createDemoApplication, settings());
    juce::AudioBuffer<float> actual;
    ASSERT_TRUE (reloading.process (input, script (true), actual).wasOk());
    EXPECT_EQ (reloading.getNumReloads(), 1);
    // Equality is exact here, unlike the tolerance above: a reload must not alter a single sample,
    // including those after 4096 that depend on the restored program.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (plain.getState (a).wasOk());
    ASSERT_TRUE (reloading.getState (b).wasOk());
    EXPECT_EQ (a, b);
    const juce::String text (static_cast<const char*> (a.getData()));
    // Two equal states could both lack the program, so its name is looked up as well.
    EXPECT_TRUE (text.contains ("\"Quiet\"")) << text;
}

TEST_F (DemoApplicationHostTest, IsRegisteredWithTheHostAndRunsFromTheCommandLineOptions)
{
    ProcessorRegistry registry;
    registerBuiltInProcessors (registry);
    ASSERT_TRUE (registry.contains ("demo-application"));

    KorvelTest::TemporaryFolder folder ("korvel-demo");
    const juce::File dir (folder.path().string());
    juce::AudioBuffer<float> mono (1, 2000);
    // A constant input makes the result easy to read: 0.25 at the output means unity gain and 0
    // means muted.
    for (int i = 0; i < 2000; ++i)
        mono.setSample (0, i, 0.25f);
    ASSERT_TRUE (writeWavFile (dir.getChildFile ("in.wav"), mono, 44100.0).wasOk());
    ASSERT_TRUE (dir.getChildFile ("s.json").replaceWithText (
        R"({"events":[{"sample":0,"type":"param","id":"Mute","value":1}]})"));

    // The same options object serves three runs. Fields that are not changed in between, such as
    // the path for saving the state, stay in force.
    JobOptions options;
    ASSERT_TRUE (
        parseCommandLine ({ "--processor", "demo-application", "--in", dir.getChildFile ("in.wav").getFullPathName(),
                            "--out", dir.getChildFile ("out.wav").getFullPathName(), "--layout", "mono-stereo",
                            "--save-state", dir.getChildFile ("state.bin").getFullPathName() },
                          options)
            .wasOk());
    auto r = runJob (options, registry);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    Korvel::Host::AudioData out;
    ASSERT_TRUE (readWavFile (dir.getChildFile ("out.wav"), out).wasOk());
    ASSERT_EQ (out.samples.getNumChannels(), 2);
    // Channel 1 doesn't exist in the mono input, so finding 0.25 there shows that the mono-stereo
    // layout fed both outputs.
    EXPECT_FLOAT_EQ (out.samples.getSample (1, 100), 0.25f);

    // The saved state mutes the second run.
    options.script = dir.getChildFile ("s.json");
    // The script mutes at sample 0, and this run saves its state over the unmuted one of the first
    // run.
    ASSERT_TRUE (runJob (options, registry).wasOk());
    // Without a script, silence in the third run can only come from the loaded state.
    options.script = juce::File();
    options.loadState = dir.getChildFile ("state.bin");
    // A new output name keeps the result apart from the files of the earlier runs.
    options.output = dir.getChildFile ("out2.wav");
    ASSERT_TRUE (runJob (options, registry).wasOk());
    ASSERT_TRUE (readWavFile (dir.getChildFile ("out2.wav"), out).wasOk());
    // getMagnitude without a channel gives the largest absolute value over both channels, so one
    // exact zero covers the whole output.
    EXPECT_EQ (out.samples.getMagnitude (0, 2000), 0.0f);
}

TEST_F (DemoApplicationHostTest, KorvelRefusesTheDemosStateNamingBothAndKeepsItsOwn)
{
    // Before korvel's first instance: its user folders then lie in this temporary tree.
    KorvelTest::TemporarySpecialLocations userFolders;
    ProcessorRegistry registry;
    registerBuiltInProcessors (registry);

    KorvelTest::TemporaryFolder folder ("korvel-foreign");
    const juce::File dir (folder.path().string());
    ASSERT_TRUE (writeWavFile (dir.getChildFile ("in.wav"), sine (1000), 48000.0).wasOk());
    // Runs one job with the common input and output plus the extra arguments. A parse failure is
    // returned like a run failure, so callers check a single result.
    const auto job = [&] (const char* processor, std::initializer_list<juce::String> extra)
    {
        juce::StringArray args { "--processor", processor,
                                 "--in",        dir.getChildFile ("in.wav").getFullPathName(),
                                 "--out",       dir.getChildFile ("out.wav").getFullPathName() };
        for (const auto& a : extra)
            args.add (a);
        JobOptions options;
        const auto parsed = parseCommandLine (args, options);
        return parsed.failed() ? parsed : runJob (options, registry);
    };
    const auto demoState = dir.getChildFile ("demo.state").getFullPathName();
    const auto ownState = dir.getChildFile ("korvel.state");
    ASSERT_TRUE (job ("demo-application", { "--save-state", demoState }).wasOk());
    ASSERT_TRUE (job ("korvel", { "--save-state", ownState.getFullPathName() }).wasOk());
    juce::MemoryBlock own;
    // Korvel's state is read into memory now, because the next run names the same file as its save
    // target.
    ASSERT_TRUE (ownState.loadFileAsData (own));

    // One run that loads the demo's state and would save korvel's after it.
    const auto r = job ("korvel", { "--load-state", demoState, "--save-state", ownState.getFullPathName() });
    // The load has to fail the whole job, not just be skipped, or the run would go on to save.
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("the processor \"Zelv Korvel Pell\" cannot use this state: The state "
                                               "was saved by \"Demo Application\", not by \"Zelv Korvel Pell\"."))
        << r.getErrorMessage();
    // And the other way round: the refusal names the processor that loads it.
    const auto back = job ("demo-application", { "--load-state", ownState.getFullPathName() });
    ASSERT_TRUE (back.failed());
    EXPECT_TRUE (back.getErrorMessage().contains ("the processor \"Demo Application\" cannot use this state: The "
                                                  "state was saved by \"Zelv Korvel Pell\", not by \"Demo "
                                                  "Application\"."))
        << back.getErrorMessage();
    juce::MemoryBlock after;
    ASSERT_TRUE (ownState.loadFileAsData (after));
    // The refused run was asked to save to this file, so unchanged bytes show that it stopped
    // before writing.
    EXPECT_EQ (after, own);

    // Korvel's own state still loads into a new instance, and saves the same again.
    ASSERT_TRUE (
        job ("korvel", { "--load-state", ownState.getFullPathName(), "--save-state", ownState.getFullPathName() })
            .wasOk());
    // A fresh block is needed, since reading into the earlier one would put the new bytes behind
    // the old.
    juce::MemoryBlock again; // loadFileAsData appends
    ASSERT_TRUE (ownState.loadFileAsData (again));
    // The job loads from and saves to one path, so the state must be read completely before the
    // file is replaced.
    EXPECT_EQ (again, own);
}
