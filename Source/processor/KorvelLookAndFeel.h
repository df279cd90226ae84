#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// The plug-in's look: JUCE's fourth look in a light or a dark scheme. One per process while
// any processor holds it (a juce::SharedResourcePointer), so the last instance to go takes it
// down and nothing of it outlives the plug-in.
class KorvelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvelLookAndFeel();
    ~KorvelLookAndFeel() override;

    // "Light" or "Dark"; any other text keeps the theme as it is.
    void setTheme (const juce::String& themeName);
    const juce::String& getTheme() const noexcept { return theme; }

    // Message thread: makes it JUCE's default look until it goes.
    void installAsDefault();

private:
    juce::String theme { "Dark" };
    bool installed = false;
};

} // namespace Korvel
