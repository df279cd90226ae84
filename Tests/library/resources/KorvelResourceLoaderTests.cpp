#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "library/KorvelResourceLoader.h"
#include "support/TemporaryFolder.h"
#include "support/ZipWriter.h"

namespace
{
// Encodes a small image with JUCE, as the archive tool does.
std::string pngOf (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

const char* triangleSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                          R"(<path d="M2 22 L12 2 L22 22 Z" fill="#e0a030"/></svg>)";

uint32_t read32 (const std::vector<char>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy (&v, b.data() + at, 4);
    return v;
}

// Points the directory record of `alias` at the stored block of `target`, as the archive tool
// writes pictures that several names share; `crcDelta` makes the record disagree with the block.
void shareBlock (std::vector<char>& zip, const std::string& target, const std::string& alias, uint32_t crcDelta = 0)
{
    const size_t end = zip.size() - 22;
    size_t at = read32 (zip, end + 16);
    uint32_t targetOffset = 0;
    size_t aliasRecord = 0;
    while (at < end)
    {
        const size_t nameLength = uint8_t (zip[at + 28]) | (uint8_t (zip[at + 29]) << 8);
        const std::string name (zip.data() + at + 46, nameLength);
        if (name == target)
            targetOffset = read32 (zip, at + 42);
        if (name == alias)
            aliasRecord = at;
        at += 46 + nameLength; // the test writer adds no extra fields or comments
    }
    ASSERT_NE (aliasRecord, 0u);
    const uint32_t crc = read32 (zip, aliasRecord + 16) + crcDelta;
    std::memcpy (zip.data() + aliasRecord + 16, &crc, 4);
    std::memcpy (zip.data() + aliasRecord + 42, &targetOffset, 4);
}

void write (const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream (path, std::ios::binary).write (bytes.data(), std::streamsize (bytes.size()));
}

// The installed folders point at a temporary tree holding one archive, before anything asks.
class InstalledArchive : public ::testing::Environment
{
public:
    void SetUp() override
    {
        locations = std::make_unique<KorvelTest::TemporarySpecialLocations>();
        const auto resources =
            locations->root().path ("common_application_data") / "Zelv" / "Korvel Pell" / "Resources";
        std::filesystem::create_directories (resources);
        KorvelTest::ZipWriter zip;
        zip.add ("KnobTuner.png", pngOf (8, 16, juce::Colours::red), { true, -1 });
        zip.add ("IconClose.svg", triangleSvg);
        zip.add ("Dark/IconPower.svg", triangleSvg);
        zip.add ("Bomb.png", std::string (64, 'x'), { true, int64_t (1) << 30 });
        // One knob under four names: a copy of its bytes, a record sharing its block, and a
        // record on its block whose checksum does not match.
        const std::string knob = pngOf (6, 12, juce::Colours::blue);
        for (const char* name : { "KnobAmpGainV2.png", "KnobAmpBassV2.png", "KnobAmpMidsV2.png", "KnobAmpSagV2.png" })
            zip.add (name, knob);
        std::vector<char> bytes = zip.bytes();
        shareBlock (bytes, "KnobAmpGainV2.png", "KnobAmpMidsV2.png");
        shareBlock (bytes, "KnobAmpGainV2.png", "KnobAmpSagV2.png", 1);
        write (resources / "Korvel.rsc", bytes);

        // The same archive cut short, and with a byte of the shared block changed.
        write (resources / "Truncated.rsc", std::vector<char> (bytes.begin(), bytes.end() - 30));
        std::vector<char> corrupt = bytes;
        const auto gain = std::search (corrupt.begin(), corrupt.end(), knob.begin(), knob.end());
        ASSERT_NE (gain, corrupt.end());
        gain[knob.size() / 2] ^= 0x40;
        write (resources / "Corrupt.rsc", corrupt);
    }
    void TearDown() override { locations.reset(); }

private:
    std::unique_ptr<KorvelTest::TemporarySpecialLocations> locations;
};

const auto* environment = ::testing::AddGlobalTestEnvironment (new InstalledArchive());
} // namespace

TEST (KorvelResourceLoader, ServesImagesAndDrawingsByExactName)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::Image knob = KorvelResourceLoader::getImage ("KnobTuner.png");
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getWidth(), 8);
    EXPECT_EQ (knob.getHeight(), 16);
    EXPECT_EQ (knob.getPixelAt (3, 3), juce::Colours::red);
    // The same bytes give the same cached image.
    EXPECT_TRUE (KorvelResourceLoader::getImage ("KnobTuner.png") == knob);

    EXPECT_FALSE (KorvelResourceLoader::getImage ("knobtuner.png").isValid());
    EXPECT_FALSE (KorvelResourceLoader::getImage ("Missing.png").isValid());
    EXPECT_FALSE (KorvelResourceLoader::getImage ("IconClose.svg").isValid()); // not an image format

    auto drawable = KorvelResourceLoader::getDrawable ("IconClose.svg");
    ASSERT_NE (drawable, nullptr);
    EXPECT_GT (drawable->getDrawableBounds().getWidth(), 10.0f);
    EXPECT_NE (KorvelResourceLoader::getDrawable ("Dark/IconPower.svg"), nullptr);
    EXPECT_EQ (KorvelResourceLoader::getDrawable ("IconPower.svg"), nullptr);

    // An entry that declares more than the cap is left out rather than allocated.
    EXPECT_FALSE (KorvelResourceLoader::getImage ("Bomb.png").isValid());
    EXPECT_EQ (KorvelResourceLoader::findArchive ("Korvel")->findEntry ("Bomb.png"), nullptr);
}

