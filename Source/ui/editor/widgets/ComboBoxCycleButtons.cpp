/*
 * Turns a click on either half into a new selection in a combo box it only points to. The
 * constructor styles both buttons, listens to them and loads their arrows through updateTheme;
 * buttonClicked then steps from the box's own selection, so a choice made elsewhere is continued
 * from.
 */
#include "ui/editor/widgets/ComboBoxCycleButtons.h"

#include "library/KorvelResourceLoader.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

ComboBoxCycleButtons::ComboBoxCycleButtons (juce::ComboBox* comboBoxToStep) : comboBox (comboBoxToStep)
{
    for (auto* button : { &buttonPrevious, &buttonNext })
    {
        button->setEdgeIndent (0);
        button->setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    buttonPrevious.setConnectedEdges (juce::Button::ConnectedOnRight);
    buttonNext.setConnectedEdges (juce::Button::ConnectedOnLeft);
    updateTheme();
}

ComboBoxCycleButtons::~ComboBoxCycleButtons()
{
    for (auto* button : { &buttonPrevious, &buttonNext })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void ComboBoxCycleButtons::updateTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour();
    const std::pair<juce::DrawableButton*, const char*> arrows[] = { { &buttonPrevious, "IconArrowLeft.svg" },
                                                                     { &buttonNext, "IconArrowRight.svg" } };
    for (const auto& [button, entry] : arrows)
    {
        if (auto image = KorvelResourceLoader::getDrawable (entry))
        {
            // Recoloured first, because setImages takes its own copy; without a drawable the
            // button keeps the images it had.
            image->replaceColour (juce::Colours::black, text);
            button->setImages (image.get());
        }
        button->setColour (juce::TextButton::buttonColourId, look.getBackgroundColour());
        button->setColour (juce::ComboBox::outlineColourId, text.withAlpha ((juce::uint8)0x80));
    }
}

void ComboBoxCycleButtons::resized()
{
    // Rounded down so both halves match: at width 41 each is 20 and the last column stays empty.
    const auto half = (int)(0.5 * getWidth());
    buttonPrevious.setBounds (0, 0, half, getHeight());
    buttonNext.setBounds (half, 0, half, getHeight());
}

void ComboBoxCycleButtons::buttonClicked (juce::Button* button)
{
    if (comboBox == nullptr)
        return;
    const auto count = comboBox->getNumItems();
    if (count < 2)
        return;
    const auto i = comboBox->getSelectedItemIndex();
    // Clamped at each click because the item count may have changed since the range was set: 1 to
    // 9 over 5 items becomes 1 to 4.
    const int first = juce::jlimit (0, count - 1, firstItem < 0 ? 0 : firstItem);
    const int last = juce::jlimit (0, count - 1, lastItem < 0 ? count - 1 : lastItem);
    if (last < first)
        return;
    int next = 0;
    // With range 1 to 4, previous from 1 gives 4 and next from 4 gives 1. No selection (-1) enters
    // at 4 going back and at 1 going forward.
    if (button == &buttonPrevious)
        next = (i <= first || i > last) ? last : i - 1;
    else if (button == &buttonNext)
        next = (i >= last || i < first) ? first : i + 1;
    else
        return;
    comboBox->setSelectedId (comboBox->getItemId (next), juce::sendNotificationAsync);
}

} // namespace Korvel
