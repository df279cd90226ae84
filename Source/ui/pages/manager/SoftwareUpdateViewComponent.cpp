#include "ui/pages/manager/SoftwareUpdateViewComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "sharing/SwapnelAddresses.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
void setUpLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

SoftwareUpdateViewComponent::SoftwareUpdateViewComponent() : juce::Component ("SoftwareUpdateViewComponent")
{
    const auto regular = EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 15.0f);
    setUpLabel (titleLabel, {}, EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 28.0f),
                juce::Justification::centred);
    setUpLabel (messageLabel, {}, regular, juce::Justification::centredTop);
    setUpLabel (installedCaption, "Installed version:", regular, juce::Justification::centredRight);
    setUpLabel (latestCaption, "Latest version:", regular, juce::Justification::centredRight);
    setUpLabel (installedValue, PluginVersionChecker::getInstance().getInstalledVersion(), regular,
                juce::Justification::centredLeft);
    setUpLabel (latestValue, {}, regular, juce::Justification::centredLeft);

    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.onClick = [this] { close(); };
    checkButton.onClick = [this] { checkForUpdate(); };
    actionButton.onClick = [this] { openInstaller(); };

    progressIndicator.setTextToDisplay ("Checking...");
    progressIndicator.setColour (juce::ProgressBar::foregroundColourId,
                                 KorvelLookAndFeel::getInstance().getAccentColour (true));

    int i = 0;
    for (juce::Component* child :
         { (juce::Component*)&titleLabel, (juce::Component*)&messageLabel, (juce::Component*)&actionButton,
           (juce::Component*)&checkButton, (juce::Component*)&installedCaption, (juce::Component*)&latestCaption,
           (juce::Component*)&installedValue, (juce::Component*)&latestValue })
        versionChildren[i++] = child;

    addAndMakeVisible (closeButton);
    for (auto* child : versionChildren)
        addAndMakeVisible (child);
    addChildComponent (progressIndicator);
    closeButton.setAlwaysOnTop (true);

    openInBrowser = [] (const juce::String& address) { desktopSeams().openAddress (juce::URL (address), {}); };

    setSize (viewWidth, viewHeight);
    auto& checker = PluginVersionChecker::getInstance();
    checker.addListener (this);
    if (! checker.isRefreshing())
        triggerAsyncUpdate();
}

SoftwareUpdateViewComponent::~SoftwareUpdateViewComponent()
{
    PluginVersionChecker::getInstance().removeListener (this);
    cancelPendingUpdate();
    if (auto* parent = dimmer.getParentComponent())
        parent->removeChildComponent (&dimmer);
}

void SoftwareUpdateViewComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

void SoftwareUpdateViewComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int centre = (int)(w * 0.5);
    closeButton.setBounds (440, 16, 24, 24);
    titleLabel.setBounds (8, 8, 464, 40);
    messageLabel.setBounds (24, 56, 432, 100);
    progressIndicator.setSize (64, 64);
    progressIndicator.setCentrePosition ((int)(w * 0.5), (int)(h * 0.5));
    actionButton.setSize (192, 40);
    checkButton.setSize (192, 40);
    installedCaption.setBounds (centre - 240, 300, 240, 24);
    latestCaption.setBounds (centre - 240, 320, 240, 24);
    installedValue.setBounds (centre, 300, 240, 24);
    latestValue.setBounds (centre, 320, 240, 24);
}

void SoftwareUpdateViewComponent::checkForUpdate()
{
    for (auto* child : versionChildren)
        child->setVisible (false);
    progressIndicator.setVisible (true);
    PluginVersionChecker::getInstance().asyncRefresh();
}

void SoftwareUpdateViewComponent::openInstaller()
{
    auto& checker = PluginVersionChecker::getInstance();
    const auto addresses = SwapnelAddresses::read();
    const juce::String address =
        PluginVersionChecker::installerAddress (checker.getLatestVersion(), PluginVersionChecker::currentPlatform(),
                                                addresses.updateUrl, addresses.productPageUrl);
    if (address.isNotEmpty() && openInBrowser)
        openInBrowser (address);
}

