#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// When the component's top-level window is a window of its own (one the desktop lists on its
// taskbar, as the Standalone's is), moves that window up and left as far as it takes to lie in
// its display's user area, frame included; a larger window keeps its top-left corner on
// screen. A plug-in's view, placed inside its host's window, is never moved. True when moved.
bool keepWindowOnScreen (juce::Component& component);

} // namespace Korvel
