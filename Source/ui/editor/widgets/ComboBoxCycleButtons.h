#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// Two joined arrow buttons stepping a combo box to its previous or next item, wrapping round.
class ComboBoxCycleButtons : public juce::Component, public juce::Button::Listener
{
public:
    // Not owned; a box deleted first leaves the buttons doing nothing.
    explicit ComboBoxCycleButtons (juce::ComboBox* comboBox);
    ~ComboBoxCycleButtons() override;

    // The items stepped through, by item index; -1 (the default) for the first or the last
    // item. Stepping past either end wraps to the other.
    void setItemRange (int firstIndex, int lastIndex) noexcept
    {
        firstItem = firstIndex;
        lastItem = lastIndex;
    }
    int getFirstItem() const noexcept { return firstItem; }
    int getLastItem() const noexcept { return lastItem; }

    // The arrows in the look's text colour on its background; the owner calls it on theme changes.
    void updateTheme();

    juce::DrawableButton& getPreviousButton() noexcept { return buttonPrevious; }
    juce::DrawableButton& getNextButton() noexcept { return buttonNext; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    juce::DrawableButton buttonPrevious { "buttonPrevious", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton buttonNext { "buttonNext", juce::DrawableButton::ImageOnButtonBackground };
    juce::Component::SafePointer<juce::ComboBox> comboBox;
    int firstItem = -1, lastItem = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxCycleButtons)
};

} // namespace Korvel
