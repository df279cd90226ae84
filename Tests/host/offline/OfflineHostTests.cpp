/*
 * Runs the counting gain processor inside the offline host and checks block sizes, channel
 * layouts, event timing, saved state and reloads. Scripts are parsed from JSON, handed to the host
 * with an input buffer, and judged both by the output samples and by what the processor recorded.
 * Expected values come from the processor's simple formula, so many comparisons can be exact. Some
 * tests create the instance first to look at it or load state, while others leave that to process.
 */
#include "HostTestSupport.h"

using namespace Korvel::Host;
using HostTest::CountingGain;

namespace
{
class OfflineHostTest : public HostTest::HostFixture
{
protected:
    // The rate matches the one the script helper parses with, so times given in seconds would land
    // on the right samples.
    HostSettings settings (int block = 256, HostLayout layout = HostLayout::stereo)
    {
        HostSettings s;
        s.sampleRate = 48000.0;
        s.blockSize = block;
        s.layout = layout;
        return s;
    }
    static HostScript script (const juce::String& json)
    {
        HostScript s;
        const auto r = HostScript::parse (json, 48000.0, s);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return s;
    }
};
} // namespace

TEST_F (OfflineHostTest, FeedsTheFileInBlocksOfTheChosenSizeAndPreparesAtTheChosenRate)
{
    OfflineHost host (HostTest::countingGainFactory(), settings (256));
    ASSERT_TRUE (host.createInstance().wasOk());
    const auto input = HostTest::sine (1000, { 440.0, 660.0 });
    juce::AudioBuffer<float> output;
    // The tail of 24 brings the run to 1024 samples, exactly four full blocks; it is fed as
    // silence and must come out as zeros.
    ASSERT_TRUE (host.process (input, {}, output, 24).wasOk());

    const auto& p = HostTest::countingGainOf (host);
    EXPECT_EQ (p.preparedRate, 48000.0);
    EXPECT_EQ (p.preparedBlock, 256);
    ASSERT_EQ (p.blocks.size(), 4u);
    const int expected[] = { 256, 256, 256, 256 }; // 1000 + 24 tail
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.blocks[i].samples, expected[i]);
        EXPECT_EQ (p.blocks[i].position, (juce::int64) (256 * i));
    }

    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 1024);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
        for (int i = 1000; i < 1024; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f);
    }
}

TEST_F (OfflineHostTest, AdaptsFileChannelsToTheLayout)
{
    struct Case
    {
        HostLayout layout;
        int fileChannels, outChannels;
    };
    for (auto c : { Case { HostLayout::mono, 1, 1 }, Case { HostLayout::mono, 2, 1 }, Case { HostLayout::stereo, 1, 2 },
                    Case { HostLayout::monoStereo, 1, 2 }, Case { HostLayout::monoStereo, 2, 2 } })
    {
        SCOPED_TRACE (layoutName (c.layout) + " from " + juce::String (c.fileChannels));
        OfflineHost host (HostTest::countingGainFactory(), settings (64, c.layout));
        ASSERT_TRUE (host.createInstance().wasOk());
        // A two-channel file has the same sine on both channels, so averaging them or taking
        // either one gives the expected result, while adding them would double the level and fail.
        auto input = c.fileChannels == 1 ? HostTest::sine (300, { 440.0 }) : HostTest::sine (300, { 440.0, 440.0 });
        juce::AudioBuffer<float> output;
        ASSERT_TRUE (host.process (input, {}, output).wasOk());
        ASSERT_EQ (output.getNumChannels(), c.outChannels);
        for (int ch = 0; ch < c.outChannels; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_NEAR (output.getSample (ch, i), input.getSample (0, i), 1e-6f);
    }
}

TEST_F (OfflineHostTest, RefusesALayoutTheProcessorDoesNotSupport)
{
    struct EqualInOut : CountingGain
    {
        // Allows only equal channel counts, so the one input and two outputs of the mono-stereo
        // layout are turned down.
        bool isBusesLayoutSupported (const BusesLayout& l) const override
        {
            return l.getMainInputChannels() == l.getMainOutputChannels();
        }
    };
    OfflineHost host ([] { return std::make_unique<EqualInOut>(); }, settings (64, HostLayout::monoStereo));
    const auto r = host.createInstance();
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("does not support the mono-stereo layout")) << r.getErrorMessage();
    // A failed creation must not leave a half-configured processor behind in the host.
    EXPECT_EQ (host.getProcessor(), nullptr);
}

