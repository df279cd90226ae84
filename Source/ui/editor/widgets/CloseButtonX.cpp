/*
 * Paints an ellipse filling the button's bounds with two crossing strokes over it, all scaled from
 * the current size.
 */
#include "ui/editor/widgets/CloseButtonX.h"

namespace Korvel
{

CloseButtonX::CloseButtonX (const juce::String& name) : juce::Button (name) {}

void CloseButtonX::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    g.setColour (
        findColour (juce::TextButton::buttonColourId).withAlpha ((juce::uint8) (highlighted || down ? 0xB2 : 0xFF)));
    g.fillEllipse (0.0f, 0.0f, w, h);

    g.setColour (findColour (juce::TextButton::textColourOffId));
    // Positions are fractions of a 23-unit square: at 46 by 46 the strokes run from 12 to 34 and
    // are 4 thick.
    const auto near = 6.0f / 23.0f, far = 17.0f / 23.0f, thickness = 2.0f / 23.0f * h;
    g.drawLine (near * w, near * h, far * w, far * h, thickness);
    g.drawLine (near * w, far * h, far * w, near * h, thickness);
}

} // namespace Korvel
