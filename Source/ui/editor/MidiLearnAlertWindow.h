#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavrin::juce_ext
{
class AudioApplication;
}

namespace Korvel
{

// "MIDI Learn": asks the user to move a MIDI control. A window of its own, hidden until a
// learn starts; "Cancel" (1), Escape or a click elsewhere in the plug-in end its modal state
// with 1.
class MidiLearnAlertWindow : public juce::AlertWindow
{
public:
    MidiLearnAlertWindow();

    void inputAttemptWhenModal() override;
};

// The learn alert's state machine, run once per slow tick of the editor. A pending learn
// puts the alert into its modal state (no modal loop: the tick returns at once); a later tick
// that finds the learn completed ends it and refreshes the MIDI tables; a tick that finds the
// alert dismissed while the learn is still pending drops the learn. Nothing runs after the
// alert closes but this tick, so an editor closed mid-learn leaves nothing behind.
class MidiLearnFlow
{
public:
    enum class State
    {
        idle,   // no learn shown
        asking, // the alert is modal, the learn pending
    };

    // refreshTables: rebuilds the global, special and preset binding tables, in that order.
    MidiLearnFlow (Tavrin::juce_ext::AudioApplication& application, juce::AlertWindow& alert,
                   std::function<void()> refreshTables);
    // Ends the alert's modal state and drops a learn still pending.
    ~MidiLearnFlow();
    MidiLearnFlow (const MidiLearnFlow&) = delete;
    MidiLearnFlow& operator= (const MidiLearnFlow&) = delete;

    // Message thread, once per slow tick.
    void tick();

    State getState() const noexcept { return state; }

private:
    void finish (bool completed);

    Tavrin::juce_ext::AudioApplication& application;
    juce::AlertWindow& alert;
    std::function<void()> refreshTables;
    State state = State::idle;
};

} // namespace Korvel
