/*
 * Checks how a bank of programs and the aggregator of banks hold their items, keep a valid
 * selection and pass through JSON. Both containers follow the same rules: adding an item whose
 * name differs only in case replaces the old one, and the current index is -1 when nothing is
 * selected. Round trips write an object, turn it into text, parse that and read it into a second
 * container, so the text form is tested too. Failed reads are checked for leaving the earlier
 * content in place.
 */
#include <gtest/gtest.h>

#include "core/text/JSON.h"
#include "framework/support/JSONText.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

Variant parse (const std::string& text) { return FrameworkTests::parseJSON (text); }

struct BankFixture : ::testing::Test
{
    BankFixture() : descriptor (true), schema ("Default", 2, "Amp")
    {
        // Reading a bank compares its application name with this one, so the JSON texts below must
        // say "Amp" to be accepted.
        descriptor.setName ("Amp");
        descriptor.setMaker ("Maker");
        // Appears as the number 20001 wherever a bank or program carries its version.
        descriptor.setVersion ("2.0.1");
        descriptor.setParameterCount (2);
        schema.addParameter (0, "Gain", ParameterRange(), "", false, 0.5f, 1);
        schema.addParameter (1, "Bass", ParameterRange(), "", false, 0.5f, 1);
    }

    Program named (const char* name, float gain = 0.5f) const
    {
        Program p (name, schema);
        p.setParameterValue (0, gain);
        return p;
    }

    // Builds a bank that passes the name and application checks. An empty programs text leaves the
    // key out, which differs from passing "[]". The extra text goes straight after the application
    // object and must therefore begin with a comma.
    std::string bankText (const std::string& name, const std::string& programs, const std::string& extra = "") const
    {
        return "{\"Name\":\"" + name + "\",\"Application\":{\"Name\":\"Amp\"}" + extra
               + (programs.empty() ? "" : ",\"Programs\":" + programs) + "}";
    }

    AudioApplicationDescriptor descriptor;
    Program schema;
};

TEST_F (BankFixture, NewBankHoldsTheSchemaStampedWithItsNameAndVersion)
{
    // A new bank is not empty: it takes a copy of the schema, selects it, and writes its own name
    // and version into that copy, though the schema had neither set.
    const ProgramBank bank ("Rock", schema, &descriptor);
    ASSERT_EQ (bank.getNumPrograms(), 1);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);
    EXPECT_EQ (bank.getVersion(), 20001);
    EXPECT_EQ (bank.getProgram (0).getBank().toStdString(), "Rock");
    EXPECT_EQ (bank.getProgram (0).getVersion(), 20001);
    EXPECT_EQ (bank.getProgram (0).getName().toStdString(), "Default");
}

TEST_F (BankFixture, WritesTheBankObject)
{
    ProgramBank bank ("Rock", schema, &descriptor);
    // A plain Variant will do, since writing turns it into an object.
    Variant object;
    bank.toJSON (object);
    const std::string text = JSON::toString (object).toStdString();
    // Compares everything before the programs exactly, which fixes the key order and also shows
    // that a bank without metadata writes no "Metadata" key there.
    EXPECT_EQ (text.substr (0, text.find ("\"Programs\"")),
               "{ \"Name\" : \"Rock\", \"Application\" : { \"Name\" : \"Amp\", \"Vendor\" : \"Maker\", \"Version\" : "
               "\"2.0.1\" }, \"Attributes\" : { \"Read Only\" : false, \"Version\" : 20001 }, ");
    // The closing brace in the search text makes sure that the default program index is the last
    // key.
    EXPECT_NE (text.find ("\"Default Program\" : 0 }"), std::string::npos);

    bank.getMetadata().set ("Artist", Variant (String ("X")));
    Variant withMetadata;
    bank.toJSON (withMetadata);
    EXPECT_EQ (withMetadata.getProperty ("Metadata").getProperty ("Artist").getString().toStdString(), "X");
}

TEST_F (BankFixture, RoundTrip)
{
    ProgramBank bank ("Rock", schema, &descriptor);
    // Selected on adding, so the stored index is 1 and cannot be mistaken for the fallback 0.
    bank.addProgram (named ("Lead", 0.9f), true);
    bank.getMetadata().set ("Artist", Variant (String ("X")));
    Variant object;
    bank.toJSON (object);

    ProgramBank read ("Default", schema, &descriptor);
    ASSERT_TRUE (read.fromJSON (parse (JSON::toString (object).toStdString())).wasOk());
    EXPECT_EQ (read.getName().toStdString(), "Rock");
    // Two, not three: reading replaces the schema copy the target bank started with.
    ASSERT_EQ (read.getNumPrograms(), 2);
    EXPECT_EQ (read.getCurrentProgramIndex(), 1);
    EXPECT_EQ (read.getProgram (1).getName().toStdString(), "Lead");
    EXPECT_FLOAT_EQ (read.getProgram (1).getParameter (0).value, 0.9f);
    EXPECT_EQ (read.getProgram (1).getBank().toStdString(), "Rock");
    EXPECT_EQ (read.getMetadata().get ("Artist").getString().toStdString(), "X");
}

