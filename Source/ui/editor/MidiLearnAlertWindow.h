#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavrin::juce_ext
{
class AudioApplication;
}

namespace Korvel
{

// "MIDI Learn": asks the user to move a MIDI control. Built only when a learn starts, as a
// child of the window it asks in; "Cancel" (1), Escape or a click elsewhere in the plug-in
// end its modal state with 1.
class MidiLearnAlertWindow : public juce::AlertWindow
{
public:
    // associated: the window's top-level component, for the alert's scale.
    explicit MidiLearnAlertWindow (juce::Component* associated);

    void inputAttemptWhenModal() override;
};

// The learn alert's state machine, run once per slow tick of the editor. A pending learn
// builds the alert inside the host component and puts it into its modal state (no modal loop:
// the tick returns at once); a later tick that finds the learn completed ends it and
// refreshes the MIDI tables; a tick that finds the alert dismissed while the learn is still
// pending drops the learn. The alert goes once it closes, and nothing runs after that but
// this tick, so an editor closed mid-learn leaves nothing behind.
class MidiLearnFlow
{
public:
    enum class State
    {
        idle,   // no learn shown
        asking, // the alert is modal, the learn pending
    };

    // host: the component the alert is shown in. refreshTables: rebuilds the global, special
    // and preset binding tables, in that order.
    MidiLearnFlow (Tavrin::juce_ext::AudioApplication& application, juce::Component& host,
                   std::function<void()> refreshTables);
    // Takes the alert away and drops a learn still pending.
    ~MidiLearnFlow();
    MidiLearnFlow (const MidiLearnFlow&) = delete;
    MidiLearnFlow& operator= (const MidiLearnFlow&) = delete;

    // Message thread, once per slow tick.
    void tick();

    State getState() const noexcept { return state; }
    // The alert while a learn is asked for, else null.
    MidiLearnAlertWindow* getAlert() const noexcept { return alert.get(); }

private:
    void show();
    void finish (bool completed);

    Tavrin::juce_ext::AudioApplication& application;
    juce::Component& host;
    std::function<void()> refreshTables;
    std::unique_ptr<MidiLearnAlertWindow> alert;
    State state = State::idle;
};

} // namespace Korvel
