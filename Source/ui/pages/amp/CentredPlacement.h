#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{
// Gives a child a box of its design size centred on a design point, both at the page's scale
// (current width / design width). The child is sized, not transformed, so a strip draws its
// frame at the pixels it is shown at.
inline void placeCentred (juce::Component& child, double scale, float width, float height, float cx, float cy)
{
    child.setBounds (juce::roundToInt ((cx - width / 2.0f) * scale), juce::roundToInt ((cy - height / 2.0f) * scale),
                     juce::roundToInt (width * scale), juce::roundToInt (height * scale));
}
} // namespace Korvel
