#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// The plug-in's look: JUCE's fourth look in a light or a dark scheme. One per process.
class KorvelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Built on first use and kept until the process ends.
    static KorvelLookAndFeel& getInstance();

    // "Light" or "Dark"; any other text keeps the theme as it is.
    void setTheme (const juce::String& themeName);
    const juce::String& getTheme() const noexcept { return theme; }

private:
    KorvelLookAndFeel();
    juce::String theme { "Dark" };
};

} // namespace Korvel
