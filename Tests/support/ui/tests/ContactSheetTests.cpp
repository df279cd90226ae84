/*
 * Fills a temporary tests tree with small solid-colour PNGs, builds a contact sheet from it and
 * searches the sheet for each colour. Every picture has its own colour, so finding one proves that
 * its file was included.
 */
#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include "support/ui/ContactSheet.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"

namespace
{

using namespace Korvel::Testing;

// The match is exact, so a picture counts only if at least one of its pixels reaches the sheet
// unblended.
bool sheetHolds (const juce::Image& sheet, juce::Colour colour)
{
    for (int y = 0; y < sheet.getHeight(); ++y)
        for (int x = 0; x < sheet.getWidth(); ++x)
            if (sheet.getPixelAt (x, y) == colour)
                return true;
    return false;
}

TEST (ContactSheet, ShowsEveryOnePointZeroReferenceInBothThemes)
{
    HeadlessGui gui;
    KorvelTest::TemporaryFolder root;
    const juce::File tests (root.path().string());
    const auto solid = [] (juce::uint32 argb)
    {
        juce::Image image (juce::Image::ARGB, 30, 20, false);
        image.clear (image.getBounds(), juce::Colour (argb));
        return image;
    };
    ASSERT_TRUE (writePng (solid (0xff102030), tests.getChildFile ("ui/look/references/panel-Dark-1.0.png")));
    ASSERT_TRUE (writePng (solid (0xffe0d0c0), tests.getChildFile ("ui/look/references/panel-Light-1.0.png")));
    // Two files must stay out: this one for its scale, and the red one below because its folder is
    // not "references".
    ASSERT_TRUE (writePng (solid (0xff00ff00), tests.getChildFile ("ui/look/references/panel-Dark-1.25.png")));
    ASSERT_TRUE (writePng (solid (0xff0000ff), tests.getChildFile ("ui/amp/references/amp-page-Dark-1.0.png")));
    ASSERT_TRUE (writePng (solid (0xffff0000), tests.getChildFile ("ui/amp/actual/stray-Dark-1.0.png")));

    const auto sheet = makeContactSheet (tests);
    ASSERT_FALSE (sheet.isNull());
    EXPECT_TRUE (sheetHolds (sheet, juce::Colour (0xff102030)));
    EXPECT_TRUE (sheetHolds (sheet, juce::Colour (0xffe0d0c0)));
    EXPECT_TRUE (sheetHolds (sheet, juce::Colour (0xff0000ff)));
    EXPECT_FALSE (sheetHolds (sheet, juce::Colour (0xff00ff00)));
    EXPECT_FALSE (sheetHolds (sheet, juce::Colour (0xffff0000)));
    // A folder that was never created gives a null image, not an empty sheet.
    EXPECT_TRUE (makeContactSheet (tests.getChildFile ("none")).isNull());
}

} // namespace
