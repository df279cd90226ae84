#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A picture drawn only inside an area of its parent: the cabinets' speakers, whose lower part
// would otherwise run out over the cabinet's frame at the bottom of the amp page.
class FramedPicture : public juce::ImageComponent
{
public:
    // The cabinet frame's inside, in the amp page's design units (980 x 637).
    static inline const juce::Rectangle<int> cabinetInside { 24, 0, 932, 623 };

    // The area in the parent's coordinates; set after this picture is placed.
    void setFrame (juce::Rectangle<int> areaInParent)
    {
        frame = areaInParent;
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.reduceClipRegion (frame - getPosition());
        juce::ImageComponent::paint (g);
    }

private:
    juce::Rectangle<int> frame { 0, 0, 1 << 20, 1 << 20 };
};

} // namespace Korvel