TEST (KorvelResourceLoader, IdenticalEntriesShareOneBlockAndOneImage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::Image gain = KorvelResourceLoader::getImage ("KnobAmpGainV2.png");
    ASSERT_TRUE (gain.isValid());
    EXPECT_EQ (gain.getHeight(), 12);
    const auto* archive = KorvelResourceLoader::findArchive ("Korvel");
    const auto* block = archive->findEntry ("KnobAmpGainV2.png");
    for (const char* name : { "KnobAmpBassV2.png", "KnobAmpMidsV2.png" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (archive->findEntry (name), block);
        EXPECT_TRUE (KorvelResourceLoader::getImage (name) == gain);
    }
    // A record whose checksum disagrees with the block it names is left out.
    EXPECT_EQ (archive->findEntry ("KnobAmpSagV2.png"), nullptr);
    // Every name read once: the tuner knob, the knob and one drawing are kept, as the two
    // drawings have the same bytes too.
    for (const char* name : { "KnobTuner.png", "IconClose.svg", "Dark/IconPower.svg" })
        EXPECT_NE (archive->findEntry (name), nullptr) << name;
    EXPECT_EQ (archive->getNumEntries(), 6);
    EXPECT_EQ (archive->getNumBlocks(), 3);
}

// Pictures asked for and drawn on two threads at once: one picture, read and decoded once.
TEST (KorvelResourceLoader, PicturesAskedForOnTwoThreadsAreOnePicture)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_TRUE (KorvelResourceLoader::releaseUnused());
    juce::Image seen[2];
    std::thread other (
        [&seen]
        {
            seen[1] = KorvelResourceLoader::getImage ("KnobAmpBassV2.png");
            (void)seen[1].getPixelAt (2, 2);
        });
    seen[0] = KorvelResourceLoader::getImage ("KnobAmpGainV2.png");
    (void)seen[0].getPixelAt (2, 2);
    other.join();
    EXPECT_TRUE (seen[0] == seen[1]);
    EXPECT_EQ (seen[0].getPixelAt (2, 2), juce::Colours::blue);
    EXPECT_EQ (KorvelResourceLoader::findArchive ("Korvel")->getEntriesRead().size(), 2); // the copy compared once
}

TEST (KorvelResourceLoader, DamagedArchivesGiveWhatTheirChecksAllow)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Cut short: the directory is gone, so nothing is served.
    KorvelResourceLoader::loadArchive ("Truncated");
    ASSERT_NE (KorvelResourceLoader::findArchive ("Truncated"), nullptr);
    EXPECT_EQ (KorvelResourceLoader::findArchive ("Truncated")->getNumEntries(), 0);
    EXPECT_TRUE (KorvelResourceLoader::findArchive ("Truncated")->getProblem().contains ("Truncated.rsc is damaged"));

    // A damaged shared block fails for every name on it; the separate copy still reads.
    KorvelResourceLoader::loadArchive ("Corrupt");
    const auto* corrupt = KorvelResourceLoader::findArchive ("Corrupt");
    ASSERT_NE (corrupt, nullptr);
    EXPECT_EQ (corrupt->findEntry ("KnobAmpGainV2.png"), nullptr);
    EXPECT_EQ (corrupt->findEntry ("KnobAmpMidsV2.png"), nullptr);
    EXPECT_NE (corrupt->findEntry ("KnobAmpBassV2.png"), nullptr);
    EXPECT_NE (corrupt->findEntry ("KnobTuner.png"), nullptr);
}

// The archive cut short while a window has it open, as an update rewriting it in place would:
// what lies past the new end fails to read, says why, and never faults.
TEST (KorvelResourceLoader, AnArchiveCutShortWhileOpenGivesReadErrors)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_TRUE (KorvelResourceLoader::releaseUnused());
    const std::filesystem::path path =
        std::filesystem::path (KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString())
        / "Korvel.rsc";
    std::vector<char> original (std::filesystem::file_size (path));
    std::ifstream (path, std::ios::binary).read (original.data(), std::streamsize (original.size()));
    struct Restore
    {
        const std::filesystem::path& path;
        const std::vector<char>& bytes;
        ~Restore()
        {
            write (path, bytes);
            KorvelResourceLoader::releaseUnused();
        }
    } restore { path, original };

    // Sized from its header; its pixels are read when first drawn.
    const juce::Image knob = KorvelResourceLoader::getImage ("KnobTuner.png");
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getWidth(), 8);
    const auto* archive = KorvelResourceLoader::findArchive ("Korvel");
    ASSERT_NE (archive, nullptr);
    EXPECT_TRUE (archive->getProblem().isEmpty());

    std::filesystem::resize_file (path, 64);
    EXPECT_EQ (knob.getPixelAt (3, 3), juce::Colours::transparentBlack);
    EXPECT_FALSE (KorvelResourceLoader::getImage ("KnobAmpGainV2.png").isValid());
    EXPECT_EQ (KorvelResourceLoader::getDrawable ("IconClose.svg"), nullptr);
    EXPECT_EQ (archive->findEntry ("IconClose.svg"), nullptr);
    EXPECT_TRUE (archive->getProblem().contains ("Korvel.rsc is damaged")) << archive->getProblem();
}