TEST_F (BankFixture, ReadErrorsLeaveTheBankAsItWas)
{
    // Valid attributes placed before a later error. If reading applied them as it went, the bank
    // would end up read-only, so all parts must be checked before any is stored.
    const std::string ok = ",\"Attributes\":{\"Read Only\":true}";
    const struct
    {
        std::string json;
        const char* message;
    } cases[] = {
        { "[]", "JSON root is not an Object." },
        { "{\"Name\":1}", "Program Bank Name not valid." },
        { "{\"Name\":\"B\"}", "Application object not present." },
        { "{\"Name\":\"B\",\"Application\":{}}", "Application name not valid." },
        { "{\"Name\":\"B\",\"Application\":{\"Name\":\"amp\"}}", "Application name doesn't match." },
        { bankText ("B", "", ok + ",\"Metadata\":[]"), "Metadata object not valid." },
        { bankText ("B", "{}", ok + ",\"Metadata\":{\"Artist\":\"Y\"}"), "Error parsing programs array." },
    };
    // Each case gets a fresh bank, so that a change made by one failed read cannot hide in the
    // next.
    for (const auto& c : cases)
    {
        ProgramBank bank ("Rock", schema, &descriptor);
        const Result r = bank.fromJSON (parse (c.json));
        EXPECT_EQ (r.getMessage().toStdString(), c.message) << c.json;
        EXPECT_EQ (bank.getName().toStdString(), "Rock") << c.json;
        EXPECT_FALSE (bank.isReadOnly()) << c.json;
        EXPECT_EQ (bank.getMetadata().size(), 0) << c.json;
        // The schema copy from construction is still there; a failed read does not clear the
        // programs first.
        EXPECT_EQ (bank.getNumPrograms(), 1) << c.json;
    }
}

TEST_F (BankFixture, ProgramsAndTheDefaultProgramIndex)
{
    // The stored index counts only if it is an integer within the list: 1 of two programs is used,
    // while the text "2", 7 and -3 fall back to 0. With no programs the index is -1. Entries
    // without a valid name are dropped, so three bad ones leave an empty bank. Reading keeps both
    // "A" and "a", unlike adding a program.
    const struct
    {
        std::string programs;
        std::string extra;
        int count;
        int index;
    } cases[] = {
        { "[]", "", 0, -1 },
        { "", "", 0, -1 },
        { "[{\"Name\":\"A\",\"Parameters\":[]},{\"Name\":\"B\",\"Parameters\":[]}]", ",\"Default Program\":1", 2, 1 },
        { "[{\"Name\":\"A\",\"Parameters\":[]},{\"Name\":\"B\",\"Parameters\":[]}]", ",\"Default Program\":\"2\"", 2,
          0 },
        { "[{\"Name\":\"A\",\"Parameters\":[]},{\"Name\":\"B\",\"Parameters\":[]}]", ",\"Default Program\":7", 2, 0 },
        { "[{\"Name\":\"A\",\"Parameters\":[]}]", ",\"Default Program\":-3", 1, 0 },
        { "[{\"Name\":5,\"Parameters\":[]},{\"Parameters\":[]},3]", ",\"Default Program\":2", 0, -1 },
        { "[{\"Name\":\"A\",\"Parameters\":[]},{\"Name\":\"a\",\"Parameters\":[]}]", "", 2, 0 },
    };
    for (const auto& c : cases)
    {
        ProgramBank bank ("Default", schema, &descriptor);
        const auto json = bankText ("B", c.programs, c.extra);
        ASSERT_TRUE (bank.fromJSON (parse (json)).wasOk()) << json;
        EXPECT_EQ (bank.getNumPrograms(), c.count) << json;
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.index) << json;
    }
}

TEST_F (BankFixture, AddProgramReplacesByNameIgnoringCase)
{
    ProgramBank bank ("Rock", schema, &descriptor);
    // The schema copy has index 0, so "clean" goes to 1 and "Lead" to 2. "Clean" then takes over
    // slot 1 with its own spelling and gain, and the count stays at three.
    bank.addProgram (named ("clean", 0.1f), false);
    bank.addProgram (named ("Lead"), false);
    bank.addProgram (named ("Clean", 0.7f), false);
    ASSERT_EQ (bank.getNumPrograms(), 3);
    EXPECT_EQ (bank.getProgram (1).getName().toStdString(), "Clean");
    EXPECT_FLOAT_EQ (bank.getProgram (1).getParameter (0).value, 0.7f);
    EXPECT_EQ (bank.getProgram (1).getBank().toStdString(), "Rock");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);
    // A replacement can be selected as well: "lead" takes slot 2, and the current index moves
    // there.
    bank.addProgram (named ("lead"), true);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);

    bank.addProgram (named ("alpha"), false);
    // The second argument is the last index itself, not one past it. The order ignores case; by
    // plain character codes "alpha" would come after "Default".
    bank.sortPrograms (0, bank.getNumPrograms() - 1);
    std::vector<std::string> names;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        names.push_back (bank.getProgram (i).getName().toStdString());
    EXPECT_EQ (names, (std::vector<std::string> { "alpha", "Clean", "Default", "lead" }));
}

