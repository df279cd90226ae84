/*
 * Runs offline audio jobs end to end inside a temporary folder and checks the files, error
 * messages and reports that come out. The fixture puts one processor, "gain", into a registry of
 * its own. Tests build a command line, turn it into JobOptions with parseCommandLine, pass that
 * with the registry to runJob, then read the output back with readWavFile. Failure tests place a
 * text file at the output path first, so that an unwanted write shows as changed content. The
 * command-line test stops after parsing and renders nothing.
 */
#include "HostTestSupport.h"

#include "host/AudioFileIO.h"
#include "host/OfflineJob.h"

#include <unistd.h>

using namespace Korvel::Host;

namespace
{
class OfflineJobTest : public HostTest::HostFixture
{
protected:
    ProcessorRegistry registry;

    // The base SetUp runs first. A failed ASSERT in SetUp makes GoogleTest skip the test body, so
    // the bodies can rely on "gain" being registered.
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE (registry.add ("gain", HostTest::countingGainFactory()));
    }

    // For command lines that are meant to be valid. It uses EXPECT because ASSERT macros return
    // without a value and so cannot be used in a function that returns one; after a parse failure
    // the test is marked failed but still goes on with the options.
    JobOptions parse (juce::StringArray args)
    {
        JobOptions o;
        const auto r = parseCommandLine (args, o);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return o;
    }
};
} // namespace

TEST_F (OfflineJobTest, RegistryRefusesDuplicatesAndEmptyEntries)
{
    // SetUp has already added "gain", so this second add is the duplicate.
    EXPECT_FALSE (registry.add ("gain", HostTest::countingGainFactory()));
    EXPECT_FALSE (registry.add ("", HostTest::countingGainFactory()));
    EXPECT_FALSE (registry.add ("x", nullptr));
    EXPECT_EQ (registry.create ("missing"), nullptr);
    {
        // The registration lasts as long as this object: "temp" can be created inside the braces
        // and is gone after them.
        ScopedProcessorRegistration scoped ("temp", HostTest::countingGainFactory(), registry);
        EXPECT_TRUE (scoped.isRegistered());
        EXPECT_NE (registry.create ("temp"), nullptr);
    }
    EXPECT_FALSE (registry.contains ("temp"));
}

TEST_F (OfflineJobTest, RunsAFileThroughTheProcessorWithScriptAndState)
{
    // The events fall inside blocks on purpose to tell sample-accurate timing from block timing:
    // with --block 128, sample 1000 is offset 104 of block 7 and sample 2000 is offset 80 of block
    // 15.
    const auto input = HostTest::sine (3000, { 440.0 });
    const auto in = writeWav ("in.wav", input);
    const auto script = writeText ("s.json", R"({"events":[{"sample":1000,"type":"param","id":"gain","value":0.5},
                                                         {"sample":2000,"type":"noteOn","note":60}]})");
    const auto state = dir.getChildFile ("state.bin");
    const auto out = dir.getChildFile ("out.wav");
    auto o = parse ({ "--processor", "gain", "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--script",
                      script.getFullPathName(), "--block", "128", "--layout", "mono-stereo", "--save-state",
                      state.getFullPathName(), "--tail", "100" });
    const auto r = runJob (o, registry);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    AudioData result;
    ASSERT_TRUE (readWavFile (out, result).wasOk());
    EXPECT_EQ (result.sampleRate, 48000.0);
    ASSERT_EQ (result.samples.getNumChannels(), 2);
    // 3000 input samples plus the 100 of --tail.
    ASSERT_EQ (result.samples.getNumSamples(), 3100);
    for (int i = 0; i < 3000; ++i)
    {
        // Traced at the edges: sample 999 is the input unchanged, 1000 is half the input, and 2000
        // is half the input plus 0.01 for the one note. Channel 1 is compared with input channel 0
        // because the mono input must reach the second output channel too.
        const float expected = input.getSample (0, i) * (i < 1000 ? 1.0f : 0.5f) + (i < 2000 ? 0.0f : 0.01f);
        ASSERT_FLOAT_EQ (result.samples.getSample (1, i), expected) << i;
    }

    // The saved state carries on into a second run: the note count starts at 1.
    const auto out2 = dir.getChildFile ("out2.wav");
    auto o2 = parse ({ "--processor", "gain", "--in", in.getFullPathName(), "--out", out2.getFullPathName(),
                       "--load-state", state.getFullPathName() });
    ASSERT_TRUE (runJob (o2, registry).wasOk());
    ASSERT_TRUE (readWavFile (out2, result).wasOk());
    // No --layout is given this time, so the output keeps the single channel of the input.
    ASSERT_EQ (result.samples.getNumChannels(), 1);
    // This run has no script, so both the gain of 0.5 and the 0.01 from one counted note can come
    // only from the loaded state.
    EXPECT_FLOAT_EQ (result.samples.getSample (0, 10), input.getSample (0, 10) * 0.5f + 0.01f);
}

