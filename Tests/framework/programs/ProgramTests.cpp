/*
 * Checks how a single program writes itself to JSON, reads itself back, and tracks changes and its
 * read-only state. Reading into an existing program matches entries against the parameters and
 * metadata it already has and hands the rest to an optional handler, while building from JSON
 * creates the entries instead. Values read also become the defaults, so a freshly read program
 * counts as unmodified. A failed read must change nothing.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/text/JSON.h"
#include "framework/support/JSONText.h"
#include "framework/programs/Program.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

Variant parse (const std::string& text) { return FrameworkTests::parseJSON (text); }

// Gain, Bass and a NotSaved Tuner parameter; metadata Cab.
Program makeSchema()
{
    // The count of 3 creates placeholder parameters, which the calls below fill in by index.
    Program p ("Clean", 3, "Amp");
    p.addParameter (0, "Gain", ParameterRange(), "", false, 0.5f, 1);
    p.addParameter (1, "Bass", ParameterRange(), "", false, 0.25f, 1);
    p.addParameter (2, "Tuner", ParameterRange(), "", false, 0.0f, 1);
    // Keeps the tuner out of the written JSON.
    p.addParameterFlags (2, ParametricComponent::NotSaved);
    return p;
}

std::vector<std::string> memberNames (const Variant& object)
{
    // Keeps the stored order, which the key order tests rely on. A value that is not an object
    // gives an empty list.
    std::vector<std::string> names;
    if (const auto* members = object.getObject())
        for (int i = 0; i < members->size(); ++i)
            names.push_back ((*members)[i].name.toStdString());
    return names;
}

// Collects what a read could not match. Parameters are kept as "name=value" with the six decimals
// of std::to_string, so 0.25 appears as "=0.250000".
class RecordingHandler : public Program::UnmatchedEntryHandler
{
public:
    void unmatchedParameter (Program&, ParametricComponent::Parameter& p) override
    {
        parameters.push_back (p.name.toStdString() + "=" + std::to_string (p.value));
    }
    void unmatchedMetadata (Program&, ParametricComponent::Metadata& m) override
    {
        metadata.push_back (m.name.toStdString());
    }
    std::vector<std::string> parameters, metadata;
};

TEST (ProgramJSON, WritesTheKeysInOrder)
{
    Program p = makeSchema();
    Variant object;
    p.toJSON (object);
    // The whole text is compared: "Tuner" is absent, and a program without metadata has no
    // "Metadata" key.
    EXPECT_EQ (JSON::toString (object).toStdString(),
               "{ \"Model\" : \"Amp\", \"Name\" : \"Clean\", \"Attributes\" : { \"Read Only\" : false, \"Copyable\" : "
               "true, \"Bank\" : \"\", \"Version\" : 0 }, \"Parameters\" : [ { \"Gain\" : 0.500000 }, { \"Bass\" : "
               "0.250000 } ] }");

    // The key depends on whether there are entries at all, not on whether any is saved, so a
    // single NotSaved entry gives an empty object.
    p.addMetadata ("Hidden", Variant (1));
    p.addMetadataFlags ("Hidden", ParametricComponent::NotSaved);
    Variant withHidden;
    p.toJSON (withHidden);
    ASSERT_TRUE (withHidden.getProperty ("Metadata").isObject());
    EXPECT_EQ (withHidden.getProperty ("Metadata").getObject()->size(), 0);
}

TEST (ProgramJSON, MetadataFollowsTheMapOrder)
{
    Program p = makeSchema();
    for (const char* key : { "TracerAmpTrace", "PreampModel", "MIDI Bindings", "Cabinet", "a", "b", "zz" })
        p.addMetadata (key, Variant (String (key)));
    Variant object;
    p.toJSON (object);

    // The expected order is read from the map itself and not written out, so the test does not
    // depend on where the map places each key.
    std::vector<std::string> expected;
    for (const auto& entry : p.getMetadataMap())
        expected.push_back (entry.key.toStdString());
    EXPECT_EQ (memberNames (object.getProperty ("Metadata")), expected);
    EXPECT_EQ (memberNames (object),
               (std::vector<std::string> { "Model", "Name", "Attributes", "Parameters", "Metadata" }));
}

TEST (ProgramJSON, RoundTripKeepsValuesAndLeavesNotSavedAlone)
{
    Program source = makeSchema();
    source.addMetadata ("Cab", Variant (String ("4x12")));
    // Has an exact binary form and fits in the six decimals written, so it survives the trip
    // through text unchanged.
    source.setParameterValue (0, 0.125f);
    source.setParameterValue (2, 0.9f);
    source.setMetadataValue ("Cab", Variant (String ("2x12")));
    source.setBank ("Rock");
    source.setVersion (20001);
    Variant object;
    source.toJSON (object);

    Program target = makeSchema();
    target.addMetadata ("Cab", Variant (String ("1x12")));
    // The source has 0.9 here, but does not write it. The target's own 0.3 must therefore survive
    // the read.
    target.setParameterValue (2, 0.3f);
    Variant reparsed = parse (JSON::toString (object).toRawUTF8());
    ASSERT_TRUE (target.fromJSON (reparsed).wasOk());
    EXPECT_FLOAT_EQ (target.getParameter (0).value, 0.125f);
    // Reading sets the default along with the value, so a later reset returns to what the file
    // held.
    EXPECT_FLOAT_EQ (target.getParameter (0).defaultValue, 0.125f);
    EXPECT_FLOAT_EQ (target.getParameter (2).value, 0.3f);
    EXPECT_EQ (target.getMetadataEntry ("Cab").value.getString().toStdString(), "2x12");
    EXPECT_EQ (target.getBank().toStdString(), "Rock");
    EXPECT_EQ (target.getVersion(), 20001);
    EXPECT_FALSE (target.isModified());
}

TEST (ProgramJSON, ReadErrors)
{
    // The last two cases hold a valid name and a gain of 0.9 before the bad metadata. The gain
    // must still be 0.5 afterwards, which holds only if everything is checked before anything is
    // applied.
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        { "[1]", "JSON root is not an Object." },
        { "{\"Parameters\":[]}", "Program Name not valid." },
        { "{\"Name\":5,\"Parameters\":[]}", "Program Name not valid." },
        { "{\"Name\":\"X\"}", "Parameters array not valid." },
        { "{\"Name\":\"X\",\"Parameters\":{\"Gain\":1}}", "Parameters array not valid." },
        { "{\"Name\":\"X\",\"Parameters\":[{\"Gain\":0.9}],\"Metadata\":5}", "Metadata object not valid." },
        { "{\"Name\":\"X\",\"Parameters\":[{\"Gain\":0.9}],\"Metadata\":[]}", "Metadata object not valid." },
    };
    for (const auto& c : cases)
    {
        Program p = makeSchema();
        p.setParameterValue (1, 0.75f); // modified, and must stay so
        const Result r = p.fromJSON (parse (c.json));
        EXPECT_FALSE (r.wasOk()) << c.json;
        EXPECT_EQ (r.getMessage().toStdString(), c.message) << c.json;
        // A file that cannot be read changes nothing.
        EXPECT_EQ (p.getName().toStdString(), "Clean") << c.json;
        EXPECT_FLOAT_EQ (p.getParameter (0).value, 0.5f) << c.json;
        EXPECT_TRUE (p.isModified()) << c.json;
    }
}

TEST (ProgramJSON, AttributesAndParameterEntries)
{
    Program p = makeSchema();
    // "gain" does not match "Gain", as case counts here, and of an element with several members
    // only the first is read. Otherwise the gain would end as 0.1 or 0.2 instead of the clamped 1.
    // The bare 5 and the empty object are skipped without an error.
    ASSERT_TRUE (p.fromJSON (parse ("{\"Name\":\"N\",\"Model\":\"M\",\"Attributes\":{\"Read Only\":1,\"Copyable\":0,"
                                    "\"Version\":2.0,\"Bank\":\"B\"},\"Parameters\":[{\"Gain\":3},{\"Bass\":\"3\"},"
                                    "{\"gain\":0.1},{\"Bass\":0.5,\"Gain\":0.2},5,{}]}"))
                     .wasOk());
    EXPECT_EQ (p.getName().toStdString(), "N");
    EXPECT_EQ (p.getModel().toStdString(), "M");
    EXPECT_FALSE (p.isReadOnly()); // an int is not a bool
    EXPECT_TRUE (p.isCopyable());  // only the bool false clears it
    EXPECT_EQ (p.getVersion(), 0); // a double is not an int
    EXPECT_EQ (p.getBank().toStdString(), "B");
    EXPECT_FLOAT_EQ (p.getParameter (0).value, 1.0f); // 3 is clamped
    EXPECT_FLOAT_EQ (p.getParameter (0).defaultValue, 1.0f);
    EXPECT_FLOAT_EQ (p.getParameter (1).value, 0.5f); // the text was skipped, the later element read

    // The counterpart with real bools, which do take effect; -0.5 is clamped to the lower end, 0.
    Program q = makeSchema();
    ASSERT_TRUE (q.fromJSON (parse ("{\"Name\":\"N\",\"Attributes\":{\"Read Only\":true,\"Copyable\":false},"
                                    "\"Parameters\":[{\"Gain\":-0.5}]}"))
                     .wasOk());
    EXPECT_TRUE (q.isReadOnly());
    EXPECT_FALSE (q.isCopyable());
    EXPECT_FLOAT_EQ (q.getParameter (0).value, 0.0f);
}

TEST (ProgramJSON, NonFiniteValuesAreRefused)
{
    // Infinity and NaN are skipped and leave the gain at 0.5. 1e300 is finite as a double though
    // far beyond the range of a float, and has to be clamped to 1.
    for (double bad : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300 })
    {
        Variant json = parse ("{\"Name\":\"N\",\"Parameters\":[]}");
        Variant element;
        // Set directly on the Variant, because JSON text has no notation for infinity or NaN.
        element.setProperty ("Gain", bad);
        json.getArray();
        Variant list = Variant::newArray();
        list.append (element);
        json.setProperty ("Parameters", list);

        Program p = makeSchema();
        ASSERT_TRUE (p.fromJSON (json).wasOk());
        if (std::isfinite (bad))
            EXPECT_FLOAT_EQ (p.getParameter (0).value, 1.0f);
        else
            EXPECT_FLOAT_EQ (p.getParameter (0).value, 0.5f);
        EXPECT_FALSE (std::isnan (p.getParameter (0).value));

        // Building from JSON takes another path than reading into a program: the parameter is
        // created even for a refused value, and its value must still be finite.
        const Program built (json);
        ASSERT_EQ (built.getNumParameters(), 1);
        EXPECT_TRUE (std::isfinite (built.getParameter (0).value));
    }
}

TEST (ProgramJSON, UnmatchedEntriesGoToTheHandler)
{
    Program p = makeSchema();
    p.addMetadata ("Cab", Variant (1));
    RecordingHandler handler;
    // "Gain" and "Cab" match and are applied as usual, so only "Treble" and "Reverb" reach the
    // handler.
    ASSERT_TRUE (p.fromJSON (parse ("{\"Name\":\"N\",\"Parameters\":[{\"Treble\":0.25},{\"Gain\":0.1}],"
                                    "\"Metadata\":{\"Cab\":2,\"Reverb\":true}}"),
                             &handler)
                     .wasOk());
    EXPECT_EQ (handler.parameters, (std::vector<std::string> { "Treble=0.250000" }));
    EXPECT_EQ (handler.metadata, (std::vector<std::string> { "Reverb" }));
    EXPECT_EQ (p.getMetadataEntry ("Cab").value.getInt(), 2);
    EXPECT_EQ (p.getMetadataEntry ("Cab").defaultValue.getInt(), 2);
    // Reporting an entry does not add it; that would be up to the handler.
    EXPECT_FALSE (p.hasMetadata ("Reverb"));
}

TEST (ProgramJSON, BuildingASchemaFromJSON)
{
    // The element 7 is no object, yet it still takes up a place as the placeholder "Parameter 1"
    // with value 0.5, so the indices agree with those of the array.
    const Program p (parse ("{\"Name\":\"T\",\"Model\":\"M\",\"Parameters\":[{\"x\":1},7],\"Metadata\":{\"k\":3}}"));
    EXPECT_EQ (p.getName().toStdString(), "T");
    EXPECT_EQ (p.getModel().toStdString(), "M");
    ASSERT_EQ (p.getNumParameters(), 2);
    EXPECT_EQ (p.getParameter (0).name.toStdString(), "x");
    EXPECT_FLOAT_EQ (p.getParameter (0).value, 1.0f);
    EXPECT_EQ (p.getParameter (1).name.toStdString(), "Parameter 1");
    EXPECT_FLOAT_EQ (p.getParameter (1).value, 0.5f);
    EXPECT_EQ (p.getMetadataEntry ("k").value.getInt(), 3);

    // A constructor has no Result to return, so a failure shows as a program named "Error" without
    // parameters.
    const Program error (parse ("{\"Name\":\"T\",\"Parameters\":{}}"));
    EXPECT_EQ (error.getName().toStdString(), "Error");
    EXPECT_EQ (error.getNumParameters(), 0);
}

TEST (Program, ModifiedAndReadOnly)
{
    Program p = makeSchema();
    p.addMetadata ("Cab", Variant (1));
    EXPECT_FALSE (p.isModified());
    p.setParameterValue (0, 0.5f); // equal: nothing
    p.setMetadataValue ("Cab", Variant (1));
    // Setting metadata the program does not have does nothing and does not mark it as modified.
    p.setMetadataValue ("Missing", Variant (1));
    EXPECT_FALSE (p.isModified());
    p.setMetadataValue ("Cab", Variant (2));
    EXPECT_TRUE (p.isModified());
    p.resetToDefaults (false);
    EXPECT_FALSE (p.isModified());
    EXPECT_EQ (p.getMetadataEntry ("Cab").value.getInt(), 1);

    // Read-only locks the name and the defaults, not the current values: the gain can still move
    // to 0.9, and the program then counts as modified.
    p.setReadOnly (true);
    p.setName ("Renamed");
    p.setParameterDefaultValue (0, 0.9f);
    p.storeCurrentAsDefaults();
    EXPECT_EQ (p.getName().toStdString(), "Clean");
    EXPECT_FLOAT_EQ (p.getParameter (0).defaultValue, 0.5f);
    p.setParameterValue (0, 0.9f);
    EXPECT_TRUE (p.isModified());

    p.setUnsaved (true);
    // Copying takes over the read-only and unsaved flags but starts out unmodified, though the
    // source is modified.
    Program copy (p);
    EXPECT_FALSE (copy.isModified());
    EXPECT_TRUE (copy.isReadOnly());
    EXPECT_TRUE (copy.isUnsaved());
    Program assigned = makeSchema();
    // Gives the target a change of its own, which the assignment has to clear.
    assigned.setParameterValue (1, 0.0f);
    assigned = p;
    EXPECT_FALSE (assigned.isModified());
    EXPECT_FLOAT_EQ (assigned.getParameter (0).value, 0.9f);

    // Using a program as schema drops its read-only and unsaved flags. The default of the new
    // program is 0.9, the current value in the source, whose own default is still 0.5.
    const Program fromSchema ("User", p, "Bank", 7);
    EXPECT_EQ (fromSchema.getName().toStdString(), "User");
    EXPECT_FALSE (fromSchema.isReadOnly());
    EXPECT_FALSE (fromSchema.isUnsaved());
    EXPECT_FLOAT_EQ (fromSchema.getParameter (0).defaultValue, 0.9f);
    EXPECT_EQ (fromSchema.getBank().toStdString(), "Bank");
    EXPECT_EQ (fromSchema.getVersion(), 7);
}

TEST (Program, Placeholders)
{
    // Without any parameter being added, each index has a placeholder named after it, with value
    // and default at 0.5.
    const Program p ("P", 3, "M");
    ASSERT_EQ (p.getNumParameters(), 3);
    EXPECT_EQ (p.getParameter (2).name.toStdString(), "Parameter 2");
    EXPECT_EQ (p.getParameter (2).info.displayName.toStdString(), "Parameter 2");
    EXPECT_FLOAT_EQ (p.getParameter (2).value, 0.5f);
    EXPECT_FLOAT_EQ (p.getParameter (2).defaultValue, 0.5f);
    EXPECT_TRUE (p.isCopyable());
    EXPECT_EQ (p.getModel().toStdString(), "M");
}

} // namespace
