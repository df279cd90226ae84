// The Sort and Filter boxes' glyphs: which one a box asks for, and where it sits.

#include <gtest/gtest.h>

#include "support/ui/HeadlessGui.h"
#include "ui/pages/sharing/SwapnelLooks.h"

namespace
{
using Korvel::SwapnelSortLookAndFeel;
using Glyph = SwapnelSortLookAndFeel::Glyph;

// A property counts when it is true or the text "true", and the choice glyph wins when both are
// set. The "yes" row rules out a plain bool conversion, since juce::var converts that text to
// true.
TEST (SwapnelSortLook, TheBoxsPropertiesChooseTheGlyph)
{
    Korvel::Testing::HeadlessGui gui;
    struct Case
    {
        const char* name;
        juce::var choice, sort;
        Glyph glyph;
    };
    const Case cases[] = {
        { "neither", {}, {}, Glyph::none },          { "choice", true, {}, Glyph::choice },
        { "sort as text", {}, "true", Glyph::sort }, { "both: the chevrons", true, true, Glyph::choice },
        { "false", false, false, Glyph::none },      { "another text", "yes", {}, Glyph::none },
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        // A void value stands for a property that is left off the box altogether, unlike the row
        // that sets false.
        if (! c.choice.isVoid())
            box.getProperties().set ("DrawChoiceArrows", c.choice);
        if (! c.sort.isVoid())
            box.getProperties().set ("DrawSortArrows", c.sort);
        EXPECT_EQ (SwapnelSortLookAndFeel::glyphOf (box), c.glyph) << c.name;
    }
}

TEST (SwapnelSortLook, TheGlyphsSitAtTheRightEndOrAtZeroInANarrowBox)
{
    struct Case
    {
        Glyph glyph;
        float width, left, right;
    };
    // The unit is the box height over 65, about 0.554. At width 145 the choice glyph runs from
    // 126.72 to 133.37. At width 10 its left edge would be -8.28, so it is held at 0 and the glyph
    // keeps its full width of 12u, about 6.65.
    const float u = 36.0f / 65.0f;
    const Case cases[] = {
        { Glyph::choice, 145.0f, 145.0f - 33.0f * u, 145.0f - 21.0f * u },
        { Glyph::sort, 145.0f, 145.0f - 40.0f * u, 145.0f - 17.0f * u },
        { Glyph::choice, 10.0f, 0.0f, 12.0f * u },
        { Glyph::sort, 10.0f, 0.0f, 23.0f * u },
    };
    for (const auto& c : cases)
    {
        const auto [first, second] = SwapnelSortLookAndFeel::glyphPaths (c.glyph, c.width, 36.0f);
        // A glyph consists of two paths, so only their union gives its full extent.
        const auto bounds = first.getBounds().getUnion (second.getBounds());
        EXPECT_NEAR (bounds.getX(), c.left, 1e-3) << c.width;
        EXPECT_NEAR (bounds.getRight(), c.right, 1e-3) << c.width;
        EXPECT_NEAR (bounds.getHeight(), 19.0f * u, 1e-3); // 19u high around the middle
        EXPECT_NEAR (bounds.getCentreY(), 18.0f, 1e-3);
    }
    // No glyph still yields a pair of paths, both empty.
    const auto [none1, none2] = SwapnelSortLookAndFeel::glyphPaths (Glyph::none, 145.0f, 36.0f);
    EXPECT_TRUE (none1.isEmpty() && none2.isEmpty());
}
} // namespace
