/*
 * Writes preset and bank files into temporary user folders, runs the loaders and the converter
 * over them, and checks the resulting banks, the files on disk and the printed messages. The
 * fixture owns the descriptor, the schema program and the aggregator that the loaders fill, and it
 * empties both folders before and after each test. Data goes from in-memory programs through their
 * JSON form to files, and comes back through the loaders. The gain value serves as the mark that
 * tells which source a program came from.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/text/JSON.h"
#include "framework/programs/ProgramBankFiles.h"
#include "framework/properties/PluginProperties.h"
#include "framework/support/TemporaryUserFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace fs = std::filesystem;

namespace
{

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkTests::TemporaryUserFolder);

fs::path pathOf (const File& f) { return fs::path (f.getFullPathName().toStdString()); }

// The user folders of the plug-in, inside the temporary tree, emptied around every test.
struct BankFilesFixture : ::testing::Test
{
    // The aggregator keeps company with a pointer to the descriptor, so the descriptor has to be
    // declared before it and outlive it.
    BankFilesFixture() : descriptor (true), schema ("Default", 2, "Amp"), banks (&descriptor)
    {
        descriptor.setName ("Amp");
        descriptor.setVersion ("2.0.1");
        descriptor.setParameterCount (2);
        schema.addParameter (0, "Gain", ParameterRange(), "", false, 0.5f, 1);
        schema.addParameter (1, "Bass", ParameterRange(), "", false, 0.5f, 1);
        presets = pathOf (PluginProperties::getUserPresetsFolder());
        legacy = pathOf (PluginProperties::getInstance().getBanksFolder());
        // Emptying the folders here as well as in the destructor keeps files left by an aborted
        // run out of the first test.
        clean();
    }
    ~BankFilesFixture() override { clean(); }

    void clean()
    {
        // Removing a path that does not exist is not an error, so this also works before anything
        // was written.
        fs::remove_all (presets);
        fs::remove_all (legacy);
    }

    // A program file as the current layout holds it.
    void writeProgram (const fs::path& file, const std::string& name, const std::string& bank, float gain,
                       bool readOnly = false, int version = 0)
    {
        Program p (String (name), schema);
        p.setBank (String (bank));
        p.setVersion (version);
        p.setParameterValue (0, gain);
        // Set last, because a read-only program refuses some changes, such as a new name.
        p.setReadOnly (readOnly);
        Variant v = Variant::newObject();
        p.toJSON (v);
        // An output stream creates the file but not its folders, so these must exist first.
        fs::create_directories (file.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a loader opens it.
        std::ofstream (file) << JSON::toString (v).toStdString();
    }

    void writeBank (const fs::path& file, const ProgramBank& bank)
    {
        Variant v = Variant::newObject();
        bank.toJSON (v);
        fs::create_directories (file.parent_path());
        std::ofstream (file) << JSON::toString (v).toStdString();
    }

    Program named (const std::string& name, float gain = 0.5f, bool readOnly = false)
    {
        // The parameters come from the schema; only the gain differs, which lets a test recognise
        // the program after it was renamed.
        Program p (String (name), schema);
        p.setParameterValue (0, gain);
        p.setReadOnly (readOnly);
        return p;
    }

    std::vector<std::string> bankNames() const
    {
        // Names are taken in index order, so comparing the result checks the order of the banks as
        // well as their presence.
        std::vector<std::string> names;
        for (int i = 0; i < banks.getNumBanks(); ++i)
            names.push_back (banks.getBank (i).getName().toStdString());
        return names;
    }

    static std::vector<std::string> programNames (const ProgramBank& bank)
    {
        std::vector<std::string> names;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            names.push_back (bank.getProgram (i).getName().toStdString());
        return names;
    }

    std::string loadFiles (const String& defaultBank = "Default")
    {
        ::testing::internal::CaptureStdout();
        // The extension is given without its dot here, while the bank loader below is tried with
        // both spellings.
        ProgramBankFiles::loadProgramFiles (banks, PluginProperties::getUserPresetsFolder(), "kvup", defaultBank,
                                            schema);
        // The captured text holds the corrections the loader reported; an empty string means that
        // it had nothing to correct.
        return ::testing::internal::GetCapturedStdout();
    }

    AudioApplicationDescriptor descriptor;
    Program schema;
    ProgramBankAggregator banks;
    fs::path presets, legacy;
};

// Both loaders must leave a usable selection when there is nothing to read: one bank, made
// current, holding the copy of the schema.
TEST_F (BankFilesFixture, AMissingFolderGivesOneDefaultBank)
{
    ASSERT_TRUE (loadFiles().empty());
    ASSERT_EQ (bankNames(), (std::vector<std::string> { "Default" }));
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);
    ASSERT_EQ (banks.getBank (0).getNumPrograms(), 1);
    EXPECT_EQ (banks.getCurrentProgram()->getName().toStdString(), "Default");

    ProgramBankAggregator fromBankFiles (&descriptor);
    // A default-constructed File stands for no folder at all, and the empty default bank name must
    // not prevent the fallback bank.
    ProgramBankFiles::loadProgramBanks (fromBankFiles, File(), ".bank", "", schema);
    EXPECT_EQ (fromBankFiles.getNumBanks(), 1);
    EXPECT_EQ (fromBankFiles.getCurrentBankIndex(), 0);
}

TEST_F (BankFilesFixture, LoadsBankFoldersAndCorrectsMismatches)
{
    // The comparison of file name and program name minds case: "clean" in Clean.kvup is reported
    // and becomes "Clean".
    writeProgram (presets / "Rock" / "Clean.kvup", "clean", "Rock", 0.1f);
    // The folder decides the bank, so "Elsewhere" becomes "Rock", while the version 17 is left
    // alone.
    writeProgram (presets / "Rock" / "Lead.kvup", "Lead", "Elsewhere", 0.2f, false, 17);
    // Each bank starts with a copy of the schema called "Default"; this file has the same name and
    // must replace that copy, not add a second one.
    writeProgram (presets / "Rock" / "Default.kvup", "Default", "Rock", 0.3f);
    // The mismatch is reported, but a read-only program cannot be renamed and stays "Locked Name".
    writeProgram (presets / "Rock" / "Fixed.kvup", "Locked Name", "Rock", 0.4f, true);
    // Truncated JSON and a foreign extension are both passed over without stopping the rest of the
    // folder.
    std::ofstream (presets / "Rock" / "Broken.kvup") << "{\"Name\":";
    std::ofstream (presets / "Rock" / "notes.txt") << "x";
    // The dot belongs to the folder name; ".2" must not be cut off like a file extension.
    writeProgram (presets / "Live.2" / "Solo.kvup", "Solo", "Live.2", 0.6f);
    // Neither a folder starting with a dot nor a file lying directly in the root makes a bank.
    writeProgram (presets / ".hidden" / "Secret.kvup", "Secret", ".hidden", 0.7f);
    writeProgram (presets / "Loose.kvup", "Loose", "", 0.8f);

    const std::string out = loadFiles ("");
    EXPECT_NE (out.find ("Loaded program file 'Clean' with mismatched name 'clean'. Correcting... \n"),
               std::string::npos);
    EXPECT_NE (out.find ("Loaded program file from folder 'Rock' with mismatched bank name 'Elsewhere'. "
                         "Correcting... \n"),
               std::string::npos);
    EXPECT_NE (out.find ("Loaded program file 'Fixed' with mismatched name 'Locked Name'. Correcting... \n"),
               std::string::npos);

    // The bank folders come in sorted order, and the added "Default" follows them instead of being
    // sorted in.
    EXPECT_EQ (bankNames(), (std::vector<std::string> { "Live.2", "Rock", "Default" }));
    EXPECT_EQ (banks.getCurrentBankIndex(), 2); // no default bank name: a new "Default"
    const auto& rock = banks.getBank (1);
    EXPECT_EQ (programNames (rock), (std::vector<std::string> { "Clean", "Default", "Lead", "Locked Name" }));
    EXPECT_FLOAT_EQ (rock.getProgram (1).getParameter (0).value, 0.3f); // the file replaced the schema copy
    EXPECT_EQ (rock.getProgram (2).getBank().toStdString(), "Rock");
    EXPECT_EQ (rock.getProgram (2).getVersion(), 17); // each program keeps its own version
    EXPECT_EQ (rock.getProgram (0).getVersion(), 0);
    EXPECT_EQ (rock.getCurrentProgramIndex(), 1); // the schema copy stays selected after the sort
    // Index 0 is the schema's "Default", which sorts before "Solo".
    EXPECT_EQ (banks.getBank (0).getProgram (1).getName().toStdString(), "Solo");
    EXPECT_EQ (banks.getBank (0).getProgram (1).getBank().toStdString(), "Live.2");
}

TEST_F (BankFilesFixture, FoldersDifferingInCaseEndAsOneBank)
{
    // Needs a file system that tells "Live" from "live"; otherwise A and B would share one folder
    // and the count of two programs below would not hold.
    writeProgram (presets / "Live" / "A.kvup", "A", "Live", 0.1f);
    writeProgram (presets / "live" / "B.kvup", "B", "live", 0.1f);
    writeProgram (presets / "default" / "C.kvup", "C", "default", 0.1f);
    EXPECT_TRUE (loadFiles().empty());
    ASSERT_EQ (banks.getNumBanks(), 2);
    EXPECT_EQ (banks.getBank (0).getName().toStdString(), "default");
    EXPECT_EQ (banks.getCurrentBankIndex(), 0); // "Default" found ignoring case, none added
    // The later folder in sorted order (either, as they sort alike) replaced the earlier.
    const auto& live = banks.getBank (1);
    EXPECT_TRUE (live.getName().equalsIgnoreCase ("LIVE"));
    // The schema copy plus one file: the banks replace each other and are not merged, which would
    // give three programs.
    EXPECT_EQ (live.getNumPrograms(), 2);
    EXPECT_EQ (live.getProgram (0).getName().toStdString(), live.getName() == String ("Live") ? "A" : "B");
}

TEST_F (BankFilesFixture, LoadsBankFiles)
{
    ProgramBank rock ("Rock", schema, &descriptor);
    // Stored order is Default, Zed, Alpha with Alpha selected at index 2. Loading sorts it to
    // index 0, and the selection has to move with it.
    rock.addProgram (named ("Zed"), false);
    rock.addProgram (named ("Alpha"), true);
    writeBank (legacy / "rock.bank", rock);
    // Valid content under another extension is not picked up.
    writeBank (legacy / "copy.json", ProgramBank ("Other", schema, &descriptor));
    std::ofstream (legacy / "bad.bank") << "{";
    AudioApplicationDescriptor stranger (true);
    stranger.setName ("Stranger");
    // The bank records "Stranger" as its application, which does not match "Amp", so it is refused
    // on reading.
    writeBank (legacy / "stranger.bank", ProgramBank ("Foreign", schema, &stranger));

    // "rock" finds the bank "Rock" regardless of case, so no default bank is added.
    ProgramBankFiles::loadProgramBanks (banks, PluginProperties::getInstance().getBanksFolder(), ".bank", "rock",
                                        schema);
    ASSERT_EQ (bankNames(), (std::vector<std::string> { "Rock" }));
    EXPECT_EQ (programNames (banks.getBank (0)), (std::vector<std::string> { "Alpha", "Default", "Zed" }));
    EXPECT_EQ (banks.getCurrentProgram()->getName().toStdString(), "Alpha");

    ProgramBankAggregator withoutDefault (&descriptor);
    // The extension works without its dot too. As no bank is called "Missing", a bank named
    // "Default", not "Missing", is added and selected.
    ProgramBankFiles::loadProgramBanks (withoutDefault, PluginProperties::getInstance().getBanksFolder(), "bank",
                                        "Missing", schema);
    EXPECT_EQ (withoutDefault.getNumBanks(), 2);
    EXPECT_EQ (withoutDefault.getCurrentBank()->getName().toStdString(), "Default");
}

TEST_F (BankFilesFixture, FileNamesFromProgramNames)
{
    // Only the exact name "Default" is replaced by a user preset name; "default" passes unchanged.
    // Leading dots and characters illegal in file names go, the dot at the end of "Live." stays,
    // and a name of dots alone gives an empty string, for which the caller needs a fallback.
    const struct
    {
        const char* name;
        bool bank;
        const char* expected;
    } cases[] = {
        { "Default", true, "User Presets 1" },
        { "Default", false, "User Preset 1" },
        { " Live. ", true, "Live." },
        { "..Hidden", false, "Hidden" },
        { "A/B", false, "AB" },
        { "q\"#@,;:<>*^|?\\/z", false, "qz" },
        { "default", false, "default" },
        { "...", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProgramBankFiles::makeFileName (c.name, c.bank).toStdString(), c.expected) << c.name;

    const std::string longName (140, 'x');
    EXPECT_EQ (ProgramBankFiles::createLegalFileName (String (longName)).length(), 128);
    // 134 characters are cut to 128 by shortening the stem: 124 characters remain before the four
    // of ".wav".
    const std::string withExtension = std::string (130, 'y') + ".wav";
    const String cut = ProgramBankFiles::createLegalFileName (String (withExtension));
    EXPECT_EQ (cut.length(), 128);
    EXPECT_TRUE (cut.endsWith (".wav"));
}

std::set<std::string> filesBelow (const fs::path& root)
{
    // Directory iteration has no fixed order, so a set makes the comparison independent of it.
    // Folders themselves are not listed.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator (root))
        if (entry.is_regular_file())
            files.insert (fs::relative (entry.path(), root).string());
    return files;
}

TEST_F (BankFilesFixture, ConvertsBankFilesWithoutLosingAPreset)
{
    ProgramBank live (" Live. ", schema, &descriptor);
    // "A/B" and "AB" both clean up to "AB". The first in the bank gets the plain name and the next
    // becomes "AB 2".
    live.addProgram (named ("A/B", 0.1f), false);
    live.addProgram (named ("AB", 0.2f), false);
    // Nothing is left of this name after cleaning, so the file is called "User Preset".
    live.addProgram (named ("///", 0.3f), false);
    live.addProgram (named ("..Solo", 0.4f), false);
    live.addProgram (named ("Kept", 0.5f), false);
    live.addProgram (named ("Frozen/", 0.6f, true), false);
    writeBank (legacy / "live.bank", live);
    writeBank (legacy / "defaults.bank", ProgramBank ("Default", schema, &descriptor));
    // An unreadable bank file is skipped and does not make the conversion fail.
    std::ofstream (legacy / "broken.bank") << "not json";

    // A user preset already in the target folder is never replaced.
    writeProgram (presets / "Live." / "Kept.kvup", "Kept", "Live.", 0.95f);
    writeProgram (presets / "Live." / "solo.kvup", "solo", "Live.", 0.85f); // differs only in case

    ::testing::internal::CaptureStdout();
    // Holding the result until the capture has ended keeps a failing ASSERT from returning with
    // stdout still captured.
    const bool ok =
        ProgramBankFiles::createProgramFiles (PluginProperties::getInstance().getBanksFolder(), "bank",
                                              PluginProperties::getUserPresetsFolder(), "kvup", schema, &descriptor);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE (ok);
    EXPECT_NE (out.find ("Created program file: " + (presets / "Live." / "AB.kvup").string() + "\n"),
               std::string::npos);

    // Ten files: seven from the live bank, its schema copy included, one from the default bank,
    // and the two that were there before. "..Solo" becomes "Solo 2" because "solo" counts as taken
    // regardless of case.
    EXPECT_EQ (
        filesBelow (presets),
        (std::set<std::string> { "Live./AB.kvup", "Live./AB 2.kvup", "Live./User Preset.kvup", "Live./solo.kvup",
                                 "Live./Solo 2.kvup", "Live./Kept.kvup", "Live./Kept 2.kvup", "Live./Frozen.kvup",
                                 "Live./User Preset 1.kvup", "User Presets 1/User Preset 1.kvup" }));

    loadFiles();
    const auto& bank = banks.getBank (banks.findBankIndex ("Live."));
    const auto& second = bank.getProgram (bank.findProgramIndex ("AB 2"));
    // Each gain proves whose content a file holds: 0.2 was "AB" and 0.1 was "A/B", while 0.95 and
    // 0.85 are the untouched user presets.
    EXPECT_FLOAT_EQ (second.getParameter (0).value, 0.2f);
    EXPECT_EQ (second.getBank().toStdString(), "Live.");
    EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("AB")).getParameter (0).value, 0.1f);
    EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("Kept 2")).getParameter (0).value, 0.5f);
    EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("Kept")).getParameter (0).value, 0.95f);
    EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("solo")).getParameter (0).value, 0.85f);
    EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("Solo 2")).getParameter (0).value, 0.4f);
    EXPECT_GE (bank.findProgramIndex ("Frozen/"), 0); // read-only programs keep their names
    EXPECT_GE (banks.findBankIndex ("User Presets 1"), 0);
}

TEST_F (BankFilesFixture, BanksWhoseNamesCleanUpAlikeGetFoldersOfTheirOwn)
{
    ProgramBank first ("A/B", schema, &descriptor);
    first.addProgram (named ("One"), false);
    ProgramBank second ("AB", schema, &descriptor);
    second.addProgram (named ("Two"), false);
    writeBank (legacy / "first.bank", first);
    writeBank (legacy / "second.bank", second);

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE (ProgramBankFiles::createProgramFiles (PluginProperties::getInstance().getBanksFolder(), "bank",
                                                       PluginProperties::getUserPresetsFolder(), "kvup", schema,
                                                       &descriptor));
    ::testing::internal::GetCapturedStdout();
    // Which bank is converted first is left open, so either may get the folder "AB".
    const auto files = filesBelow (presets);
    EXPECT_EQ (files.size(), 4u);
    // The sum is 1 only if the program is in exactly one of the two folders.
    EXPECT_TRUE (files.count ("AB/One.kvup") + files.count ("AB 2/One.kvup") == 1);
    EXPECT_TRUE (files.count ("AB/Two.kvup") + files.count ("AB 2/Two.kvup") == 1);
    EXPECT_TRUE (files.count ("AB/User Preset 1.kvup") == 1 && files.count ("AB 2/User Preset 1.kvup") == 1);
}

TEST_F (BankFilesFixture, StopsAtTheFirstProgramFileItCannotWrite)
{
    ProgramBank rock ("Rock", schema, &descriptor);
    writeBank (legacy / "rock.bank", rock);
    fs::create_directories (presets);
    // A regular file holds the name of the bank folder, so that folder cannot be created and the
    // first write fails.
    std::ofstream (presets / "Rock") << "a file where the bank folder should be";

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE (ProgramBankFiles::createProgramFiles (PluginProperties::getInstance().getBanksFolder(), "bank",
                                                        PluginProperties::getUserPresetsFolder(), "kvup", schema,
                                                        &descriptor));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Comparing the whole output shows that no file was reported as created before the error.
    EXPECT_EQ (out, "Error creating program file '" + (presets / "Rock" / "User Preset 1.kvup").string()
                        + "' - quitting process.\n");

    // No source folder means nothing to convert, which counts as success.
    EXPECT_TRUE (ProgramBankFiles::createProgramFiles (File(), "bank", PluginProperties::getUserPresetsFolder(), "kvup",
                                                       schema, &descriptor));
}

} // namespace
