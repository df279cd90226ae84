#pragma once

#include "core/containers/HashMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavrin::juce_ext
{

// Scales the children of a component from a fixed design size: a child placed at design
// coordinates keeps its proportions as the owner grows or shrinks with its width.
class ComponentResizeHelper
{
public:
    struct Dimensions
    {
        int32_t width = 0;
        int32_t height = 0;
    };

    ComponentResizeHelper (juce::Component* owner, int designWidth, int designHeight);
    virtual ~ComponentResizeHelper() = default;

    // Size and position both follow the owner's width ratio. The child's design size is
    // its size when first placed (or as given to setDesignBounds).
    void place (juce::Component& child, int x, int y);
    // Size follows the width ratio; x follows the width ratio and y the height ratio.
    void placeStretched (juce::Component& child, int x, int y);
    // Size follows the width ratio; the child's centre as seen through its own transform lands
    // on (x, y) times the ratio, each rounded to the nearest integer, halves to even.
    void placeCentred (juce::Component& child, int x, int y);
    void setDesignBounds (juce::Component& child, int y, int width, int height);

    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }
    double getScale() const noexcept;

private:
    Dimensions designSizeOf (juce::Component& child);
    void setScaledSize (juce::Component& child, double scale);

    juce::Component* owner;
    int32_t designWidth;
    int32_t designHeight;
    HashMap<const void*, Dimensions, DefaultHashGenerator> designSizes;
};

} // namespace Tavrin::juce_ext
