// The film-strip gallery as snapshots: both themes at 1.0, the dark one at 0.75 and 1.25.

#include <gtest/gtest.h>

#include "FilmStripGallery.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
class FilmStripGallerySnapshots : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::KorvelLookAndFeel& look = Korvel::KorvelLookAndFeel::getInstance();

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    void TearDown() override
    {
        look.setTheme ("Dark");
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};
} // namespace

TEST_F (FilmStripGallerySnapshots, BothThemesAndThreeScales)
{
    for (const char* theme : { "Dark", "Light" })
    {
        look.setTheme (theme);
        Korvel::Testing::FilmStripGallery gallery;
        KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-filmstrip", theme, 1.0f);
        if (juce::String (theme) == "Dark")
        {
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-filmstrip", theme, 0.75f);
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-filmstrip", theme, 1.25f);
        }
    }
}
