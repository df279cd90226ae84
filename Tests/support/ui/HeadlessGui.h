#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::Testing
{

// JUCE's GUI initialiser for a test that builds real components without a display: it sees
// to it that no X server is reached, even when DISPLAY names one, so nothing appears on a
// desktop and a run needs none, and gives JUCE a 1920 x 1080 screen to place its own windows
// on. Keep one for the test's lifetime, before any component.
class HeadlessGui
{
public:
    HeadlessGui();
    ~HeadlessGui();

    HeadlessGui (const HeadlessGui&) = delete;
    HeadlessGui& operator= (const HeadlessGui&) = delete;

private:
    struct NoDisplay
    {
        NoDisplay();
    } noDisplay;
    juce::ScopedJuceInitialiser_GUI juce;
};

} // namespace Korvel::Testing
