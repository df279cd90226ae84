#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

namespace Korvel
{

// Alerts inside the plug-in's own window: a juce::AlertWindow added as a hidden child of the
// component that raises it, shown modally within the plug-in. Its callback runs only while that
// parent still exists. Message thread only.
class AlertManager
{
public:
    // A hidden child of parent, associated with parent's top-level component; look null: the
    // parent's look. The caller owns it until showAlert.
    static juce::AlertWindow* createAlertWindow (juce::MessageBoxIconType iconType, const juce::String& title,
                                                 const juce::String& message, juce::Component* parent,
                                                 juce::LookAndFeel* look);

    // Grows the alert by extraHeight, centres it on its parent and enters its modal state with
    // keyboard focus; returns at once. Takes over callback and extraComponent (either may be
    // null). ownerKeepsAlert false: JUCE deletes the alert once dismissed.
    static void showAlert (juce::AlertWindow* alert, juce::ModalComponentManager::Callback* callback,
                           bool ownerKeepsAlert, juce::Component* extraComponent, int extraHeight);

    // Ends the modal state of every shown alert inside host (host itself included) and takes
    // it away: deleted when JUCE owned it, removed from its parent and hidden when its owner
    // keeps it. No callback runs. The window calls it as it closes, so no alert it leaves
    // behind blocks another window. Returns how many it closed.
    static int closeAlertsIn (juce::Component& host);
};

// The look of the in-window alerts: the panel look with 35-pixel buttons and Inter Bold 14.
class PopupAlertsLookAndFeel : public PanelComponentsLookAndFeelImpl, public Tavrin::Singleton<PopupAlertsLookAndFeel>
{
public:
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowFont() override;
};

} // namespace Korvel
