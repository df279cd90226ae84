/*
 * Runs the pack manager against real files in a temporary folder and checks what it lists, loads,
 * refuses and keeps. A test writes its packs first, then makes a manager, whose scan result and
 * list are read straight after; banks, pictures and index tables come later, on request or on
 * other threads. The good packs get their bank text from the framework's own JSON writer, and the
 * bad ones are small departures from it or hand-made text. Work on other threads is watched by
 * polling atomic states for a bounded time, so a stalled load ends in a failed check rather than a
 * hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "core/text/JSON.h"
#include "library/KorvelProfilesManager.h"
#include "library/ProfileSchema.h"
#include "support/HostileFiles.h"
#include "support/HostilePictures.h"
#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"
#include "support/ZipWriter.h"

using Tavrin::String;

namespace
{
// A tiny valid PNG (1x1, grey), so pictures decode.
const unsigned char onePixelPng[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                      0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                      0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00,
                                      0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00,
                                      0x82, 0x00, 0x81, 0x77, 0xcd, 0x72, 0xb6, 0x00, 0x00, 0x00, 0x00, 0x49,
                                      0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

// GoogleTest builds a new fixture for each test, so no pack leaks from one test to the next.
// Managers are locals of the test body and so are destroyed before the folder they read.
class PackFolder : public ::testing::Test
{
protected:
    KorvelTest::TemporaryFolder folder { "korvel-packs" };

    // Binary mode keeps zip bytes and the CRLF of an index table as given. An existing file is
    // replaced, which tests use to swap one part of a pack. The stream closes on return, so the
    // content is on disk before a manager looks.
    void write (const std::string& name, const std::string& content)
    {
        std::ofstream out (folder.path (name), std::ios::binary);
        out << content;
    }

    // The bank JSON of a pack, written by the framework itself.
    static std::string bankJson (const std::string& bankName, const std::vector<std::string>& programs, int current = 0,
                                 int version = 910, const char* application = "Korvel - Tracer")
    {
        // The schema serves twice: as the template of the bank and as the starting value of each
        // program, so a program differs from it by name and gain alone.
        Tavrin::Program schema ("Default", Korvel::profileSchemaParameterCount, "");
        Korvel::declareProfileSchema (schema);
        Tavrin::ProgramBank bank (bankName.c_str(), schema,
                                  &Korvel::KorvelProfilesManager::ApplicationDescriptor::getInstance());
        for (size_t i = 0; i < programs.size(); ++i)
        {
            Tavrin::Program p (programs[i].c_str(), schema);
            // Gives each preset its own gain by position: the first gets 0.1, the second 0.2, the
            // third 0.3.
            p.setParameterValue ("Preamp Gain", 0.1f * static_cast<float> (i + 1));
            bank.addProgram (p, static_cast<int> (i) == current);
        }
        Tavrin::Variant json = Tavrin::Variant::newObject();
        bank.toJSON (json);
        // A new bank holds the schema as a first program; a pack holds only its presets.
        Tavrin::Variant presets = Tavrin::Variant::newArray();
        // Filters by name, so a preset that a test itself called "Default" would be dropped too.
        for (const Tavrin::Variant& p : *json.getProperty ("Programs").getArray())
            if (! (p.getProperty ("Name").getString() == String ("Default")))
                presets.append (p);
        json.setProperty ("Programs", presets);
        // Written anew because the index must count among the presets kept, without the schema in
        // front of them. For { "b", "A", "c" } and current 2 it names "c".
        json.setProperty ("Default Program", Tavrin::Variant (int32_t (current)));
        // The changed attributes are set back on the bank, so the edit lands whether getProperty
        // hands out a shared object or a copy. The application below is handled the same way.
        Tavrin::Variant attributes = json.getProperty ("Attributes");
        attributes.setProperty ("Version", Tavrin::Variant (int32_t (version)));
        json.setProperty ("Attributes", attributes);
        Tavrin::Variant app = json.getProperty ("Application");
        app.setProperty ("Name", Tavrin::Variant (application));
        json.setProperty ("Application", app);
        return Tavrin::JSON::toString (json).toStdString();
    }

    // A pack is three files with one stem: bank, picture and info text. Tests that need a flawed
    // pack write a whole one first and then replace or remove a part.
    void writePack (const std::string& name, const std::string& kvt, const std::string& info = "Artist;;artist")
    {
        write (name + ".kvt", kvt);
        // The length is passed because the PNG holds zero bytes; a string made from the pointer
        // alone would end at the ninth byte.
        write (name + ".kvp", std::string (reinterpret_cast<const char*> (onePixelPng), sizeof (onePixelPng)));
        write (name + ".kvi", info);
    }

    // The wait lasts at most 2000 sleeps of a millisecond, and the manager is returned even if the
    // pass has not ended, leaving the test's own checks to fail. The default version is new enough
    // for the 910 banks that bankJson writes.
    std::unique_ptr<Korvel::KorvelProfilesManager> makeManager (int32_t pluginVersion = 20001)
    {
        auto manager = std::make_unique<Korvel::KorvelProfilesManager> (folder.file(), pluginVersion);
        // Let the index pass finish before the test looks at anything.
        for (int i = 0; i < 2000 && manager->getIndexesState() < 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return manager;
    }
};

// Keeps the manager's order, so one comparison checks which packs are listed and how they are
// sorted.
std::vector<std::string> names (const Korvel::KorvelProfilesManager& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.getNumPacks(); ++i)
        out.push_back (m.getReference (i).name.toStdString());
    return out;
}
} // namespace

TEST_F (PackFolder, ListsTheCorePackFirstThenByNameIgnoringCase)
{
    writePack ("b", bankJson ("b", { "x" }));
    writePack ("A", bankJson ("A", { "x" }));
    writePack ("korvel pell core", bankJson ("korvel pell core", { "x" }));
    writePack ("NoPicture", bankJson ("NoPicture", { "x" }));
    // Without its picture the pack is incomplete and must be missing from the list, although its
    // bank is good.
    std::remove (folder.path ("NoPicture.kvp").c_str());
    writePack ("Capitals", "{}");
    // The extension is matched with its case, so a bank file ending in .KVT does not make a pack.
    std::rename (folder.path ("Capitals.kvt").c_str(), folder.path ("Capitals.KVT").c_str());

    auto m = makeManager();
    ASSERT_TRUE (m->getScanResult().wasOk());
    EXPECT_EQ (names (*m), (std::vector<std::string> { "korvel pell core", "A", "b" }));
    // The thread's name ends in the index of the pack in the sorted list, here 2 for "b".
    EXPECT_EQ (m->getLoadThread (2).getThreadName(), String ("Pack Loading Thread 2"));
}

// Pictures are the window's: the scan and the loads a processor makes decode none, and a
// picture asked for is decoded on the pictures thread, a hostile one refused there.
TEST_F (PackFolder, DecodesAPictureOnlyWhenItIsAskedFor)
{
    // Declared before the manager, so JUCE is shut down after the manager and its pictures are
    // gone.
    juce::ScopedJuceInitialiser_GUI gui;
    writePack ("korvel pell core", bankJson ("korvel pell core", { "x" }));
    writePack ("Honest", bankJson ("Honest", { "x" }));
    // Replaces the good picture that writePack has just written. The pack must still be listed and
    // its bank must still load, as neither step looks inside the picture.
    write ("korvel pell core.kvp",
           KorvelTest::withFirstScanRepeated (KorvelTest::progressiveJpeg (8192, 4096, 3, false), 20000, 16));

    auto m = makeManager();
    ASSERT_EQ (names (*m), (std::vector<std::string> { "korvel pell core", "Honest" }));
    EXPECT_EQ (m->getPackBank (0).getNumPrograms(), 1); // what a processor's first preset needs
    EXPECT_EQ (m->getPackBank (1).getNumPrograms(), 1);
    // Checked after both banks have loaded, so it covers the scan and the loads together.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (m->getReference (i).pictureState.load(), Korvel::KorvelProfilesManager::pictureNotRead);
        EXPECT_TRUE (m->getReference (i).picture.isNull());
    }

    // The failed picture has width 0, as it stays null; the honest one is the single grey pixel.
    const struct
    {
        int pack;
        int state;
        int width;
    } cases[] = { { 0, Korvel::KorvelProfilesManager::pictureFailed, 0 },
                  { 1, Korvel::KorvelProfilesManager::pictureRead, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack);
        const auto& record = m->getReference (c.pack);
        // Ends at the first state not below pictureRead, or after 20000 sleeps. A picture still
        // pending by then fails the state check below.
        for (int i = 0; i < 20000 && record.pictureState.load() < Korvel::KorvelProfilesManager::pictureRead; ++i)
        {
            m->requestPicture (c.pack); // as the window does on each tick
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // The state is read before the picture, as another thread fills the picture in and the
        // atomic state tells when it is settled.
        EXPECT_EQ (record.pictureState.load(), c.state);
        EXPECT_EQ (record.picture.getWidth(), c.width);
    }
}

TEST_F (PackFolder, ReadsArtistAndKindFromTheInfoText)
{
    // The rows fit a split at ";;" that drops empty parts: ";;;;Bo;;amp;;;;" leaves "Bo" and
    // "amp". The first part is the artist, and a second part of exactly "amp", in any case, gives
    // 0. The line end in "amp\n" spoils that match, and ";;amp" has one part, so "amp" becomes the
    // artist. The last row is 0 by the pack's name, although its text says artist.
    const struct
    {
        const char* pack;
        const char* info;
        const char* artist;
        int isArtist;
    } cases[] = {
        { "p1", "Ann;;AMP", "Ann", 0 },
        { "p2", "Ann;;amp\n", "Ann", 1 },
        { "p3", ";;amp", "amp", 1 },
        { "p4", "Just a name", "Just a name", 1 },
        { "p5", "", "", 1 },
        { "p6", ";;;;Bo;;amp;;;;", "Bo", 0 },
        { "SLDANO SL100", "Cy;;artist", "Cy", 0 },
    };
    for (const auto& c : cases)
        writePack (c.pack, "{}", c.info);
    auto m = makeManager();
    // The loop below checks the names it finds, so a pack missing from the list would otherwise go
    // unnoticed.
    ASSERT_EQ (m->getNumPacks(), static_cast<int> (std::size (cases)));
    for (const auto& c : cases)
        for (int i = 0; i < m->getNumPacks(); ++i)
            if (m->getReference (i).name == String (c.pack))
            {
                EXPECT_EQ (m->getReference (i).artist, String (c.artist)) << c.pack;
                EXPECT_EQ (m->getReference (i).isArtist, c.isArtist) << c.pack;
            }
}

TEST (PackLibrary, AMissingFolderListsNothingAndTheIndexPassStillEnds)
{
    Korvel::KorvelProfilesManager m (Tavrin::File ("/nonexistent/korvel/traces"), 20001);
    EXPECT_EQ (m.getScanResult().getMessage(), String ("Profiles folder does not exist"));
    EXPECT_EQ (m.getNumPacks(), 0);
    for (int i = 0; i < 2000 && m.getIndexesState() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // The state has to reach 2 even with no packs, or callers that poll for it, as makeManager
    // does, would sit out their whole wait.
    EXPECT_EQ (m.getIndexesState(), 2);
}

TEST_F (PackFolder, LoadsPlainAndZippedBanksAndRefusesTheRest)
{
    KorvelTest::ZipWriter oneEntry;
    // The bank is found whatever its entry is called; being the one entry in the zip is what
    // counts.
    oneEntry.add ("whatever.json", bankJson ("Zipped", { "a" }), { true, -1 });
    // Either entry would do as a bank by itself, so it is the second entry that makes the pack
    // invalid.
    KorvelTest::ZipWriter twoEntries;
    twoEntries.add ("a.json", bankJson ("TwoEntries", { "a" }));
    twoEntries.add ("b.json", bankJson ("TwoEntries", { "a" }));
    KorvelTest::ZipWriter bomb; // declares far more than the cap
    // The entry holds 1000 characters but declares 2^31 bytes, which is 2 GB.
    bomb.add ("bank.json", std::string (1000, '{'), { true, int64_t (1) << 31 });

    writePack ("Plain", bankJson ("Plain", { "a" }));
    writePack ("Zipped", oneEntry.text());
    writePack ("TwoEntries", twoEntries.text());
    writePack ("Foreign", bankJson ("Foreign", { "a" }, 0, 910, "Zelv Korvel Pell"));
    writePack ("Newer", bankJson ("Newer", { "a" }, 0, 911));
    writePack ("Empty", "");
    writePack ("Bomb", bomb.text());
    write ("Unreadable.kvp", "x");
    write ("Unreadable.kvi", "x");
    writePack ("Unreadable", "{}");
    // Comes after the writes, since writePack could not open the file once its permissions are
    // gone.
    std::filesystem::permissions (folder.path ("Unreadable.kvt"), std::filesystem::perms::none);

    // Plug-in version 1199 is old enough to be refused a 911 bank while it still loads the 910
    // ones.
    auto m = makeManager (1199);
    const std::map<std::string, int> expected = {
        { "Plain", Korvel::KorvelProfilesManager::loaded },
        { "Zipped", Korvel::KorvelProfilesManager::loaded },
        { "TwoEntries", Korvel::KorvelProfilesManager::packInvalid },
        { "Foreign", Korvel::KorvelProfilesManager::packInvalid },
        { "Newer", Korvel::KorvelProfilesManager::needsNewerVersion },
        { "Empty", Korvel::KorvelProfilesManager::packInvalid },
        { "Bomb", Korvel::KorvelProfilesManager::packInvalid },
    };
    for (int i = 0; i < m->getNumPacks(); ++i)
    {
        const std::string name = m->getReference (i).name.toStdString();
        const bool ok = m->loadPack (i).wasOk();
        if (name == "Unreadable")
        {
            if (::geteuid() != 0) // root reads any file
            {
                EXPECT_EQ (m->getReference (i).loadingState.load(), Korvel::KorvelProfilesManager::packUnreadable);
            }
            continue;
        }
        // A pack name that the table lacks makes at() throw, which fails the test instead of
        // skipping the pack.
        EXPECT_EQ (m->getReference (i).loadingState.load(), expected.at (name)) << name;
        // The returned result and the stored state must tell the same story: ok goes with loaded
        // and with no other state.
        EXPECT_EQ (ok, expected.at (name) == Korvel::KorvelProfilesManager::loaded) << name;
    }
    // The same bank on a newer plug-in loads.
    auto newer = makeManager (20001);
    for (int i = 0; i < newer->getNumPacks(); ++i)
        if (newer->getReference (i).name == String ("Newer"))
        {
            // Asking for the bank is enough to load it; no loadPack call comes first.
            EXPECT_EQ (newer->getPackBank (i).getNumPrograms(), 1);
        }
}

TEST_F (PackFolder, SortsProgramsAndKeepsTheCurrentOne)
{
    // The bank is called "sorted" and the file "Sorted", so this also needs the two names to match
    // without regard to case. The programs b, A, c become A, b, c, and the current one, "c", is at
    // 2 afterwards.
    writePack ("Sorted", bankJson ("sorted", { "b", "A", "c" }, 2));
    writePack ("Elsewhere", bankJson ("Another Name", { "a" }));
    auto m = makeManager();
    // There are two packs, so the other one is at 1 - sorted.
    const int sorted = m->getReference (0).name == String ("Elsewhere") ? 1 : 0;
    const Tavrin::ProgramBank& bank = m->getPackBank (sorted);
    ASSERT_EQ (bank.getNumPrograms(), 3);
    EXPECT_EQ (bank.getProgram (0).getName(), String ("A"));
    EXPECT_EQ (bank.getProgram (1).getName(), String ("b"));
    EXPECT_EQ (bank.getProgram (2).getName(), String ("c"));
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);
    // The schema's defaults fill what a program leaves out.
    const auto& p = bank.getProgram (0);
    EXPECT_EQ (p.getParameter (p.findParameterIndex ("Delay LPF")).value, 1.0f);

    // Loaded, but no bank bears the pack's name: the empty default bank.
    const Tavrin::ProgramBank& other = m->getPackBank (1 - sorted);
    EXPECT_EQ (m->getReference (1 - sorted).loadingState.load(), Korvel::KorvelProfilesManager::loaded);
    EXPECT_EQ (other.getName(), String ("Default"));
    EXPECT_EQ (other.getNumPrograms(), 0);
}

TEST_F (PackFolder, AFailedPackIsNotReadAgain)
{
    writePack ("Broken", "not json");
    auto m = makeManager();
    // This first request reads the file and settles the pack as invalid. The good bank written
    // over it below must change nothing for this manager, so the count stays 0.
    EXPECT_EQ (m->getPackBank (0).getNumPrograms(), 0);
    EXPECT_EQ (m->getReference (0).loadingState.load(), Korvel::KorvelProfilesManager::packInvalid);
    write ("Broken.kvt", bankJson ("Broken", { "a" }));
    EXPECT_EQ (m->getPackBank (0).getNumPrograms(), 0);
}

// Packs load on their threads while other threads ask for banks and the pages poll: every
// request returns after the pack's one load, and references stay valid (run under TSan too).
TEST_F (PackFolder, ThreadedLoadsAndRequestsAgree)
{
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "Pack " + std::to_string (i);
        writePack (name, bankJson (name, { "one", "two" }));
    }
    auto m = makeManager();
    ASSERT_EQ (m->getNumPacks(), 12);
    // Sized up front and written by the processor thread alone; the test reads it after the join,
    // so it needs no lock.
    std::vector<const Tavrin::ProgramBank*> first (12, nullptr);
    std::atomic<int> wrong { 0 };
    std::thread pages (
        [&]
        {
            for (int round = 0; round < 200; ++round)
                for (int i = 0; i < 12; ++i)
                {
                    // Each pack is asked for 200 times, before, during and after its load, and the
                    // repeats must not start a second one.
                    m->startPackLoading (i);
                    (void)m->getReference (i).loadingState.load();
                }
        });
    std::thread processor (
        [&]
        {
            // Goes from the last pack down while the pages go up from the first, so the two
            // threads come to the packs in opposite orders.
            for (int i = 11; i >= 0; --i)
            {
                const Tavrin::ProgramBank& bank = m->getPackBank (i);
                first[static_cast<size_t> (i)] = &bank;
                // A bank handed out before its load had ended would not yet hold its two programs,
                // whichever thread had begun that load.
                if (bank.getNumPrograms() != 2)
                    wrong.fetch_add (1);
            }
        });
    processor.join();
    pages.join();
    EXPECT_EQ (wrong.load(), 0);
    for (int i = 0; i < 12; ++i)
    {
        // Compares addresses: a bank must stay where it was while the banks of other packs are
        // added.
        EXPECT_EQ (&m->getPackBank (i), first[static_cast<size_t> (i)]);
        EXPECT_EQ (first[static_cast<size_t> (i)]->getNumPrograms(), 2);
    }
    // One bank for each pack; two loads of one pack that each added a bank would give more.
    EXPECT_EQ (m->getNumLoadedBanks(), 12);
}

TEST_F (PackFolder, PacksDifferingOnlyInCapitalsShareTheLaterBank)
{
    writePack ("Twin", bankJson ("Twin", { "one" }));
    writePack ("twin", bankJson ("twin", { "one", "two" }));
    auto m = makeManager();
    // Needs a file system that tells "Twin" from "twin"; on one that does not, the second pack
    // overwrites the first and this stops the test.
    ASSERT_EQ (m->getNumPacks(), 2);
    (void)m->getPackBank (0);
    // Pack 0 is loaded first so that this is the later load. Banks are matched by name without
    // regard to case, so both packs end on this one, and asking for pack 0 again gives the same
    // address.
    const Tavrin::ProgramBank& later = m->getPackBank (1);
    EXPECT_EQ (&m->getPackBank (0), &later);
    EXPECT_EQ (m->getNumLoadedBanks(), 1);
}

TEST_F (PackFolder, ReadsIndexTablesAndRefusesMismatchedRows)
{
    // State 2 goes with a table that was read, 4 with one refused or absent; an empty file counts
    // as read. The header is a row and blank lines are skipped, so "Crlf" has 3 rows. Each row
    // needs as many cells as the header: "x;" makes two, the last one empty, while "x;y;" makes
    // three under a header of two. Quotes do not shield a separator, so the quoted row still
    // splits into two cells. One bad row drops the whole table.
    const struct
    {
        const char* pack;
        const char* index; // null: no index file
        int state;
        int rows;
    } cases[] = {
        { "Empty", "", 2, 0 },
        { "HeaderOnly", "a;b;c", 2, 1 },
        { "Crlf", "a;b\r\n1;2\r\n\r\n3;4\r\n", 2, 3 },
        { "Mismatch", "a;b;c\n1;2;3\n\n1;2\n", 4, 0 },
        { "TrailingEmpty", "a;b\nx;\n", 2, 2 },
        { "TooMany", "a;b\nx;y;\n", 4, 0 },
        { "Quoted", "a;b\n\"x;y\"\n", 2, 2 },
        { "Missing", nullptr, 4, 0 },
    };
    for (const auto& c : cases)
    {
        // The bank is an empty object, as the index pass does not depend on a good bank.
        writePack (c.pack, "{}");
        if (c.index != nullptr)
            write (std::string (c.pack) + ".kvidx", c.index);
    }
    auto m = makeManager();
    for (int i = 0; i < m->getNumPacks(); ++i)
        for (const auto& c : cases)
            if (m->getReference (i).name == String (c.pack))
            {
                EXPECT_EQ (m->getReference (i).indexState.load(), c.state) << c.pack;
                EXPECT_EQ (m->getReference (i).index.getNumRows(), c.rows) << c.pack;
            }
    // Same rows whatever the line ends.
    for (int i = 0; i < m->getNumPacks(); ++i)
        if (m->getReference (i).name == String ("Crlf"))
        {
            // The cell must be "4" exactly, with no carriage return left on it.
            EXPECT_EQ (m->getReference (i).index.getRow (2).cells[1], String ("4"));
        }
}

// A pack costs what its honest presets need at most: text, tree and bank near 256 MB whatever
// its shape. Each hostile pack loads in a child whose address space and time are bounded, so a
// pack that swells or stalls fails its case; there it must be refused, having held little.
KORVEL_SLOW ("PackFolder.APackOfAnyShapeIsRefusedWithinItsMemoryAndAnHonestLargestOneLoads");
TEST_F (PackFolder, APackOfAnyShapeIsRefusedWithinItsMemoryAndAnHonestLargestOneLoads)
{
    // The zeros go into a metadata member, so the text and its tree grow while the list of
    // programs stays empty. The name "P" matches the file's.
    const std::string head = R"({"Name":"P","Application":{"Name":"Korvel - Tracer"},"Metadata":{"x":[)";
    const std::string tail = R"(]},"Programs":[]})";
    // A valid bank holding the given number of zeros in one member.
    auto numbers = [&] (const std::string& path, int64_t count)
    {
        std::ofstream out (path, std::ios::binary);
        out << head;
        const std::string chunk = []
        {
            std::string c;
            // One chunk is 2^19 pairs of "0,", which is 1 MB.
            for (int i = 0; i < (1 << 19); ++i)
                c += "0,";
            return c;
        }();
        // Writes count - 1 zeros with their commas; the last zero follows without one, which keeps
        // the JSON valid. For 100000000 that is 190 full chunks and a last one of 385279 pairs, so
        // the text is never held whole.
        for (int64_t left = count - 1; left > 0; left -= 1 << 19)
            out.write (chunk.data(), static_cast<std::streamsize> (std::min<int64_t> (left, 1 << 19) * 2));
        out << "0" << tail;
    };
    // A program takes 28 bytes here, or 29 with its comma, so 200000 of them make a file of under
    // 6 MB. The number of programs has to be limited apart from the file's size.
    auto shortPrograms = [] (int count)
    {
        std::string text = R"({"Name":"P","Application":{"Name":"Korvel - Tracer"},"Programs":[)";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + std::string (R"({"Name":"a","Parameters":[]})");
        return text + "]}";
    };
    const struct
    {
        const char* name;
        std::function<void (const std::string&)> make;
    } cases[] = {
        { "100 million numbers in one member, 200 MB", [&] (const std::string& path) { numbers (path, 100000000); } },
        { "numbers up to the file cap",
          [&] (const std::string& path) {
              // Each zero costs two bytes except the last, so the file ends one or two bytes below
              // the cap and is not refused for its size.
              numbers (path,
                       (Korvel::KorvelProfilesManager::maxPackFileSize - int64_t (head.size() + tail.size())) / 2);
          } },
        { "programs of a few bytes each, past the count",
          [&] (const std::string& path) { std::ofstream (path, std::ios::binary) << shortPrograms (200000); } },
        { "one program past the count",
          [&] (const std::string& path) {
              std::ofstream (path, std::ios::binary)
                  << shortPrograms (Korvel::KorvelProfilesManager::maxPackPrograms + 1);
          } },
    };
    // In this style the child starts the test program afresh and runs this test up to its own
    // case, instead of forking a process that may have threads running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Supplies the picture and the info text that the scan wants; the bank written here is
        // replaced at once by the hostile one.
        writePack ("P", "{}");
        c.make (folder.path ("P.kvt").string());
        const auto load = [this]
        {
            // The limits are set before the manager exists, so its scan and its threads fall under
            // them too.
            KorvelTest::limitThisProcess (size_t (384) << 20, 60);
            // The peak does not go down again, so the growth since this point shows even what was
            // freed before the end.
            const int64_t before = KorvelTest::peakResidentMegabytes();
            Korvel::KorvelProfilesManager manager (folder.file(), 20001);
            (void)manager.loadPack (0);
            const int32_t state = manager.getReference (0).loadingState.load();
            const bool refused = state == Korvel::KorvelProfilesManager::packUnreadable
                                 || state == Korvel::KorvelProfilesManager::packInvalid;
            const int64_t held = KorvelTest::peakResidentMegabytes() - before;
            std::fprintf (stderr, "state %d, held %lld MB\n", state, static_cast<long long> (held));
            // Sanitizers add memory of their own, so under them the 256 MB check is dropped and
            // the refusal alone decides.
            KorvelTest::TemporaryFolder::exitChild (refused && (KorvelTest::sanitized || held < 256) ? 0 : 1);
        };
        EXPECT_EXIT (load(), ::testing::ExitedWithCode (0), "");
        // Leaves "P" without a bank file, so it is not listed beside "Largest" below, where
        // exactly one pack is expected.
        std::filesystem::remove (folder.path ("P.kvt"));
    }

    // The largest honest pack: every preset of the schema, with long texts in its metadata.
    std::vector<std::string> presets;
    for (int i = 0; i < Korvel::KorvelProfilesManager::maxPackPrograms; ++i)
        presets.push_back ("Preset " + std::to_string (i) + std::string (200, 'p'));
    std::string bank = bankJson ("Largest", presets);
    // The pattern is 17 characters long, which is the span replaced. After a replacement the text
    // at this place no longer has an empty value, so the next search moves on. Were the writer to
    // space its JSON differently, nothing would match and the length check at the end would fail.
    for (size_t at = 0; (at = bank.find ("\"TraceNotes\" : \"\"", at)) != std::string::npos;)
        bank.replace (at, 17, "\"TraceNotes\" : \"" + std::string (1000, 'n') + "\"");
    // Past the cap the pack would be refused for its size, and the count below would say nothing
    // about the limit on programs.
    ASSERT_LE (static_cast<int64_t> (bank.size()), Korvel::KorvelProfilesManager::maxPackFileSize);
    writePack ("Largest", bank);
    auto m = makeManager();
    ASSERT_EQ (m->getNumPacks(), 1);
    EXPECT_EQ (m->getPackBank (0).getNumPrograms(), Korvel::KorvelProfilesManager::maxPackPrograms);
    EXPECT_EQ (m->getPackBank (0)
                   .getProgram (0)
                   .getMetadataEntry (Korvel::ProfileMetadataKeys::traceNotes)
                   .value.getString()
                   .length(),
               1000);
}