TEST_F (OfflineJobTest, BadInputFailsClearlyAndLeavesAnEarlierOutputUntouched)
{
    const auto good = writeWav ("good.wav", HostTest::sine (500, { 440.0, 220.0 }));
    const auto out = writeText ("out.wav", "earlier output");

    juce::MemoryBlock wav;
    ASSERT_TRUE (good.loadFileAsData (wav));
    const auto garbage = writeText ("garbage.wav", "this is not a RIFF file at all, just text");
    auto truncatedHeader = dir.getChildFile ("short-header.wav");
    // Twenty bytes hold the 12-byte RIFF header and one 8-byte chunk header, so no chunk body
    // survives.
    ASSERT_TRUE (truncatedHeader.replaceWithData (wav.getData(), 20));
    auto truncatedData = dir.getChildFile ("short-data.wav");
    ASSERT_TRUE (truncatedData.replaceWithData (wav.getData(), wav.getSize() / 2));
    const auto badScript = writeText ("bad.json", R"({"events":[{"sample":1,"type":"noteOn","note":999}]})");
    // Sample 5000 lies beyond the 500 samples of good.wav, and no tail is asked for. The note
    // itself is in range, so the position is what gets refused.
    const auto lateScript = writeText ("late.json", R"({"events":[{"sample":5000,"type":"noteOn","note":9}]})");

    struct Case
    {
        juce::StringArray extra;
        juce::File input;
        const char* message;
    };
    // Each row breaks one thing. The last row gives --processor a second time and relies on the
    // later value winning; its message lists just "gain" because the fixture's registry holds
    // nothing else.
    const Case cases[] = {
        { {}, dir.getChildFile ("missing.wav"), "cannot find the audio file" },
        { {}, garbage, "is not a WAV or AIFF file" },
        { {}, truncatedHeader, "is truncated or corrupt" },
        { {}, truncatedData, "is truncated" },
        { { "--script", badScript.getFullPathName() }, good, "\"note\" must be an integer" },
        { { "--script", dir.getChildFile ("none.json").getFullPathName() }, good, "cannot find the script" },
        { { "--script", lateScript.getFullPathName() }, good, "past the end" },
        { { "--rate", "44100" }, good, "resample the file first" },
        { { "--load-state", dir.getChildFile ("none.bin").getFullPathName() }, good, "cannot find the state file" },
        { { "--layout", "mono", "--processor", "nothing" }, good, "unknown processor \"nothing\"; known: gain" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        juce::StringArray args { "--processor",        "gain", "--in", c.input.getFullPathName(), "--out",
                                 out.getFullPathName() };
        args.addArray (c.extra);
        const auto r = runJob (parse (args), registry);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        // The same output file serves all rows, so it is checked after each one to show which row
        // touched it.
        EXPECT_EQ (out.loadFileAsString(), "earlier output");
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0);
}

TEST_F (OfflineJobTest, AFileOfTwoToThe31FramesIsRefusedAsTooLong)
{
    // 8-bit mono whose data chunk claims 2^31 frames, backed by a sparse file so that the
    // size check passes: one frame more than an int can count.
    const juce::uint32 frames = 0x80000000u;
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data
    // header, then the samples. The sum fits 32 unsigned bits but not an int, so the cast just
    // carries the bit pattern to writeInt.
    header.writeInt ((int)(frames + 36u));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort (1);
    header.writeInt (48000);
    header.writeInt (48000);
    // One byte per frame makes the data size in bytes equal to the frame count.
    header.writeShort (1);
    header.writeShort (8);
    header.write ("data", 4);
    header.writeInt ((int)frames);
    const auto file = dir.getChildFile ("huge.wav");
    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
    // Extends the 44-byte file to its claimed length without writing the samples.
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t)header.getDataSize() + (off_t)frames), 0);

    AudioData data;
    const auto r = readWavFile (file, data);
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("is too long")) << r.getErrorMessage();
}

