// The gallery of value labels, text fields and small widgets as snapshots: both themes at 1.0,
// the dark one at 0.75 and 1.25.

#include <gtest/gtest.h>

#include "LabelGallery.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
using Korvel::KorvelLookAndFeel;

class LabelGallerySnapshots : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::BuiltResourcesLinked resources;
    KorvelLookAndFeel& look = KorvelLookAndFeel::getInstance();

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    void TearDown() override
    {
        look.setTheme ("Dark");
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};

TEST_F (LabelGallerySnapshots, BothThemesAndThreeScales)
{
    for (const char* theme : { "Dark", "Light" })
    {
        look.setTheme (theme);
        Korvel::Testing::LabelGallery gallery;
        KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-labels", theme, 1.0f);
        if (juce::String (theme) == "Dark")
        {
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-labels", theme, 0.75f);
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-labels", theme, 1.25f);
        }
    }
}

} // namespace
