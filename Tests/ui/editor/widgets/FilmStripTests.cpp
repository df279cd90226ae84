// Which frame, thumb position and icon colour each film-strip widget draws, read back from its
// paint; the spinner's pace on a clock of the test's; strips that cannot be drawn.

#include <gtest/gtest.h>

#include "StripTestSupport.h"
#include "library/KorvelResourceLoader.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"
#include "ui/editor/widgets/FilmStripAnimation.h"
#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripMultiStateButton.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/IconStripSlider.h"
#include "ui/editor/widgets/ImageSlider.h"

using namespace Korvel;
using StripTesting::frameShownAt;
using StripTesting::numberedStrip;
using StripTesting::paintAlone;

namespace
{
// Holds only the GUI set-up; the widgets are local to the tests and are painted without a window.
class FilmStripTest : public ::testing::Test
{
protected:
    Testing::HeadlessGui gui;
};

// One row of the table below: a frame count, a direction and a value, with the frame they must
// lead to.
struct FrameCase
{
    int frames;
    bool reversed;
    double value;
    // Counted from the top of the strip, after any reversal.
    int frame;
};
} // namespace

TEST_F (FilmStripTest, KnobsShowTheFrameTheirValueFallsIn)
{
    // The frame is value times count, rounded down and held to the last; a reversed strip takes
    // count - 1 minus that. For 16 reversed frames at 0.5 this is 15 - 8 = 7, and for two frames
    // 0.49 gives 0.98, so frame 0.
    const FrameCase cases[] = {
        { 129, false, 0.0, 0 },
        { 129, false, 127.999 / 129.0, 127 },
        { 129, false, 128.0 / 129.0, 128 }, // the last frame begins at about 99.2 %
        { 129, false, 1.0, 128 },
        { 129, false, 0.5, 64 },
        { 16, true, 0.0, 15 },
        { 16, true, 0.5, 7 },
        { 16, true, 1.0, 0 },
        { 111, false, 1.0, 110 },
        { 2, false, 0.49, 0 },
        { 2, false, 0.5, 1 },
        { 1, false, 1.0, 0 },
        { 0, false, 0.7, 0 }, // a count below 1 is one frame
        { -3, true, 0.7, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + (c.reversed ? " reversed at " : " at ") + juce::String (c.value));
        // The strip itself needs at least one frame to exist, while the knob is handed the raw
        // count, 0 or -3 included.
        FilmStripKnob knob (numberedStrip (juce::jmax (1, c.frames)), c.frames, c.reversed, "knob");
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameIndex(), c.frame);
        // Frames in these strips are eight rows high, so the area's top gives the index a second
        // way, apart from the painted picture.
        EXPECT_EQ (knob.getFrameArea().getY(), c.frame * 8);
        EXPECT_EQ (frameShownAt (paintAlone (knob)), c.frame);
    }
}

TEST_F (FilmStripTest, KnobsTakeOneFrameAndRescaleItToTheirSize)
{
    // Five rows below the last whole frame are never shown.
    FilmStripKnob knob (numberedStrip (10, 12, 6, 5), 10, false, "knob");
    // The strip has 10 * 6 + 5 = 65 rows; 65 / 10 in whole numbers is 6, so the spare rows do not
    // change the frame's height.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 12, 6));
    knob.setValue (1.0, juce::dontSendNotification);
    knob.setBounds (3, 4, 24, 12);
    const auto painted = paintAlone (knob);
    // Two points near opposite corners and one in the middle: the frame has to fill all of the
    // doubled size.
    for (const auto& at : { juce::Point<int> (2, 2), juce::Point<int> (21, 9), juce::Point<int> (12, 6) })
        EXPECT_EQ (frameShownAt (painted, at.x, at.y), 9) << at.toString();

    // A new strip is not reversed and sizes the knob to its frame, where it is.
    FilmStripKnob reversed (numberedStrip (16), 16, true, "mic");
    reversed.setTopLeftPosition (5, 7);
    reversed.setFilmStrip (numberedStrip (45, 10, 10), 45);
    EXPECT_FALSE (reversed.isReversed());
    EXPECT_EQ (reversed.getBounds(), juce::Rectangle<int> (5, 7, 10, 10));
    EXPECT_EQ (reversed.getNumFrames(), 45);
    // The value is still 0.0, which would show frame 44 if the new strip were read in reverse.
    EXPECT_EQ (frameShownAt (paintAlone (reversed)), 0);
}

