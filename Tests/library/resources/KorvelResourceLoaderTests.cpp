#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "library/KorvelResourceLoader.h"
#include "support/HostilePictures.h"
#include "support/LimitedProcess.h"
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

const auto* const installed = ::testing::AddGlobalTestEnvironment (new InstalledArchive());

std::filesystem::path installedArchive()
{
    return std::filesystem::path (Korvel::KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString())
           / "Korvel.rsc";
}

// Runs `check` in a child process in place of the installed archive, with its address space
// capped at what it maps plus the headroom. What the check writes to its error output shows
// when it fails.
void expectInAChildOver (const std::vector<char>& archive, std::size_t headroom, const std::function<bool()>& check)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto run = [&]
    {
        write (installedArchive(), archive);
        bool passed = Korvel::KorvelResourceLoader::releaseUnused();
        KorvelTest::limitThisProcess (headroom, 120);
        passed = check() && passed;
        KorvelTest::TemporaryFolder::exitChild (passed ? 0 : 1);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

bool expect (bool holds, const std::string& what)
{
    if (! holds)
        std::fprintf (stderr, "not so: %s\n", what.c_str());
    return holds;
}
} // namespace

TEST (KorvelResourceLoader, ServesImagesAndDrawingsByExactName)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::Image knob = Korvel::KorvelResourceLoader::getImage ("KnobTuner.png");
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getWidth(), 8);
    EXPECT_EQ (knob.getHeight(), 16);
    EXPECT_EQ (knob.getPixelAt (3, 3), juce::Colours::red);
    // The same bytes give the same cached image.
    EXPECT_TRUE (Korvel::KorvelResourceLoader::getImage ("KnobTuner.png") == knob);

    EXPECT_FALSE (Korvel::KorvelResourceLoader::getImage ("knobtuner.png").isValid());
    EXPECT_FALSE (Korvel::KorvelResourceLoader::getImage ("Missing.png").isValid());
    EXPECT_FALSE (Korvel::KorvelResourceLoader::getImage ("IconClose.svg").isValid()); // not an image format

    auto drawable = Korvel::KorvelResourceLoader::getDrawable ("IconClose.svg");
    ASSERT_NE (drawable, nullptr);
    EXPECT_GT (drawable->getDrawableBounds().getWidth(), 10.0f);
    EXPECT_NE (Korvel::KorvelResourceLoader::getDrawable ("Dark/IconPower.svg"), nullptr);
    EXPECT_EQ (Korvel::KorvelResourceLoader::getDrawable ("IconPower.svg"), nullptr);

    // An entry that declares more than the cap is left out rather than allocated.
    EXPECT_FALSE (Korvel::KorvelResourceLoader::getImage ("Bomb.png").isValid());
    EXPECT_EQ (Korvel::KorvelResourceLoader::findArchive ("Korvel")->findEntry ("Bomb.png"), nullptr);
}

