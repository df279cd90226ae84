// The resampled images and meters as snapshots: both themes at 1.0, the dark one at 0.75
// and 1.25 (the pictures are resampled at each scale's physical size).

#include <gtest/gtest.h>

#include "ImageMeterGallery.h"
#include "library/KorvelResourceLoader.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
using Korvel::KorvelLookAndFeel;
using Korvel::Testing::ImageMeterGallery;

class ImageMeterGalleryTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    KorvelLookAndFeel& look = KorvelLookAndFeel::getInstance();

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    void TearDown() override
    {
        look.setTheme ("Dark");
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

TEST_F (ImageMeterGalleryTest, Snapshots)
{
    ASSERT_TRUE (KorvelResourceLoader::getImage (ImageMeterGallery::pictureName).isValid());
    const std::pair<const char*, float> cases[] = {
        { "Dark", 1.0f }, { "Light", 1.0f }, { "Dark", 0.75f }, { "Dark", 1.25f }
    };
    for (const auto& [theme, scale] : cases)
    {
        look.setTheme (theme);
        ImageMeterGallery gallery;
        KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-meters", theme, scale);
    }
}
} // namespace
