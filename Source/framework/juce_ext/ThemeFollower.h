#pragma once

#include <juce_core/juce_core.h>

namespace Tavrin::juce_ext
{

// The theme a processor's session names, passed on to the look while one is alive: the
// processor knows no look and builds none (a host without a window never makes fonts), and a
// look that exists follows. Message thread only.
struct ThemeFollower
{
    using Follow = void (*) (const juce::String& theme);

    // The look sets itself when it is built and null when it goes.
    static void set (Follow follow) noexcept;
    // Nothing happens while no look is alive.
    static void announce (const juce::String& theme);
};

} // namespace Tavrin::juce_ext
