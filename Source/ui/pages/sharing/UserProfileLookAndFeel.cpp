/*
 * Draws the profile views' buttons as pills, with one look for plain buttons and one for the
 * follow button. In both, drawButtonBackground passes the button's state to a backgroundFor that
 * only computes a colour, and fillPill paints the result over the button's full bounds. The plain
 * look shifts saturation and contrast, while the follow look changes opacity alone.
 */
#include "ui/pages/sharing/UserProfileLookAndFeel.h"

#include <algorithm>
#include <cmath>

#include "ui/look/PanelComponentsLookAndFeel.h"

namespace Korvel
{

namespace
{
juce::Colour withAlphaScaled (juce::Colour colour, float factor) noexcept
{
    // Rounds to the nearest step and caps at 255, so a factor above 1 cannot wrap the 8-bit alpha:
    // 255 at 0.5 gives 127.5, stored as 128.
    const int alpha = std::min (255, (int)std::lround (colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8)alpha);
}

void fillPill (juce::Graphics& g, const juce::Button& button, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)button.getWidth(), (float)button.getHeight(),
                            pillCornerSize ((float)button.getHeight()));
}
} // namespace

UserProfileLookAndFeel::UserProfileLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ScrollBar::thumbColourId,
               PanelComponentsLookAndFeel::getInstance().findColour (juce::ScrollBar::thumbColourId));
}

juce::Colour UserProfileLookAndFeel::backgroundFor (juce::Colour colour, bool focused, bool enabled, bool highlighted,
                                                    bool down) noexcept
{
    // Pressed wins over highlighted. On the transparent default colour an idle button shows
    // nothing, and contrasting lays a faint white over it: 5% when highlighted, 20% when pressed.
    auto c = colour.withMultipliedSaturation (focused ? 1.3f : 0.9f);
    if (! enabled)
        c = withAlphaScaled (c, 0.5f);
    if (down)
        c = c.contrasting (0.2f);
    else if (highlighted)
        c = c.contrasting (0.05f);
    return c;
}

void UserProfileLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                   const juce::Colour& backgroundColour,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    fillPill (g, button,
              backgroundFor (backgroundColour, button.hasKeyboardFocus (true), button.isEnabled(),
                             shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
}

juce::Font UserProfileLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text follows the button's height: a 27-pixel button gets a 16.2-pixel font.
    return juce::Font (0.6f * (float)buttonHeight);
}

UserProfileFollowBtnLookAndFeel::UserProfileFollowBtnLookAndFeel()
{
    // JUCE picks the "on" colours by the button's toggle state, so that state decides between the
    // followed and not-followed look.
    setColour (juce::TextButton::buttonColourId, juce::Colour (notFollowedColour));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (followedColour));
    setColour (juce::TextButton::textColourOffId, juce::Colour (notFollowedTextColour));
    setColour (juce::TextButton::textColourOnId, juce::Colour (followedTextColour));
}

juce::Colour UserProfileFollowBtnLookAndFeel::backgroundFor (juce::Colour colour, bool enabled,
                                                             bool highlighted) noexcept
{
    // Disabled is tested first, so a disabled button under the mouse stays at half opacity.
    // Highlighting takes an opaque colour from 255 to 217.
    const float factor = ! enabled ? 0.5f : highlighted ? 0.85f : 1.0f;
    return withAlphaScaled (colour, factor);
}

// The pressed state is left unnamed and unused: a press looks the same as a highlight. The saved
// state restores the graphics context's colour afterwards.
void UserProfileFollowBtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                            const juce::Colour& backgroundColour,
                                                            bool shouldDrawButtonAsHighlighted, bool)
{
    juce::Graphics::ScopedSaveState state (g);
    fillPill (g, button, backgroundFor (backgroundColour, button.isEnabled(), shouldDrawButtonAsHighlighted));
}

} // namespace Korvel
