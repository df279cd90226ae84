#include "chain/ChainCabinets.h"
#include "chain/tracer/ChainCabinetsImpulse.h"

#include "neural_tracer/training/NeuralTraceCabinetManager.h"
#include "neural_tracer/training/cabinets/CabinetPackFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace Tavrin;

using KorvelTest::impulseThroughSlot;

// Pack cabinets come from the manager by name; names that are not its packs load nothing.
TEST (ChainCabinets, PackCabinetsLoadByNameOnly)
{
    KorvelTest::TemporaryFolder folder;
    {
        KorvelTest::ZipWriter zip;
        zip.add ("Config.json", KorvelTest::packConfig (3, 2, 2, 2, 64));
        KorvelTest::addCompleteGrid (zip);
        zip.add ("Filter.wav", KorvelTest::markedWav (0.75f));
        std::ofstream (folder.path ("A Cab.kvc"), std::ios::binary) << zip.text();
    }
    std::filesystem::create_directories (folder.path ("inner"));
    std::filesystem::copy_file (folder.path ("A Cab.kvc"), folder.path ("inner/B.kvc"));
    NeuralTraceCabinetManager manager (folder.file ("inner"));

    ChainCabinets cabinets;
    cabinets.prepare (48000.0f, 128);
    cabinets.setDualActive (true);
    cabinets.setNonRealtime (true); // each block waits for the rebuild of a new grid
    cabinets.setSlotEnabled (1, false);
    cabinets.setDualParameter (20, 0.0f, 0.0f); // slot 1 only
    const auto transparent = impulseThroughSlot (cabinets);

    for (const char* name : { "Missing", "../A Cab", "" })
    {
        const Result r = cabinets.loadCabinet (0, manager, name);
        EXPECT_TRUE (r.failed()) << name;
        EXPECT_TRUE (r.getMessage().contains ("could not be loaded")) << r.getMessage().toRawUTF8();
    }
    ASSERT_TRUE (cabinets.loadCabinet (0, manager, "B").wasOk());
    auto largestDifference = [&] (const std::vector<double>& y)
    {
        double d = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            d = std::max (d, std::abs (y[i] - transparent[i]));
        return d;
    };
    EXPECT_GT (largestDifference (impulseThroughSlot (cabinets)), 1e-2);
    cabinets.clearCabinet (0);
    EXPECT_LT (largestDifference (impulseThroughSlot (cabinets)), 1e-5); // what is left of the pack's tail

    // Through the manager's worker: a pack, then a name it does not know.
    cabinets.requestCabinet (0, manager, "B");
    manager.waitForRequests();
    EXPECT_GT (largestDifference (impulseThroughSlot (cabinets)), 1e-2);
    cabinets.requestCabinet (0, manager, "../A Cab");
    manager.waitForRequests();
    EXPECT_LT (largestDifference (impulseThroughSlot (cabinets)), 1e-5);
}
