#include "ui/editor/MidiLearnAlertWindow.h"

#include "framework/juce_ext/AudioApplication.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

MidiLearnAlertWindow::MidiLearnAlertWindow (juce::Component* associated)
    : juce::AlertWindow ("MIDI Learn", "Press or move the MIDI control to bind to this feature",
                         juce::MessageBoxIconType::NoIcon, associated)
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
MidiLearnFlow::MidiLearnFlow (Tavrin::juce_ext::AudioApplication& app, juce::Component& hostComponent,
                              std::function<void()> refresh)
    : application (app)
    , host (hostComponent)
    , refreshTables (std::move (refresh))
{
}

MidiLearnFlow::~MidiLearnFlow()
{
    alert.reset(); // ends its modal state
    if (state == State::asking)
        application.cancelMidiLearn(); // no window is left to say a binding is being learnt
}

void MidiLearnFlow::tick()
{
    const bool pending = application.getMidiLearnHandler() != nullptr && application.isMidiLearning();

    if (state == State::asking)
    {
        if (alert == nullptr || ! alert->isCurrentlyModal())
        {
            // The user dismissed it; a learn that completed meanwhile still shows in the tables.
            finish (! pending);
            return;
        }
        if (pending)
            return; // still asking
        alert->exitModalState (0);
        finish (true);
        return;
    }

    if (pending)
        show();
}

void MidiLearnFlow::show()
{
    // A window of its own here would be one the host did not ask for, made while it may still
    // be building the view: the alert lives inside the plug-in's window, over the pages.
    alert = std::make_unique<MidiLearnAlertWindow> (host.getTopLevelComponent());
    host.addChildComponent (*alert);
    alert->setDropShadowEnabled (true);
    alert->setOpaque (false);
    alert->centreAroundComponent (&host, alert->getWidth(), alert->getHeight());
    alert->enterModalState (true, nullptr, false);
    ignoreHeldEscape (*alert);
    state = State::asking;
}

void MidiLearnFlow::finish (bool completed)
{
    state = State::idle;
    // Gone before the tables refresh: what it covered is drawn anew with them.
    alert.reset();
    if (completed && refreshTables)
        refreshTables();
    application.cancelMidiLearn(); // drops a learn that was cancelled
}

} // namespace Korvel
