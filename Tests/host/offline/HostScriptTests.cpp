/*
 * Feeds JSON text and files to the script parser and loader, checking the parsed events on success
 * and the error text on failure. Parsing takes the sample rate because events may give their time
 * in seconds, and it fills a script passed in by the caller. The later tests cover size, number
 * overflow, trailing text and paths that are not ordinary files.
 */
#include "HostTestSupport.h"
#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

using namespace Korvel::Host;

TEST (HostScript, ParsesEventsInTimeOrderKeepingFileOrderAtEqualTimes)
{
    HostScript s;
    // The events are out of order on purpose. Three of them land on sample 5, one by way of 0.0001
    // * 48000 = 4.8, and must keep the order parameter, note, reload; the two at sample 10 must
    // stay controller, then pitch bend.
    const auto r = HostScript::parse (R"({"tempo": 90, "events":[
        {"sample":10,"type":"cc","controller":7,"value":64,"channel":3},
        {"seconds":0.0001,"type":"param","id":"a","value":1},
        {"sample":5,"type":"noteOn","note":60,"velocity":127},
        {"sample":5,"type":"reload"},
        {"sample":10,"type":"pitchBend","value":0},
        {"sample":0,"type":"program","program":5}]})",
                                      48000.0, s);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (s.tempo, 90.0);
    ASSERT_EQ (s.events.size(), 6u);
    std::vector<juce::int64> times;
    for (const auto& e : s.events)
        times.push_back (e.sample);
    EXPECT_EQ (times, (std::vector<juce::int64> { 0, 5, 5, 5, 10, 10 }));
    EXPECT_TRUE (s.events[0].midi.isProgramChange());
    EXPECT_TRUE (s.events[1].type == HostEvent::Type::parameter); // 0.0001 s at 48 kHz rounds to 5
    EXPECT_TRUE (s.events[2].midi.isNoteOn());
    EXPECT_TRUE (s.events[3].type == HostEvent::Type::reload);
    EXPECT_TRUE (s.events[4].midi.isController());
    EXPECT_EQ (s.events[4].midi.getChannel(), 3);
    EXPECT_TRUE (s.events[5].midi.isPitchWheel());
}

TEST (HostScript, RejectsMalformedScriptsWithAMessageNamingTheFault)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // Event numbers in messages count from 1, and the last case shows that the first faulty event
    // is the one reported. Values such as 1e300 fit no integer type, so they must be refused by
    // range and not cast. In the raw cases 240 starts a system exclusive message, which has no
    // channel, and 144 is a note-on, which takes two data bytes after it.
    const Case cases[] = {
        { "{\"events\": [", "malformed JSON" },
        { "[1, 2]", "must be a JSON object" },
        { R"({"events": 3})", "\"events\" must be an array" },
        { R"({"tempo": 0})", "\"tempo\"" },
        { R"({"events":[7]})", "event 1: must be an object" },
        { R"({"events":[{"type":"noteOn","note":1}]})", "needs \"sample\" or \"seconds\"" },
        { R"({"events":[{"sample":-1,"type":"noteOn","note":1}]})", "non-negative integer" },
        { R"({"events":[{"sample":1.5,"type":"noteOn","note":1}]})", "non-negative integer" },
        { R"({"events":[{"sample":1e300,"type":"noteOn","note":1}]})", "non-negative integer" },
        { R"({"events":[{"sample":1,"type":"noteOn","note":-1e300}]})", "\"note\" must be an integer" },
        { R"({"events":[{"sample":1}]})", "missing \"type\"" },
        { R"({"events":[{"sample":1,"type":"wobble"}]})", "unknown type \"wobble\"" },
        { R"({"events":[{"sample":1,"type":"noteOn"}]})", "missing \"note\"" },
        { R"({"events":[{"sample":1,"type":"noteOn","note":128}]})", "\"note\" must be an integer" },
        { R"({"events":[{"sample":1,"type":"noteOn","note":1,"channel":0}]})", "\"channel\"" },
        { R"({"events":[{"sample":1,"type":"param","value":0.5}]})", "needs \"id\"" },
        { R"({"events":[{"sample":1,"type":"param","id":"g","value":1.5}]})", "from 0 to 1" },
        { R"({"events":[{"sample":1,"type":"param","id":"g"}]})", "from 0 to 1" },
        { R"({"events":[{"sample":1,"type":"raw","bytes":[240,1]}]})", "channel status byte" },
        { R"({"events":[{"sample":1,"type":"raw","bytes":[144,1]}]})", "needs 3 bytes" },
        { R"({"events":[{"sample":1,"type":"raw","bytes":[144,1,300]}]})", "from 0 to 255" },
        { R"({"events":[{"sample":0},{"sample":1,"type":"cc","controller":1}]})", "event 1: missing \"type\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        HostScript s;
        // A tempo that no case sets, so a parser that writes to its output before it has accepted
        // the whole script is noticed.
        s.tempo = 77.0;
        const auto r = HostScript::parse (c.json, 48000.0, s);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        EXPECT_EQ (s.tempo, 77.0); // untouched on failure
    }
}

TEST (HostScript, LoadNamesTheFileInItsErrors)
{
    HostScript s;
    const auto missing = HostScript::load (juce::File ("/nonexistent/korvel/script.json"), 48000.0, s);
    ASSERT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("cannot find the script")) << missing.getErrorMessage();

    // This file exists but holds broken JSON, so the error must carry both the file's name and the
    // parser's own message.
    juce::TemporaryFile temp (".json");
    ASSERT_TRUE (temp.getFile().replaceWithText ("{ nope"));
    const auto bad = HostScript::load (temp.getFile(), 48000.0, s);
    ASSERT_TRUE (bad.failed());
    EXPECT_TRUE (bad.getErrorMessage().contains (temp.getFile().getFileName())) << bad.getErrorMessage();
    EXPECT_TRUE (bad.getErrorMessage().contains ("malformed JSON"));
}