TEST (KorvelResourceLoader, IdenticalEntriesShareOneBlockAndOneImage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::Image gain = Korvel::KorvelResourceLoader::getImage ("KnobAmpGainV2.png");
    ASSERT_TRUE (gain.isValid());
    EXPECT_EQ (gain.getHeight(), 12);
    const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
    const auto* block = archive->findEntry ("KnobAmpGainV2.png");
    for (const char* name : { "KnobAmpBassV2.png", "KnobAmpMidsV2.png" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (archive->findEntry (name), block);
        EXPECT_TRUE (Korvel::KorvelResourceLoader::getImage (name) == gain);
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
    ASSERT_TRUE (Korvel::KorvelResourceLoader::releaseUnused());
    juce::Image seen[2];
    std::thread other (
        [&seen]
        {
            seen[1] = Korvel::KorvelResourceLoader::getImage ("KnobAmpBassV2.png");
            (void)seen[1].getPixelAt (2, 2);
        });
    seen[0] = Korvel::KorvelResourceLoader::getImage ("KnobAmpGainV2.png");
    (void)seen[0].getPixelAt (2, 2);
    other.join();
    EXPECT_TRUE (seen[0] == seen[1]);
    EXPECT_EQ (seen[0].getPixelAt (2, 2), juce::Colours::blue);
    // The copy is compared as stored, so only the picture drawn is read.
    EXPECT_EQ (Korvel::KorvelResourceLoader::findArchive ("Korvel")->getEntriesRead().size(), 1);
}

TEST (KorvelResourceLoader, DamagedArchivesGiveWhatTheirChecksAllow)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Cut short: the directory is gone, so nothing is served.
    Korvel::KorvelResourceLoader::loadArchive ("Truncated");
    ASSERT_NE (Korvel::KorvelResourceLoader::findArchive ("Truncated"), nullptr);
    EXPECT_EQ (Korvel::KorvelResourceLoader::findArchive ("Truncated")->getNumEntries(), 0);
    EXPECT_TRUE (
        Korvel::KorvelResourceLoader::findArchive ("Truncated")->getProblem().contains ("Truncated.rsc is damaged"));

    // A damaged shared block fails for every name on it; the separate copy still reads.
    Korvel::KorvelResourceLoader::loadArchive ("Corrupt");
    const auto* corrupt = Korvel::KorvelResourceLoader::findArchive ("Corrupt");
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
    ASSERT_TRUE (Korvel::KorvelResourceLoader::releaseUnused());
    const std::filesystem::path path =
        std::filesystem::path (Korvel::KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString())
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
            Korvel::KorvelResourceLoader::releaseUnused();
        }
    } restore { path, original };

    // Sized from its header; its pixels are read when first drawn.
    const juce::Image knob = Korvel::KorvelResourceLoader::getImage ("KnobTuner.png");
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getWidth(), 8);
    const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
    ASSERT_NE (archive, nullptr);
    EXPECT_TRUE (archive->getProblem().isEmpty());

    std::filesystem::resize_file (path, 64);
    EXPECT_EQ (knob.getPixelAt (3, 3), juce::Colours::transparentBlack);
    EXPECT_FALSE (Korvel::KorvelResourceLoader::getImage ("KnobAmpGainV2.png").isValid());
    EXPECT_EQ (Korvel::KorvelResourceLoader::getDrawable ("IconClose.svg"), nullptr);
    EXPECT_EQ (archive->findEntry ("IconClose.svg"), nullptr);
    EXPECT_TRUE (archive->getProblem().contains ("Korvel.rsc is damaged")) << archive->getProblem();
}