TEST_F (BankFixture, ReadOnlyBankKeepsItsName)
{
    ProgramBank bank ("Rock", schema, &descriptor);
    // The lock covers the bank name held by the programs too. Once it is lifted, a rename reaches
    // both.
    bank.setReadOnly (true);
    bank.setName ("Pop");
    EXPECT_EQ (bank.getName().toStdString(), "Rock");
    EXPECT_EQ (bank.getProgram (0).getBank().toStdString(), "Rock");
    bank.setReadOnly (false);
    bank.setName ("Pop");
    EXPECT_EQ (bank.getProgram (0).getBank().toStdString(), "Pop");
    // Equality ignores the case of the bank name.
    EXPECT_TRUE (bank == ProgramBank ("pOP", schema, &descriptor));
}

TEST_F (BankFixture, AggregatorRoundTripAndErrors)
{
    ProgramBankAggregator banks (&descriptor);
    EXPECT_EQ (banks.getCurrentBankIndex(), -1);
    banks.addProgramBank (ProgramBank ("Rock", schema, &descriptor), false); // selected: none was current
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    banks.addProgramBank (ProgramBank ("Jazz", schema, &descriptor), false);
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    // Takes the place of "Rock" at index 0, with its own spelling and its two programs.
    ProgramBank replacement ("rock", schema, &descriptor);
    replacement.addProgram (named ("Lead"), true);
    banks.addProgramBank (replacement, true);
    ASSERT_EQ (banks.getNumBanks(), 2);
    EXPECT_EQ (banks.getBank (0).getName().toStdString(), "rock");
    EXPECT_EQ (banks.getBank (0).getNumPrograms(), 2);
    // Index 1 differs from the fallback 0, so the round trip shows that the selection is really
    // stored.
    banks.setCurrentBankIndex (1);

    Variant object;
    banks.toJSON (object);
    // A position of 0 means that the text starts with this, so the list of banks comes first.
    EXPECT_EQ (JSON::toString (object).toStdString().find ("{ \"Program Banks\" : [ { \"Name\" : \"rock\""), 0u);

    ProgramBankAggregator read (&descriptor);
    ASSERT_TRUE (read.fromJSON (parse (JSON::toString (object).toStdString())).wasOk());
    ASSERT_EQ (read.getNumBanks(), 2);
    EXPECT_EQ (read.getCurrentBankIndex(), 1);
    EXPECT_EQ (read.getCurrentProgram()->getBank().toStdString(), "Jazz");

    // These reads go into an aggregator that already holds two banks, which lets the failures be
    // checked for leaving them alone.
    EXPECT_EQ (read.fromJSON (parse ("[]")).getMessage().toStdString(), "JSON root is not an Object.");
    EXPECT_EQ (read.fromJSON (parse ("{}")).getMessage().toStdString(), "Program Banks not found.");
    // Listed banks none of which can be read keep the loaded banks.
    EXPECT_EQ (read.fromJSON (parse ("{\"Program Banks\":[{\"Name\":1},{}]}")).getMessage().toStdString(),
               "Program Banks not found.");
    EXPECT_EQ (read.getNumBanks(), 2);

    // Of four entries two remain: "rock" repeats "Rock" and is dropped, so the first spelling wins
    // here, and the last entry is no bank. The index 9 is out of range and falls back to 0.
    const std::string two = "{\"Program Banks\":[" + bankText ("Rock", "[]") + "," + bankText ("rock", "[]") + ","
                            + bankText ("Pop", "[]") + ",{\"x\":1}],\"Default Program Bank\":9}";
    ASSERT_TRUE (read.fromJSON (parse (two)).wasOk());
    ASSERT_EQ (read.getNumBanks(), 2);
    EXPECT_EQ (read.getBank (0).getName().toStdString(), "Rock");
    EXPECT_EQ (read.getBank (1).getName().toStdString(), "Pop");
    EXPECT_EQ (read.getCurrentBankIndex(), 0);
    EXPECT_EQ (read.getCurrentProgram(), nullptr); // "Programs": [] leaves no program selected

    // An empty list is valid and clears the aggregator, while a list of unreadable entries is an
    // error that keeps the old banks.
    ASSERT_TRUE (read.fromJSON (parse ("{\"Program Banks\":[]}")).wasOk());
    EXPECT_EQ (read.getNumBanks(), 0);
    EXPECT_EQ (read.getCurrentBank(), nullptr);
}

