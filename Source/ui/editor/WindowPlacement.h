#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// When the component's top-level window is a window of its own (one the desktop lists on its
// taskbar, as the Standalone's is), moves that window up and left as far as it takes to lie in
// its display's user area, frame included; a larger window keeps its top-left corner on
// screen. A plug-in's view, placed inside its host's window, is never moved. True when moved.
bool keepWindowOnScreen (juce::Component& component);

// The peer of the component's top-level window when that is a window of its own (one the
// desktop lists on its taskbar); null inside a host's window or off the desktop.
juce::ComponentPeer* peerOfOwnWindow (juce::Component& component);

// Size limits and a fixed shape, as JUCE's constrainer keeps them, except that a size within a
// pixel of the shape stands as it is: the scales truncate their sizes (1116 x 783 at 0.93), and
// a window that asks again for the size its editor has must not move it by a pixel.
class ShapeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;
};

// Gives such a window of its own its name also as the desktop's window lists read it (UTF-8),
// beside the name JUCE gives it. True when named.
bool nameWindowForTaskbars (juce::Component& component);

} // namespace Korvel
