#pragma once

// The sidebar's "Update" header: the standard header with a badge on its right when the
// version check found a newer release ("Update available!") or a beta build ("Beta version").

#include "sharing/PluginVersionChecker.h"
#include "ui/pages/manager/CustomConcertinaPanel.h"

namespace Korvel
{

class SoftwareUpdateSidebarComponent final : public CustomConcertinaPanel::PanelHeader, public juce::AsyncUpdater
{
public:
    SoftwareUpdateSidebarComponent (const juce::Drawable* icon, juce::Colour iconColour, const juce::String& title);
    ~SoftwareUpdateSidebarComponent() override;

    void handleAsyncUpdate() override;
    void paint (juce::Graphics& g) override;
    // The badge of a state: empty when up to date and on a connection error.
    static juce::String badgeFor (PluginVersionChecker::UpdateState state);

    PluginVersionChecker::UpdateState state = PluginVersionChecker::UpToDate;
    juce::String badgeText;
};

} // namespace Korvel
