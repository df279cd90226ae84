#pragma once

namespace Tavrin::juce_ext
{

// What the window keeps for the whole process (decoded pictures, rescaled frames), let go when
// the last processor goes: windows opened and closed meanwhile find it ready, and a host that
// keeps the plug-in loaded after its last instance holds nothing of it. The window's code sets
// the release; processors count themselves in and out. Message thread.
struct WindowCaches
{
    using Release = void (*)();

    static void setRelease (Release release) noexcept;
    static void instanceMade() noexcept;
    // Releases the caches when it was the last instance.
    static void instanceGone();
    static int getNumInstances() noexcept;
};

} // namespace Tavrin::juce_ext