TEST_F (FilmStripTest, StripsThatCannotBeDrawnDrawNothingAndKeepTheLastGoodOne)
{
    // An empty image gives the knob no size of its own, so one is set before it is painted. The
    // helper answers -1 where it finds no frame.
    FilmStripKnob missing ({}, 129, false, "missing");
    EXPECT_EQ (missing.getBounds(), juce::Rectangle<int>());
    missing.setSize (20, 20);
    EXPECT_EQ (frameShownAt (paintAlone (missing)), -1);

    // Fewer rows than frames: no frame is a whole row high.
    FilmStripKnob tooShort (numberedStrip (1, 8, 8), 100, false, "short");
    // Eight rows for 100 frames is 0 rows each in whole numbers, so there is nothing to show.
    tooShort.setSize (8, 8);
    EXPECT_EQ (frameShownAt (paintAlone (tooShort)), -1);

    FilmStripKnob knob (numberedStrip (4), 4, true, "knob");
    // Both replacements are refused, the first for having no image and the second for having too
    // few rows. Strip, count and direction have to stay together: a kept strip with a new count
    // would be cut in the wrong places.
    knob.setFilmStrip ({}, 45);
    knob.setFilmStrip (numberedStrip (1, 8, 8), 100);
    EXPECT_TRUE (knob.isReversed());
    EXPECT_EQ (knob.getNumFrames(), 4);
    // Frame 3 is the first position of the kept strip, four frames read in reverse at value 0.0.
    EXPECT_EQ (frameShownAt (paintAlone (knob)), 3);

    // A size no paint should allocate draws nothing, and the paint returns.
    knob.setSize (200000, 200000);
    // At four bytes a pixel the knob's full size would take 160 GB. The knob is painted into a
    // small canvas, so any large allocation could only come from its own paint.
    juce::Image small (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (small);
    knob.paintEntireComponent (g, false);
    EXPECT_EQ (frameShownAt (small), -1);

    FilmStripToggleButton toggle ({}, false, "toggle");
    FilmStripKickButton kick ({}, "kick");
    ImageSlider fader ({}, "fader");
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (kick.getBounds(), juce::Rectangle<int>());
    // Without a picture there is no width to take over, but the track keeps its length of 250.
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (0, 0, 0, 250));
    EXPECT_TRUE (fader.getThumbBounds().isEmpty());
    // Sizes are set by hand so that the paints below have an area to cover.
    toggle.setSize (8, 8);
    fader.setSize (8, 250);
    EXPECT_EQ (frameShownAt (paintAlone (toggle)), -1);
    EXPECT_EQ (frameShownAt (paintAlone (fader), 4, 240), -1);

    // A thumb a pixel wide and 60000 high, scaled to 40000: far too tall to draw.
    ImageSlider needle (juce::Image (juce::Image::ARGB, 1, 60000, true), "needle");
    needle.setSize (40000, 250);
    // Scaled in proportion, the height would be 60000 * 40000 = 2.4 billion, more than an int
    // holds (2147483647). A height that wrapped round to a negative number would fail this check.
    EXPECT_GT (needle.getThumbBounds().getHeight(), 250);
    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    juce::Graphics gc (canvas);
    needle.paintEntireComponent (gc, false);
    EXPECT_EQ (frameShownAt (canvas), -1);
}

namespace
{
// Frames of noise, so any difference in resampling shows.
juce::Image noisyStrip (int numFrames, int size)
{
    juce::Image strip (juce::Image::ARGB, size, size * numFrames, true);
    // Seeded with the frame count, so a strip of the same shape has the same pixels on every run.
    juce::Random random (numFrames);
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < size; ++x)
            strip.setPixelAt (x, y, juce::Colour (random.nextInt()).withAlpha ((juce::uint8)random.nextInt (256)));
    return strip;
}