TEST_F (OfflineJobTest, CommandLineRejectsBadOptions)
{
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const juce::StringArray base { "--processor", "p", "--in", "a.wav", "--out", "b.wav" };
    // Works on a copy of base, so no row sees another row's options.
    auto with = [&] (juce::StringArray extra)
    {
        auto a = base;
        a.addArray (extra);
        return a;
    };
    // The first three rows are spelled out because they test the required paths themselves. The
    // others append one bad option to a valid base, so nothing else can cause the error. "12x"
    // shows that a number must use up its whole text.
    const Case cases[] = {
        { { "--processor", "p", "--out", "b.wav" }, "missing --in" },
        { { "--processor", "p", "--in", "a.wav" }, "missing --out" },
        { { "--processor", "p", "--in", "a.wav", "--out", "a.wav" }, "must differ" },
        { with ({ "--block", "0" }), "--block" },
        { with ({ "--block", "12x" }), "--block" },
        { with ({ "--rate", "-48000" }), "--rate" },
        { with ({ "--bits", "20" }), "--bits" },
        { with ({ "--layout", "quad" }), "--layout" },
        { with ({ "--tail" }), "needs a value" },
        { with ({ "--frobnicate" }), "unknown option \"--frobnicate\"" },
        { with ({ "--preset" }), "needs a value" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        JobOptions o;
        const auto r = parseCommandLine (c.args, o);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
    }

    const auto o = parse (with ({ "--rate", "48000", "--block", "64", "--layout", "mono", "--bits", "24" }));
    EXPECT_EQ (o.sampleRate, 48000.0);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_TRUE (o.layoutGiven && o.layout == HostLayout::mono);
    EXPECT_EQ (o.bitsPerSample, 24);
    // --help and --list-presets must parse alone, although a normal run is refused without --in
    // and --out.
    EXPECT_TRUE (parse ({ "--help" }).showHelp);
    EXPECT_TRUE (parse ({ "--list-presets" }).listPresets);
    // Parsing keeps the preset text whole, with all its slashes.
    EXPECT_EQ (parse (with ({ "--preset", "Pack/With/Slash/01 Lead" })).preset,
               juce::String ("Pack/With/Slash/01 Lead"));
    // Without --processor the plug-in's own processor runs.
    EXPECT_EQ (parse ({ "--in", "a.wav", "--out", "b.wav" }).processorName, juce::String ("korvel"));
}

TEST_F (OfflineJobTest, APresetNeedsKorvelAndAPackAndPresetName)
{
    const auto in = writeWav ("in.wav", HostTest::sine (500, { 440.0 }));
    const auto out = writeText ("out.wav", "earlier output");
    // The first entry has both a pack and a preset part, so it is refused because the processor is
    // "gain". The others also lack a slash, a preset name or a pack name.
    for (const char* preset : { "Korvel Pell Core/01 Jubilee Maxon High Gain C414", "NoSlash", "Pack/", "/Preset" })
    {
        SCOPED_TRACE (preset);
        const auto r = runJob (parse ({ "--processor", "gain", "--in", in.getFullPathName(), "--out",
                                        out.getFullPathName(), "--preset", preset }),
                               registry);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("--preset")) << r.getErrorMessage();
        EXPECT_EQ (out.loadFileAsString(), "earlier output");
    }
}

TEST_F (OfflineJobTest, ASuccessfulRunSaysWhatItRenderedAndWhetherItClipped)
{
    const auto in = writeWav ("in.wav", HostTest::sine (4800, { 440.0 }));
    const auto out = dir.getChildFile ("out.wav");
    const auto script = writeText ("loud.json", R"({"events":[{"sample":2400,"type":"noteOn","note":60}]})");
    struct Case
    {
        juce::StringArray extra;
        bool clips;
    };
    // The sine peaks at 0.5; each note adds 0.01, so only a gain over full scale clips.
    for (const auto& c : { Case { {}, false }, Case { { "--script", script.getFullPathName() }, false } })
    {
        juce::StringArray args { "--processor", "gain", "--in", in.getFullPathName(), "--out", out.getFullPathName() };
        args.addArray (c.extra);
        const auto options = parse (args);
        JobReport report;
        ASSERT_TRUE (runJob (options, report, registry).wasOk());
        EXPECT_EQ (report.outputSamples, 4800);
        // The tolerance is needed because samples rarely land exactly on the crest of the sine.
        // The note at 2400 leaves 2400 samples, 22 periods of 440 Hz, in which the raised peak of
        // 0.51 can appear.
        EXPECT_NEAR (report.peak, 0.5f + (c.extra.isEmpty() ? 0.0f : 0.01f), 1.0e-3f);
        const auto text = describeRun (options, report);
        EXPECT_TRUE (text.contains ("Rendered 0.10 s of audio (4800 samples at 48000 Hz, 1 channel) through gain"))
            << text;
        EXPECT_TRUE (text.contains ("Latency 0 samples")) << text;
        // Timings differ from run to run, so just the fixed words around them are compared.
        EXPECT_TRUE (text.contains ("Start-up ") && text.contains ("; processing 0.10 s of audio in ")) << text;
        EXPECT_EQ (text.contains ("Warning: the output clipped"), c.clips) << text;
    }

    JobOptions options;
    options.output = out;
    options.bitsPerSample = 24;
    // Filled in by hand, since describeRun needs no job to have run. A peak of 2.0 is 20 * log10
    // (2) = 6.02 dB, printed as +6.0.
    JobReport loud;
    loud.sampleRate = 48000.0;
    loud.outputSamples = 48000;
    loud.peak = 2.0f;
    loud.samplesAtFullScale = 12;
    const auto text = describeRun (options, loud);
    EXPECT_TRUE (text.contains ("Warning: the output clipped: 12 samples at or beyond full scale (peak +6.0 dBFS)"))
        << text;
}
