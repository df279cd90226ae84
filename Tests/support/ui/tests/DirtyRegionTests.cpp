#include <gtest/gtest.h>

#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"

namespace
{

using namespace Korvel::Testing;

// A meter-like child that counts its paints.
struct Lamp : juce::Component
{
    juce::Colour colour { 0xff202020 };
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (colour);
    }
};

struct Panel : juce::Component
{
    Lamp a, b;
    Panel()
    {
        addAndMakeVisible (a);
        addAndMakeVisible (b);
        setSize (100, 40);
        a.setBounds (10, 10, 20, 20);
        b.setBounds (60, 10, 30, 20);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff808080)); }
};

TEST (DirtyRegions, RecordsWhatTheTreeRepaintsAndPaintsOnlyThat)
{
    HeadlessGui gui;
    Panel panel;
    HeadlessWindow window (panel, 2.0f);

    // The first paint covers the window; afterwards nothing is dirty.
    EXPECT_EQ (window.paintDirtyRegions().getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_TRUE (window.paintDirtyRegions().isEmpty());
    const int aPaints = panel.a.paints, bPaints = panel.b.paints;

    panel.b.colour = juce::Colour (0xffff8000);
    panel.b.repaint (5, 5, 4, 4);
    const auto asked = window.takeDirtyRegions();
    EXPECT_EQ (asked.getBounds(), juce::Rectangle<int> (65, 15, 4, 4));
    EXPECT_TRUE (window.takeDirtyRegions().isEmpty());

    // Taking the list keeps the picture's own record: the paint still covers the area.
    const auto painted = window.paintDirtyRegions();
    EXPECT_EQ (painted.getBounds(), juce::Rectangle<int> (65, 15, 4, 4));
    EXPECT_EQ (panel.a.paints, aPaints);
    EXPECT_EQ (panel.b.paints, bPaints + 1);

    // At the window's scale: only the 4 x 4 square (8 x 8 pixels) took the new colour.
    const auto& image = window.cachedImage();
    ASSERT_EQ (image.getWidth(), 200);
    EXPECT_EQ (image.getPixelAt (2 * 65, 2 * 15).getARGB(), 0xffff8000u);
    EXPECT_EQ (image.getPixelAt (2 * 69 - 1, 2 * 19 - 1).getARGB(), 0xffff8000u);
    EXPECT_EQ (image.getPixelAt (2 * 69, 2 * 15).getARGB(), 0xff202020u);
    EXPECT_EQ (image.getPixelAt (2 * 64, 2 * 15).getARGB(), 0xff202020u);
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff808080u);

    // Once the whole child repaints, the cached picture equals a fresh drawing.
    panel.b.repaint();
    window.paintDirtyRegions();
    EXPECT_TRUE (compareImages (window.cachedImage(), renderSnapshot (panel, 2.0f), 0).matches());

    // Moving a child dirties where it was and where it is.
    panel.a.setTopLeftPosition (12, 10);
    EXPECT_EQ (window.takeDirtyRegions().getBounds(), juce::Rectangle<int> (10, 10, 22, 20));

    // The window follows its content's size, and its picture the window's.
    panel.setSize (150, 50);
    EXPECT_EQ (window.root().getBounds(), juce::Rectangle<int> (0, 0, 150, 50));
    EXPECT_EQ (window.paintDirtyRegions().getBounds(), juce::Rectangle<int> (0, 0, 150, 50));
    EXPECT_EQ (window.cachedImage().getWidth(), 300);
}

} // namespace
