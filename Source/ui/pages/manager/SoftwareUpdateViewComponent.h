#pragma once

// The software update view: a pop-up of the window with the installed and the latest version,
// a check button and a button that opens the installer (or, on Linux, the product page) in
// the browser. Every opening starts a check; while one runs only the progress indicator and
// the close button show. A dimmer darkens the window behind it while it is on screen.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "sharing/PluginVersionChecker.h"

namespace Korvel
{

class SoftwareUpdateViewComponent final : public juce::Component, public juce::AsyncUpdater
{
public:
    static constexpr int viewWidth = 480, viewHeight = 360;
    static constexpr const char* productName = "Korvel Pell";

    class BackgroundDimmer final : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0x80000000)); }
    };

    SoftwareUpdateViewComponent();
    ~SoftwareUpdateViewComponent() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;

    void checkForUpdate();
    void openInstaller();
    void close();

    // Opens an address in the browser; tests record it instead.
    std::function<void (const juce::String& address)> openInBrowser;

    PluginVersionChecker::UpdateState state = PluginVersionChecker::UpToDate;
    BackgroundDimmer dimmer;
    juce::TextButton closeButton { "X" };
    juce::Label titleLabel, messageLabel;
    juce::TextButton actionButton { "Download" };
    juce::TextButton checkButton { "Check For Update" };
    double progress = -1.0;
    juce::ProgressBar progressIndicator { progress };
    juce::Label installedCaption, latestCaption, installedValue, latestValue;

private:
    void updateDimmer();
    juce::Component* versionChildren[8] {};
};

} // namespace Korvel