// PNGs whose headers promise far more pixels than their data holds, 16 of each, drawn one after
// another with some 400 MB to spare: those whose bytes cannot make their size are refused at
// once, those that could are sized, turn transparent when their data fails, let their pixels
// go and are refused from then on. An honest picture still draws.
TEST (KorvelResourceLoader, PicturesThatLieAboutTheirSizeCostWhatTheirBytesHold)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const struct
    {
        const char* name;
        int width, height, depth, colour;
        size_t dataBytes;
        bool sized; // served at its declared size until drawn
    } cases[] = {
        { "a 8192 x 4096 header and 100 bytes after it", 8192, 4096, 8, 6, 100, false },
        { "a 1-bit 32768 x 1024 header and 8 KB of noise", 32768, 1024, 1, 0, 8192, true },
    };
    KorvelTest::ZipWriter zip;
    zip.add ("KnobTuner.png", pngOf (8, 16, juce::Colours::red));
    for (size_t c = 0; c < std::size (cases); ++c)
        for (uint32_t copy = 0; copy < 16; ++copy)
            zip.add ("Lie" + std::to_string (c) + "-" + std::to_string (copy) + ".png",
                     KorvelTest::lyingPng (cases[c].width, cases[c].height, cases[c].depth, cases[c].colour,
                                           cases[c].dataBytes, copy + 1));
    expectInAChildOver (
        zip.bytes(), size_t (400) << 20,
        [&]
        {
            bool passed = true;
            for (size_t c = 0; c < std::size (cases); ++c)
                for (int copy = 0; copy < 16; ++copy)
                {
                    const std::string what = std::string (cases[c].name) + " #" + std::to_string (copy);
                    const juce::String name ("Lie" + std::to_string (c) + "-" + std::to_string (copy) + ".png");
                    const juce::Image picture = Korvel::KorvelResourceLoader::getImage (name);
                    passed &= expect (picture.isValid() == cases[c].sized, what + ": served as asked");
                    if (! picture.isValid())
                        continue;
                    passed &= expect (picture.getWidth() == cases[c].width, what + ": its width");
                    juce::Image canvas (juce::Image::ARGB, 32, 32, true);
                    juce::Graphics (canvas).drawImageAt (picture, 0, 0);
                    passed &= expect (canvas.getPixelAt (5, 5) == juce::Colour(), what + ": drawn clear");
                    passed &= expect (picture.getPixelAt (5, 5) == juce::Colour(), what + ": reads clear");
                    passed &= expect (Korvel::KorvelResourceLoader::getDecodedBytes() == 0, what + ": holds nothing");
                    passed &=
                        expect (! Korvel::KorvelResourceLoader::getImage (name).isValid(), what + ": refused since");
                }
            const juce::Image knob = Korvel::KorvelResourceLoader::getImage ("KnobTuner.png");
            passed &= expect (knob.getPixelAt (3, 3) == juce::Colours::red, "the honest picture draws");
            const juce::String problem = Korvel::KorvelResourceLoader::findArchive ("Korvel")->getProblem();
            passed &= expect (problem.contains ("Korvel.rsc is damaged: \"Lie"), problem.toStdString());
            return passed;
        });
}

// Records alike in checksum and size, 24 of each kind: records past the entry cap are not
// served; records at the cap are compared as stored and refused from their first bytes, never
// inflated; a JPEG among them is inflated once and its failure shared by its copies.
TEST (KorvelResourceLoader, LookAlikeRecordsAreNeitherInflatedToCompareNorReadAgain)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int64_t cap = Korvel::KorvelResourceLoader::maxEntrySize;
    const struct
    {
        const char* prefix;
        std::string bytes;
        bool served;
    } cases[] = {
        { "Big", std::string (size_t (64) << 20, '\0'), false },
        { "Cap", std::string (size_t (cap), '\0'), true },
        { "Jpeg", "\xFF\xD8\xFF" + std::string (size_t (cap) - 3, '\0'), true },
    };
    KorvelTest::ZipWriter zip;
    for (const auto& c : cases)
    {
        const std::string first = std::string (c.prefix) + "-0.png";
        zip.add (first, c.bytes, { true, -1 });
        for (int copy = 1; copy < 24; ++copy)
            zip.addCopy (std::string (c.prefix) + "-" + std::to_string (copy) + ".png", first);
    }
    expectInAChildOver (
        zip.bytes(), size_t (256) << 20,
        [&]
        {
            bool passed = true;
            for (int round = 0; round < 2; ++round)
                for (const auto& c : cases)
                    for (int copy = 0; copy < 24; ++copy)
                    {
                        const juce::String name (std::string (c.prefix) + "-" + std::to_string (copy) + ".png");
                        passed &=
                            expect (! Korvel::KorvelResourceLoader::getImage (name).isValid(), name.toStdString());
                    }
            const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
            passed &= expect (archive->getNumEntries() == 48, "the records within the cap served");
            passed &= expect (archive->findEntry ("Big-0.png") == nullptr, "past the cap left out");
            passed &= expect (archive->getEntriesRead() == juce::StringArray ("Jpeg-0.png"),
                              "read whole: " + archive->getEntriesRead().joinIntoString (", ").toStdString());
            passed &= expect (archive->getProblem().contains ("does not decode"), archive->getProblem().toStdString());
            return passed;
        });
}
