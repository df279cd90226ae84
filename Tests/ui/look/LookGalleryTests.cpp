// The look gallery as snapshots: the main look in both themes, the panel look (alike in both).

#include <gtest/gtest.h>

#include "LookGallery.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

using Korvel::KorvelLookAndFeel;
using Korvel::Testing::LookGallery;

namespace
{
class LookGallerySnapshots : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    KorvelLookAndFeel& main = KorvelLookAndFeel::getInstance();

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&main); }
    void TearDown() override
    {
        main.setTheme ("Dark");
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
};
} // namespace

KORVEL_ONE_THREAD ("LookGallerySnapshots.MainLookInBothThemes");
TEST_F (LookGallerySnapshots, MainLookInBothThemes)
{
    for (const char* theme : { "Dark", "Light" })
    {
        main.setTheme (theme);
        LookGallery gallery (main);
        KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-main", theme, 1.0f);
        if (juce::String (theme) == "Dark")
        {
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-main", theme, 0.75f);
            KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-main", theme, 1.25f);
        }
    }
}

KORVEL_ONE_THREAD ("LookGallerySnapshots.PanelLookDrawsAlikeInBothThemes");
TEST_F (LookGallerySnapshots, PanelLookDrawsAlikeInBothThemes)
{
    auto& panel = Korvel::PanelComponentsLookAndFeel::getInstance();
    LookGallery gallery (panel);
    for (float scale : { 0.75f, 1.0f, 1.25f })
        KORVEL_EXPECT_SNAPSHOT (gallery, "gallery-panel", "Dark", scale);
    const auto dark = Korvel::Testing::renderSnapshot (gallery, 1.0f);
    main.setTheme ("Light");
    const auto light = Korvel::Testing::renderSnapshot (gallery, 1.0f);
    EXPECT_TRUE (Korvel::Testing::compareImages (light, dark).matches());
}