TEST_F (OfflineHostTest, ParameterChangesTakeEffectAtTheirExactSample)
{
    OfflineHost host (HostTest::countingGainFactory(), settings (256));
    ASSERT_TRUE (host.createInstance().wasOk());
    // The two events reach the same parameter, first by its ID and then by its index.
    const auto s = script (R"({"events":[{"sample":300,"type":"param","id":"gain","value":0.5},
                                        {"sample":512,"type":"param","index":0,"value":0.25}]})");
    const auto input = HostTest::sine (800, { 440.0, 440.0 });
    juce::AudioBuffer<float> output;
    ASSERT_TRUE (host.process (input, s, output).wasOk());

    for (int i = 0; i < 800; ++i)
    {
        const float g = i < 300 ? 1.0f : (i < 512 ? 0.5f : 0.25f);
        ASSERT_FLOAT_EQ (output.getSample (0, i), input.getSample (0, i) * g) << i;
    }
    // 256 | 44 (to the change at 300) | 212 (to the block end) | 256 | 32
    const auto& blocks = HostTest::countingGainOf (host).blocks;
    std::vector<int> sizes;
    for (auto b : blocks)
        sizes.push_back (b.samples);
    EXPECT_EQ (sizes, (std::vector<int> { 256, 44, 212, 256, 32 }));
    // The third block begins at the change itself, which is what makes a gain read once per block
    // exact. The change at 512 needs no extra cut, as a block starts there anyway.
    EXPECT_EQ (blocks[2].position, 300);
}

TEST_F (OfflineHostTest, DeliversMidiAtTheEventSampleAndAfterSameTimeParameterChanges)
{
    OfflineHost host (HostTest::countingGainFactory(), settings (128));
    ASSERT_TRUE (host.createInstance().wasOk());
    // The first event in the text is the late one, so the script has to be sorted. The raw bytes
    // are a note-on for note 62 at velocity 1, placed on the last sample of the first 128-sample
    // block; the note-off must not be counted.
    const auto s = script (R"({"events":[
        {"sample":700,"type":"noteOn","note":64,"velocity":90},
        {"sample":100,"type":"noteOn","note":60},
        {"sample":100,"type":"noteOff","note":60},
        {"sample":127,"type":"raw","bytes":[144,62,1]},
        {"sample":700,"type":"param","id":"gain","value":0}]})");
    juce::AudioBuffer<float> input (1, 1000);
    input.clear();
    juce::AudioBuffer<float> output;
    ASSERT_TRUE (host.process (input, s, output).wasOk());

    const auto& p = HostTest::countingGainOf (host);
    EXPECT_EQ (p.noteTimes, (std::vector<juce::int64> { 100, 127, 700 }));
    EXPECT_EQ (p.notes, 3);
    // These are the first and last samples of the run and both sides of each note. The input is
    // silent, so the output is just the note count times 0.01, for example 0.02 at sample 699.
    for (int i : { 0, 99, 100, 126, 127, 699, 700, 999 })
    {
        const int count = i < 100 ? 0 : (i < 127 ? 1 : (i < 700 ? 2 : 3));
        EXPECT_FLOAT_EQ (output.getSample (0, i), (float)count * CountingGain::stepPerNote) << i;
    }
}

