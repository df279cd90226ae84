#include "ui/look/KorvelButtonLooks.h"

#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/LookDrawing.h"

namespace Korvel
{
namespace
{
// The Alt family's body: the passed colour, more saturated with the focus, contrasted under
// the mouse or pressed, a fifth of its alpha when disabled.
void drawAltBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted,
                        bool down)
{
    auto fill = colour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.2f);
    if (highlighted || down)
        fill = fill.contrasting (down ? 0.2f : 0.05f);
    LookDrawing::fillAndOutline (g, button, LookDrawing::insetBounds (button.getWidth(), button.getHeight()), 4.0f,
                                 fill);
}

juce::Colour onOrOffText (const juce::TextButton& button, float disabledAlpha)
{
    return button
        .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledAlpha);
}

void drawAltText (juce::Graphics& g, juce::TextButton& button, const juce::Typeface::Ptr& face, float height, int lines)
{
    LookDrawing::drawButtonLabel (g, button, EmbeddedFonts::font (face, height), onOrOffText (button, 0.2f), lines,
                                  1.0f);
}

float altHeight (const juce::Button& button) { return juce::jmax (0.4f * (float)button.getHeight(), 14.0f); }

void installBlackButton (juce::LookAndFeel& look)
{
    (void)KorvelLookAndFeel::getInstance();
    look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
}
} // namespace

//==============================================================================
KorvelBoldTextButtonLookAndFeel::KorvelBoldTextButtonLookAndFeel()
{
    const auto white = KorvelLookAndFeel::getInstance().getTextColour (true);
    setColour (juce::TextButton::buttonColourId, white);
    setColour (juce::TextButton::buttonOnColourId, white);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff959595));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
}

void KorvelBoldTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                            const juce::Colour&, bool highlighted, bool down)
{
    LookDrawing::fillAndOutline (g, button, LookDrawing::insetBounds (button.getWidth(), button.getHeight()),
                                 (float)LookDrawing::pillCorner (button.getWidth(), button.getHeight()),
                                 LookDrawing::pillFill (button, 0.5f, highlighted, down));
}

void KorvelBoldTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                                                      bool down)
{
    const auto colour =
        highlighted && ! down ? button.findColour (juce::TextButton::buttonColourId) : onOrOffText (button, 0.5f);
    LookDrawing::drawButtonLabel (g, button,
                                  EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 0.4f * (float)button.getHeight()),
                                  colour, 2, 1.0f);
}

//==============================================================================
KorvelAltTextButtonLookAndFeel::KorvelAltTextButtonLookAndFeel() { installBlackButton (*this); }

void KorvelAltTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                           const juce::Colour& colour, bool highlighted, bool down)
{
    drawAltBackground (g, button, colour, highlighted, down);
}

void KorvelAltTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawAltText (g, button, EmbeddedFonts::getInterRegular(), altHeight (button), 2);
}

KorvelBoldAltTextButtonLookAndFeel::KorvelBoldAltTextButtonLookAndFeel() { installBlackButton (*this); }

void KorvelBoldAltTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                               const juce::Colour& colour, bool highlighted, bool down)
{
    drawAltBackground (g, button, colour, highlighted, down);
}

void KorvelBoldAltTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawAltText (g, button, EmbeddedFonts::getInterBold(), altHeight (button), 2);
}

KorvelAltLargeTextButtonLookAndFeel::KorvelAltLargeTextButtonLookAndFeel() { installBlackButton (*this); }

void KorvelAltLargeTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                const juce::Colour& colour, bool highlighted, bool down)
{
    drawAltBackground (g, button, colour, highlighted, down);
}

void KorvelAltLargeTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawAltText (g, button, EmbeddedFonts::getInterRegular(), 0.75f * (float)button.getHeight(), 1);
}

//==============================================================================
void KorvelAltToggleButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                         bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    drawTickBox (g, button, 4.0f, 0.0f, (float)h, (float)h, button.getToggleState(), button.isEnabled(), highlighted,
                 down);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (g.getCurrentFont().withHeight ((float)h));
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(), h + 10, 0, juce::jmax (0, w - h - 12), h,
                      juce::Justification::centredLeft, 1);
}

void KorvelAltToggleButtonLookAndFeel::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const int h = button.getHeight();
    const float text = juce::Font ((float)h).getStringWidthFloat (button.getButtonText());
    button.setSize (h + (int)std::ceil (text) + 14, h);
}

void KorvelAltToggleButtonLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y,
                                                    float w, float h, bool ticked, bool, bool, bool)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, 4.0f, 1.0f);
    if (! ticked)
        return;
    g.setColour (component.findColour (juce::ToggleButton::tickColourId));
    const auto tick = getTickShape (0.75f);
    g.fillPath (tick, tick.getTransformToScaleToFit (x + 0.15f * w, y + 0.15f * h, 0.7f * w, 0.7f * h, false));
}

} // namespace Korvel
