#pragma once

// The kit's galleries as snapshots, under the main look with the archive the build draws:
// both themes at 1.0 and the dark one at 0.75 and 1.25, a fresh gallery for each theme.

#include <gtest/gtest.h>

#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel::Testing
{

class GallerySnapshotTest : public ::testing::Test
{
protected:
    HeadlessGui gui;
    BuiltResourcesLinked resources;
    KorvelLookAndFeel& look = KorvelLookAndFeel::getInstance();

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    void TearDown() override
    {
        look.setTheme ("Dark");
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    template <class Gallery>
    void expectSnapshots (const char* name)
    {
        for (const char* theme : { "Dark", "Light" })
        {
            look.setTheme (theme);
            Gallery gallery;
            KORVEL_EXPECT_SNAPSHOT (gallery, name, theme, 1.0f);
            if (juce::String (theme) == "Dark")
            {
                KORVEL_EXPECT_SNAPSHOT (gallery, name, theme, 0.75f);
                KORVEL_EXPECT_SNAPSHOT (gallery, name, theme, 1.25f);
            }
        }
    }
};

} // namespace Korvel::Testing
