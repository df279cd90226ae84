#include "ui/editor/MidiLearnAlertWindow.h"

#include "framework/juce_ext/AudioApplication.h"

namespace Korvel
{

MidiLearnAlertWindow::MidiLearnAlertWindow()
    : juce::AlertWindow ("MIDI Learn", "Press or move the MIDI control to bind to this feature",
                         juce::MessageBoxIconType::NoIcon, nullptr)
{
    addButton ("Cancel", 1, juce::KeyPress (juce::KeyPress::escapeKey));
    setEscapeKeyCancels (true);
    setAlwaysOnTop (true);
    setVisible (false);
}

void MidiLearnAlertWindow::inputAttemptWhenModal()
{
    // A click elsewhere in the plug-in cancels the learn, as "Cancel" does.
    exitModalState (1);
}

//==============================================================================
MidiLearnFlow::MidiLearnFlow (Tavrin::juce_ext::AudioApplication& app, juce::AlertWindow& learnAlert,
                              std::function<void()> refresh)
    : application (app)
    , alert (learnAlert)
    , refreshTables (std::move (refresh))
{
}

MidiLearnFlow::~MidiLearnFlow()
{
    if (alert.isCurrentlyModal())
        alert.exitModalState (1);
    if (state == State::asking)
        application.cancelMidiLearn(); // no window is left to say a binding is being learnt
}

void MidiLearnFlow::tick()
{
    const bool pending = application.getMidiLearnHandler() != nullptr && application.isMidiLearning();

    if (state == State::asking)
    {
        if (! alert.isCurrentlyModal())
        {
            // The user dismissed it; a learn that completed meanwhile still shows in the tables.
            finish (! pending);
            return;
        }
        if (pending)
            return; // still asking
        alert.exitModalState (0);
        finish (true);
        return;
    }

    if (pending)
    {
        if (alert.isCurrentlyModal() || alert.isVisible())
            return;
        alert.toFront (true);
        alert.enterModalState (true, nullptr, false);
        state = State::asking;
    }
    else if (alert.isCurrentlyModal())
    {
        alert.exitModalState (0);
    }
}

void MidiLearnFlow::finish (bool completed)
{
    state = State::idle;
    if (completed && refreshTables)
        refreshTables();
    application.cancelMidiLearn(); // drops a learn that was cancelled
    alert.setVisible (false);
}

} // namespace Korvel
