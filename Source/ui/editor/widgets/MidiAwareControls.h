#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/midi/MidiLearnRequest.h"

namespace Tavrin
{
class ParameterTextToValueMapper;
}

namespace Korvel
{

class KnobListeningValueLabel;

using MidiLearnRequest = Tavrin::MidiLearnRequest;
using MidiLearnListener = Tavrin::MidiLearnListener;

// A control with a context menu of its own, opened by a configurable mouse gesture.
class ConfigurableControl
{
public:
    // Either function may be empty: enabled, and not ticked.
    struct MenuItemStatusChecker
    {
        std::function<bool (int itemId, const juce::String& text)> isEnabled;
        std::function<bool (int itemId, const juce::String& text)> isTicked;
    };

    ConfigurableControl() = default;
    virtual ~ConfigurableControl() = default;
    ConfigurableControl (const ConfigurableControl&) = delete;
    ConfigurableControl& operator= (const ConfigurableControl&) = delete;

    virtual void setMenuTriggerModifiers (juce::ModifierKeys modifiers);
    // Items are numbered 1, 2, ... in the order they are added, so a menu's answer names one.
    virtual void addMenuItem (const juce::String& text, std::function<void()> action);
    // Nothing on an empty menu or after a separator.
    virtual void addMenuSeparator();
    // Not owned; null: every item enabled and unticked.
    virtual void setMenuItemStatusChecker (const MenuItemStatusChecker* checker);
    // The exact raw flags of the trigger, or the platform's pop-up gesture when the trigger is
    // the plain right button (Ctrl + click on a one-button Mac); never on an empty menu.
    virtual bool isMenuTrigger (const juce::ModifierKeys& modifiers) const;
    // At the mouse, through the desktop seams; the chosen item's action runs.
    virtual void showMenu();
    virtual void updateMenuItemStates();

    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    int getMenuTriggerModifiers() const noexcept { return menuTriggerModifiers; }

protected:
    int menuTriggerModifiers = juce::ModifierKeys::rightButtonModifier;
    juce::PopupMenu menu;
    const MenuItemStatusChecker* itemStatusChecker = nullptr;

private:
    struct Entry
    {
        juce::String text;
        std::function<void()> action; // empty for a separator
        bool separator = false;
        bool enabled = true, ticked = false;
    };
    void rebuildMenu();
    std::vector<Entry> entries;
};

// A control that can be bound to MIDI: its menu offers "MIDI Learn - Preset" and
// "MIDI Learn - Global" once a page has given it a target.
class MidiConfigurableControl : public ConfigurableControl
{
public:
    struct MidiLearnTarget
    {
        int32_t target = -1; // host parameter index, or 0x10000 to 0x10004 (special actions)
        float min = 0.0f;
        float max = 1.0f;
        Tavrin::Variant data;
        bool tap = false;
    };

    // The first call adds the learn items (below a page's own, after a separator); every call
    // stores the listener and copies the target.
    void setMidiLearnTarget (MidiLearnListener* listener, const MidiLearnTarget& target);
    void setMidiLearnListener (MidiLearnListener* listener);
    const MidiLearnTarget& getMidiLearnTarget() const noexcept { return learnTarget; }
    MidiLearnListener* getMidiLearnListener() const noexcept { return midiLearnListener; }

    // Disables "MIDI Learn - Preset": for controls that may only be bound globally.
    static const MenuItemStatusChecker* getGlobalOnlyMenuItemStatusChecker();

protected:
    MidiLearnTarget learnTarget;
    MidiLearnListener* midiLearnListener = nullptr;

private:
    void requestLearn (int32_t scope);
    bool learnItemsAdded = false;
};

// The focus ring shows where Tab put the keyboard focus; a click that focuses a control draws
// none, as the pointer already says where it is.
inline void ringWhenFocusedByKeyboard (juce::Component& control, juce::Component::FocusChangeType cause)
{
    control.setHasFocusOutline (cause == juce::Component::focusChangedByTabKey);
}

// A knob or fader holding a normalised value; right click opens the learn menu, Ctrl + right
// click the attached value label's text entry.
class SliderMidiAware : public juce::Slider, public MidiConfigurableControl
{
public:
    SliderMidiAware (juce::Slider::SliderStyle style, const juce::String& name);

    // Not owned (the page owns it); null: nothing. The label follows this slider from now on,
    // reading and showing values with a copy of the mapper.
    void setValueLabel (KnobListeningValueLabel* label, const Tavrin::ParameterTextToValueMapper& mapper);
    // Keeps the label's own mapper; its text changes with the next value change.
    void setValueLabel (KnobListeningValueLabel* label);
    KnobListeningValueLabel* getValueLabel() const noexcept { return valueLabel; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void focusGained (juce::Component::FocusChangeType cause) override;

protected:
    KnobListeningValueLabel* valueLabel = nullptr;
};

// A JUCE button that can be bound to MIDI: press and drag of a menu trigger do nothing, its
// release opens the menu; everything else reaches the JUCE button.
template <class ButtonBase>
class MidiAwareButton : public ButtonBase, public MidiConfigurableControl
{
public:
    using ButtonBase::ButtonBase;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! isMenuTrigger (e.mods))
            ButtonBase::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! isMenuTrigger (e.mods))
            ButtonBase::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (isMenuTrigger (e.mods))
            showMenu();
        else
            ButtonBase::mouseUp (e);
    }
    void focusGained (juce::Component::FocusChangeType cause) override
    {
        ringWhenFocusedByKeyboard (*this, cause);
        ButtonBase::focusGained (cause);
    }
};

class TextButtonMidiAware : public MidiAwareButton<juce::TextButton>
{
public:
    explicit TextButtonMidiAware (const juce::String& name);
};

class DrawableButtonMidiAware : public MidiAwareButton<juce::DrawableButton>
{
public:
    explicit DrawableButtonMidiAware (const juce::String& name);
};

} // namespace Korvel
