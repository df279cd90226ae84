/*
 * Builds cabinet packs in memory, damages or misconfigures some of them, and checks what
 * KorvelCabinetV2 makes of each. A test adds named entries to a ZipWriter, lays a ZipFile over the
 * resulting bytes and passes it to loadPack on a fresh cabinet. Successful loads are checked
 * through the grid from getIRHandler, where the first sample of a slot tells which file filled it.
 * Failing loads are checked by their exact text, so rewording an error or reordering the loader's
 * checks shows up here. The archive's bytes have to outlive the ZipFile that reads them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>

#include "CabinetPackFixtures.h"
#include "neural_tracer/training/KorvelCabinetV2.h"
#include "support/TestMarks.h"

using namespace KorvelTest;
using Tavrin::KorvelCabinetV2;

namespace
{
// Converts to std::string so that gtest can compare the text and print it when a check fails.
std::string message (const Tavrin::Result& r) { return r.getMessage().toStdString(); }

// A null slot gives -1, which equals none of the expected marks because those are all positive. An
// empty slot therefore shows as a failed comparison instead of a crash.
float firstSample (const float* p) { return p != nullptr ? p[0] : -1.0f; }
} // namespace

TEST (KorvelCabinetV2, CompletePackFillsEverySlotAndTheRenderValues)
{
    // The options reach the config and the filter only. The IRs from addCompleteGrid are added
    // with the writer's defaults in both rounds.
    for (bool deflate : { false, true })
    {
        ZipWriter zip;
        ZipWriter::Options options;
        options.deflate = deflate;
        zip.add ("Config.json", packConfig (3, 2, 2, 2, 64), options);
        addCompleteGrid (zip);
        zip.add ("Filter.wav", markedWav (0.75f), options);
        // An entry like this is passed over, whereas "P_Z01.wav" in the hostile table fails the
        // whole load because of its name.
        zip.add ("Readme.txt", "not an IR");

        OpenedPack pack (zip);
        KorvelCabinetV2 cabinet;
        const Tavrin::Result r = cabinet.loadPack (pack.zip);
        ASSERT_TRUE (r.wasOk()) << message (r);
        // A successful result still carries this text, so success has to be read from wasOk() and
        // not from an empty message.
        EXPECT_EQ (message (r), "Not initialized");

        const auto* g = cabinet.getIRHandler();
        ASSERT_NE (g, nullptr);
        EXPECT_EQ (g->numRadii, 3);
        EXPECT_EQ (g->numAngles, 2);
        EXPECT_EQ (g->numZ, 2);
        EXPECT_EQ (g->numW, 2);
        EXPECT_EQ (g->irLength, 64);
        EXPECT_FLOAT_EQ (g->irSampleRate, 48000.0f);
        EXPECT_TRUE (g->distanceDelay);
        EXPECT_FLOAT_EQ (g->zMin, 0.05f);
        EXPECT_FLOAT_EQ (g->zMax, 0.3f);
        EXPECT_FLOAT_EQ (g->radiusLevelSlope, 2.0f);
        EXPECT_FLOAT_EQ (g->zLevelSlope, 6.5f);
        EXPECT_FLOAT_EQ (g->wLevelSlope, 1.5f);
        EXPECT_FLOAT_EQ (g->levelOffset, -3.0f);
        EXPECT_FLOAT_EQ (firstSample (g->filterIR), 0.75f);

        // getIRHandler hands out a const grid. The cast is there to call slot(), and the test only
        // reads through it.
        auto& grid = const_cast<KorvelCabinetV2::Grid&> (*g);
        for (int r0 = 0; r0 < 3; ++r0)
            for (int a = 0; a < 2; ++a)
                for (int z = 0; z < 2; ++z)
                    for (int w = 0; w < 2; ++w)
                    {
                        // The centre has no direction: its one IR serves both angles.
                        const float expected = slotMark (r0, r0 == 0 ? 0 : a, z, w);
                        // Slot (2, 1, 0, 1) expects 0.001 * (2000 + 100 + 0 + 1 + 1) = 2.102, the
                        // mark of its "L" file. Slot (0, 1, 1, 0) expects the mark of (0, 0, 1,
                        // 0), which is 0.011.
                        EXPECT_FLOAT_EQ (firstSample (grid.slot (r0, a, z, w)), expected)
                            << "slot " << r0 << a << z << w << (deflate ? " deflated" : " stored");
                    }
        EXPECT_TRUE (g->validate().wasOk());
    }
}

TEST (KorvelCabinetV2, ReadingRulesOfTheConfigAndTheNames)
{
    // "sr" with a fraction, no "ggv", no "sdd", "Load" null; a later file for the same slot
    // wins; any side letter but C and R is angle 1; "filter.wav" is not the filter.
    ZipWriter zip;
    // The sample rate is spliced in without quotes, so "48000.0" arrives as a JSON number. "zmin"
    // is written as an integer and "zmax" as text, to show how each is read.
    zip.add ("Config.json", packConfig (2, 2, 2, 2, 64, "48000.0", R"({"zmin": 1, "zmax": "far"})"));
    // The radius count has to match the 2 in the config, since files for radius 2 would lie
    // outside this grid.
    addCompleteGrid (zip, 2);
    // Slot (1, 1, 1, 1) already holds 1.112 from its "L" file, and slot (1, 0, 0, 0) holds 1.001
    // from its "R" file. Reading 0.9 and 0.8 below proves that the later entries replaced them.
    zip.add (irName (1, 'X', 1, 1), markedWav (0.9f));
    zip.add (irName (1, 'R', 0, 0), markedWav (0.8f));
    zip.add ("filter.wav", markedWav (0.5f));

    OpenedPack pack (zip);
    KorvelCabinetV2 cabinet;
    ASSERT_TRUE (cabinet.loadPack (pack.zip).wasOk()) << message (cabinet.getStatus());
    auto& g = const_cast<KorvelCabinetV2::Grid&> (*cabinet.getIRHandler());
    EXPECT_FLOAT_EQ (g.irSampleRate, 48000.0f);
    EXPECT_FALSE (g.distanceDelay);
    EXPECT_FLOAT_EQ (g.zMin, 1.0f);
    // Text where a number belongs reads as 0 and does not fail the load. Nor does the resulting
    // zMax of 0 below a zMin of 1.
    EXPECT_FLOAT_EQ (g.zMax, 0.0f);
    EXPECT_FLOAT_EQ (g.levelOffset, 0.0f);
    EXPECT_EQ (g.filterIR, nullptr);
    EXPECT_FLOAT_EQ (firstSample (g.slot (1, 1, 1, 1)), 0.9f);
    EXPECT_FLOAT_EQ (firstSample (g.slot (1, 0, 0, 0)), 0.8f);

    // A "Load" that is null counts as present, while a config without the key is refused in the
    // hostile table. The empty "Render" shows that its values are all optional.
    ZipWriter nullLoad;
    nullLoad.add ("Config.json", R"({"IRs": {"nc": 2, "na": 1, "nd": 2, "nr": 2, "ns": 64, "sr": 44100},
                                      "Load": null, "Render": {}})");
    // With one angle, radius 1 may come from "R" files only, because an "L" file would ask for
    // angle 1. Two radii, two Z and two W points make eight files that fill the grid.
    for (int z = 0; z < 2; ++z)
        for (int w = 0; w < 2; ++w)
            for (int r = 0; r < 2; ++r)
                nullLoad.add (irName (r, r == 0 ? 'C' : 'R', z, w), markedWav (slotMark (r, 0, z, w)));
    OpenedPack nullPack (nullLoad);
    KorvelCabinetV2 second;
    EXPECT_TRUE (second.loadPack (nullPack.zip).wasOk()) << message (second.getStatus());
}

TEST (KorvelCabinetV2, ParseIndexReadsLikeATextStream)
{
    // Leading spaces are skipped, one sign is accepted, and digits are read up to the first other
    // character, so "7x" gives 7. Text without a leading number gives 0 and no error. Negative
    // values are returned as they are, which leaves it to the caller to check the range.
    const struct
    {
        const char* text;
        int value;
    } cases[] = { { "07", 7 }, { "7x", 7 }, { "12", 12 }, { " 3", 3 }, { "-1", -1 },
                  { "+4", 4 }, { "x1", 0 }, { "  ", 0 },  { "--", 0 }, { "99", 99 } };
    for (const auto& c : cases)
        EXPECT_EQ (KorvelCabinetV2::parseIndex (c.text), c.value) << c.text;
}

// Every hostile pack fails with its text, and leaves no grid that could reach the engine.
KORVEL_ONE_THREAD ("KorvelCabinetV2.HostilePacksFailWithTheirText");
TEST (KorvelCabinetV2, HostilePacksFailWithTheirText)
{
    using Build = std::function<void (ZipWriter&)>;
    // Fills a 3x2x2x2 grid, so a case that uses it with a matching config fails for its own defect
    // and not for an empty slot.
    auto complete = [] (ZipWriter& z) { addCompleteGrid (z); };
    // Takes the config by value and copies it into the builder, because the builder runs in the
    // loop below, long after the temporary string passed here has gone.
    auto withConfig = [complete] (std::string config) -> Build
    {
        return [config, complete] (ZipWriter& z)
        {
            z.add ("Config.json", config);
            complete (z);
        };
    };
    // Matches the grid that addCompleteGrid writes by default. Cases that need a sound config
    // start from this one.
    const std::string good = packConfig (3, 2, 2, 2, 64);
    const std::string retrieving = "Error retrieving Cabinet config file, content may be corrupted";
    const std::string parsing = "Error parsing Cabinet config file";
    const std::string mandatory = "Cabinet config file is missing mandatory data";
    const std::string invalid = "Cabinet config file holds invalid data";
    const std::string gridSize = "Cabinet config file has an invalid IR grid size";
    // Stored bytes changed after the CRC was taken (below), so extraction fails.
    const std::string damaged = "DAMAGE-ME";

    const struct
    {
        const char* what;
        Build build;
        std::string expected;
    } cases[] = {
        { "no config", complete, retrieving },
        { "config in other case",
          [&] (ZipWriter& z)
          {
              // The lookup of "Config.json" is exact in case, and the next case shows that it is
              // exact in path too.
              z.add ("config.json", good);
              complete (z);
          },
          retrieving },
        { "config in a folder",
          [&] (ZipWriter& z)
          {
              z.add ("pack/Config.json", good);
              complete (z);
          },
          retrieving },
        { "lying sizes: no readable directory",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              ZipWriter::Options lie;
              // The entry claims 1048576 bytes, while 64 float samples take 256 plus a header. The
              // config before it is sound, yet it cannot be found either: one lying entry makes
              // the whole directory unusable.
              lie.declaredSize = 1 << 20;
              z.add (irName (1, 'R', 0, 0), markedWav (1.0f), lie);
          },
          retrieving },
        { "damaged config", [&] (ZipWriter& z) { z.add ("Config.json", good + damaged); },
          "Error reading cabinet file" },
        { "empty config", withConfig (""), parsing },
        { "array root", withConfig ("[1, 2]"), parsing },
        { "not json", withConfig ("{\"IRs\": "), parsing },
        { "no Load", withConfig (R"({"IRs": {}, "Render": {}})"), mandatory },
        { "no Render", withConfig (R"({"IRs": {}, "Load": 1})"), mandatory },
        { "IRs not an object", withConfig (R"({"IRs": 3, "Load": 1, "Render": {}})"), invalid },
        { "count with a fraction",
          withConfig (
              R"({"IRs": {"nc": 3, "na": 2, "nd": 2.5, "nr": 2, "ns": 64, "sr": 48000}, "Load": 1, "Render": {}})"),
          invalid },
        { "no counts", withConfig (R"({"IRs": {"ns": 64, "sr": 48000}, "Load": 1, "Render": {}})"), gridSize },
        { "zero radii", withConfig (packConfig (0, 2, 2, 2, 64)), gridSize },
        { "negative count", withConfig (packConfig (3, -2, 2, 2, 64)), gridSize },
        { "product overflows int32", withConfig (packConfig (64, 64, 64, 64, 64)), gridSize },
        { "count too large", withConfig (packConfig (3, 2, 2, 100000, 64)), gridSize },
        { "IR length 0", withConfig (packConfig (3, 2, 2, 2, 0)), "Cabinet config file has an invalid IR length" },
        { "no sample rate",
          withConfig (R"({"IRs": {"nc": 3, "na": 2, "nd": 2, "nr": 2, "ns": 64}, "Load": 1, "Render": {}})"),
          "Cabinet config file has an invalid IR sample rate" },
        { "sample rate as text", withConfig (packConfig (3, 2, 2, 2, 64, "\"48k\"")),
          "Cabinet config file has an invalid IR sample rate" },
        { "name too short",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // The grid is already complete, so this extra name alone causes the failure. It has
              // a Z part but neither a side and radius nor a W part.
              z.add ("P_Z01.wav", markedWav (1.0f));
          },
          "Invalid IR file name, content may be corrupted" },
        { "Z index outside",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // Two Z points allow the indices 0 and 1, which makes 2 the first one outside.
              z.add (irName (1, 'R', 2, 0), markedWav (1.0f));
          },
          "IR file position is outside the cabinet grid, content may be corrupted" },
        { "radius index negative",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // parseIndex reads "-1" as -1 and not as 0, so the lower bound has to be checked as
              // well as the upper one.
              z.add ("P_Z00_AR-1_W00.wav", markedWav (1.0f));
          },
          "IR file position is outside the cabinet grid, content may be corrupted" },
        { "angle 1 of a one-angle grid",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", packConfig (3, 1, 2, 2, 64));
              // "L" means angle 1, but with one angle only 0 exists. The position error is
              // reported although most slots are still empty.
              z.add (irName (1, 'L', 0, 0), markedWav (1.0f));
          },
          "IR file position is outside the cabinet grid, content may be corrupted" },
        { "IR shorter than ns",
          [&] (ZipWriter& z)
          {
              // The config asks for 128 samples, and the files hold 64.
              z.add ("Config.json", packConfig (3, 2, 2, 2, 128));
              complete (z);
          },
          "IR is shorter than the cabinet's IR length, data may be corrupted" },
        { "filter shorter than ns",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              z.add ("Filter.wav", markedWav (1.0f, 16));
          },
          "IR is shorter than the cabinet's IR length, data may be corrupted" },
        { "undecodable IR",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // Carries the RIFF and WAVE marks but no chunks, so it extracts correctly and fails
              // in decoding.
              z.add (irName (1, 'R', 0, 0), "RIFF....WAVEjunk");
          },
          "Error loading IR, data may be corrupted" },
        { "undecodable filter",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              z.add ("Filter.wav", "not audio");
          },
          "Error loading Filter.wav IR, data may be corrupted" },
        { "damaged IR",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              // The marker is the whole entry, so the byte changed below breaks extraction before
              // any decoding. That stage has its own text, as it does for the filter.
              z.add (irName (1, 'R', 0, 0), damaged);
          },
          "Error extracting IR, data may be corrupted" },
        { "damaged filter",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              z.add ("Filter.wav", damaged);
          },
          "Error extracting Filter.wav IR, data may be corrupted" },
        { "a slot left empty",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              // Fills the centre at Z 0 and W 0 only. Each file is valid, so the gap shows once
              // all of them have been read.
              z.add (irName (0, 'C', 0, 0), markedWav (1.0f));
          },
          "Cabinet pack cannot be played: The cabinet grid has an empty slot" },
        { "one W point",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", packConfig (3, 2, 2, 1, 64));
              // Every slot of the one-W grid is filled, so the failure comes from the W count and
              // not from an empty slot.
              addCompleteGrid (z, 3, 2, 1);
          },
          "Cabinet pack cannot be played: The cabinet grid needs at least two W points" },
        { "an IR holding NaN",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // Replaces a slot that is already filled, so the grid stays complete and the samples
              // alone are at fault.
              z.add (irName (1, 'R', 0, 0), markedWav (std::nanf ("")));
          },
          "IR holds samples that are not finite or far out of range, data may be corrupted" },
        { "an IR holding 3e38",
          [&] (ZipWriter& z)
          {
              z.add ("Config.json", good);
              complete (z);
              // 3e38 is still a finite float, the largest being about 3.4e38, so a test for
              // finiteness alone would let it through. The filter passes the same check as the
              // IRs.
              z.add ("Filter.wav", markedWav (3e38f));
          },
          "IR holds samples that are not finite or far out of range, data may be corrupted" },
        { "a level offset of 1000 dB",
          withConfig (packConfig (3, 2, 2, 2, 64, "48000", R"({"rgl": 2, "zgl": 6.5, "wgl": 1.5, "ggv": 1000})")),
          "Cabinet config file holds render levels or distances out of range" },
        { "slopes that lift a corner beyond +24 dB",
          withConfig (packConfig (3, 2, 2, 2, 64, "48000", R"({"rgl": -20, "zgl": -6, "ggv": 0})")),
          "Cabinet config file holds render levels or distances out of range" },
        { "a negative distance", withConfig (packConfig (3, 2, 2, 2, 64, "48000", R"({"zmin": -1, "zmax": 0.3})")),
          "Cabinet config file holds render levels or distances out of range" },
        { "IRs of silence far larger than the pack",
          [&] (ZipWriter& z)
          {
              // Four entries of 1048576 samples at 4 bytes come to 16 MB, all for one slot, out of
              // a pack of kilobytes.
              z.add ("Config.json", good);
              ZipWriter::Options deflated;
              deflated.deflate = true;
              // Each 4 MB of zeros deflates to a few kilobytes.
              for (int i = 0; i < 4; ++i)
                  z.add (irName (1, 'R', 0, 0), markedWav (0.0f, 1 << 20), deflated);
          },
          "The cabinet's IRs are larger than its pack allows, data may be corrupted" },
    };

    for (const auto& c : cases)
    {
        ZipWriter zip;
        c.build (zip);
        // A copy, since a byte may be changed below. The ZipFile reads from this vector, which
        // therefore has to stay in place until the load is done.
        std::vector<char> bytes = zip.bytes();
        const std::string text (bytes.begin(), bytes.end());
        // Turning "D" into "d" keeps the length, so offsets and sizes in the archive still hold
        // and only the checksum disagrees. Packs without the marker stay untouched.
        if (const auto at = text.find (damaged); at != std::string::npos)
            bytes[at] = 'd';
        Tavrin::ZipFile pack (bytes.data(), static_cast<int64_t> (bytes.size()));
        KorvelCabinetV2 cabinet;
        const Tavrin::Result r = cabinet.loadPack (pack);
        EXPECT_TRUE (r.failed()) << c.what;
        // A failed load leaves the code at 0, so callers have to go by failed() and the text.
        EXPECT_EQ (r.code, 0) << c.what;
        EXPECT_EQ (message (r), c.expected) << c.what;
        // The cabinet keeps the result of its load, so the reason can still be asked for later.
        EXPECT_EQ (message (cabinet.getStatus()), c.expected) << c.what;
    }
}

TEST (KorvelCabinetV2, BytesThatAreNoArchiveFindNoConfig)
{
    // Starts with the signature of a local file header but has no central directory. The space
    // after \x04 is needed: a hex escape takes in every hex digit that follows, and "def" would be
    // read as part of it.
    const std::string junk = "PK\x03\x04 definitely not a zip archive";
    Tavrin::ZipFile zip (junk.data(), static_cast<int64_t> (junk.size()));
    KorvelCabinetV2 cabinet;
    EXPECT_EQ (message (cabinet.loadPack (zip)), "Error retrieving Cabinet config file, content may be corrupted");
    EXPECT_EQ (cabinet.getIRHandler(), nullptr);
}
