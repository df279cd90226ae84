#include "support/ui/HeadlessGui.h"

#include <cstdlib>

namespace Korvel::Testing
{

// JUCE opens ":0.0" when DISPLAY is empty; a name without a display number opens nothing.
HeadlessGui::NoDisplay::NoDisplay() { setenv ("DISPLAY", "korvel-headless", 1); }

HeadlessGui::HeadlessGui()
{
    // Without a display JUCE knows no screen, and whatever places a window of its own (a
    // combo's list, a tooltip, an alert) would look for one in vain: give it one of 1920 x 1080.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    if (displays.displays.isEmpty())
    {
        juce::Displays::Display screen {};
        screen.isMain = true;
        screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
        screen.scale = 1.0;
        screen.dpi = 96.0;
        displays.displays.add (screen);
    }
}

HeadlessGui::~HeadlessGui() = default;

} // namespace Korvel::Testing
