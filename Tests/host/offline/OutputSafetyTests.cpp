/*
 * Checks what a job does to the file system and to its memory use when outputs, states or inputs
 * are awkward. Tests build links, FIFOs, cut files and altered states in a temporary folder and
 * pass them through run(), which parses a command line and executes the job against the fixture's
 * registry. Results are judged by error text and by whether existing files kept their bytes. The
 * last test calls parseCommandLine and runJob itself because it needs the JobReport for its
 * warnings.
 */
#include "HostTestSupport.h"

#include "host/AudioFileIO.h"
#include "host/OfflineJob.h"
#include "support/HostileFiles.h"
#include "support/TestMarks.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Korvel::Host;

namespace
{
class OutputSafetyTest : public HostTest::HostFixture
{
protected:
    ProcessorRegistry registry;
    // The input that run() names on each call. A test can point it at another file between runs.
    juce::File in;

    // The tests use "gain" for predictable output; "demo-application", "passthrough" and "korvel"
    // come from registerBuiltInProcessors.
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE (registry.add ("gain", HostTest::countingGainFactory()));
        registerBuiltInProcessors (registry);
        in = writeWav ("in.wav", HostTest::sine (2000, { 440.0, 220.0 }));
    }

    // A parse error and a job error come back the same way, so callers tell them apart by the
    // message. The input is already supplied; args must add at least --out.
    juce::Result run (juce::StringArray args, const char* processor = "gain")
    {
        juce::StringArray all { "--processor", processor, "--in", in.getFullPathName() };
        all.addArray (args);
        JobOptions o;
        if (auto r = parseCommandLine (all, o); r.failed())
            return r;
        return runJob (o, registry);
    }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    // Base64 keeps zero bytes and arbitrary binary data comparable as text in EXPECT_EQ.
    static juce::String bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.toBase64Encoding();
    }

    // Counts dot-named files directly in dir, without descending, so a hidden temporary file left
    // behind by a run shows up.
    int leftovers() const { return dir.findChildFiles (juce::File::findFiles, false, ".*").size(); }
};

// stat follows links, so a link to a device reports the device. A path that cannot be examined
// gives 0, which matches none of the S_IS tests.
mode_t modeOf (const juce::String& p)
{
    struct stat info;
    return ::stat (p.toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}
} // namespace