// The reference for the cache test: one frame cut out, rescaled by JUCE at medium quality and
// drawn on a transparent image. The knob's paint has to match it with a tolerance of 0.
juce::Image rescaledByJuce (const juce::Image& strip, int numFrames, int index, int width, int height)
{
    const int frameHeight = strip.getHeight() / numFrames;
    juce::Image drawn (juce::Image::ARGB, width, height, true);
    juce::Graphics g (drawn);
    // Cutting before scaling keeps the rows of neighbouring frames out of the resampling at the
    // top and bottom edges.
    g.drawImageAt (strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight })
                       .rescaled (width, height, juce::Graphics::mediumResamplingQuality),
                   0, 0);
    return drawn;
}
} // namespace

// Follows the shared cache through its life: frames made and reused, one entry for two knobs on
// the same strip and size, a new entry for a new size, and old sizes pushed out when the budget is
// reached.
TEST_F (FilmStripTest, RescaledFramesAreKeptPerStripAndSizeAndChangeNoPixel)
{
    auto& cache = *RescaledFrameCache::getInstance();
    // The cache is a singleton, so frames painted by earlier tests would upset the counts below.
    cache.clear();
    const auto strip = noisyStrip (129, 40);
    // Both knobs get the same image. Copies of a juce::Image share their pixels, so the two can
    // share cached frames.
    FilmStripKnob a (strip, 129, false, "a"), b (strip, 129, false, "b");
    a.setSize (29, 29);
    b.setSize (29, 29);
    // These values show frames 38, 90 and again 38, so the third round comes back to a frame after
    // another has been drawn.
    for (double value : { 0.3, 0.7, 0.3 })
    {
        a.setValue (value, juce::dontSendNotification);
        for (int twice = 0; twice < 2; ++twice) // made, then taken from the cache
            EXPECT_TRUE (
                Testing::compareImages (paintAlone (a), rescaledByJuce (strip, 129, a.getFrameIndex(), 29, 29), 0)
                    .matches())
                << value;
    }
    // 0.9 * 129 is 116.1: frame 116, a third one, drawn through the other knob.
    b.setValue (0.9, juce::dontSendNotification);
    EXPECT_TRUE (
        Testing::compareImages (paintAlone (b), rescaledByJuce (strip, 129, b.getFrameIndex(), 29, 29), 0).matches());
    EXPECT_EQ (cache.getNumStripSizes(), 1u);
    // Frames 38, 90 and 116 at 29 * 29 * 4 = 3364 bytes each make 10092. Repeated paints add
    // nothing, and the two knobs do not keep separate copies.
    EXPECT_EQ (cache.getBytes(), 3 * 29 * 29 * 4);
    b.setSize (50, 50);
    paintAlone (b);
    // The same strip at another size is an entry of its own; the smaller one stays, as there is
    // still room.
    EXPECT_EQ (cache.getNumStripSizes(), 2u);

    // Frames beyond the budget push out the least recently drawn sizes, never past it.
    const auto big = noisyStrip (200, 4);
    FilmStripKnob large (big, 200, false, "large");
    large.setSize (256, 256);
    // One frame is 256 * 256 * 4 = 262144 bytes, so the 200 of them come to 50 MiB. The limit is
    // checked after each paint and not just at the end, so a brief overrun would show.
    for (int k = 0; k < 200; ++k)
    {
        // The half puts the value in the middle of frame k's share, away from the borders where
        // rounding could pick a neighbour.
        large.setValue ((k + 0.5) / 200.0, juce::dontSendNotification);
        paintAlone (large);
        ASSERT_LE (cache.getBytes(), RescaledFrameCache::maxBytes);
    }
    // Both sizes of the first strip are gone; the one being drawn is what remains.
    EXPECT_EQ (cache.getNumStripSizes(), 1u);
    EXPECT_TRUE (Testing::compareImages (paintAlone (large), rescaledByJuce (big, 200, 199, 256, 256), 0).matches());
    // Leaves no frames behind in the singleton for later tests.
    cache.clear();
}