void SoftwareUpdateViewComponent::close()
{
    exitModalState (0);
    setVisible (false);
}

void SoftwareUpdateViewComponent::handleAsyncUpdate()
{
    auto& checker = PluginVersionChecker::getInstance();
    state = checker.compareVersions();
    for (auto* child : versionChildren)
        child->setVisible (true);
    progressIndicator.setVisible (false);
    if (! isVisible())
        return;

    actionButton.setVisible (false);
    latestValue.setText (state == PluginVersionChecker::ConnectionError ? juce::String ("-")
                                                                        : checker.getLatestVersion(),
                         juce::dontSendNotification);
    const int cx = (int)(getWidth() * 0.5), cy = (int)(getHeight() * 0.5);
    const juce::String name (productName);
    juce::String title, message;
    switch (state)
    {
        case PluginVersionChecker::UpToDate:
            title = name + " is Up-To-Date";
            message = "You already have the latest version of " + name + " installed.";
            checkButton.setCentrePosition (cx, cy);
            break;
        case PluginVersionChecker::UpdateAvailable:
            title = "Update Available!";
            message = "A new software update for " + name
                      + " is available to download.\n\nWe recommend that you keep this software up-to-date for "
                        "access to the latest features and for improvements to performance and stability.\n\n"
                        "Click on \"Download\" to update to the latest version.";
            actionButton.setButtonText ("Download");
            actionButton.setVisible (true);
            actionButton.setCentrePosition (cx, 187);
            checkButton.setCentrePosition (cx, 245);
            break;
        case PluginVersionChecker::BetaVersion:
            title = "Beta Version";
            message = "You have a beta version of " + name
                      + " installed.\n\nClick on \"Downgrade\" to get the latest release version.";
            actionButton.setButtonText ("Downgrade");
            actionButton.setVisible (true);
            actionButton.setCentrePosition (cx, 144);
            checkButton.setCentrePosition (cx, 202);
            break;
        case PluginVersionChecker::ConnectionError:
            // A build that names no update host asked nobody: the connection is not to blame.
            if (! checker.hasUpdateAddress())
            {
                title = "No Update Address";
                message = "No update address is set up. Give it as \"SwapnelUpdateUrl\" in "
                          + juce::String::fromUTF8 (SwapnelAddresses::getSettingsFile().getFullPathName().toRawUTF8())
                          + ", then start " + name + " again.";
            }
            else
            {
                title = "Connection Error";
                message = "There is an error connecting to the update server.\n\nPlease check your internet "
                          "connection and try again.";
            }
            checkButton.setCentrePosition (cx, cy);
            break;
    }
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
}

void SoftwareUpdateViewComponent::visibilityChanged()
{
    if (isVisible())
        checkButton.triggerClick();
    updateDimmer();
}

void SoftwareUpdateViewComponent::parentHierarchyChanged() { updateDimmer(); }

void SoftwareUpdateViewComponent::updateDimmer()
{
    juce::AudioProcessorEditor* editor = nullptr;
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* e = dynamic_cast<juce::AudioProcessorEditor*> (c))
            editor = e;

    if (editor != nullptr && isVisible() && desktopSeams().isShowing (*this))
    {
        if (dimmer.getParentComponent() != editor)
        {
            if (auto* old = dimmer.getParentComponent())
                old->removeChildComponent (&dimmer);
            editor->addChildComponent (dimmer);
        }
        dimmer.setVisible (true);
        dimmer.setBounds (editor->getLocalBounds());
        // Under the view, over everything else.
        if (getParentComponent() == editor)
            dimmer.toBehind (this);
    }
    else if (auto* parent = dimmer.getParentComponent())
    {
        parent->removeChildComponent (&dimmer);
    }
}

} // namespace Korvel