TEST_F (OfflineHostTest, StateSavedToAFileRestoresIntoANewHost)
{
    // The file is the only link between the two hosts: the first is destroyed at the end of the
    // inner scope, before the second is created.
    const auto stateFile = dir.getChildFile ("state.bin");
    {
        OfflineHost host (HostTest::countingGainFactory(), settings());
        ASSERT_TRUE (host.createInstance().wasOk());
        juce::AudioBuffer<float> input (2, 600), output;
        input.clear();
        ASSERT_TRUE (host.process (input, script (R"({"events":[{"sample":10,"type":"noteOn","note":1},
            {"sample":20,"type":"param","id":"gain","value":0.3}]})"),
                                   output)
                         .wasOk());
        ASSERT_TRUE (host.saveStateToFile (stateFile).wasOk());
    }
    OfflineHost restored (HostTest::countingGainFactory(), settings());
    ASSERT_TRUE (restored.createInstance().wasOk());
    ASSERT_TRUE (restored.loadStateFromFile (stateFile).wasOk());
    const auto& p = HostTest::countingGainOf (restored);
    // The restored host has played nothing, so this count can only have come from the file.
    EXPECT_EQ (p.notes, 1);
    EXPECT_FLOAT_EQ (p.gain->get(), 0.3f);

    const auto missing = restored.loadStateFromFile (dir.getChildFile ("nope.bin"));
    ASSERT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("cannot find the state file"));
}

TEST_F (OfflineHostTest, ReloadMidRunReplacesTheInstanceAndContinuesExactly)
{
    const auto input = HostTest::sine (2000, { 300.0, 500.0 });
    const juce::String events = R"({"sample":50,"type":"noteOn","note":60},
        {"sample":400,"type":"param","id":"gain","value":0.7},
        {"sample":1500,"type":"noteOn","note":61})";

    // The reference run has the same events but no reload. No instance is created beforehand, so
    // process has to make one itself.
    OfflineHost plain (HostTest::countingGainFactory(), settings (256));
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (plain.process (input, script ("{\"events\":[" + events + "]}"), expected).wasOk());

    OfflineHost reloading (HostTest::countingGainFactory(), settings (256));
    ASSERT_TRUE (reloading.createInstance().wasOk());
    juce::AudioBuffer<float> actual;
    ASSERT_TRUE (reloading
                     .process (input, script ("{\"events\":[" + events + R"(,
        {"sample":1000,"type":"reload"}]})"),
                               actual)
                     .wasOk());

    // The reload at 1000 falls inside the block from 768 to 1024, so that block has to be cut
    // there. Gain 0.7 and a count of one note must pass to the new instance, or the output from
    // 1000 on would differ.
    EXPECT_EQ (reloading.getNumReloads(), 1);
    // A new instance: it has seen only the blocks from the reload on.
    EXPECT_EQ (HostTest::countingGainOf (reloading).blocks.front().position, 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (plain.getState (a).wasOk());
    ASSERT_TRUE (reloading.getState (b).wasOk());
    // Both runs end with gain 0.7 and two notes. In the reloading host one of those was restored
    // from state and the other was played at 1500.
    EXPECT_EQ (a, b);
}

TEST_F (OfflineHostTest, ReportsScriptEventsTheProcessorCannotTake)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // All three scripts parse, since the parser knows neither the processor nor the input length;
    // only the run can refuse them. The processor has a single parameter, at index 0, and an input
    // of 100 samples ends at sample 99, so an event at 100 is the first one too late.
    for (auto c :
         { Case { R"({"events":[{"sample":5,"type":"param","id":"volume","value":0.5}]})", "no parameter \"volume\"" },
           Case { R"({"events":[{"sample":5,"type":"param","index":3,"value":0.5}]})", "no parameter number 3" },
           Case { R"({"events":[{"sample":100,"type":"noteOn","note":1}]})", "past the end" } })
    {
        SCOPED_TRACE (c.json);
        OfflineHost host (HostTest::countingGainFactory(), settings());
        juce::AudioBuffer<float> input (2, 100), output;
        input.clear();
        const auto r = host.process (input, script (c.json), output);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
    }
}