TEST_F (FilmStripTest, StatesAreTheMiddlesOfTheirShares)
{
    // State k of N is (k + 0.5) / N; a value of 1.0 is the last state.
    EXPECT_FLOAT_EQ ((float)FilmStripMultiStateButton::valueForState (0, 3), 1.0f / 6.0f);
    // The cast to float lets EXPECT_FLOAT_EQ compare within a few units of the last place, since
    // the thirds have no exact binary form.
    EXPECT_FLOAT_EQ ((float)FilmStripMultiStateButton::valueForState (1, 3), 0.5f);
    EXPECT_FLOAT_EQ ((float)FilmStripMultiStateButton::valueForState (2, 3), 5.0f / 6.0f);
    // The borders lie at 1/3 and 2/3: 0.34 is just past the first, so state 1. At 1.0 the product
    // 3 is one too many and is held to 2.
    const std::pair<double, int> states[] = { { 0.0, 0 }, { 1.0 / 6.0, 0 }, { 0.34, 1 },
                                              { 0.5, 1 }, { 5.0 / 6.0, 2 }, { 1.0, 2 } };
    for (const auto& [value, state] : states)
        EXPECT_EQ (FilmStripMultiStateButton::stateForValue (value, 3), state) << value;
    // Going to a value and back must return the same state, here with six states, where the shares
    // are narrower.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (FilmStripMultiStateButton::stateForValue (FilmStripMultiStateButton::valueForState (k, 6), 6), k);

    FilmStripMultiStateButton button (numberedStrip (3), 3, false, "routing");
    for (int k = 0; k < 3; ++k)
    {
        // The drawn frame has to agree with the state too, so the knob's rounding and
        // stateForValue must not drift apart.
        button.setValue (FilmStripMultiStateButton::valueForState (k, 3), juce::dontSendNotification);
        EXPECT_EQ (frameShownAt (paintAlone (button)), k);
    }
}

// A toggle draws its on or off state and ignores the mouse; a kick button draws whether it is held
// down and has no lasting state.
TEST_F (FilmStripTest, TwoFrameButtonsShowTheirStateOrTheirPress)
{
    FilmStripToggleButton plain (numberedStrip (2), false, "led");
    FilmStripToggleButton reversed (numberedStrip (2), true, "footswitch");
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
    EXPECT_EQ (frameShownAt (paintAlone (plain)), 0);
    // Reversal swaps the two frames, so off shows frame 1 and on shows frame 0.
    EXPECT_EQ (frameShownAt (paintAlone (reversed)), 1);
    plain.setToggleState (true, juce::dontSendNotification);
    reversed.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frameShownAt (paintAlone (plain)), 1);
    EXPECT_EQ (frameShownAt (paintAlone (reversed)), 0);
    // Hovering and pressing do not change a toggle's picture.
    plain.setState (juce::Button::buttonDown);
    EXPECT_EQ (frameShownAt (paintAlone (plain)), 1);

    FilmStripKickButton kick (numberedStrip (2), "tap");
    EXPECT_EQ (frameShownAt (paintAlone (kick)), 0);
    kick.setState (juce::Button::buttonOver);
    // Hovering is not a press: only the down state brings up the second frame.
    EXPECT_EQ (frameShownAt (paintAlone (kick)), 0);
    kick.setState (juce::Button::buttonDown);
    EXPECT_EQ (frameShownAt (paintAlone (kick)), 1);
}

TEST_F (FilmStripTest, TheFaderThumbRunsTheTrackLengthLessItsHeight)
{
    // A thumb 44 wide and 40 high on a 250-pixel track: y 210 at 0, 0 at 1.
    ImageSlider fader (numberedStrip (1, 44, 40), "fader");
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (0, 0, 44, 250));
    // The thumb's top is (1 - value) * (250 - 40). At 0.25 that is 157.5, and the expected pixel
    // is 157.
    const std::pair<double, int> positions[] = { { 0.0, 210 }, { 1.0, 0 }, { 0.5, 105 }, { 0.25, 157 } };
    for (const auto& [value, y] : positions)
    {
        fader.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (fader.getThumbBounds(), juce::Rectangle<int> (0, y, 44, 40)) << value;
        const auto painted = paintAlone (fader);
        // The thumb's first and last rows are painted, and the checks below look at the rows just
        // outside it, so a shift of one pixel is noticed.
        EXPECT_EQ (frameShownAt (painted, 20, y), 0) << value;
        EXPECT_EQ (frameShownAt (painted, 20, y + 39), 0) << value;
        // At value 1.0 the thumb touches the top and there is no row above to read; at 0.0 it ends
        // at 250 and there is none below.
        if (y > 0)
        {
            EXPECT_EQ (frameShownAt (painted, 20, y - 1), -1) << value;
        }
        if (y + 40 < 250)
        {
            EXPECT_EQ (frameShownAt (painted, 20, y + 40), -1) << value;
        }
    }
    // Narrower, the thumb keeps its proportion: 22 wide, 20 high.
    fader.setSize (22, 250);
    fader.setValue (0.0, juce::dontSendNotification);
    // Half the width gives half the height, 20, so the travel grows to 230 and that is the thumb's
    // top at 0.0.
    EXPECT_EQ (fader.getThumbBounds(), juce::Rectangle<int> (0, 230, 22, 20));
    // Laid on its side the thumb is scaled to the height and moves from the left.
    fader.setSliderStyle (juce::Slider::LinearHorizontal);
    fader.setSize (250, 20);
    fader.setValue (1.0, juce::dontSendNotification);
    // A height of 20 is half the picture's 40, which makes the thumb 22 wide; the travel is 250 -
    // 22 = 228, and 1.0 is now at the far right.
    EXPECT_EQ (fader.getThumbBounds(), juce::Rectangle<int> (228, 0, 22, 20));
    fader.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (fader.getThumbBounds().getX(), 0);
}

