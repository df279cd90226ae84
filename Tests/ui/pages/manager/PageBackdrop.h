#pragma once

// A page on the window's own background, as the sidebar shows it, for snapshots.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/KorvelLookAndFeel.h"

namespace ManagerTesting
{
class Backdrop final : public juce::Component
{
public:
    explicit Backdrop (juce::Component& page)
    {
        setSize (page.getWidth(), page.getHeight());
        addAndMakeVisible (page);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Korvel::KorvelLookAndFeel::getInstance().getBackgroundColour());
    }
};
} // namespace ManagerTesting