TEST_F (OutputSafetyTest, OutputsThatAreNotRegularFilesAreRefused)
{
    // A device node of our own, never the system's /dev/null: a regression here would
    // replace it for the whole machine. Making one needs root; without it a link to
    // /dev/null stands in, which the host must follow and refuse just the same.
    if (::mknod (path ("device").toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
    {
        ASSERT_EQ (::symlink ("/dev/null", path ("device").toRawUTF8()), 0);
    }
    // An ordinary open of a FIFO for writing blocks until a reader appears, so a host that opened
    // it before checking its type would hang here.
    ASSERT_EQ (::mkfifo (path ("fifo").toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getChildFile ("folder").createDirectory().wasOk());
    // The target "nowhere" is never created, which leaves the link dangling.
    ASSERT_EQ (::symlink (path ("nowhere").toRawUTF8(), path ("dangling").toRawUTF8()), 0);
    struct Case
    {
        juce::String out;
        const char* message;
    };
    const Case cases[] = {
        { path ("device"), "it is a device" },          { path ("fifo"), "it is a FIFO" },
        { path ("folder"), "it is a folder" },          { path ("dangling"), "a link to nothing" },
        { path ("missing/out.wav"), "does not exist" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "--out", c.out });
        ASSERT_TRUE (r.failed()) << c.out;
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
    }
    // A refusal must also leave the node in place: replacing it with a finished WAV would turn its
    // type into a regular file.
    EXPECT_TRUE (S_ISCHR (modeOf (path ("device"))));
    EXPECT_TRUE (S_ISFIFO (modeOf (path ("fifo"))));
    EXPECT_TRUE (S_ISDIR (modeOf (path ("folder"))));
    EXPECT_EQ (leftovers(), 0);
}

TEST_F (OutputSafetyTest, ALinkIsFollowedAndStaysALink)
{
    const auto target = writeText ("real.wav", "earlier output");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path ("link.wav").toRawUTF8()), 0);
    ASSERT_TRUE (run ({ "--out", path ("link.wav") }).wasOk());
    struct stat info;
    // lstat looks at the link itself; stat would report the regular file behind it and could not
    // show that the link survived.
    ASSERT_EQ (::lstat (path ("link.wav").toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    AudioData data;
    // The target held plain text before, so reading 2000 samples from it proves that the audio was
    // written through the link.
    ASSERT_TRUE (readWavFile (target, data).wasOk());
    EXPECT_EQ (data.samples.getNumSamples(), 2000);
}

TEST_F (OutputSafetyTest, NoTwoPathsMayNameTheSameFile)
{
    const auto before = bytesOf (in);
    const auto out = writeText ("out.wav", "earlier output");
    // A hard link has a different path but is the same file, so comparing names or resolving links
    // is not enough to detect it.
    ASSERT_EQ (::link (in.getFullPathName().toRawUTF8(), path ("hard.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (in.getFullPathName().toRawUTF8(), path ("soft.wav").toRawUTF8()), 0);
    // The rows pair the state with the input, the state with the output, and the output with the
    // input through each kind of link. In the last row the file does not exist yet, so there is
    // nothing on disk to compare and the paths themselves must be recognised as equal.
    const juce::StringArray cases[] = {
        { "--out", path ("out.wav"), "--save-state", in.getFullPathName() },
        { "--out", path ("out.wav"), "--save-state", path ("out.wav") },
        { "--out", path ("hard.wav") },
        { "--out", path ("soft.wav") },
        { "--out", path ("new.wav"), "--save-state", path ("./new.wav") },
    };
    for (const auto& args : cases)
    {
        const auto r = run (args);
        ASSERT_TRUE (r.failed()) << args.joinIntoString (" ");
        EXPECT_TRUE (r.getErrorMessage().contains ("name the same file")) << r.getErrorMessage();
    }
    EXPECT_EQ (bytesOf (in), before);
    EXPECT_EQ (out.loadFileAsString(), "earlier output");
    EXPECT_FALSE (dir.getChildFile ("new.wav").exists());
}

TEST_F (OutputSafetyTest, NothingIsWrittenUnlessTheWholeRunSucceeds)
{
    const auto out = writeText ("out.wav", "earlier output");
    const auto state = writeText ("state.bin", "earlier state");
    // Sample 1500 lies within the 2000-sample input, so the position is valid and the unknown
    // parameter is what fails.
    const auto late = writeText ("late.json", R"({"events":[{"sample":1500,"type":"param","id":"nope","value":1}]})");
    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // In the first row the audio path is good and the state path is not; the audio must still stay
    // unwritten.
    const Case cases[] = {
        { { "--out", out.getFullPathName(), "--save-state", path ("missing/state.bin") }, "does not exist" },
        { { "--out", out.getFullPathName(), "--save-state", state.getFullPathName(), "--script",
            late.getFullPathName() },
          "no parameter \"nope\"" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        EXPECT_EQ (out.loadFileAsString(), "earlier output");
        EXPECT_EQ (state.loadFileAsString(), "earlier state");
    }
    EXPECT_EQ (leftovers(), 0);

    // A state updated in place is read whole before it is replaced.
    ASSERT_TRUE (run ({ "--out", out.getFullPathName(), "--save-state", state.getFullPathName() }).wasOk());
    const auto saved = bytesOf (state);
    // Loading from and saving to one path is allowed, unlike the pairs refused in
    // NoTwoPathsMayNameTheSameFile. With no script to change anything, the state that was loaded
    // must come out byte for byte the same.
    ASSERT_TRUE (run ({ "--out", out.getFullPathName(), "--load-state", state.getFullPathName(), "--save-state",
                        state.getFullPathName() })
                     .wasOk());
    EXPECT_EQ (bytesOf (state), saved);
    EXPECT_EQ (leftovers(), 0);
}

TEST_F (OutputSafetyTest, AStateThatCannotBeAppliedFailsTheRun)
{
    const auto out = dir.getChildFile ("out.wav");
    ASSERT_TRUE (
        run ({ "--out", out.getFullPathName(), "--save-state", path ("demo.bin") }, "demo-application").wasOk());
    juce::MemoryBlock demo;
    ASSERT_TRUE (dir.getChildFile ("demo.bin").loadFileAsData (demo));
    ASSERT_GT (demo.getSize(), 2u);
    // Confirms that the last byte is the terminator, so that dropping it below removes no content.
    ASSERT_EQ (static_cast<const char*> (demo.getData())[demo.getSize() - 1], 0);

    // The same state without its final 0 byte still applies.
    dir.getChildFile ("no-nul.bin").replaceWithData (demo.getData(), demo.getSize() - 1);
    EXPECT_TRUE (
        run ({ "--out", out.getFullPathName(), "--load-state", path ("no-nul.bin") }, "demo-application").wasOk());

    // The fixed seed gives the same noise on every run.
    juce::Random random (7);
    juce::MemoryBlock noise (300);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    dir.getChildFile ("random.bin").replaceWithData (noise.getData(), noise.getSize());
    dir.getChildFile ("cut.bin").replaceWithData (demo.getData(), demo.getSize() / 2);
    writeText ("empty.bin", "");
    // Well-formed JSON with another "Model", so it is refused for its owner and not for its
    // syntax.
    writeText ("foreign.bin", R"({"Model":"Other Amp","Name":"Lead","Parameters":[]})");
    struct Case
    {
        const char* file;
        const char* processor;
        const char* message;
    };
    const Case cases[] = {
        { "random.bin", "demo-application", "the processor \"Demo Application\" cannot use this state" },
        { "cut.bin", "demo-application", "the processor \"Demo Application\" cannot use this state" },
        { "empty.bin", "demo-application", "the state is empty" },
        { "foreign.bin", "demo-application", "saved by \"Other Amp\", not by \"Demo Application\"" },
        { "demo.bin", "passthrough", "keeps no state" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "--out", out.getFullPathName(), "--load-state", path (c.file) }, c.processor);
        ASSERT_TRUE (r.failed()) << c.file;
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
    }
}

TEST_F (OutputSafetyTest, InputsAreReadByTheCheckedReader)
{
    // A chunk before the data must not hide a cut, nor may a file short by a few bytes pass.
    juce::MemoryOutputStream image;
    const int frames = 3000, junk = 10000;
    image.write ("RIFF", 4);
    // The sum is 16044 and the whole file 16052 bytes: the sample data starts at 10052, after the
    // junk body that runs from 44 to 10044.
    image.writeInt (4 + 24 + 8 + junk + 8 + frames * 2);
    image.write ("WAVEfmt ", 8);
    image.writeInt (16);
    image.writeShort (1);
    image.writeShort (1);
    image.writeInt (48000);
    image.writeInt (96000);
    image.writeShort (2);
    image.writeShort (16);
    image.write ("JUNK", 4);
    image.writeInt (junk);
    image.writeRepeatedByte (0, (size_t)junk);
    image.write ("data", 4);
    image.writeInt (frames * 2);
    for (int i = 0; i < frames; ++i)
        image.writeShort ((short)(i * 7));
    const auto out = dir.getChildFile ("out.wav");
    // Removing 11000 bytes ends the file at 5052, inside the junk chunk, so the data chunk is
    // never reached. Removing 44 loses 22 frames, and removing 1 loses half of the last sample.
    for (size_t cut : { (size_t)11000, (size_t)44, (size_t)1 })
    {
        in = dir.getChildFile ("cut.wav");
        in.replaceWithData (image.getData(), image.getDataSize() - cut);
        const auto r = run ({ "--out", out.getFullPathName() });
        ASSERT_TRUE (r.failed()) << cut;
        EXPECT_TRUE (r.getErrorMessage().contains ("is truncated")) << r.getErrorMessage();
    }

    // 12-bit samples in 2-byte containers: the block alignment counts, not bits / 8.
    juce::MemoryOutputStream twelve;
    twelve.write ("RIFF", 4);
    twelve.writeInt (4 + 24 + 8 + 200);
    twelve.write ("WAVEfmt ", 8);
    twelve.writeInt (16);
    twelve.writeShort (1);
    twelve.writeShort (1);
    twelve.writeInt (48000);
    twelve.writeInt (96000);
    // Two bytes per frame make the 200 data bytes 100 frames. Taking 12 / 8 as one whole byte
    // would give 200.
    twelve.writeShort (2);
    twelve.writeShort (12);
    twelve.write ("data", 4);
    twelve.writeInt (200);
    // The 12-bit value sits in the upper bits of its 16-bit container, hence the factor 16. The
    // first sample is -50 * 40 = -2000, stored as -32000, and the largest is 31360, so none
    // overflows a short.
    for (int i = 0; i < 100; ++i)
        twelve.writeShort ((short)((i - 50) * 16 * 40));
    in = dir.getChildFile ("twelve.wav");
    in.replaceWithData (twelve.getData(), twelve.getDataSize());
    ASSERT_TRUE (run ({ "--out", out.getFullPathName() }).wasOk());
    AudioData data;
    ASSERT_TRUE (readWavFile (out, data).wasOk());
    EXPECT_EQ (data.samples.getNumSamples(), 100);
    // -2000 / 2048 is -0.9765625, the same as the stored -32000 / 32768.
    EXPECT_FLOAT_EQ (data.samples.getSample (0, 0), -50.0f * 40.0f / 2048.0f);
}

TEST_F (OutputSafetyTest, MemoryDoesNotGrowWithTheLengthOfTheRun)
{
    // Four million samples of tail in stereo float would be 32 MB held at once.
    struct rusage before, after;
    ::getrusage (RUSAGE_SELF, &before);
    const auto out = dir.getChildFile ("long.wav");
    const auto r = run ({ "--out", out.getFullPathName(), "--tail", "4000000", "--block", "4096" });
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ::getrusage (RUSAGE_SELF, &after);
    // 2000 input samples plus the tail make 4002000 frames; at two channels of 4 bytes that is
    // 32016000 bytes. The size shows that the audio was really written, while the limit below
    // allows just 12 MB of growth.
    EXPECT_GT (out.getSize(), 32000000);
    EXPECT_LT (after.ru_maxrss - before.ru_maxrss, 12 * 1024) << "kB"; // ru_maxrss counts kB

    // Two thousand million still fits an int, so the number itself is acceptable, but at 8 bytes a
    // frame it needs about 16 GB and a WAV size field has 32 bits.
    const auto huge = run ({ "--out", out.getFullPathName(), "--tail", "2000000000" });
    ASSERT_TRUE (huge.failed());
    EXPECT_TRUE (huge.getErrorMessage().contains ("would not fit in a WAV file")) << huge.getErrorMessage();
}

// A state naming an external IR that cannot be used still loads (the cabinet plays the unit
// impulse), and the run says which IR and why.
KORVEL_SLOW ("OutputSafetyTest.AnExternalIRThatCannotBeUsedIsNamed");
TEST_F (OutputSafetyTest, AnExternalIRThatCannotBeUsedIsNamed)
{
    // Starts from a state that the processor saved itself, so that the one edited field is the
    // only difference from a state known to load.
    ASSERT_TRUE (run ({ "--out", path ("out.wav"), "--save-state", path ("own.state") }, "korvel").wasOk());
    const juce::String own = dir.getChildFile ("own.state").loadFileAsString();
    const juce::String unset = "\"TracerAmpExternalCabIR1\" : \"\"";
    // Guards the replace below: if the saved spelling or spacing changed, the replace would do
    // nothing and the rows would run without any external IR.
    ASSERT_TRUE (own.contains (unset));
    const struct
    {
        KorvelTest::Hostile kind; // damaged: nothing is made, the file is missing
        const char* name;
        const char* why;
    } cases[] = {
        { KorvelTest::Hostile::deviceLink, "zero.wav", "is not a regular file" },
        { KorvelTest::Hostile::fifo, "pipe.wav", "is not a regular file" },
        { KorvelTest::Hostile::oversized, "huge.wav", "is too large for an impulse response" },
        { KorvelTest::Hostile::damaged, "gone.wav", "does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.kind != KorvelTest::Hostile::damaged)
        {
            ASSERT_TRUE (KorvelTest::makeHostile (c.kind, path (c.name).toStdString()));
        }
        // Edits the untouched text each time, so one row's path never carries into the next.
        dir.getChildFile ("ir.state")
            .replaceWithText (own.replace (unset, "\"TracerAmpExternalCabIR1\" : \"" + path (c.name) + "\""));
        JobOptions o;
        ASSERT_TRUE (parseCommandLine ({ "--processor", "korvel", "--in", in.getFullPathName(), "--out",
                                         path ("out.wav"), "--load-state", path ("ir.state") },
                                       o)
                         .wasOk());
        JobReport report;
        // The job must succeed despite the bad IR; the problem travels in the report and not in
        // the Result.
        ASSERT_TRUE (runJob (o, report, registry).wasOk());
        EXPECT_TRUE (describeRun (o, report).contains (
            "Warning: The external IR of cabinet 1 could not be used: File: " + path (c.name) + " " + c.why))
            << describeRun (o, report);
    }
    // The state as saved names none and gets no warning.
    JobOptions o;
    ASSERT_TRUE (parseCommandLine ({ "--processor", "korvel", "--in", in.getFullPathName(), "--out", path ("out.wav"),
                                     "--load-state", path ("own.state") },
                                   o)
                     .wasOk());
    JobReport report;
    ASSERT_TRUE (runJob (o, report, registry).wasOk());
    // The control case: without it, a warning given on every run would still satisfy the rows
    // above. The warnings are printed on failure to show which one appeared.
    EXPECT_TRUE (report.warnings.isEmpty()) << report.warnings.joinIntoString ("\n");
}