namespace
{
// The colour at the middle of each icon, 1 to n.
std::vector<juce::Colour> iconColours (IconStripSlider& stars)
{
    // Painted once for all the icons, so the colours returned come from the same picture.
    const auto painted = paintAlone (stars);
    std::vector<juce::Colour> colours;
    for (int i = 1; i <= stars.getNumIcons(); ++i)
    {
        // The area has float coordinates; the centre is cut to whole numbers to read a pixel.
        const auto centre = stars.getIconArea (i).getCentre().toInt();
        colours.push_back (painted.getPixelAt (centre.x, centre.y));
    }
    return colours;
}
} // namespace

TEST_F (FilmStripTest, StarsUpToTheValueTakeTheOnColourTheRestTheOffColour)
{
    Testing::BuiltResourcesLinked resources;
    const auto star = KorvelResourceLoader::getDrawable ("IconStar.svg");
    ASSERT_NE (star, nullptr);
    IconStripSlider stars (star.get(), 5, juce::Colours::black, juce::Colours::black);
    stars.setSize (140, 20); // cells of 20: icons of 18 ending at 40, 60, ... 120
    // An icon's right edge is at 20 * (i + 1): 40 for the first and 120 for the fifth. With cells
    // of 20 and icons of 18, one pixel is free above and below.
    EXPECT_EQ (stars.getIconArea (1), juce::Rectangle<float> (22.0f, 1.0f, 18.0f, 18.0f));
    EXPECT_EQ (stars.getIconArea (5), juce::Rectangle<float> (102.0f, 1.0f, 18.0f, 18.0f));

    // Unset colours keep the icon's own.
    stars.setValue (3.0, juce::dontSendNotification);
    for (const auto colour : iconColours (stars))
        EXPECT_EQ (colour, juce::Colours::black);

    // On and off differ only in alpha, so the test can tell them apart by alpha and expect the
    // same red from both.
    const auto on = juce::Colour (0xffe0e0e0), off = on.withAlpha ((juce::uint8)0x33);
    stars.setColour (IconStripSlider::onColourId, on);
    stars.setColour (IconStripSlider::offColourId, off);
    for (int round = 0; round < 2; ++round) // the one drawable is recoloured back and forth
    {
        const auto colours = iconColours (stars);
        for (int i = 0; i < 5; ++i)
        {
            // The list counts from 0 and the icons from 1: at value 3 the entries 0 to 2 are lit.
            EXPECT_EQ (colours[(size_t)i].getAlpha(), i < 3 ? 0xff : 0x33) << i + 1;
            // JUCE stores ARGB pixels premultiplied, so at alpha 0x33 the red is kept in few
            // steps: 224 * 51 / 255 is about 45, which reads back as 225. Hence the margin of 2.
            EXPECT_NEAR (colours[(size_t)i].getRed(), 0xe0, 2) << i + 1;
        }
    }
    stars.setValue (0.0, juce::dontSendNotification);
    for (const auto colour : iconColours (stars))
        EXPECT_EQ (colour.getAlpha(), 0x33);
    // At full value the pixels are opaque and lose nothing, so the colour can be compared exactly.
    stars.setValue (5.0, juce::dontSendNotification);
    for (const auto colour : iconColours (stars))
        EXPECT_EQ (colour, on);

    // A separate picture for the positions above the value.
    auto red = star->createCopy();
    // replaceColour returns whether it found the colour. Without this check an unchanged black
    // copy would make the last comparison fail for an unclear reason.
    ASSERT_TRUE (red->replaceColour (juce::Colours::black, juce::Colours::red));
    stars.setOffIcon (red.get());
    // With a transparent off colour the off picture keeps its own red and is not recoloured.
    stars.setColour (IconStripSlider::offColourId, juce::Colours::transparentBlack);
    stars.setValue (4.0, juce::dontSendNotification);
    // The last of five icons lies above the value 4, so it is drawn from the off picture.
    EXPECT_EQ (iconColours (stars).back(), juce::Colours::red);

    // A null picture is accepted and paints nothing.
    IconStripSlider none (nullptr, 5, juce::Colours::black, juce::Colours::black);
    none.setSize (140, 20);
    EXPECT_EQ (frameShownAt (paintAlone (none), 30, 10), -1);
}

