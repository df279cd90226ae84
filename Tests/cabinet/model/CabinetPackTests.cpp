/*
 * Writes small cabinet packs to a temporary folder and checks them with a reader of its own.
 * readPack takes the grid's dimensions from Config.json, decodes the WAV entries and files each
 * one by the numbers in its name. The grid it returns must validate and then carry an impulse
 * through a Quorel4. That grid points into sample buffers held beside it in ReadPack, so a pack
 * has to outlive a cabinet that plays it. The name scheme is also tested alone, and equal settings
 * must write equal bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "cabinet/cabinets/Quorel4.h"
#include "cabinet/model/CabinetPack.h"
#include "core/containers/HeapBlock.h"
#include "core/io/MemoryOutputStream.h"
#include "core/text/JSON.h"
#include "core/zip/ZipFile.h"
#include "dsp/audiofile/AudioFile.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{
// Reads a pack the way the cabinet pack format says: Config.json's counts, the P-files
// placed by the numbers in their names (the centre into every angle), Filter.wav.
struct ReadPack
{
    // The grid holds bare pointers into these inner vectors, so none may be resized once it is
    // placed. Moving a ReadPack is fine, since a moved vector keeps its buffer; a copy would share
    // a grid that still points at the first pack's samples.
    std::vector<std::vector<float>> audio;
    std::shared_ptr<RadialIR4DCabinetProcessor::IRHandler> grid;
    Variant config;
};

std::vector<char> entryBytes (ZipFile& zip, const ZipFile::Entry* entry)
{
    HeapBlock<char> block;
    MemoryOutputStream stream (block);
    EXPECT_TRUE (zip.extractEntry (entry, stream).wasOk());
    // The stream's position after extraction is the number of bytes written, and they are copied
    // out before the block is freed on return.
    return std::vector<char> (block.getData(), block.getData() + stream.getPosition());
}

// Reads the two digits at a fixed position: in "P_Z03_AC00_W02.wav" positions 3, 8 and 12 give z =
// 3, radius 0 and w = 2.
int field (const std::string& name, int position)
{
    return std::atoi (name.substr (static_cast<std::size_t> (position), 2).c_str());
}

ReadPack readPack (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ZipFile zip (bytes.data(), static_cast<int64_t> (bytes.size()));
    ReadPack pack;
    const auto configBytes = entryBytes (zip, zip.getEntry ("Config.json"));
    EXPECT_TRUE (
        JSON::parse (String (configBytes.data(), static_cast<int64_t> (configBytes.size())), pack.config).wasOk());
    const Variant& irs = pack.config.getProperty ("IRs");
    const int nc = irs.getProperty ("nc").getInt(), na = irs.getProperty ("na").getInt(),
              nd = irs.getProperty ("nd").getInt(), nr = irs.getProperty ("nr").getInt(),
              ns = irs.getProperty ("ns").getInt();
    const float sr = static_cast<float> (irs.getProperty ("sr").getInt());
    pack.grid = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (nc, na, nd, nr, ns, sr);
    const Variant& render = pack.config.getProperty ("Render");
    pack.grid->distanceDelay = render.getProperty ("sdd").getBool();
    pack.grid->zMax = static_cast<float> (render.getProperty ("zmax").getDouble());
    pack.grid->zLevelSlope = static_cast<float> (render.getProperty ("zgl").getInt());
    pack.audio.reserve (static_cast<std::size_t> (zip.getNumEntries()));
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const ZipFile::Entry* e = zip.getEntry (i);
        const std::string name = e->name.toStdString();
        // Config.json has already been read and holds no audio, so it drops out here.
        if (name[0] != 'P' && name != "Filter.wav")
            continue;
        const auto wav = entryBytes (zip, e);
        AudioFile file;
        EXPECT_EQ (readAudioFileFromMemory (file, wav.data(), static_cast<uint32_t> (wav.size())), 0) << name;
        EXPECT_EQ (static_cast<int> (file.frames), ns);
        pack.audio.emplace_back (file.getChannel (0), file.getChannel (0) + file.frames);
        const float* samples = pack.audio.back().data();
        if (name == "Filter.wav")
        {
            // The filter belongs to no grid position, and its name has no numbers for the code
            // below to read.
            pack.grid->filterIR = samples;
            continue;
        }
        const int z = field (name, 3), r = field (name, 8), w = field (name, 12);
        // Letter 7 is the side: C and R give angle 0, any other letter angle 1.
        // "P_Z01_AR02_W00.wav" therefore fills slot (2, 0, 1, 0) alone, while a radius of 0
        // ignores the side.
        const int a = name[7] == 'C' || name[7] == 'R' ? 0 : 1;
        for (int angle = 0; angle < na; ++angle)
            if (r > 0 ? angle == a : true)
                pack.grid->slot (r, angle, z, w) = samples;
    }
    return pack;
}
} // namespace

TEST (CabinetPack, FileNamesFollowTheGridPositions)
{
    // The arguments run radius, angle, z, w, but the name puts z first. At radius 0 the side
    // letter is C; elsewhere angle 0 gives R and angle 1 gives L.
    EXPECT_EQ (cabinetPackFileName (0, 0, 3, 2), "P_Z03_AC00_W02.wav");
    EXPECT_EQ (cabinetPackFileName (2, 0, 1, 0), "P_Z01_AR02_W00.wav");
    EXPECT_EQ (cabinetPackFileName (1, 1, 0, 1), "P_Z00_AL01_W01.wav");
}

TEST (CabinetPack, SmallPackReadsBackIntoAPlayableGrid)
{
    KorvelTest::TemporaryFolder folder;
    CabinetPackSettings s;
    s.numRadii = 3;
    s.numZ = 2;
    s.numW = 2;
    s.irLength = 512;
    s.sampleRate = 44100.0f;
    const std::string path = folder.path ("Fixture.kvc").string();
    ASSERT_TRUE (writeCabinetPack (File (path.c_str()), s).wasOk());

    const ReadPack pack = readPack (path);
    EXPECT_TRUE (pack.config.getProperty ("Load").isObject());
    ASSERT_TRUE (pack.grid->validate().wasOk()) << pack.grid->validate().getMessage().toRawUTF8();
    EXPECT_NE (pack.grid->filterIR, nullptr);
    EXPECT_TRUE (pack.grid->distanceDelay);
    EXPECT_FLOAT_EQ (pack.grid->zMax, 0.30f);

    Quorel4 cabinet (pack.grid);
    cabinet.setMaximumBlockSize (256);
    std::vector<float> x (256, 0.0f), y (256);
    // A unit impulse makes the output the cabinet's own response, so its energy shows that real
    // samples, not silence, came back from the pack.
    x[0] = 1.0f;
    cabinet.processFloatMono (x.data(), y.data(), 256);
    double energy = 0.0;
    for (float v : y)
        energy += static_cast<double> (v) * v;
    EXPECT_GT (energy, 1e-4);

    // The same settings write the same bytes.
    const std::string again = folder.path ("Again.kvc").string();
    ASSERT_TRUE (writeCabinetPack (File (again.c_str()), s).wasOk());
    std::ifstream a (path, std::ios::binary), b (again, std::ios::binary);
    EXPECT_TRUE (std::equal (std::istreambuf_iterator<char> (a), std::istreambuf_iterator<char>(),
                             std::istreambuf_iterator<char> (b)));
}
