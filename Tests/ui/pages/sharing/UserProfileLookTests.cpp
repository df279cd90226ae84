// The profile looks: pill geometry, the font and the state colours of both looks.

#include <gtest/gtest.h>

#include "support/ui/HeadlessGui.h"
#include "ui/pages/sharing/UserProfileLookAndFeel.h"

namespace
{
using Korvel::UserProfileFollowBtnLookAndFeel;
using Korvel::UserProfileLookAndFeel;

// The button drawn alone into an image of its size.
juce::Image drawn (juce::TextButton& button, juce::LookAndFeel& look, bool highlighted = false)
{
    // The button has to carry the look while it is drawn, because findColour asks the button's
    // look for its colours. It is detached again afterwards, so the button keeps no pointer to it.
    button.setLookAndFeel (&look);
    // The image starts fully transparent, so alpha 0 later means that nothing was drawn at that
    // pixel. Only the background is drawn, so no text gets in the way of the samples.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    look.drawButtonBackground (g, button,
                               button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                          : juce::TextButton::buttonColourId),
                               highlighted, false);
    button.setLookAndFeel (nullptr);
    return image;
}

TEST (UserProfileLooks, PillsHaveCornersOfFortyFivePercentAndTheFontSixtyPercentOfTheHeight)
{
    Korvel::Testing::HeadlessGui gui;
    // 45 percent of the height: 0.45 * 27 = 12.15 and 0.45 * 32 = 14.4. The font takes 60 percent,
    // 0.6 * 27 = 16.2.
    EXPECT_FLOAT_EQ (Korvel::pillCornerSize (27.0f), 12.15f);
    EXPECT_FLOAT_EQ (Korvel::pillCornerSize (32.0f), 14.4f);
    juce::TextButton button ("Follow");
    EXPECT_FLOAT_EQ (UserProfileLookAndFeel::getInstance().getTextButtonFont (button, 27).getHeight(), 16.2f);

    // A white pill of 100 x 27: its corner pixel lies outside the rounding, its middle inside;
    // a corner of 12.15 leaves (3, 3) outside and (4, 13) on the straight edge inside.
    button.setSize (100, 27);
    const auto image = drawn (button, UserProfileFollowBtnLookAndFeel::getInstance());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // The corner's circle is centred at (12.15, 12.15). The point of this pixel nearest to it, (3,
    // 3), is about 12.94 away, more than the radius, so not even antialiasing colours it.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 13), juce::Colour (0xffffffff));
    // Row 13 lies between the roundings, which end at 12.15 and begin again at 14.85, so the left
    // edge is straight here. Column 13 is likewise past the rounding on the top edge, and both
    // pixels are fully covered.
    EXPECT_EQ (image.getPixelAt (1, 13).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (13, 0).getAlpha(), 255);
}

TEST (UserProfileLooks, StateColoursFollowTheRules)
{
    Korvel::Testing::HeadlessGui gui;
    using F = UserProfileFollowBtnLookAndFeel;
    using P = UserProfileLookAndFeel;
    const juce::Colour white (F::notFollowedColour), dark (F::followedColour), clear (0x00000000);
    // The follow look takes the colour, enabled and hovered; the other look takes the colour,
    // focus, enabled, hovered and pressed. Alphas are rounded: 0.85 * 255 = 216.75 gives 217 and
    // 0.5 * 255 = 127.5 gives 128. The disabled case is also hovered, so it shows that disabled
    // wins.
    struct Case
    {
        const char* what;
        juce::Colour got, expected;
    } cases[] = {
        { "follow at rest", F::backgroundFor (white, true, false), white },
        { "follow hovered: 85 %", F::backgroundFor (white, true, true), white.withAlpha ((juce::uint8)217) },
        { "followed disabled: half", F::backgroundFor (dark, false, true), dark.withAlpha ((juce::uint8)128) },
        { "count at rest draws nothing", P::backgroundFor (clear, false, true, false, false), clear },
        { "count hovered: white veil 0.05", P::backgroundFor (clear, false, true, true, false),
          juce::Colours::white.withAlpha (0.05f) },
        { "count pressed: white veil 0.2", P::backgroundFor (clear, false, true, true, true),
          juce::Colours::white.withAlpha (0.2f) },
        { "count disabled stays clear", P::backgroundFor (clear, false, false, false, false), clear },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.got.getARGB(), c.expected.getARGB());
    }
    // The follow look's own colours for the two toggle states.
    auto& look = F::getInstance();
    // The colours swap with the toggle state: dark text on white while off, white text on dark
    // while on.
    EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff222222u);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff272727u);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffffffu);
    // Focus raises the saturation, its absence lowers it.
    const juce::Colour red (0xffcc4444);
    // The sample colour has a saturation of about 0.67, which leaves room to move both ways. A
    // grey has none, so focus would make no difference there.
    EXPECT_GT (P::backgroundFor (red, true, true, false, false).getSaturation(),
               P::backgroundFor (red, false, true, false, false).getSaturation());
}
} // namespace
