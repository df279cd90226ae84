// The level and tuner meters: snapped steps, the band a level change repaints (through the
// harness window's dirty regions), fills without seams and the needle's colours.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/widgets/VectorSimpleTunerMeter.h"
#include "ui/editor/widgets/VectorVerticalMeter.h"

namespace
{
using Korvel::VectorSimpleTunerMeter;
using Korvel::VectorVerticalMeter;
using Korvel::Testing::HeadlessWindow;

const juce::Colour level (0xffffffff), empty (0xff121212);

juce::Image painted (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Regions as text, "x y w h" for each rectangle, to compare and to print.
std::string describe (const juce::RectangleList<int>& list)
{
    std::string text;
    for (const auto& r : list)
        text += r.toString().toStdString() + ";";
    return text;
}

std::string rows (int width, int y, int height)
{
    return height > 0 ? describe (juce::RectangleList<int> (juce::Rectangle<int> (0, y, width, height))) : "";
}

class VerticalMeterTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    VectorVerticalMeter meter { level, empty, "Level" };

    VerticalMeterTest() { meter.setSize (10, 96); }
};

TEST_F (VerticalMeterTest, ValuesSnapToFortyEighthsWithinZeroAndOne)
{
    const std::pair<float, double> cases[] = {
        { 0.5104f, 24.0 / 48.0 }, { 0.5105f, 25.0 / 48.0 }, { 1.2f, 1.0 },           { -0.3f, 0.0 },
        { 0.0104f, 0.0 },         { 0.9896f, 1.0 },         { std::nanf (""), 0.0 }, { INFINITY, 1.0 },
    };
    for (const auto& [value, shown] : cases)
    {
        meter.setValue (value);
        EXPECT_DOUBLE_EQ (meter.getShownValue(), shown) << value;
        if (! std::isnan (value))
        {
            EXPECT_EQ (meter.getRawValue(), (double)value);
        }
    }
    EXPECT_EQ (meter.getName(), "Level");
    EXPECT_TRUE (meter.isOpaque());
    EXPECT_FALSE (VectorVerticalMeter (level, empty.withAlpha (0.5f)).isOpaque());
}

TEST_F (VerticalMeterTest, RepaintsOnlyTheBandBetweenLevels)
{
    HeadlessWindow window (meter);
    window.paintDirtyRegions();
    struct Step
    {
        float value;
        std::string band;
    };
    const Step steps[] = {
        { 0.5f, rows (10, 48, 48) },  // from 0: top 47.5, height 49
        { 0.75f, rows (10, 24, 24) }, // top 23.5, height 25: rows 24 to 47
        { 0.7501f, {} },              // the same step: nothing
        { 0.75f, {} },
        { 0.5f, rows (10, 24, 24) }, // down again, the same band
        { 1.0f, rows (10, 0, 48) },
        { 5.0f, {} }, // clamped to the value shown
        { 0.0f, rows (10, 0, 96) },
    };
    for (const auto& step : steps)
    {
        meter.setValue (step.value);
        const auto dirty = window.takeDirtyRegions();
        EXPECT_EQ (describe (dirty), step.band) << step.value;
    }

    // A meter without width or height asks for nothing.
    meter.setSize (0, 96);
    window.takeDirtyRegions();
    meter.setValue (0.5f);
    EXPECT_TRUE (window.takeDirtyRegions().isEmpty());
}

TEST_F (VerticalMeterTest, FillsFromTheBottomWithoutSeams)
{
    const std::pair<float, int> cases[] = { { 0.0f, 96 }, { 0.5f, 48 }, { 0.75f, 24 }, { 1.0f, 0 } };
    for (const auto& [value, emptyRows] : cases)
    {
        meter.setValue (value);
        const auto image = painted (meter);
        for (int y = 0; y < 96; ++y)
            for (int x : { 0, 5, 9 })
                ASSERT_EQ (image.getPixelAt (x, y), y < emptyRows ? empty : level) << value << " at " << x << ", " << y;
    }
}

class TunerMeterTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    const juce::Colour needle { 0x80c78bd5 }, inTune { 0xff008000 };
    VectorSimpleTunerMeter meter { needle, inTune, juce::Colours::white, juce::Colours::white, juce::Colours::black,
                                   "Tuner" };

    TunerMeterTest() { meter.setSize (200, 30); }
};

TEST_F (TunerMeterTest, NeedleTakesTheInTuneColourOnlyOnTheMark)
{
    const auto off = VectorSimpleTunerMeter::geometryFor (0.55f, 200.0f, 30.0f);
    EXPECT_EQ (off.leftHalf.getX(), 106.0f);
    EXPECT_EQ (off.leftHalf.getRight(), 111.0f);
    EXPECT_EQ (off.centreMark.getX(), 95.0f);
    EXPECT_EQ (off.centreMark.getRight(), 105.0f);
    EXPECT_NEAR (off.centreMark.getY(), 3.0f, 1e-5f);
    EXPECT_FALSE (off.inTune);
    EXPECT_TRUE (VectorSimpleTunerMeter::geometryFor (0.5f, 200.0f, 30.0f).inTune);
    // Just off the mark.
    EXPECT_FALSE (VectorSimpleTunerMeter::geometryFor (0.44f, 200.0f, 30.0f).inTune);

    // Drawn: the needle's solid middle green in tune, violet off it (over the black background).
    const std::pair<float, bool> cases[] = { { 0.5f, true }, { 0.55f, false }, { 0.2f, false } };
    for (const auto& [value, green] : cases)
    {
        meter.setValue (value);
        const auto pixel = painted (meter).getPixelAt (juce::roundToInt (200.0f * value), 15);
        if (green)
        {
            EXPECT_TRUE (pixel.getGreen() > 100 && pixel.getRed() == 0 && pixel.getBlue() == 0) << value;
        }
        else
        {
            EXPECT_TRUE (pixel.getRed() > 80 && pixel.getBlue() > pixel.getGreen() && pixel.getGreen() < pixel.getRed())
                << value << " " << pixel.toString();
        }
        // Fading out to both sides.
        const auto edge = painted (meter).getPixelAt (juce::roundToInt (200.0f * value) + 3, 15);
        EXPECT_LT (edge.getBrightness(), pixel.getBrightness()) << value;
    }
}

TEST_F (TunerMeterTest, RepaintsWholeOnlyWhenTheNeedleMovesAStep)
{
    HeadlessWindow window (meter);
    window.paintDirtyRegions();
    struct Step
    {
        float value, shown;
        bool repaint;
    };
    const Step steps[] = {
        { 0.5f, 0.5f, true },  { 0.5012f, 0.5f, false }, { 0.5013f, 0.5025f, true },      { 1.3f, 1.0f, true },
        { 2.0f, 1.0f, false }, { -0.2f, 0.0f, true },    { std::nanf (""), 0.0f, false },
    };
    for (const auto& step : steps)
    {
        meter.setValue (step.value);
        EXPECT_NEAR (meter.getShownValue(), step.shown, 1e-6f) << step.value;
        const auto dirty = window.takeDirtyRegions();
        EXPECT_EQ (describe (dirty), step.repaint ? rows (200, 0, 30) : "") << step.value;
    }
    EXPECT_TRUE (meter.isOpaque());
    EXPECT_FALSE (VectorSimpleTunerMeter (needle, inTune, juce::Colours::white, juce::Colours::white,
                                          juce::Colours::transparentBlack)
                      .isOpaque());
}
} // namespace
