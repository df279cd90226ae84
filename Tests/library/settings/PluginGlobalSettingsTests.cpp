/*
 * Runs PluginGlobalSettings against a real settings file in a temporary folder, checking both what
 * the sections hold in memory and what ends up on disk. Most tests follow one path: put text at
 * the settings path, construct the settings object, then look at its load result, its sections and
 * the file read back. Construction both loads and writes, so starting text has to be in place
 * before it. Later changes go into a section fetched by id and reach the disk through save. The
 * last test calls the sections' own conversions directly, without going through the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text/JSON.h"
#include "library/PluginGlobalSettings.h"
#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using Tavrin::String;
using Tavrin::Variant;

namespace
{
// GoogleTest builds a new fixture object for each test, so folder is constructed anew every time
// and each test sets up its own file.
class SettingsFile : public ::testing::Test
{
protected:
    KorvelTest::TemporaryFolder folder { "korvel-settings" };
    // The two folders in between are not created here. Tests that skip write() therefore also
    // check that the settings object makes them itself.
    std::string path() const { return folder.path ("Zelv/Korvel Pell/Settings.json").string(); }

    // Replaces the whole file. The parent folders come first because an ofstream does not create
    // them, and binary mode keeps the bytes exact for the size and content checks. The unnamed
    // stream closes at the end of its statement, so the text is on disk before the settings object
    // looks.
    void write (const std::string& text)
    {
        std::filesystem::create_directories (std::filesystem::path (path()).parent_path());
        std::ofstream (path(), std::ios::binary) << text;
    }
    std::string read() const
    {
        // A file that cannot be opened gives an empty string here, not an error, so a missing file
        // shows up in the caller's comparison or parse.
        std::ifstream in (path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Variant readJson() const
    {
        Variant v;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failed parse the test goes on with whatever v holds.
        EXPECT_TRUE (Tavrin::JSON::parse (String (read().c_str()), v).wasOk());
        return v;
    }
    // Keeps the order in which the object lists its members, which lets callers check order as
    // well as names. The root must be an object, since the pointer is used without a check.
    static std::vector<std::string> memberNames (const Variant& root)
    {
        std::vector<std::string> names;
        for (const auto& m : *root.getObject())
            names.push_back (m.name.toStdString());
        return names;
    }
};

// Compared as a whole vector, so the order counts too. The first five sections are stored as
// arrays and the last two as integers, which the fresh folder test relies on when it loops over
// indexes 0 to 4.
const std::vector<std::string> sectionNames = {
    "Favorite Packs",           "Preset Table Settings",           "Preset Filter Component Settings",
    "Trace Table Settings",     "Trace Filter Component Settings", "Loading Amp Trace Alert Bypass",
    "Tracer Close Alert Bypass"
};

// One column that loads without complaint. Tests join it with a second column to see how a bad
// value or a repeated id affects the section; its id 1 is what the repeated one must match.
const char* goodColumn = R"({"id":1,"index":0,"name":"Preset","width":120,"visible":true,"sorting":1})";
} // namespace

TEST_F (SettingsFile, AFreshFolderGetsEverySectionInIdOrder)
{
    // No save follows, so the file read below can only come from the construction itself.
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
    EXPECT_TRUE (settings.getLoadResult().wasOk()) << settings.getLoadResult().getMessage().toRawUTF8();
    const Variant root = readJson();
    EXPECT_EQ (memberNames (root), sectionNames);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (root.getProperty (sectionNames[static_cast<size_t> (i)].c_str()).isArray());
    // The -1 differs from the expected 0, so a fallback value cannot pass for a stored default.
    EXPECT_EQ (root.getProperty ("Tracer Close Alert Bypass").getInt (-1), 0);
    EXPECT_EQ (read().find ('\n'), std::string::npos); // one line
}

// A bad member resets only its own section; good members and foreign ones are kept.
TEST_F (SettingsFile, OneBadMemberResetsOnlyItsSection)
{
    // Two members are bad: the second preset column has a number for "visible", and the loading
    // amp value is a text. The two filter sections are absent altogether, and "Mine" belongs to no
    // section.
    write (std::string ("{\"Favorite Packs\":[\"A\",\"B\",\"A\"],\"Mine\":{\"x\":1},\"Preset Table Settings\":[")
           + goodColumn + R"(,{"id":2,"index":1,"name":"Pack","width":80,"visible":1,"sorting":0}],)"
           + R"("Trace Table Settings":[)" + goodColumn + R"(],)"
           + R"("Loading Amp Trace Alert Bypass":"yes","Tracer Close Alert Bypass":1})");
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));

    auto* favourites = dynamic_cast<Korvel::FavoritePackSettings*> (
        settings.getSubSettings (Korvel::PluginGlobalSettings::favoritePacks));
    // The cast gives null if the id leads to another section type, so the test stops here before
    // using the pointer.
    ASSERT_NE (favourites, nullptr);
    // The pack names act as a set: "A", "B", "A" loads as two names, and the repeat does not count
    // as an error.
    EXPECT_EQ (favourites->packNames.size(), 2);
    auto* presetTable = dynamic_cast<Korvel::TableSettings*> (
        settings.getSubSettings (Korvel::PluginGlobalSettings::presetTableSettings));
    // The first preset column was good, yet it goes as well: a section loads all of its entries or
    // none when one has a wrong type.
    EXPECT_EQ (presetTable->columns.size(), 0); // "visible": 1 is not a bool
    auto* traceTable = dynamic_cast<Korvel::TableSettings*> (
        settings.getSubSettings (Korvel::PluginGlobalSettings::traceTableSettings));
    EXPECT_EQ (traceTable->columns.size(), 1);
    auto* bypass = dynamic_cast<Korvel::GlobalIntegerSettings*> (
        settings.getSubSettings (Korvel::PluginGlobalSettings::tracerCloseAlertBypass));
    EXPECT_EQ (bypass->value, 1);

    // Read before any save, so these values show what loading alone wrote back: the reset sections
    // appear with their defaults, while the good ones keep their contents.
    const Variant root = readJson();
    EXPECT_EQ (root.getProperty ("Mine").getProperty ("x").getInt(), 1);
    EXPECT_EQ (root.getProperty ("Loading Amp Trace Alert Bypass").getInt (-1), 0);
    EXPECT_EQ (root.getProperty ("Tracer Close Alert Bypass").getInt (-1), 1);
    EXPECT_EQ (root.getProperty ("Trace Table Settings").getArray()->size(), 1);
    EXPECT_EQ (root.getProperty ("Preset Table Settings").getArray()->size(), 0);
    EXPECT_EQ (root.getProperty ("Favorite Packs").getArray()->size(), 3); // loaded fine: not rewritten

    // Saving a section writes it whole; a favourite listed twice is written once.
    ASSERT_TRUE (settings.save (*favourites).wasOk());
    EXPECT_EQ (readJson().getProperty ("Favorite Packs").getArray()->size(), 2);
    EXPECT_EQ (readJson().getProperty ("Mine").getProperty ("x").getInt(), 1);
}

TEST_F (SettingsFile, MembersLargerThanTheirSectionsLoadWhatFitsAndAreWrittenBackTrimmed)
{
    // Builds a JSON array of distinct names, with extra as an already quoted first element. names
    // (2, "") gives ["Pack 0","Pack 1"]; with an extra element, "Pack 0" needs a leading comma
    // too.
    auto names = [] (int count, const std::string& extra)
    {
        std::string text = "[" + extra;
        for (int i = 0; i < count; ++i)
            text += (i > 0 || ! extra.empty() ? ",\"Pack " : "\"Pack ") + std::to_string (i) + "\"";
        return text + "]";
    };
    // Ids run from 0 to count - 1, so no column replaces another and the count alone decides what
    // is trimmed.
    auto columns = [] (int count)
    {
        std::string text = "[";
        // The std::string around the raw literal is needed: the conditional before it yields a
        // plain pointer, and two pointers cannot be added.
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + std::string (R"({"id":)") + std::to_string (i)
                    + R"(,"index":0,"name":"Preset","width":120,"visible":true,"sorting":0})";
        return text + "]";
    };
    std::string nearTheCap = "[";
    // Each turn adds 4 bytes and the last element another 4, so the array ends below the cap less
    // 64. The text wrapped around it in the loop below takes 34 bytes, so the whole file stays
    // under maxFileBytes and is not turned down for its size.
    while (nearTheCap.size() + 8 < size_t (Korvel::PluginGlobalSettings::maxFileBytes) - 64)
        nearTheCap += "\"p\",";
    nearTheCap += "\"p\"]";
    // One byte over the bound for a name, with the quotes already in place for use as a JSON
    // element.
    const std::string longName =
        "\"" + std::string (size_t (Korvel::FavoritePackSettings::maxNameBytes) + 1, 'x') + "\"";
    const struct
    {
        const char* name;
        std::string member, value;
        int kept;     // favourite packs, or columns of the preset table
        bool trimmed; // said by the load result and written back
    } cases[] = {
        { "too many packs", "Favorite Packs", names (Korvel::FavoritePackSettings::maxPacks + 500, ""),
          Korvel::FavoritePackSettings::maxPacks, true },
        { "a name too long", "Favorite Packs", names (3, longName), 3, true },
        { "one name a million times", "Favorite Packs", nearTheCap, 1, false },
        { "too many columns", "Preset Table Settings", columns (Korvel::TableSettings::maxColumns + 6),
          Korvel::TableSettings::maxColumns, true },
        { "every column", "Preset Table Settings", columns (14), 14, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write ("{\"Mine\":{\"x\":1},\"" + c.member + "\":" + c.value + "}");
        // Taken after the text is built and written, so the limit covers what the load adds to the
        // peak and not the making of the test data.
        const int64_t before = KorvelTest::peakResidentMegabytes();
        Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
        EXPECT_LT (KorvelTest::peakResidentMegabytes() - before, 256);
        const std::string said = settings.getLoadResult().getMessage().toStdString();
        EXPECT_EQ (settings.getLoadResult().failed(), c.trimmed) << said;
        if (c.trimmed)
        {
            // The message has to name the section that was cut, not merely report a failure.
            EXPECT_NE (said.find ("\"" + c.member + "\" held"), std::string::npos) << said;
        }
        const bool packs = c.member == "Favorite Packs";
        auto* favourites = dynamic_cast<Korvel::FavoritePackSettings*> (
            settings.getSubSettings (Korvel::PluginGlobalSettings::favoritePacks));
        auto* table = dynamic_cast<Korvel::TableSettings*> (
            settings.getSubSettings (Korvel::PluginGlobalSettings::presetTableSettings));
        EXPECT_EQ (packs ? favourites->packNames.size() : table->columns.size(), c.kept);
        // The case with one repeated name keeps only "p", so there is no "Pack 0" to look for;
        // kept > 1 leaves it out.
        if (packs && c.kept > 1)
        {
            EXPECT_TRUE (favourites->packNames.contains (String ("Pack 0")));
        }

        const Variant root = readJson();
        EXPECT_EQ (root.getProperty ("Mine").getProperty ("x").getInt(), 1);
        if (c.trimmed)
        {
            EXPECT_EQ (root.getProperty (String (c.member.c_str())).getArray()->size(), c.kept);
        }
        if (c.trimmed) // read again, the trimmed file loads whole
        {
            // Proves that trimming settles: a second load of the rewritten file finds nothing more
            // to cut.
            EXPECT_TRUE (Korvel::PluginGlobalSettings (Tavrin::File (path().c_str())).getLoadResult().wasOk());
        }
    }
}

TEST_F (SettingsFile, TheLargestFileTheSectionsWriteFitsTheCapAndLoadsWhole)
{
    // Every section at its worst, in the characters that cost the most as written: a quote or a
    // backslash is escaped (2 bytes), a byte that is no UTF-8 becomes U+FFFD (3 bytes). Texts
    // at the bound as written load whole; one character more is left out by the writer too.
    const struct
    {
        const char* name;
        std::string character;
        // The cost of one character in the file, which may differ from its size in memory: the
        // byte that is not UTF-8 takes 1 byte in the string and 3 once written.
        int64_t writtenBytes;
    } characters[] = {
        { "plain", "n", 1 },
        { "quote", "\"", 2 },
        { "backslash", "\\", 2 },
        { "not UTF-8", "\xFF", 3 },
        { "three-byte character", "\xE2\x82\xAC", 3 },
        { "four-byte character", "\xF0\x9F\x8E\xB8", 4 },
    };
    // Appends whole characters while the count stays within bound, charging each one width bytes.
    // With head "12", width 3 and bound 10 the count goes 2, 5, 8 and stops, since 11 would be too
    // many. The caller picks the measure: writtenBytes for the size in the file, or the
    // character's own size for the length in memory.
    auto filled = [] (const std::string& head, const std::string& character, int64_t width, int64_t bound)
    {
        std::string text = head;
        for (int64_t written = static_cast<int64_t> (head.size()); written + width <= bound; written += width)
            text += character;
        return text;
    };
    // Names are compared in written form because a byte that is not UTF-8 is replaced on writing.
    // The text read back then differs from the one added, although both are written alike.
    auto written = [] (const String& text) { return Tavrin::JSON::toString (Variant (text)).toStdString(); };
    for (const auto& c : characters)
    {
        SCOPED_TRACE (c.name);
        // Each kind of character starts without a file, so nothing saved in the previous round is
        // loaded.
        std::filesystem::remove_all (folder.path ("Zelv"));
        // Declared outside the block so that it outlives the first settings object, which is gone
        // before the file is read again.
        std::vector<std::string> names;
        {
            Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
            auto& favourites = *dynamic_cast<Korvel::FavoritePackSettings*> (
                settings.getSubSettings (Korvel::PluginGlobalSettings::favoritePacks));
            for (int i = 0; i < Korvel::FavoritePackSettings::maxPacks; ++i)
            {
                // The number in front makes each name distinct; otherwise the set would fold them
                // into one and the file would be far from its largest.
                const std::string name = filled (std::to_string (i), c.character, c.writtenBytes,
                                                 Korvel::FavoritePackSettings::maxNameBytes);
                favourites.packNames.add (String (name.data(), static_cast<int64_t> (name.size())));
                names.push_back (written (String (name.data(), static_cast<int64_t> (name.size()))));
                // Past the bound as written, at the bound in bytes of the text itself: left out,
                // as the load would leave it out.
                const int64_t bytes = static_cast<int64_t> (c.character.size());
                // The added "x" keeps this text from equalling the valid name, so it cannot
                // disappear as a mere duplicate. Raising the bound by one character makes filled
                // stop only after passing maxNameBytes.
                const std::string tooLong = filled (std::to_string (i) + "x", c.character, bytes,
                                                    Korvel::FavoritePackSettings::maxNameBytes + bytes);
                favourites.packNames.add (String (tooLong.data(), static_cast<int64_t> (tooLong.size())));
            }
            ASSERT_TRUE (settings.save (favourites).wasOk());
            for (const int id : { Korvel::PluginGlobalSettings::presetTableSettings,
                                  Korvel::PluginGlobalSettings::traceTableSettings })
            {
                auto& table = *dynamic_cast<Korvel::TableSettings*> (settings.getSubSettings (id));
                const std::string title =
                    filled ("", c.character, c.writtenBytes, Korvel::TableSettings::maxTitleBytes);
                // One column more than allowed, so the writer has to leave one out. The numbers
                // are chosen for length: -2147483647 takes 11 characters, as many as an int can
                // need, and false is a character longer than true. The key repeats the column's
                // id.
                for (int i = 0; i < Korvel::TableSettings::maxColumns + 1; ++i)
                    table.columns.set (-2147483647 + i, { -2147483647 + i, -2147483647,
                                                          String (title.data(), static_cast<int64_t> (title.size())),
                                                          -2147483647, false, -2147483647 });
                ASSERT_TRUE (settings.save (table).wasOk());
            }
            for (const int id : { Korvel::PluginGlobalSettings::presetFilterSettings,
                                  Korvel::PluginGlobalSettings::traceFilterSettings })
            {
                auto& panel = *dynamic_cast<Korvel::BrowserFilterComponentSettings*> (settings.getSubSettings (id));
                // Again one entry over the limit, with the longest numbers and the longer boolean.
                for (int i = 0; i < Korvel::BrowserFilterComponentSettings::maxLists + 1; ++i)
                    panel.lists.set (-2147483647 + i, { -2147483647 + i, -2147483647, -2147483647, false });
                ASSERT_TRUE (settings.save (panel).wasOk());
            }
            for (const int id : { Korvel::PluginGlobalSettings::loadingAmpTraceAlertBypass,
                                  Korvel::PluginGlobalSettings::tracerCloseAlertBypass })
            {
                auto& integer = *dynamic_cast<Korvel::GlobalIntegerSettings*> (settings.getSubSettings (id));
                // Written as a subtraction because 2147483648 does not fit an int, so negating
                // that literal would give a wider type.
                integer.value = -2147483647 - 1;
                ASSERT_TRUE (settings.save (integer).wasOk());
            }
        }
        EXPECT_LE (static_cast<int64_t> (read().size()), Korvel::PluginGlobalSettings::maxFileBytes);
        // A second object reads the file from scratch. A good load result means no section had to
        // be trimmed, so writer and loader agree on the limits.
        Korvel::PluginGlobalSettings again (Tavrin::File (path().c_str()));
        ASSERT_TRUE (again.getLoadResult().wasOk()) << again.getLoadResult().getMessage().toStdString();
        EXPECT_FALSE (std::filesystem::exists (path() + ".bad"));
        const auto& favourites = dynamic_cast<Korvel::FavoritePackSettings*> (
                                     again.getSubSettings (Korvel::PluginGlobalSettings::favoritePacks))
                                     ->packNames;
        std::vector<std::string> back;
        for (const String& name : favourites)
            back.push_back (written (name));
        // Compares contents and order. EXPECT_TRUE with the two counts keeps a failure from
        // printing every long name.
        EXPECT_TRUE (back == names) << back.size() << " names read back of " << names.size();
        for (const int id :
             { Korvel::PluginGlobalSettings::presetTableSettings, Korvel::PluginGlobalSettings::traceTableSettings })
        {
            EXPECT_EQ (dynamic_cast<Korvel::TableSettings*> (again.getSubSettings (id))->columns.size(),
                       Korvel::TableSettings::maxColumns);
        }
        EXPECT_EQ (dynamic_cast<Korvel::BrowserFilterComponentSettings*> (
                       again.getSubSettings (Korvel::PluginGlobalSettings::traceFilterSettings))
                       ->lists.size(),
                   Korvel::BrowserFilterComponentSettings::maxLists);
    }
}

TEST_F (SettingsFile, MembersOfOthersThatWouldOutgrowTheCapAreNeverWrittenPastIt)
{
    // A compact text that grows as rewritten: numbers to six decimals, blanks after commas.
    std::string numbers = "[";
    // The text itself fits under the cap, so it is loaded. Rewriting is what breaks the limit:
    // "0.5," takes 4 bytes, but "0.500000, " takes 10.
    while (numbers.size() + 8 < size_t (Korvel::PluginGlobalSettings::maxFileBytes) - 64)
        numbers += "0.5,";
    numbers += "1]";
    write ("{\"Favorite Packs\":[\"A\"],\"Theirs\":" + numbers + "}");
    const std::string before = read();
    {
        Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
        const std::string said = settings.getLoadResult().getMessage().toStdString();
        EXPECT_NE (said.find ("was left as it is"), std::string::npos) << said;
        auto& favourites = *dynamic_cast<Korvel::FavoritePackSettings*> (
            settings.getSubSettings (Korvel::PluginGlobalSettings::favoritePacks));
        // Leaving the file alone does not stop the load: the section is filled and can be changed
        // in memory, and only the save fails.
        EXPECT_TRUE (favourites.packNames.contains (String ("A")));
        favourites.packNames.add (String ("B"));
        EXPECT_TRUE (settings.save (favourites).failed());
    }
    // Compared after the settings object is destroyed, so this also covers anything written at its
    // end.
    EXPECT_EQ (read(), before); // nothing lost: the file still loads as it did
    EXPECT_FALSE (std::filesystem::exists (path() + ".bad"));
}

TEST_F (SettingsFile, AFileThatIsNotJsonIsKeptAsideAndTheSettingsStartAfresh)
{
    const std::string garbage = "{ this is not \"json";
    write (garbage);
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
    EXPECT_TRUE (settings.getLoadResult().failed());
    EXPECT_NE (std::string (settings.getLoadResult().getMessage().toRawUTF8()).find ("Settings.json.bad"),
               std::string::npos);
    std::ifstream backup (path() + ".bad", std::ios::binary);
    std::stringstream kept;
    kept << backup.rdbuf();
    // The set-aside file must match the original byte for byte, so the user's text can still be
    // recovered.
    EXPECT_EQ (kept.str(), garbage);
    EXPECT_EQ (memberNames (readJson()), sectionNames);
}

TEST_F (SettingsFile, WhenEveryBackupNameIsTakenTheOldestGoes)
{
    // ".bad", ".bad 2" ... ".bad 999", all taken; ".bad 500" is the oldest.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::create_directories (std::filesystem::path (path()).parent_path());
    for (int n = 1; n <= 999; ++n)
    {
        const std::string name = path() + (n == 1 ? std::string (".bad") : ".bad " + std::to_string (n));
        // The unnamed stream closes with this statement. Were it still open, its later write would
        // replace the time set next.
        std::ofstream (name) << "backup " << n;
        // Number 500 is dated 100 hours back and the others 1 hour, plus n seconds. Without that
        // exception the plain ".bad" would be the oldest, at n = 1. Even n = 999 stays in the
        // past, about 43 minutes ago.
        std::filesystem::last_write_time (name,
                                          now - std::chrono::hours (n == 500 ? 100 : 1) + std::chrono::seconds (n));
    }
    write ("{ this is not \"json");
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
    EXPECT_NE (std::string (settings.getLoadResult().getMessage().toRawUTF8()).find ("Settings.json.bad 500"),
               std::string::npos)
        << settings.getLoadResult().getMessage().toRawUTF8();
    auto contentOf = [] (const std::string& name)
    {
        std::ifstream in (name);
        return std::string (std::istreambuf_iterator<char> (in), {});
    };
    // Only the oldest backup gives way to the new one; the first and last names in the range keep
    // their contents.
    EXPECT_EQ (contentOf (path() + ".bad 500"), "{ this is not \"json");
    EXPECT_EQ (contentOf (path() + ".bad 999"), "backup 999");
    EXPECT_EQ (contentOf (path() + ".bad"), "backup 1");
}

TEST_F (SettingsFile, APlantedLinkOutOfTheFolderIsNotWrittenThrough)
{
    folder.write ("elsewhere/precious", "keep me");
    std::filesystem::create_directories (std::filesystem::path (path()).parent_path());
    // The settings path itself is the link, and its target holds text that is not JSON. Opening
    // the path for writing would follow the link and change the target, so the settings must put a
    // new file in the link's place.
    std::filesystem::create_symlink (folder.path ("elsewhere/precious"), path());
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
    EXPECT_EQ (folder.read ("elsewhere/precious"), "keep me");
    EXPECT_FALSE (std::filesystem::is_symlink (path()));
    EXPECT_EQ (memberNames (readJson()), sectionNames);
}

TEST_F (SettingsFile, SavesGoThroughATemporaryFileAndNeverOverwriteAForeignFile)
{
    Korvel::PluginGlobalSettings settings (Tavrin::File (path().c_str()));
    auto* bypass = dynamic_cast<Korvel::GlobalIntegerSettings*> (
        settings.getSubSettings (Korvel::PluginGlobalSettings::loadingAmpTraceAlertBypass));
    bypass->value = 1;
    ASSERT_TRUE (settings.save (*bypass).wasOk());
    EXPECT_EQ (readJson().getProperty ("Loading Amp Trace Alert Bypass").getInt(), 1);
    // Runs right after a successful save, so a temporary file not renamed or removed would show up
    // as a second entry.
    for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::path (path()).parent_path()))
        EXPECT_EQ (entry.path().filename().string(), "Settings.json"); // no temporary left

    // Another program turned the file into something else: the save refuses to write over it.
    write ("[1,2,3]");
    // The text is valid JSON, so parsing alone would not stop the save; the root is an array and
    // has no members to keep or replace.
    EXPECT_TRUE (settings.save (*bypass).failed());
    EXPECT_EQ (read(), "[1,2,3]");
}

TEST (SettingsSections, ReadAndWriteTheirOwnForms)
{
    KorvelTest::TemporaryFolder folder;
    Korvel::PluginGlobalSettings settings (folder.file ("Settings.json"));
    Korvel::TableSettings table (settings, "T");
    Variant twoWithSameId;
    ASSERT_TRUE (Tavrin::JSON::parse (
                     String ((std::string ("[") + goodColumn
                              + R"(,{"id":1,"index":3,"name":"Again","width":50,"visible":false,"sorting":-1}])")
                                 .c_str()),
                     twoWithSameId)
                     .wasOk());
    ASSERT_TRUE (table.fromVariant (twoWithSameId).wasOk());
    // Columns are keyed by id, so the second entry with id 1 replaces the first and the later name
    // wins. Its sorting of -1 is accepted as well.
    ASSERT_EQ (table.columns.size(), 1);
    EXPECT_EQ (table.columns.get (1).name, String ("Again"));

    Variant notEmpty = Variant::newArray();
    notEmpty.append (Variant (int32_t (1)));
    // toVariant adds to the array it is given, so it insists on an empty one; otherwise older
    // elements would mix with the section's own.
    EXPECT_EQ (table.toVariant (notEmpty).getMessage(), String ("Supplied Variant array must be empty"));
    EXPECT_EQ (table.fromVariant (Variant (int32_t (3))).getMessage(),
               String ("Supplied Variant object must be of type Array"));

    Korvel::BrowserFilterComponentSettings lists (settings, "L");
    Variant withExtra;
    ASSERT_TRUE (
        Tavrin::JSON::parse (R"([{"id":2,"index":0,"width":90,"visible":true,"extra":"dropped"}])", withExtra).wasOk());
    ASSERT_TRUE (lists.fromVariant (withExtra).wasOk());
    Variant written = Variant::newArray();
    ASSERT_TRUE (lists.toVariant (written).wasOk());
    // An unknown member inside an entry does not fail the load, but it is not kept either, unlike
    // unknown members at the root of the file.
    EXPECT_EQ (Tavrin::JSON::toString (written).toStdString().find ("extra"), std::string::npos);

    Korvel::FavoritePackSettings favourites (settings);
    Variant mixed;
    ASSERT_TRUE (Tavrin::JSON::parse (R"(["A", 3])", mixed).wasOk());
    EXPECT_TRUE (favourites.fromVariant (mixed).failed());
    // "A" was valid and came first, yet it must not remain: a failed load leaves no partial list
    // behind.
    EXPECT_EQ (favourites.packNames.size(), 0);
}
