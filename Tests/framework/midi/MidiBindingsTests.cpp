/*
 * Tests how MIDI bindings are read, written, looked up and learned, and how tap tempo turns taps
 * into a value. JSON text or raw MIDI bytes go into a handler built on a three-parameter model,
 * and the tests then inspect lookups, serialised text, the bindings file and the recorded
 * notifications. Bindings live in a preset and a global scope, and a non-empty preset set hides
 * the global one of the same number. Learning, removing or changing the range of a global binding
 * writes the file at once, whereas fromJSON leaves it alone.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/text/JSON.h"
#include "framework/support/JSONText.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/midi/MidiTapTempo.h"
#include "framework/support/TemporaryUserFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

Variant parse (const std::string& text) { return FrameworkTests::parseJSON (text); }

std::string readFile (const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as written, so the text can be compared exactly. A missing file
    // yields an empty string.
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Filled by position in the two callbacks below, so the field order must match them.
struct Change
{
    bool global;
    int target, number, kind;
    float minimum, maximum;
};

// Gain (0), Bass (1) and a parameter named like a special action (2).
struct MidiFixture : ::testing::Test, MidiBindingChangeListener
{
    MidiFixture() : model ("Model", 3, "Test")
    {
        model.addParameter (0, "Gain", ParameterRange(), "", false, 0.5f, 1);
        model.addParameter (1, "Bass", ParameterRange(), "", false, 0.5f, 1);
        // Shares its name with a special action, so that tests can see which of the two a name
        // resolves to.
        model.addParameter (2, "Tuner - Show/Hide", ParameterRange(), "", false, 0.5f, 1);
        // The handler comes after the parameters are added, because bindings refer to them by
        // name.
        handler = std::make_unique<MidiLearnHandler> (model, bindingsFile(), "MIDI Bindings");
        handler->addListener (this);
    }

    // The "user" folder is not created here; saving has to do that.
    File bindingsFile() const { return scratch.file ("user/GlobalMidiBindings.kvmb"); }
    std::filesystem::path bindingsPath() const { return scratch.path() / "user" / "GlobalMidiBindings.kvmb"; }

    // The scope is told by which callback is called, not by an argument, so it is recorded as a
    // flag.
    void midiBindingChanged (MidiBindingChangeBroadcaster&, const MidiBinding& b, int kind) override
    {
        changes.push_back ({ false, b.target, b.number, kind, b.minimum, b.maximum });
    }
    void globalMidiBindingChanged (MidiBindingChangeBroadcaster&, const MidiBinding& b, int kind) override
    {
        changes.push_back ({ true, b.target, b.number, kind, b.minimum, b.maximum });
    }

    Result read (const std::string& json, bool presetScope) { return handler->fromJSON (parse (json), presetScope); }

    std::string scopeText (bool presetScope) const
    {
        Variant v = Variant::newObject();
        handler->toJSON (v, presetScope);
        return JSON::toString (v).toStdString();
    }

    // Keeps the stored order, so comparisons check the order of the bindings as well as their
    // targets.
    std::vector<int> targets (const MidiLearnHandler::Bindings& set) const
    {
        std::vector<int> t;
        for (int i = 0; i < set.size(); ++i)
            t.push_back (set[i].target);
        return t;
    }

    static MidiBinding binding (int global, int target, float minimum = 0.0f, float maximum = 1.0f)
    {
        // Message type and number keep their unbound defaults, 3 and -1, until a learned message
        // supplies them.
        MidiBinding b;
        b.global = global;
        b.target = target;
        b.minimum = minimum;
        b.maximum = maximum;
        return b;
    }

    void learnMessage (unsigned char status, unsigned char number)
    {
        // Three bytes are passed whatever the status, also for a program change, whose number is
        // likewise the second byte.
        const unsigned char bytes[3] = { status, number, 64 };
        handler->learn (bytes, 3);
    }

    void learn (int global, int target, unsigned char status, unsigned char number, Variant data = {})
    {
        MidiBinding b = binding (global, target);
        b.data = data;
        // unbound() as the second argument means that no existing binding is named for
        // replacement.
        handler->armLearning (b, MidiBinding::unbound());
        learnMessage (status, number);
    }

    // Members are destroyed in reverse order: the handler goes before the model it was built on,
    // and the folder goes last.
    KorvelTest::TemporaryFolder scratch;
    Program model;
    std::unique_ptr<MidiLearnHandler> handler;
    std::vector<Change> changes;
};

TEST_F (MidiFixture, WritesOneScope)
{
    EXPECT_EQ (scopeText (false), "{  }");
    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0.25,\"Max\":1}]}", false).wasOk());
    // Fields missing from the input are written out explicitly, here Data as null and Tap as
    // false.
    EXPECT_EQ (scopeText (false),
               "{ \"CC\" : [ { \"7\" : \"Gain\", \"Min\" : 0.250000, \"Max\" : 1.000000, \"Data\" : null, \"Tap\" : "
               "false } ] }");
    EXPECT_EQ (scopeText (true), "{  }");

    ASSERT_TRUE (read ("{\"PC\":[{\"3\":\"Preset - Next\",\"Min\":0.5,\"Max\":1,\"Data\":{\"x\":1}}],"
                       "\"CC\":[{\"9\":\"Tap Tempo\",\"Min\":100,\"Max\":2000,\"Tap\":true}]}",
                       true)
                     .wasOk());
    // The input named PC first, but CC is written first whatever the input order.
    EXPECT_EQ (scopeText (true),
               "{ \"CC\" : [ { \"9\" : \"Tap Tempo\", \"Min\" : 100.000000, \"Max\" : 2000.000000, \"Data\" : null, "
               "\"Tap\" : true } ], \"PC\" : [ { \"3\" : \"Preset - Next\", \"Min\" : 0.500000, \"Max\" : 1.000000, "
               "\"Data\" : { \"x\" : 1 }, \"Tap\" : false } ] }");
}

TEST_F (MidiFixture, ReadsElementsAndSkipsBadOnes)
{
    // Skipped are 200 and -1 (outside 0 to 127), "x" (no number), the element whose first key is
    // not the number, number 2 (no Min), number 3 (target is no string) and number 4 (unknown
    // name). A space before the number is accepted, one after it is not.
    ASSERT_TRUE (
        read ("{\"CC\":["
              "{\"200\":\"Gain\",\"Min\":0},{\"-1\":\"Gain\",\"Min\":0},{\"x\":\"Gain\",\"Min\":0},"
              "{\"Min\":0,\"1\":\"Gain\"},{\"2\":\"Gain\"},{\"3\":5,\"Min\":0},{\"4\":\"Nobody\",\"Min\":0},"
              "{\"5\":\"Gain\",\"Min\":0.25},"
              "{\"6\":\"Gain\",\"Min\":1.5,\"Max\":-0.5},"
              "{\"7\":\"Tap Tempo\",\"Min\":1.5,\"Max\":-0.5,\"Tap\":true},"
              "{\"8\":\"Gain\",\"Min\":0.1},{\"8\":\"Gain\",\"Min\":0.9},{\"8\":\"Bass\",\"Min\":0},"
              "{\"10\":\"Tuner - Show/Hide\",\"Min\":0},{\" 11\":\"Gain\",\"Min\":0},{\"12 \":\"Gain\",\"Min\":0}"
              "]}",
              false)
            .wasOk());
    const auto& map = handler->getBindingMap (false, MidiBinding::ControlChange);
    // The numbers left are 5, 6, 7, 8, 10 and 11.
    EXPECT_EQ (map.size(), 6);
    for (int skipped : { 1, 2, 3, 4, 12 })
        EXPECT_EQ (handler->getControlChangeBindings (skipped).size(), 0) << skipped;

    // The arguments are scope (1 for global), message type (0 for CC), target and number.
    const auto* noMax = handler->findBinding (1, 0, 0, 5);
    ASSERT_NE (noMax, nullptr);
    EXPECT_FLOAT_EQ (noMax->minimum, 0.25f);
    // A missing Max reads as 0, unlike a newly made binding, whose maximum is 1.
    EXPECT_FLOAT_EQ (noMax->maximum, 0.0f);
    EXPECT_EQ (noMax->global, 1);
    EXPECT_EQ (noMax->messageType, 0);
    EXPECT_EQ (noMax->number, 5);

    const auto* clamped = handler->findBinding (1, 0, 0, 6);
    // Limits of a normal binding are clamped to 0 to 1 one by one, 1.5 to 1 and -0.5 to 0, and not
    // swapped, so the range stays inverted.
    EXPECT_FLOAT_EQ (clamped->minimum, 1.0f);
    EXPECT_FLOAT_EQ (clamped->maximum, 0.0f);
    const auto* tap = handler->findBinding (1, 0, MidiBinding::TapTempo, 7);
    ASSERT_NE (tap, nullptr);
    EXPECT_TRUE (tap->tap);
    // A tap binding keeps its limits unclamped, since they can be values such as 100 and 2000.
    EXPECT_FLOAT_EQ (tap->minimum, 1.5f);
    EXPECT_FLOAT_EQ (tap->maximum, -0.5f);

    // Different targets may share a number; the second "Gain" on 8 is a duplicate and is dropped.
    EXPECT_EQ (targets (handler->getControlChangeBindings (8)), (std::vector<int> { 0, 1 }));
    EXPECT_FLOAT_EQ (handler->findBinding (1, 0, 0, 8)->minimum, 0.1f);                     // the earlier element wins
    EXPECT_EQ (targets (handler->getControlChangeBindings (10)), (std::vector<int> { 2 })); // parameter over action
    EXPECT_EQ (targets (handler->getControlChangeBindings (11)), (std::vector<int> { 0 }));
    // A scope of 2 or a message type of 3 finds nothing and gives null.
    EXPECT_EQ (handler->findBinding (2, 0, 0, 8), nullptr);
    EXPECT_EQ (handler->findBinding (1, 3, 0, 8), nullptr);
}

TEST_F (MidiFixture, ScopeErrorsLeaveTheScopeAsItWas)
{
    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0}]}", true).wasOk());
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        { "[]", "JSON root is not an Object." },
        { "{}", "JSON does not contain any CC or PC binding" },
        { "{\"CC\":null,\"PC\":null}", "JSON does not contain any CC or PC binding" },
        { "{\"CC\":5}", "CC array not valid." },
        { "{\"CC\":[{\"9\":\"Bass\",\"Min\":0}],\"PC\":{}}", "PC array not valid." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (read (c.json, true).getMessage().toStdString(), c.message) << c.json;
        EXPECT_EQ (targets (handler->getControlChangeBindings (7)), (std::vector<int> { 0 })) << c.json;
        EXPECT_EQ (handler->getControlChangeBindings (9).size(), 0) << c.json;
    }
    // An empty array is valid input and clears the scope, unlike an object with no section at all.
    ASSERT_TRUE (read ("{\"CC\":[]}", true).wasOk());
    EXPECT_EQ (handler->getControlChangeBindings (7).size(), 0);
    EXPECT_TRUE (changes.empty()); // loading tells nobody
}

TEST_F (MidiFixture, RoundTripRestoresTheSameSets)
{
    const std::string json = "{\"CC\":[{\"20\":\"Gain\",\"Min\":0.2,\"Max\":0.8},{\"20\":\"Bass\",\"Min\":0},"
                             "{\"64\":\"Tap Tempo\",\"Min\":100,\"Max\":2000,\"Tap\":true}],"
                             "\"PC\":[{\"5\":\"Preset - User selected\",\"Min\":0,\"Data\":{\"Bank\":\"B\"}}]}";
    ASSERT_TRUE (read (json, false).wasOk());
    // The comparison is with the first written text and not with the input, because writing fills
    // in fields the input left out, such as Max.
    const std::string first = scopeText (false);
    ASSERT_TRUE (handler->fromJSON (parse (first), false).wasOk());
    EXPECT_EQ (scopeText (false), first);
    EXPECT_EQ (targets (handler->getControlChangeBindings (20)), (std::vector<int> { 0, 1 }));
}

TEST_F (MidiFixture, PresetSetsHideGlobalOnesOfTheSameNumber)
{
    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Bass\",\"Min\":0},{\"8\":\"Bass\",\"Min\":0}]}", false).wasOk());
    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0}]}", true).wasOk());
    // Number 7 has a preset set, which hides the global Bass; number 8 has none and falls back to
    // the global set.
    EXPECT_EQ (targets (handler->getControlChangeBindings (7)), (std::vector<int> { 0 }));
    EXPECT_EQ (targets (handler->getControlChangeBindings (8)), (std::vector<int> { 1 }));
    // The same number under the other message type is a separate entry, and a number out of range
    // gives an empty set.
    EXPECT_EQ (handler->getProgramChangeBindings (7).size(), 0);
    EXPECT_EQ (handler->getControlChangeBindings (200).size(), 0);

    const MidiBinding removed = handler->removePresetBinding (0, 0, 7);
    EXPECT_EQ (removed.target, 0);
    EXPECT_TRUE (handler->getBindingMap (true, 0).contains (7)); // the empty set stays
    // An empty preset set no longer hides anything, so the global Bass shows again although the
    // key is still in the map.
    EXPECT_EQ (targets (handler->getControlChangeBindings (7)), (std::vector<int> { 1 }));
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_FALSE (changes[0].global);
    EXPECT_EQ (changes[0].kind, MidiBindingChangeListener::Removed);

    EXPECT_EQ (handler->removePresetBinding (0, 0, 7).target, -1); // nothing left: unbound, nobody told
    EXPECT_EQ (changes.size(), 1u);
    // Neither reading JSON nor removing a preset binding has touched the file; the global removal
    // that follows writes it.
    EXPECT_FALSE (std::filesystem::exists (bindingsPath()));
    EXPECT_EQ (handler->removeGlobalBinding (0, 1, 8).number, 8);
    EXPECT_TRUE (std::filesystem::exists (bindingsPath()));
    EXPECT_EQ (readFile (bindingsPath()).find ("\"8\""), std::string::npos);
}

TEST_F (MidiFixture, RangeChangesTheFirstBindingOnly)
{
    ASSERT_TRUE (
        read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0,\"Max\":1},{\"9\":\"Gain\",\"Min\":0,\"Max\":1}]}", false).wasOk());
    // Two numbers hold Gain and the map decides which comes first, so the test asks the map and
    // does not assume 7.
    const auto* first = &handler->getBindingMap (false, 0).begin()->value[0];
    const int firstNumber = first->number;
    // The arguments are target, preset scope, maximum or minimum, and the new value.
    handler->setBindingRange (0, false, true, 0.6f);
    handler->setBindingRange (0, false, false, 1.4f); // unclamped
    EXPECT_FLOAT_EQ (handler->findBinding (1, 0, 0, firstNumber)->maximum, 0.6f);
    EXPECT_FLOAT_EQ (handler->findBinding (1, 0, 0, firstNumber)->minimum, 1.4f);
    // The binding on the other number, 9 if the first was 7, keeps its maximum.
    EXPECT_FLOAT_EQ (handler->findBinding (1, 0, 0, firstNumber == 7 ? 9 : 7)->maximum, 1.0f);
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].kind, MidiBindingChangeListener::MaximumChanged);
    EXPECT_FLOAT_EQ (changes[0].maximum, 0.6f);
    EXPECT_EQ (changes[1].kind, MidiBindingChangeListener::MinimumChanged);
    EXPECT_TRUE (changes[1].global);
    EXPECT_NE (readFile (bindingsPath()).find ("\"Max\" : 0.6"), std::string::npos);

    handler->setBindingRange (1, false, true, 0.5f); // no binding of Bass
    EXPECT_EQ (changes.size(), 2u);
}

TEST_F (MidiFixture, GlobalFile)
{
    const Result missing = handler->loadBindings (scratch.file ("none.kvmb"));
    EXPECT_EQ (missing.getMessage().toStdString(), "File does not exist: " + (scratch.path() / "none.kvmb").string());

    std::ofstream (scratch.path() / "array.kvmb") << "[1, 2]";
    // Valid JSON with the wrong root and text that does not parse give the same message.
    EXPECT_EQ (handler->loadBindings (scratch.file ("array.kvmb")).getMessage().toStdString(),
               "The selected file doesn't contain valid MIDI bindings data");
    std::ofstream (scratch.path() / "broken.kvmb") << "{\"CC\":[";
    EXPECT_EQ (handler->loadBindings (scratch.file ("broken.kvmb")).getMessage().toStdString(),
               "The selected file doesn't contain valid MIDI bindings data");

    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0.5}]}", false).wasOk());
    ASSERT_TRUE (handler->saveBindings().wasOk()); // creates the missing user folder
    const std::string saved = readFile (bindingsPath());
    EXPECT_EQ (saved, scopeText (false));
    for (const auto& entry : std::filesystem::directory_iterator (bindingsPath().parent_path()))
        EXPECT_EQ (entry.path().filename(), "GlobalMidiBindings.kvmb"); // no temporary left

    // This handler has a file of its own but loads from the first one's, so the path to read is
    // independent of the path to save.
    MidiLearnHandler other (model, scratch.file ("other.kvmb"), "MIDI Bindings");
    ASSERT_TRUE (other.loadBindings (bindingsFile()).wasOk());
    EXPECT_EQ (other.findBinding (1, 0, 0, 7)->minimum, 0.5f);

    // A file that cannot be read leaves the loaded bindings.
    EXPECT_FALSE (other.loadBindings (scratch.file ("array.kvmb")).wasOk());
    EXPECT_NE (other.findBinding (1, 0, 0, 7), nullptr);

    // The parent of this path is a plain file, so no folder can be made there and the save has to
    // fail.
    MidiLearnHandler blocked (model, scratch.file ("array.kvmb/x.kvmb"), "MIDI Bindings");
    EXPECT_EQ (blocked.saveBindings().getMessage().toStdString(),
               "Error writing file: " + (scratch.path() / "array.kvmb" / "x.kvmb").string());
}

// An import is strict and saved at once; what it cannot save is not kept in force either.
TEST_F (MidiFixture, ImportIsStrictAndSavedAtOnce)
{
    // One usable and one out-of-range entry, which sets the strict import apart from the lenient
    // load.
    std::ofstream (scratch.path() / "mixed.kvmb")
        << "{\"CC\":[{\"7\":\"Gain\",\"Min\":0},{\"200\":\"Gain\",\"Min\":0}]}";
    std::ofstream (scratch.path() / "good.kvmb") << "{\"PC\":[{\"3\":\"Gain\",\"Min\":0.25}]}";
    ASSERT_TRUE (read ("{\"CC\":[{\"9\":\"Gain\",\"Min\":0.5}]}", false).wasOk());
    const std::string before = scopeText (false);

    EXPECT_EQ (handler->importBindings (scratch.file ("mixed.kvmb")).getMessage().toStdString(),
               "The selected file doesn't contain valid MIDI bindings data");
    // A refused import changes neither the bindings in memory nor the disk.
    EXPECT_EQ (scopeText (false), before);
    EXPECT_FALSE (std::filesystem::exists (bindingsPath()));
    // The start-up load stays lenient: the readable binding is taken.
    MidiLearnHandler lenient (model, scratch.file ("lenient.kvmb"), "MIDI Bindings");
    ASSERT_TRUE (lenient.loadBindings (scratch.file ("mixed.kvmb")).wasOk());
    EXPECT_NE (lenient.findBinding (1, 0, 0, 7), nullptr);

    ASSERT_TRUE (handler->importBindings (scratch.file ("good.kvmb")).wasOk());
    EXPECT_EQ (readFile (bindingsPath()), scopeText (false));
    // An import replaces the whole global scope: program change 3 has arrived and controller 9 is
    // gone.
    EXPECT_NE (handler->findBinding (1, 1, 0, 3), nullptr);
    EXPECT_EQ (handler->findBinding (1, 0, 0, 9), nullptr);

    MidiLearnHandler blocked (model, scratch.file ("good.kvmb/x.kvmb"), "MIDI Bindings");
    ASSERT_TRUE (blocked.fromJSON (parse ("{\"CC\":[{\"9\":\"Gain\",\"Min\":0.5}]}"), false).wasOk());
    EXPECT_EQ (blocked.importBindings (scratch.file ("good.kvmb")).getMessage().toStdString(),
               "Error writing file: " + (scratch.path() / "good.kvmb" / "x.kvmb").string());
    // The import parsed but could not be saved, so the earlier binding on 9 is back and the
    // imported one on 3 is not in force.
    EXPECT_NE (blocked.findBinding (1, 0, 0, 9), nullptr);
    EXPECT_EQ (blocked.findBinding (1, 1, 0, 3), nullptr);

    // Any file takes the global scope the way the global file does.
    ASSERT_TRUE (handler->writeBindings (scratch.file ("copy.kvmb")).wasOk());
    EXPECT_EQ (readFile (scratch.path() / "copy.kvmb"), scopeText (false));
}

TEST_F (MidiFixture, PresetBindingsTravelInTheProgram)
{
    Program program ("P", 1, "Test");
    program.addMetadata ("MIDI Bindings", Variant());
    ASSERT_TRUE (read ("{\"CC\":[{\"7\":\"Gain\",\"Min\":0}]}", true).wasOk());
    handler->storePresetBindings (program);
    // Storing the bindings in the metadata marks the program as modified.
    EXPECT_TRUE (program.isModified());
    EXPECT_EQ (JSON::toString (program.getMetadataEntry ("MIDI Bindings").value).toStdString(), scopeText (true));

    Program without ("Q", 1, "Test");
    // A program without the key is left as it is; storing does not add the entry.
    handler->storePresetBindings (without);
    EXPECT_FALSE (without.hasMetadata ("MIDI Bindings"));

    handler->clearPresetBindings();
    EXPECT_EQ (scopeText (true), "{  }");
}

TEST (MidiBinding, ValuesAndNames)
{
    MidiBinding b;
    EXPECT_EQ (b.target, -1);
    // Type 3 is neither CC (0) nor PC (1), so a new binding matches no message.
    EXPECT_EQ (b.messageType, 3);
    EXPECT_EQ (b.number, -1);
    EXPECT_FLOAT_EQ (b.maximum, 1.0f);
    b.minimum = 0.2f;
    b.maximum = 0.8f;
    // Controller values 0 and 127 give minimum and maximum exactly. With the limits swapped the
    // control runs backwards.
    EXPECT_FLOAT_EQ (b.getControlChangeValue (0), 0.2f);
    EXPECT_FLOAT_EQ (b.getControlChangeValue (127), 0.8f);
    std::swap (b.minimum, b.maximum);
    EXPECT_FLOAT_EQ (b.getControlChangeValue (0), 0.8f);
    EXPECT_FLOAT_EQ (b.getControlChangeValue (127), 0.2f);

    MidiBinding toggle;
    // A program change carries no value, so it toggles: from 0 or 0.5 it goes to the maximum, and
    // from the maximum back to the minimum.
    EXPECT_FLOAT_EQ (toggle.getProgramChangeValue (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (toggle.getProgramChangeValue (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (toggle.getProgramChangeValue (0.0f), 1.0f);

    const char* names[] = { "Preset - Next", "Preset - Previous", "Preset - User selected", "Tuner - Show/Hide",
                            "Tap Tempo" };
    // The names stand in the order of their codes, so "Tap Tempo" at index 4 is 0x10004 and
    // 0x10005 is the first code that is no action.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (MidiBinding::specialTargetFromName (names[i]), 0x10000 + i);
        EXPECT_EQ (MidiBinding::getSpecialTargetName (0x10000 + i).toStdString(), names[i]);
    }
    // Names are matched with their case.
    EXPECT_EQ (MidiBinding::specialTargetFromName ("tap tempo"), -1);
    EXPECT_FALSE (MidiBinding::isSpecialTarget (0x10005));
}

TEST (MidiTapTempo, ThreeTapsWithinTheGapSetTheTarget)
{
    MidiTapTempo taps;
    float value = -1.0f;
    int64_t t = 1000000;
    EXPECT_FALSE (taps.tap (t, 100.0f, 2000.0f, value));
    EXPECT_FALSE (taps.tap (t += 500, 100.0f, 2000.0f, value));
    ASSERT_TRUE (taps.tap (t += 500, 100.0f, 2000.0f, value));
    // Taps 500 apart in a range of 100 to 2000 give (500 - 100) / 1900, about 0.21.
    EXPECT_NEAR (value, 400.0f / 1900.0f, 1e-6f);
    // A gap of 3500 is too long and starts a new series, so three taps are needed again.
    EXPECT_FALSE (taps.tap (t += 3500, 100.0f, 2000.0f, value));
    EXPECT_FALSE (taps.tap (t += 500, 100.0f, 2000.0f, value));
    EXPECT_TRUE (taps.tap (t += 500, 100.0f, 2000.0f, value));
    EXPECT_TRUE (taps.tap (t += 3000, 100.0f, 2000.0f, value)); // 3000 itself is accepted

    const struct
    {
        int64_t gap;
        // 50 and 2500 lie outside the range and end at 0 and 1; 1050 gives (1050 - 100) / 1900 =
        // 0.5.
        float expected;
    } averages[] = { { 50, 0.0f }, { 2500, 1.0f }, { 1050, 0.5f } };
    for (const auto& a : averages)
    {
        // The time starts again from 0 for each case, so the earlier taps must be forgotten first.
        taps.reset();
        taps.tap (0, 100.0f, 2000.0f, value);
        taps.tap (a.gap, 100.0f, 2000.0f, value);
        ASSERT_TRUE (taps.tap (2 * a.gap, 100.0f, 2000.0f, value));
        EXPECT_FLOAT_EQ (value, a.expected) << a.gap;
    }
}

TEST (MidiTapTempo, AnEmptyRangeGivesNoNaN)
{
    MidiTapTempo taps;
    // The range has no width, so a plain division could be 0 / 0. The gaps lie below, on and above
    // its single value.
    for (int64_t gap : { 400, 500, 600 })
    {
        taps.reset();
        float value = -1.0f;
        taps.tap (0, 500.0f, 500.0f, value);
        taps.tap (gap, 500.0f, 500.0f, value);
        ASSERT_TRUE (taps.tap (2 * gap, 500.0f, 500.0f, value));
        EXPECT_FALSE (std::isnan (value));
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
    }
    EXPECT_EQ (&MidiTapTempo::getShared(), &MidiTapTempo::getShared());
}


TEST_F (MidiFixture, LearningAParameterGloballyReplacesAnActionOnItsNumber)
{
    ASSERT_TRUE (read ("{\"CC\":[{\"20\":\"Tuner - Show/Hide\",\"Min\":0}]}", false).wasOk()); // the parameter
    // The text above resolved to parameter 2; this target is the action's code, so the action
    // takes the place of the parameter on 20.
    handler->armLearning (binding (1, MidiBinding::TunerShowHide), MidiBinding::unbound());
    learnMessage (0xB0, 20);
    EXPECT_EQ (targets (handler->getControlChangeBindings (20)), (std::vector<int> { MidiBinding::TunerShowHide }));
    // Drops what the first learning reported, so the count below covers the second one alone.
    changes.clear();

    EXPECT_FALSE (handler->isLearning());
    handler->armLearning (binding (1, 0), MidiBinding::unbound());
    EXPECT_TRUE (handler->isLearning());
    learnMessage (0xB5, 20); // the channel does not matter
    EXPECT_FALSE (handler->isLearning());
    // The parameter does not join the action on the number but takes its place.
    EXPECT_EQ (targets (handler->getControlChangeBindings (20)), (std::vector<int> { 0 }));
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (changes[0].global);
    EXPECT_EQ (changes[0].kind, MidiBindingChangeListener::Learned);
    EXPECT_EQ (changes[0].number, 20);
    EXPECT_EQ (readFile (bindingsPath()), scopeText (false));
}

TEST_F (MidiFixture, LearningAnActionInThePresetScopeClearsItsNumberGlobally)
{
    ASSERT_TRUE (read ("{\"PC\":[{\"5\":\"Gain\",\"Min\":0},{\"5\":\"Bass\",\"Min\":0}]}", false).wasOk());
    ASSERT_TRUE (
        read ("{\"CC\":[{\"1\":\"Preset - Next\",\"Min\":0}],\"PC\":[{\"9\":\"Preset - Next\",\"Min\":0}]}", true)
            .wasOk());
    // 0xC0 is a program change. The action leaves both its old preset numbers, CC 1 and PC 9, and
    // the two global parameters on 5 are cleared as well.
    learn (0, MidiBinding::PresetNext, 0xC0, 5);
    EXPECT_FALSE (handler->getBindingMap (false, 1).contains (5));
    EXPECT_EQ (handler->getControlChangeBindings (1).size(), 0);
    EXPECT_EQ (handler->getProgramChangeBindings (9).size(), 0);
    EXPECT_EQ (targets (handler->getProgramChangeBindings (5)), (std::vector<int> { MidiBinding::PresetNext }));
    EXPECT_FALSE (std::filesystem::exists (bindingsPath())); // nothing global was learned
    // One notification for the learned binding; the bindings cleared along the way are not
    // reported.
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_FALSE (changes[0].global);
}

TEST_F (MidiFixture, UserSelectedPresetsAreKeptApartByTheirData)
{
    Variant a = parse ("{\"Bank\":\"B\",\"Preset\":\"A\"}");
    Variant b = parse ("{\"Bank\":\"B\",\"Preset\":\"Z\"}");
    learn (0, MidiBinding::PresetUserSelected, 0xB0, 10, a);
    // Same action and scope but other data, so this counts as a second binding and the one on 10
    // stays.
    learn (0, MidiBinding::PresetUserSelected, 0xB0, 11, b);
    EXPECT_EQ (handler->getControlChangeBindings (10).size(), 1);
    EXPECT_EQ (handler->getControlChangeBindings (11).size(), 1);
    learn (0, MidiBinding::PresetUserSelected, 0xB0, 12, a); // same data: the binding moves
    EXPECT_EQ (handler->getControlChangeBindings (10).size(), 0);
    EXPECT_EQ (handler->getControlChangeBindings (12).size(), 1);
    EXPECT_EQ (handler->getControlChangeBindings (11).size(), 1);
}

TEST_F (MidiFixture, ParametersMayBeLearnedOnSeveralNumbersAndMovedByRelearning)
{
    learn (0, 0, 0xB0, 1);
    learn (0, 0, 0xB0, 2);
    EXPECT_EQ (handler->getControlChangeBindings (1).size(), 1);
    EXPECT_EQ (handler->getControlChangeBindings (2).size(), 1);

    // A copy, because relearning removes the original from the map.
    MidiBinding listed = *handler->findBinding (0, 0, 0, 1);
    // The second argument names the binding to give up: number 1 goes, 3 is added and 2 is
    // untouched.
    handler->armLearning (binding (0, 0), listed);
    learnMessage (0xB0, 3);
    EXPECT_EQ (handler->getControlChangeBindings (1).size(), 0);
    EXPECT_EQ (handler->getControlChangeBindings (2).size(), 1);
    EXPECT_EQ (handler->getControlChangeBindings (3).size(), 1);

    // Learning again on a number that already holds the parameter keeps the old binding.
    handler->setBindingRange (0, true, true, 0.4f);
    const float kept = handler->findBinding (0, 0, 0, 2)->maximum;
    // The offered range of 0.1 to 0.9 is dropped in favour of the existing binding, yet listeners
    // are still told that it was learned.
    handler->armLearning (binding (0, 0, 0.1f, 0.9f), MidiBinding::unbound());
    learnMessage (0xB0, 2);
    EXPECT_FLOAT_EQ (handler->findBinding (0, 0, 0, 2)->maximum, kept);
    EXPECT_EQ (changes.back().kind, MidiBindingChangeListener::Learned);
}

TEST_F (MidiFixture, OtherMessagesLeaveLearningArmed)
{
    handler->armLearning (binding (0, MidiBinding::TapTempo), MidiBinding::unbound());
    learnMessage (0x90, 60); // note on
    const unsigned char shortMessage[1] = { 0xB0 };
    // One byte carries no controller number, so the message is ignored and learning goes on
    // waiting.
    handler->learn (shortMessage, 1);
    EXPECT_TRUE (handler->isLearning());
    EXPECT_TRUE (changes.empty());
    learnMessage (0xB0, 64);
    EXPECT_FALSE (handler->isLearning());
    const auto* tap = handler->findBinding (0, 0, MidiBinding::TapTempo, 64);
    ASSERT_NE (tap, nullptr);
    EXPECT_TRUE (tap->tap);  // forced on for "Tap Tempo"
    learnMessage (0xB0, 65); // disarmed: ignored
    EXPECT_EQ (handler->getControlChangeBindings (65).size(), 0);
}

TEST_F (MidiFixture, ActionsKeepOneBindingPerScope)
{
    learn (1, MidiBinding::PresetPrevious, 0xB0, 30);
    // An action moves even across message types: learning it on program change 31 takes it off
    // controller 30.
    learn (1, MidiBinding::PresetPrevious, 0xC0, 31);
    EXPECT_EQ (handler->getControlChangeBindings (30).size(), 0);
    EXPECT_EQ (targets (handler->getProgramChangeBindings (31)), (std::vector<int> { MidiBinding::PresetPrevious }));
    EXPECT_NE (readFile (bindingsPath()).find ("\"31\" : \"Preset - Previous\""), std::string::npos);
}

} // namespace