KORVEL_ONE_THREAD ("HostScript.CompactScriptsLoadUpToTheFileCap");
KORVEL_SLOW ("HostScript.CompactScriptsLoadUpToTheFileCap");
TEST (HostScript, CompactScriptsLoadUpToTheFileCap)
{
    // Parameter events written without a blank, 57 bytes each with their comma: 7,000 of them,
    // and as many as the script file's cap holds.
    const std::string event = R"({"sample":000000,"type":"param","id":"a","value":0.1250},)";
    // The count below is worked out from this length, so a change to the event text must keep it
    // or update the number.
    ASSERT_EQ (event.size(), 57u);
    // 64 MiB is 67,108,864 bytes; divided by 57 and less one, that gives 1,177,347 events. With
    // the 12 bytes of text around them the file has 67,108,791 bytes, 73 below the cap.
    for (const size_t count : { size_t (7000), (size_t (64) << 20) / event.size() - 1 })
    {
        SCOPED_TRACE (count);
        std::string text = "{\"events\":[";
        text.reserve (count * event.size() + 16);
        for (size_t i = 0; i < count; ++i)
            text += event;
        // The last event's comma becomes the closing bracket, which keeps the JSON valid; this
        // relies on at least one event.
        text.back() = ']';
        text += "}";
        KorvelTest::TemporaryFolder folder ("korvel-script");
        HostScript s;
        const auto r = HostScript::load (juce::File (folder.write ("script.json", text)), 48000.0, s);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (s.events.size(), count);
    }
}

TEST (HostScript, HostileScriptsAreRefusedWithoutHarm)
{
    struct Case
    {
        std::string json;
        const char* message;
    };
    // The large numbers would look harmless if they wrapped: the first sample is 2^64 + 100 and
    // would become 100, and note 4294967297 is 2^32 + 1 and would become 1. Sample 3000000000 is
    // above the largest 32-bit signed integer. The first case nests 100,000 arrays, which must end
    // in an error and not in an exhausted stack.
    const Case cases[] = {
        { "{\"events\":" + std::string (100000, '[') + std::string (100000, ']') + "}", "nesting depth" },
        { R"({"events":[{"sample":18446744073709551716,"type":"noteOn","note":1}]})", "non-negative integer" },
        { R"({"events":[{"sample":3000000000,"type":"noteOn","note":1}]})", "non-negative integer" },
        { R"({"events":[{"sample":1,"type":"noteOn","note":4294967297}]})", "\"note\" must be an integer" },
        { R"({"events":[{"sample":1,"type":"noteOn","note":-2147483649}]})", "\"note\" must be an integer" },
        { R"({"events":[]} {"events":[]})", "after the end" },
        { R"({"events":[]}garbage)", "after the end" },
        { "", "empty" },
    };
    for (const auto& c : cases)
    {
        // Cut to 80 characters because the nested case is over 200,000 long.
        SCOPED_TRACE (c.json.substr (0, 80));
        HostScript s;
        const auto r = HostScript::parse (juce::String::fromUTF8 (c.json.data(), (int)c.json.size()), 48000.0, s);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
    }

    HostScript s;
    // The accepted side of the limits: a sample one below the largest 32-bit signed integer, with
    // blanks before and a newline after the object.
    ASSERT_TRUE (
        HostScript::parse ("  {\"events\":[{\"sample\":2147483646,\"type\":\"reload\"}]}\n", 48000.0, s).wasOk());
    EXPECT_EQ (s.lastEventSample(), 2147483646);

    // Text hidden behind a 0 byte in the file counts as text after the end.
    juce::TemporaryFile temp (".json");
    const char bytes[] = "{\"events\":[]}\0{\"x\":1}";
    // Subtracting one drops the literal's own terminator but keeps the 0 byte in the middle and
    // the text behind it.
    ASSERT_TRUE (temp.getFile().replaceWithData (bytes, sizeof (bytes) - 1));
    const auto r = HostScript::load (temp.getFile(), 48000.0, s);
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("is not a text file")) << r.getErrorMessage();
}

TEST (HostScript, ScriptsAndStatesThatAreNoRegularFilesOrTooLargeAreRefused)
{
    // Reading a FIFO in the ordinary way waits for a writer, so a loader that did not check the
    // kind of file first could hang here.
    const struct
    {
        KorvelTest::Hostile kind;
        const char* message;
    } cases[] = {
        { KorvelTest::Hostile::fifo, "is not a regular file" },
        { KorvelTest::Hostile::deviceLink, "is not a regular file" },
        { KorvelTest::Hostile::oversized, "is larger than" },
    };
    KorvelTest::TemporaryFolder folder ("korvel-script");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (KorvelTest::nameOf (c.kind));
        ASSERT_TRUE (KorvelTest::makeHostile (c.kind, folder.path ("script.json")));
        // The peak never falls, so the difference is how far the load pushed it above its earlier
        // height. The limit of 64 MB is there to catch a loader that reads the oversized file
        // whole before refusing it.
        const int64_t before = KorvelTest::peakResidentMegabytes();
        HostScript s;
        const auto r = HostScript::load (juce::File (folder / "script.json"), 48000.0, s);
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        EXPECT_LT (KorvelTest::peakResidentMegabytes() - before, 64);
    }
}
