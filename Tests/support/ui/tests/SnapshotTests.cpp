/*
 * Pins how components are drawn into images and how those are compared with reference pictures.
 * Components with known content go through renderSnapshot, and the image is then compared in
 * memory, sent through a PNG file, or matched against a stored reference, where a mismatch leaves
 * pictures in the build tree. Other tests check what drawing does to the component: the caret is
 * left out but stays visible, and a running move is taken to its end. Each test creates its
 * HeadlessGui before any component or image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"
#include "ui/look/DesktopSeams.h"

namespace
{

using namespace Korvel::Testing;

// A flat square with one pixel set apart, so a drawing is known to the pixel.
struct Swatch : juce::Component
{
    juce::Colour fill { 0xff336699 };
    // Same as fill by default, so the swatch is flat until a test changes the dot, which alters
    // pixel (3, 2) alone.
    juce::Colour dot { 0xff336699 };

    Swatch() { setSize (8, 6); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (fill);
        g.setColour (dot);
        g.fillRect (3, 2, 1, 1);
    }
};

TEST (Snapshot, DifferenceMarksExactlyThePixelThatDiffers)
{
    HeadlessGui gui;
    Swatch reference, changed;
    changed.dot = juce::Colour (0xff3366a0); // blue 0x99 -> 0xa0: 7 levels

    const auto result = compareImages (renderSnapshot (changed, 1.0f), renderSnapshot (reference, 1.0f));
    EXPECT_TRUE (result.sameSize);
    EXPECT_EQ (result.differingPixels, 1);
    EXPECT_EQ (result.largestDifference, 7);
    ASSERT_EQ (result.difference.getWidth(), 8);
    ASSERT_EQ (result.difference.getHeight(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const auto c = result.difference.getPixelAt (x, y);
            if (x == 3 && y == 2)
                EXPECT_EQ (c.getARGB(), 0xffff0000u);
            else
                EXPECT_NE (c.getARGB(), 0xffff0000u) << x << ", " << y;
        }
}

// 4 x 4 of premultiplied 0xff336699 with the pixel (1, 1) set to `argb` (premultiplied).
juce::Image flatWith (juce::uint32 argb)
{
    // The image is not cleared on creation, so the loop below has to write all 16 pixels.
    juce::Image image (juce::Image::ARGB, 4, 4, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const auto v = x == 1 && y == 1 ? argb : 0xff336699u;
            // Writes the four bytes as they are. Setting a juce::Colour would premultiply it, and
            // a case that changes alpha alone would then shift the colour channels too.
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))
                ->setARGB ((juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8)v);
        }
    return image;
}

TEST (Snapshot, ToleranceHoldsEveryChannelToItsEdge)
{
    struct Case
    {
        juce::uint32 pixel;
        int tolerance;
        bool matches;
    };
    // Each channel alone, at the edge and one level past it, both ways.
    const Case cases[] = {
        { 0xff336699, 0, true }, { 0xff33669a, 0, false }, { 0xff36669c, 3, true },  { 0xff37669c, 3, false },
        { 0xff306396, 3, true }, { 0xff2f6396, 3, false }, { 0xff336a99, 3, false }, { 0xff33669d, 3, false },
        { 0xfc336699, 3, true }, { 0xfb336699, 3, false }, { 0xff336695, 3, false }, { 0xff336695, 4, true },
    };
    HeadlessGui gui;
    const auto expected = flatWith (0xff336699);
    for (const auto& c : cases)
    {
        // Channels are judged one by one, not summed: 0xff36669c is 3 levels off in both red and
        // blue and passes at 3, while 0xff37669c is 4 off in red and fails.
        const auto result = compareImages (flatWith (c.pixel), expected, c.tolerance);
        EXPECT_EQ (result.matches(), c.matches) << std::hex << c.pixel << " at " << std::dec << c.tolerance;
        // Counts only pixels beyond the tolerance, so a pixel that is off but within it gives 0.
        EXPECT_EQ (result.differingPixels, c.matches ? 0 : 1);
    }
}

TEST (Snapshot, DrawsAtItsScaleAndNamesTheFileByIt)
{
    HeadlessGui gui;
    Swatch swatch;
    const auto image = renderSnapshot (swatch, 1.25f);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    // 8 x 1.25 is 10 exactly; 6 x 1.25 is 7.5 and gives 8, so the last part row is kept.
    EXPECT_EQ (image.getWidth(), 10);
    EXPECT_EQ (image.getHeight(), 8);
    EXPECT_EQ (compareImages (image, renderSnapshot (swatch, 1.0f)).sameSize, false);

    // The scale keeps at least one decimal and gets a second only when needed: 1.0, but 0.75.
    EXPECT_EQ (snapshotFileName ("gallery", "Dark", 1.0f), "gallery-Dark-1.0.png");
    EXPECT_EQ (snapshotFileName ("gallery", "Light", 0.75f), "gallery-Light-0.75.png");
    EXPECT_EQ (snapshotFileName ("gallery", "Dark", 1.25f), "gallery-Dark-1.25.png");
    // Whatever leads up to the Tests folder is dropped, so a relative and an absolute source path
    // both resolve to ui/look. The output folder has no references level.
    EXPECT_EQ (referencesFolderFor ("../../Tests/ui/look/GalleryTests.cpp"),
               testsSourceFolder().getChildFile ("ui/look/references"));
    EXPECT_EQ (snapshotOutputFolderFor ("/src/Tests/ui/look/GalleryTests.cpp"),
               snapshotOutputRoot().getChildFile ("ui/look"));
}

TEST (Snapshot, PngKeepsThePictureWithinTheTolerance)
{
    HeadlessGui gui;
    KorvelTest::TemporaryFolder folder;
    // Neither a nor b exists yet, so writePng has to create the parent folders.
    const auto file = juce::File (folder.path().string()).getChildFile ("a/b/swatch.png");

    juce::Image translucent (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (translucent);
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0x20ff8000), 0, 0, juce::Colour (0xff0040ff), 16, 16, false));
        g.fillAll();
    }
    ASSERT_TRUE (writePng (translucent, file));
    // PNG stores colours unpremultiplied, so translucent pixels are rounded on the way out and
    // back and need the default tolerance. Opaque ones lose nothing, hence the 0 further down.
    const auto roundTrip = compareImages (readPng (file), translucent);
    EXPECT_TRUE (roundTrip.matches()) << roundTrip.largestDifference;

    Swatch swatch;
    const auto opaque = renderSnapshot (swatch, 1.0f);
    ASSERT_TRUE (writePng (opaque, file));
    EXPECT_TRUE (compareImages (readPng (file), opaque, 0).matches());
    EXPECT_TRUE (readPng (file.getSiblingFile ("missing.png")).isNull());
}

// Searches depth first and returns the first caret below c, or null; c itself is not tested. The
// recursion is needed because a TextEditor keeps its caret inside nested children.
juce::Component* findCaret (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (dynamic_cast<juce::CaretComponent*> (child) != nullptr)
            return child;
        if (auto* inner = findCaret (*child))
            return inner;
    }
    return nullptr;
}

TEST (Snapshot, DrawsNoCaretAndLeavesItShowing)
{
    HeadlessGui gui;
    juce::TextEditor editor;
    editor.setSize (120, 24);
    HeadlessWindow window (editor);
    // The click gives the editor keyboard focus, without which it would show no caret.
    window.click ({ 20, 12 });
    window.type ("Riff");
    auto* caret = findCaret (editor);
    ASSERT_NE (caret, nullptr);
    ASSERT_TRUE (caret->isVisible());

    juce::Image withCaret (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (withCaret);
        // Paints the editor directly, caret included, as the picture the snapshot must differ
        // from.
        editor.paintEntireComponent (g, true);
    }
    const auto snapshot = renderSnapshot (editor, 1.0f);
    EXPECT_TRUE (caret->isVisible());
    EXPECT_FALSE (compareImages (snapshot, withCaret).matches());

    // With the caret hidden by hand the drawing must equal the earlier snapshot exactly, which
    // proves the caret was all that it left out.
    caret->setVisible (false);
    EXPECT_TRUE (compareImages (snapshot, renderSnapshot (editor, 1.0f), 0).matches());
}

TEST (Snapshot, DrawsAnimationsAtRest)
{
    HeadlessGui gui;
    struct Spinner : juce::Component
    {
        // Sampled inside paint, since the flag is off again once the snapshot returns; a single
        // entry also shows that the spinner was painted once.
        std::vector<bool> frozenWhenPainted;
        void paint (juce::Graphics&) override { frozenWhenPainted.push_back (Korvel::animationsFrozen()); }
    };
    juce::Component page;
    page.setSize (100, 100);
    Spinner spinner;
    page.addAndMakeVisible (spinner);
    spinner.setBounds (0, 0, 10, 10);
    // The move takes a second and nothing here waits for it, so the end position checked below has
    // to come from renderSnapshot.
    juce::Desktop::getInstance().getAnimator().animateComponent (&spinner, { 80, 80, 10, 10 }, 1.0f, 1000, false, 1.0,
                                                                 1.0);

    renderSnapshot (page, 1.0f);
    EXPECT_EQ (spinner.getBounds(), juce::Rectangle<int> (80, 80, 10, 10)); // the move ends where it goes
    EXPECT_EQ (spinner.frozenWhenPainted, std::vector<bool> { true });
    EXPECT_FALSE (Korvel::animationsFrozen());
}

TEST (Snapshot, MismatchWritesTheActualPictureAndTheDifferenceIntoTheBuildTree)
{
    HeadlessGui gui;
    Swatch swatch;
    KORVEL_EXPECT_SNAPSHOT (swatch, "swatch", "Dark", 1.0f);
    // The checks below expect mismatches with a stored reference, so they are left out of a run
    // that updates references.
    if (updatingReferences())
        return;

    const auto out = snapshotOutputFolderFor (__FILE__);
    const auto actualFile = out.getChildFile ("swatch-Dark-1.0.actual.png");
    const auto differenceFile = out.getChildFile ("swatch-Dark-1.0.difference.png");
    // Clears what an earlier run left, so the pictures read below must come from this mismatch.
    actualFile.deleteFile();
    differenceFile.deleteFile();

    // White lifts red from 0x33 to 0xff, far past the 3 levels allowed, in just the one pixel that
    // the message counts.
    swatch.dot = juce::Colours::white;
    const auto result = matchesReference (swatch, { "swatch", "Dark", 1.0f });
    EXPECT_FALSE (result);
    EXPECT_THAT (result.message(), ::testing::HasSubstr ("1 pixels differ by more than 3 levels"));
    EXPECT_TRUE (compareImages (readPng (actualFile), renderSnapshot (swatch, 1.0f)).matches());
    EXPECT_EQ (readPng (differenceFile).getPixelAt (3, 2).getARGB(), 0xffff0000u);

    const auto missing = matchesReference (swatch, { "no-such-snapshot", "Light", 1.0f });
    EXPECT_FALSE (missing);
    EXPECT_THAT (missing.message(), ::testing::HasSubstr ("no reference"));
    // The drawn picture is written even when there is no reference to compare it with.
    EXPECT_TRUE (out.getChildFile ("no-such-snapshot-Light-1.0.actual.png").existsAsFile());
}

} // namespace
