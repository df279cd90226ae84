/*
 * Runs NeuralTraceCabinetManager over temporary folders of .kvc packs and checks listing, loading,
 * sharing and teardown. A cabinet is reached by name in three ways: getCabinet loads it and
 * returns a pointer, shareCabinet returns shared ownership, and requestCabinet hands the load to a
 * worker that publishes the grid in a slot for the audio thread. The load state of a name is
 * remembered, so a failure sticks and a loaded grid keeps its address. Packs differ in the first
 * sample of their filter, which tells whose grid came back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CabinetPackFixtures.h"
#include "cabinet/grids/RadialIRGrids.h"
#include "neural_tracer/training/NeuralTraceCabinetManager.h"
#include "support/AudioThreadGuard.h"
#include "support/TemporaryFolder.h"

using namespace KorvelTest;
using Tavrin::NeuralTraceCabinetManager;
using State = NeuralTraceCabinetManager::LoadState;

namespace
{
// Creates missing folders and replaces an existing file. The stream is a temporary, so the file is
// flushed and closed before the function returns.
void writeFile (const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary) << bytes;
}

// The filter mark identifies the pack a grid came from. The 3x2x2x2 grid has 24 slots, a number
// the audio thread test relies on.
std::string goodPack (float filterMark = 0.75f)
{
    ZipWriter zip;
    zip.add ("Config.json", packConfig (3, 2, 2, 2, 64));
    addCompleteGrid (zip);
    zip.add ("Filter.wav", markedWav (filterMark));
    return zip.text();
}

// Keeps the manager's order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> names (const NeuralTraceCabinetManager& m)
{
    std::vector<std::string> out;
    for (const auto& n : m.getCabinetNames())
        out.push_back (n.toStdString());
    return out;
}
} // namespace

TEST (NeuralTraceCabinetManager, ListsThePacksOfItsFolderAndLoadsEachOnce)
{
    TemporaryFolder folder;
    writeFile (folder.path ("B Cab.kvc"), goodPack());
    writeFile (folder.path ("A Cab.kvc"), goodPack (0.5f));
    writeFile (folder.path ("Broken.kvc"), "not a zip");
    writeFile (folder.path ("notes.txt"), "x");
    // A folder with the right extension must not be listed as a pack.
    std::filesystem::create_directories (folder.path ("Folder.kvc"));

    NeuralTraceCabinetManager manager (folder.file());
    // "Broken" is listed although it is no archive: listing does not depend on the content, which
    // is judged when the cabinet is loaded.
    EXPECT_EQ (names (manager), (std::vector<std::string> { "A Cab", "B Cab", "Broken" }));

    EXPECT_EQ (manager.getCabinet ("Unknown"), nullptr);
    EXPECT_EQ (manager.getCabinet ("notes"), nullptr);

    const auto* a = manager.getCabinet ("A Cab");
    ASSERT_NE (a, nullptr);
    EXPECT_FLOAT_EQ (a->filterIR[0], 0.5f);
    EXPECT_EQ (manager.getLoadState ("A Cab"), State::Loaded);
    // The same pointer means that the grid was kept and not loaded a second time, so pointers
    // handed out earlier stay good.
    EXPECT_EQ (manager.getCabinet ("A Cab"), a);
    // Loading one cabinet leaves the others alone.
    EXPECT_EQ (manager.getLoadState ("B Cab"), State::NotLoaded);

    // Loaded packs stay in memory: the file can go.
    std::filesystem::remove (folder.path ("A Cab.kvc"));
    EXPECT_EQ (manager.getCabinet ("A Cab"), a);

    EXPECT_EQ (manager.getCabinet ("Broken"), nullptr);
    EXPECT_EQ (manager.getLoadState ("Broken"), State::Failed);
    // The file is a good pack from here on, so the null below can only come from the remembered
    // failure.
    writeFile (folder.path ("Broken.kvc"), goodPack());
    EXPECT_EQ (manager.getCabinet ("Broken"), nullptr) << "a failed name is not tried again";

    // A listed name whose file is missing fails and is not looked up again.
    ASSERT_TRUE (manager.addCabinetName ("Later"));
    // A name that is already listed is refused.
    EXPECT_FALSE (manager.addCabinetName ("Later"));
    EXPECT_EQ (manager.getCabinet ("Later"), nullptr);
    writeFile (folder.path ("Later.kvc"), goodPack());
    EXPECT_EQ (manager.getCabinet ("Later"), nullptr);
    EXPECT_EQ (manager.getLoadState ("Later"), State::Failed);

    // Names that could leave the folder are never listed.
    for (const char* bad : { "../B Cab", "sub/B Cab", "..", "" })
        EXPECT_FALSE (manager.addCabinetName (bad)) << bad;
}

TEST (NeuralTraceCabinetManager, UnreadablePackIsUnreadable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TemporaryFolder folder;
    writeFile (folder.path ("Locked.kvc"), goodPack());
    std::filesystem::permissions (folder.path ("Locked.kvc"), std::filesystem::perms::none);
    NeuralTraceCabinetManager manager (folder.file());
    EXPECT_EQ (manager.getCabinet ("Locked"), nullptr);
    // The pack itself is good but cannot be opened. That has a state of its own, apart from
    // Failed, which stands for bad content or a missing file.
    EXPECT_EQ (manager.getLoadState ("Locked"), State::Unreadable);
}

// The default cabinet as the build writes it, found in the installed Cabinets folder, plays
// in the grid engine.
TEST (NeuralTraceCabinetManager, DefaultCabinetFromTheInstalledFolderPlays)
{
    TemporarySpecialLocations locations;
    const Tavrin::File folder = NeuralTraceCabinetManager::getDefaultCabinetsFolder();
    EXPECT_TRUE (folder.getFullPathName().endsWith ("/Zelv/Korvel Pell/Resources/Cabinets"));
    const Tavrin::CabinetPackSettings settings;
    ASSERT_TRUE (Tavrin::writeCabinetPack (folder.getChildFile ("4x12 Cali V30 - Dyn 57.kvc"), settings).wasOk());

    // Without a folder argument the manager uses the default cabinets folder, where the pack has
    // just been written.
    NeuralTraceCabinetManager manager;
    EXPECT_EQ (names (manager), (std::vector<std::string> { "4x12 Cali V30 - Dyn 57" }));
    const auto* grid = manager.getCabinet ("4x12 Cali V30 - Dyn 57");
    ASSERT_NE (grid, nullptr);
    EXPECT_EQ (grid->numRadii, settings.numRadii);
    EXPECT_EQ (grid->numW, settings.numW);
    EXPECT_EQ (grid->irLength, settings.irLength);
    EXPECT_NE (grid->filterIR, nullptr);
    EXPECT_FLOAT_EQ (grid->zLevelSlope, settings.zLevelSlope);

    // getCabinet gives a plain pointer into the manager. The engine is declared after the manager
    // and so is destroyed before it, which keeps the borrowed grid alive for as long as the engine
    // exists.
    Tavrin::RadialIR4DCabinetProcessor engine (nullptr);
    EXPECT_TRUE (engine.setIRHandler (Tavrin::RadialIR4DCabinetProcessor::borrow (grid)).wasOk());
}

// Requests load on the manager's worker; the reader of the slot (the audio thread) neither
// allocates nor locks and only ever sees null or a whole grid; the last request wins.
TEST (NeuralTraceCabinetManager, RequestedCabinetsReachTheSlotsWhole)
{
    TemporaryFolder folder;
    writeFile (folder.path ("One.kvc"), goodPack (0.25f));
    writeFile (folder.path ("Two.kvc"), goodPack (0.5f));
    NeuralTraceCabinetManager manager (folder.file());

    std::atomic<bool> stop { false };
    std::atomic<int64_t> allocations { 0 }, locks { 0 }, badGrids { 0 };
    std::thread audio (
        [&]
        {
            // Created on the reading thread, and its counts are copied out there before it goes.
            // The test reads them after the join.
            AudioThreadGuard guard;
            // A null slot is accepted at any time. A grid that is present must have all 24 table
            // entries and one of the two filter marks; 0.25 and 0.5 are exact in binary, so == is
            // sound here.
            while (! stop.load())
                for (int slot = 0; slot < NeuralTraceCabinetManager::numSlots; ++slot)
                    if (const auto* g = manager.getSelectedCabinet (slot))
                        if (g->filterIR == nullptr || ! (g->filterIR[0] == 0.25f || g->filterIR[0] == 0.5f)
                            || g->table.size() != 24)
                            ++badGrids;
            allocations = guard.allocations();
            locks = guard.locks();
        });

    std::atomic<int> ready { 0 };
    // Even requests go to slot 0 and odd ones to slot 1, and both slots switch between the packs:
    // slot 0 is asked for One, Two, Two, One and so on. The callback holds a reference to the
    // counter, so the wait below has to finish before the counter goes.
    for (int i = 0; i < 20; ++i)
        manager.requestCabinet (i % 2, i % 3 == 0 ? "One" : "Two", [&] (int, const auto&) { ++ready; });
    manager.requestCabinet (0, "One");
    manager.requestCabinet (1, "Missing");
    manager.requestCabinet (5, "One"); // no such slot: ignored
    // The reader is stopped only after the wait, so it keeps polling while the grids are being
    // swapped.
    manager.waitForRequests();
    stop = true;
    audio.join();

    // Each request made with a callback reports back, also when a later request for the same slot
    // overtakes it.
    EXPECT_EQ (ready.load(), 20);
    EXPECT_EQ (badGrids.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    EXPECT_EQ (manager.getSelectedCabinet (0), manager.getCabinet ("One"));
    // The last request of the loop asked for "Two" in this slot. A request that cannot be met
    // clears the slot and does not leave the earlier cabinet playing.
    EXPECT_EQ (manager.getSelectedCabinet (1), nullptr);
    EXPECT_EQ (manager.getSelectedCabinet (5), nullptr);
}

TEST (NeuralTraceCabinetManager, GoesWithRequestsPending)
{
    TemporaryFolder folder;
    writeFile (folder.path ("One.kvc"), goodPack());
    // Held by pointer so that the manager can be destroyed at a chosen moment, straight after the
    // requests are queued.
    auto manager = std::make_unique<NeuralTraceCabinetManager> (folder.file());
    for (int i = 0; i < 50; ++i)
        manager->requestCabinet (i % 2, "One");
    manager.reset(); // joins the worker; pending requests are dropped
    SUCCEED();
}

// The pack the build installs beside the tests (build/InstalledData), when it has been written.
TEST (NeuralTraceCabinetManager, InstalledDefaultPackOfTheBuildLoads)
{
    // Finds the build folder from the running program and not from the working directory. A
    // program at build/tests/x looks in build/InstalledData.
    const std::filesystem::path exe = std::filesystem::read_symlink ("/proc/self/exe");
    const std::filesystem::path folder =
        exe.parent_path().parent_path() / "InstalledData/Zelv/Korvel Pell/Resources/Cabinets";
    if (! std::filesystem::exists (folder / "4x12 Cali V30 - Dyn 57.kvc"))
        GTEST_SKIP() << "the default cabinet pack has not been built";
    NeuralTraceCabinetManager manager (Tavrin::File (folder.string().c_str()));
    const auto* grid = manager.getCabinet ("4x12 Cali V30 - Dyn 57");
    ASSERT_NE (grid, nullptr);
    EXPECT_TRUE (grid->validate().wasOk());
}

// A shared grid keeps its cabinet: a processor rebuilds from it after the manager has gone.
TEST (NeuralTraceCabinetManager, ASharedGridOutlivesTheManager)
{
    TemporaryFolder folder;
    writeFile (folder.path ("A Cab.kvc"), goodPack (0.5f));
    // Declared outside the inner block, so this reference is still held when the manager is
    // destroyed at the end of the block.
    std::shared_ptr<const NeuralTraceCabinetManager::Grid> grid;
    {
        NeuralTraceCabinetManager manager (folder.file());
        EXPECT_EQ (manager.shareCabinet ("Unknown"), nullptr);
        grid = manager.shareCabinet ("A Cab");
        ASSERT_NE (grid, nullptr);
        // Sharing hands out the manager's own grid and not a copy.
        EXPECT_EQ (grid.get(), manager.getCabinet ("A Cab"));
    }
    // Built after the manager has gone, so the shared pointer alone keeps the samples that the
    // rebuild reads.
    Tavrin::RadialIR4DCabinetProcessor engine (nullptr);
    ASSERT_TRUE (engine.setIRHandler (grid).wasOk()); // rebuilds here, reading every slot it blends
    EXPECT_FALSE (engine.getLastImpulseResponse().empty());
}
