#include <gtest/gtest.h>

#include <filesystem>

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
        ASSERT_TRUE (zip.writeTo ((resources / "Korvel.rsc").string()));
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
    EXPECT_EQ (KorvelResourceLoader::findArchive ("Korvel")->getNumEntries(), 3);
}
