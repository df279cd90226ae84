#include "ui/editor/widgets/MidiAwareControls.h"

#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/look/DesktopSeams.h"

#include <algorithm>

namespace Korvel
{

namespace
{
const char* const learnPresetText = "MIDI Learn - Preset";
const char* const learnGlobalText = "MIDI Learn - Global";
} // namespace

//==============================================================================
void ConfigurableControl::setMenuTriggerModifiers (juce::ModifierKeys modifiers)
{
    menuTriggerModifiers = modifiers.getRawFlags();
}

void ConfigurableControl::addMenuItem (const juce::String& text, std::function<void()> action)
{
    entries.push_back ({ text, std::move (action), false, true, false });
    rebuildMenu();
}

void ConfigurableControl::addMenuSeparator()
{
    if (entries.empty() || entries.back().separator)
        return;
    entries.push_back ({ {}, {}, true, true, false });
    rebuildMenu();
}

void ConfigurableControl::setMenuItemStatusChecker (const MenuItemStatusChecker* checker)
{
    itemStatusChecker = checker;
}

bool ConfigurableControl::isMenuTrigger (const juce::ModifierKeys& modifiers) const
{
    const bool hasItems = std::any_of (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.separator; });
    if (! hasItems)
        return false;
    if (modifiers.getRawFlags() == menuTriggerModifiers)
        return true;
    // The platform's own pop-up click (Ctrl + click on a Mac) when the trigger is the plain
    // right button; a right click with keys held stays what it is.
    return menuTriggerModifiers == juce::ModifierKeys::rightButtonModifier && modifiers.isPopupMenu()
           && ! modifiers.isRightButtonDown();
}

void ConfigurableControl::showMenu()
{
    updateMenuItemStates();
    const auto options =
        juce::PopupMenu::Options().withMousePosition().withMinimumWidth (128).withMaximumNumColumns (28);
    desktopSeams().showMenu (menu, options, nullptr);
}

void ConfigurableControl::updateMenuItemStates()
{
    if (itemStatusChecker == nullptr)
        return;
    int id = 0;
    for (auto& entry : entries)
    {
        if (entry.separator)
            continue;
        ++id;
        entry.enabled = ! itemStatusChecker->isEnabled || itemStatusChecker->isEnabled (id, entry.text);
        entry.ticked = itemStatusChecker->isTicked && itemStatusChecker->isTicked (id, entry.text);
    }
    rebuildMenu();
}

void ConfigurableControl::rebuildMenu()
{
    menu.clear();
    int id = 0;
    for (const auto& entry : entries)
    {
        if (entry.separator)
        {
            menu.addSeparator();
            continue;
        }
        juce::PopupMenu::Item item (entry.text);
        item.itemID = ++id;
        item.action = entry.action;
        item.isEnabled = entry.enabled;
        item.isTicked = entry.ticked;
        menu.addItem (std::move (item));
    }
}

//==============================================================================
void MidiConfigurableControl::setMidiLearnTarget (MidiLearnListener* listener, const MidiLearnTarget& target)
{
    setMidiLearnListener (listener);
    learnTarget = target;
}

void MidiConfigurableControl::setMidiLearnListener (MidiLearnListener* listener)
{
    if (! learnItemsAdded)
    {
        learnItemsAdded = true;
        addMenuSeparator();
        addMenuItem (learnPresetText, [this] { requestLearn (0); });
        addMenuItem (learnGlobalText, [this] { requestLearn (1); });
        addMenuSeparator();
    }
    midiLearnListener = listener;
}

const ConfigurableControl::MenuItemStatusChecker* MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker()
{
    static const MenuItemStatusChecker checker {
        [] (int, const juce::String& text) { return text != learnPresetText; },
        {},
    };
    return &checker;
}

void MidiConfigurableControl::requestLearn (int32_t scope)
{
    if (midiLearnListener == nullptr)
        return;
    MidiLearnRequest request;
    request.scope = scope;
    request.target = learnTarget.target;
    request.minimum = learnTarget.min;
    request.maximum = learnTarget.max;
    request.data = learnTarget.data;
    request.tap = learnTarget.tap;
    midiLearnListener->midiLearnRequested (request);
}

//==============================================================================
SliderMidiAware::SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name) : juce::Slider (name)
{
    setSliderStyle (style);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (250);
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    setPopupMenuEnabled (false);
    // Tab reaches it and the arrow keys then move it; a click leaves the focus where it was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void SliderMidiAware::focusGained (juce::Component::FocusChangeType cause)
{
    ringWhenFocusedByKeyboard (*this, cause);
    juce::Slider::focusGained (cause);
}

void SliderMidiAware::mouseDown (const juce::MouseEvent& e)
{
    if (isMenuTrigger (e.mods))
        return;
    if (e.mods.getRawFlags() == (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier))
    {
        if (valueLabel != nullptr)
        {
            valueLabel->setVisible (true);
            valueLabel->showEditor();
        }
        return;
    }
    juce::Slider::mouseDown (e);
}

void SliderMidiAware::mouseDrag (const juce::MouseEvent& e)
{
    if (! isMenuTrigger (e.mods))
        juce::Slider::mouseDrag (e);
}

void SliderMidiAware::mouseUp (const juce::MouseEvent& e)
{
    if (isMenuTrigger (e.mods))
        showMenu();
    else
        juce::Slider::mouseUp (e);
}

void SliderMidiAware::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (e);
}

void SliderMidiAware::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
    if (valueLabel != nullptr && ! valueLabel->isVisible())
        valueLabel->setVisible (true);
}

void SliderMidiAware::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    if (valueLabel != nullptr && valueLabel->isVisible() && ! valueLabel->alwaysVisible)
        valueLabel->setVisible (false);
}

void SliderMidiAware::setValueLabel (KnobListeningValueLabel* label, const Tavrin::ParameterTextToValueMapper& mapper)
{
    if (label == nullptr)
        return;
    valueLabel = label;
    label->followSlider (*this, mapper);
}

void SliderMidiAware::setValueLabel (KnobListeningValueLabel* label)
{
    if (label == nullptr)
        return;
    valueLabel = label;
    label->followSlider (*this);
}

//==============================================================================
TextButtonMidiAware::TextButtonMidiAware (const juce::String& name) : MidiAwareButton (name) {}

DrawableButtonMidiAware::DrawableButtonMidiAware (const juce::String& name)
    : MidiAwareButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
}

} // namespace Korvel
