#include "ui/pages/manager/SoftwareUpdateSidebarComponent.h"

#include <cmath>

#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

SoftwareUpdateSidebarComponent::SoftwareUpdateSidebarComponent (const juce::Drawable* icon, juce::Colour iconColour,
                                                                const juce::String& title)
    : PanelHeader (icon, iconColour, title)
{
    auto& checker = PluginVersionChecker::getInstance();
    checker.addListener (this);
    if (! checker.isRefreshing())
        triggerAsyncUpdate();
}

SoftwareUpdateSidebarComponent::~SoftwareUpdateSidebarComponent()
{
    PluginVersionChecker::getInstance().removeListener (this);
    cancelPendingUpdate();
}

juce::String SoftwareUpdateSidebarComponent::badgeFor (PluginVersionChecker::UpdateState state)
{
    switch (state)
    {
        case PluginVersionChecker::UpdateAvailable: return "Update available!";
        case PluginVersionChecker::BetaVersion: return "Beta version";
        default: return {};
    }
}

void SoftwareUpdateSidebarComponent::handleAsyncUpdate()
{
    state = PluginVersionChecker::getInstance().compareVersions();
    badgeText = badgeFor (state);
    repaint();
}

void SoftwareUpdateSidebarComponent::paint (juce::Graphics& g)
{
    PanelHeader::paint (g);
    if (badgeText.isEmpty())
        return;
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto font = EmbeddedFonts::font (EmbeddedFonts::getInterItalic(), 0.4f * (float)getHeight());
    g.setFont (font);
    g.setColour (state == PluginVersionChecker::UpdateAvailable ? look.getAccentColour() : look.getTextColour());
    const int x = getWidth() - (int)std::ceil (font.getStringWidthFloat (badgeText)) - 2;
    g.drawSingleLineText (badgeText, x, (int)((float)getHeight() * 0.65f), juce::Justification::left);
}

} // namespace Korvel