TEST_F (FilmStripTest, TheStarsMapTheMouseFromHalfACellToTheLastIcon)
{
    // The layout is asked for directly, on a plain slider, so the mapping is tested apart from the
    // drawing.
    IconStripSlider::SliderLookAndFeel look (5);
    juce::Slider slider;
    slider.setSize (140, 20);
    const auto layout = look.getSliderLayout (slider);
    // The range starts half a cell in and is five cells of 20 wide, so value i lies at x 10 + 20 *
    // i. Value 1 is at 30, near the middle of the first icon (22 to 40), and 5 is at 110, inside
    // the last.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (10, 0, 100, 20));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    slider.setSize (3, 20); // narrower than the cells: nothing to map
    EXPECT_TRUE (look.getSliderLayout (slider).sliderBounds.isEmpty());
}

TEST_F (FilmStripTest, TheSpinnerStepsAFrameAtMostEvery83Milliseconds)
{
    // The spinner reads this variable through the lambda, so the test moves time by adding to it
    // and never has to wait.
    juce::int64 now = 1000;
    FilmStripAnimation spinner (numberedStrip (24), "loading", [&] { return now; });
    // Disabled, the spinner takes no mouse input, although it is built on a widget with a value.
    EXPECT_FALSE (spinner.isEnabled());
    EXPECT_TRUE (spinner.isReversed());
    // Step 0 of a reversed strip of 24 frames is frame 23; further steps count down.
    EXPECT_EQ (frameShownAt (paintAlone (spinner)), 23);

    now += 83; // not more than 83.33 ms: no step
    spinner.advance();
    EXPECT_EQ (spinner.getStep(), 0);
    // Together 84 ms since the start, the first whole millisecond past the limit.
    now += 1;
    spinner.advance();
    EXPECT_EQ (spinner.getStep(), 1);
    EXPECT_EQ (frameShownAt (paintAlone (spinner)), 22);
    // No time has passed since the step, and 50 ms later it is still too early, so both calls
    // leave the step at 1.
    spinner.advance(); // twice within a frame's time
    now += 50;
    spinner.advance();
    EXPECT_EQ (spinner.getStep(), 1);

    // A turn shows every frame once, from 23 down to 0, and starts again at 23.
    std::vector<int> shown { 22 };
    // Frame 22 is already in the list. These 23 steps add 21 down to 0, which is 22 frames, and
    // then 23 after the wrap.
    for (int i = 0; i < 23; ++i)
    {
        // One millisecond over the limit, so each call makes a step and, however long the gap
        // before it, only one.
        now += 84;
        spinner.advance();
        shown.push_back (frameShownAt (paintAlone (spinner)));
    }
    std::vector<int> expected;
    for (int k = 22; k >= 0; --k)
        expected.push_back (k);
    expected.push_back (23);
    EXPECT_EQ (shown, expected);
    // After 24 steps the value is exactly 0.0 again, with no rounding error carried from turn to
    // turn.
    EXPECT_EQ (spinner.getValue(), 0.0);
}