TEST_F (BankFixture, ManyBanksSurviveTheStorageGrowing)
{
    ProgramBankAggregator banks (&descriptor);
    for (int i = 0; i < 40; ++i)
    {
        // Every bank gets its own name, metadata and gain, for example 10/40 = 0.25 for bank 10,
        // so contents mixed up or lost while the storage moves would show.
        ProgramBank bank (String ("Bank ") + String::formatSigned (i, "%i"), schema, &descriptor);
        bank.addProgram (named ("Lead", static_cast<float> (i) / 40.0f), true);
        bank.getMetadata().set ("Index", Variant (i));
        banks.addProgramBank (bank, false);
    }
    ASSERT_EQ (banks.getNumBanks(), 40);
    for (int i = 0; i < 40; ++i)
    {
        auto& bank = banks.getBank (i);
        EXPECT_EQ (bank.getName().toStdString(), "Bank " + std::to_string (i));
        EXPECT_EQ (bank.getMetadata().get ("Index").getInt(), i);
        // Index 1, because the schema copy made with the bank has index 0.
        EXPECT_FLOAT_EQ (bank.getProgram (1).getParameter (0).value, static_cast<float> (i) / 40.0f);
        EXPECT_EQ (bank.getProgram (1).getBank().toStdString(), "Bank " + std::to_string (i));
    }
}

} // namespace

// Removal keeps the current index on the item it named; a removed current item gives way to
// the one before it, or to the next when it was the first, and an emptied set selects none.
TEST_F (BankFixture, RemovalKeepsTheCurrentIndexOnItsItem)
{
    struct Case
    {
        int count, current, removed, expected;
    };
    // With current 2 and removed 0, "C" slides down to index 1. With current 3 and removed 3, "D"
    // is gone and "C" at 2 takes over. Removing index 5 of three items fails and changes nothing.
    for (const auto& c : { Case { 4, 0, 0, 0 }, Case { 4, 3, 3, 2 }, Case { 4, 2, 0, 1 }, Case { 4, 1, 3, 1 },
                           Case { 1, 0, 0, -1 }, Case { 3, 1, 5, 1 } })
    {
        ProgramBank bank ("Bank", schema, &descriptor);
        ProgramBankAggregator banks (&descriptor);
        const char* names[] = { "A", "B", "C", "D" };
        for (int i = 0; i < c.count; ++i)
        {
            bank.addProgram (named (names[i]), false);
            banks.addProgramBank (ProgramBank (names[i], schema, &descriptor), false);
        }
        // Without this the programs would sit one index higher than the banks, and one table could
        // not serve both.
        bank.removeProgram (0); // the schema's own "Default"
        bank.setCurrentProgramIndex (c.current);
        banks.setCurrentBankIndex (c.current);
        const bool valid = c.removed < c.count;
        EXPECT_EQ (bank.removeProgram (c.removed), valid);
        EXPECT_EQ (banks.removeProgramBank (c.removed), valid);
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.expected) << c.current << " " << c.removed;
        EXPECT_EQ (banks.getCurrentBankIndex(), c.expected) << c.current << " " << c.removed;
        EXPECT_EQ (bank.getNumPrograms(), valid ? c.count - 1 : c.count);
        // The name can be compared only if the current item survived; where it was the one
        // removed, the index check has to do.
        if (valid && c.expected >= 0 && c.current != c.removed)
        {
            EXPECT_EQ (bank.getCurrentProgram()->getName(), String (names[c.current]));
        }
    }
}

TEST_F (BankFixture, ProgramsRememberTheirFileThroughCopiesButNotAsSchema)
{
    Program read = named ("Lead");
    // The path is a property of the program in memory: adding to a bank and assignment carry it
    // along.
    read.setSourceFile ("/presets/Amps/Lead.kvup");
    ProgramBank bank ("Amps", schema, &descriptor);
    bank.addProgram (read, false);
    EXPECT_EQ (bank.getProgram (bank.findProgramIndex ("Lead")).getSourceFile(), String ("/presets/Amps/Lead.kvup"));
    Program assigned;
    assigned = read;
    EXPECT_EQ (assigned.getSourceFile(), read.getSourceFile());
    // A program made from another as its schema is a new one, and must not point at the file of
    // its model.
    EXPECT_TRUE (Program ("Fresh", read).getSourceFile().isEmpty());
    Variant json;
    read.toJSON (json);
    // The path stays out of the JSON, so a preset file does not record its own location.
    EXPECT_EQ (JSON::toString (json).toStdString().find ("Lead.kvup"), std::string::npos);
}
