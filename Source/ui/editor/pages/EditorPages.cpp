#include "ui/editor/pages/EditorPages.h"

#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/pages/manager/RegisterUserTracesJob.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
uint64_t nextTickSerial() noexcept
{
    static uint64_t serial = 0;
    return ++serial;
}

void drawOutlineAndName (juce::Graphics& g, juce::Component& component)
{
    const auto& look = KorvelLookAndFeel::getInstance();
    g.setColour (look.getOutlineColour());
    g.drawRect (component.getLocalBounds(), 1);
    g.setColour (look.getTextColour().withAlpha (0.6f));
    g.setFont (juce::Font (13.0f));
    g.drawText (component.getName(), component.getLocalBounds().reduced (6), juce::Justification::topLeft, false);
}
} // namespace

StandinPage::StandinPage (KorvelProfilerAudioProcessor& p, const juce::String& name, int designWidth, int designHeight,
                          int slowTickDivisor)
    : AudioApplicationEditor (p, name)
    , processor (p)
{
    setSlowTickDivisor (slowTickDivisor);
    enableResizeHelper (designWidth, designHeight);
}

void StandinPage::onTimerTick()
{
    ++timerTicks;
    lastTickSerial = nextTickSerial();
}

void StandinPage::onSlowTimerTick() { ++slowTicks; }

void StandinPage::paint (juce::Graphics& g) { drawOutlineAndName (g, *this); }


NeuralTraceBrowserComponent::NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& p)
    : StandinPage (p, {}, 980, 318)
{
}

void NeuralTraceBrowserComponent::applyFilters (bool, bool) { ++filterApplications; }

void NeuralTraceBrowserComponent::selectRow (const juce::String& bankName, const juce::String& programName,
                                             bool clearSearchFirst)
{
    searchCleared = clearSearchFirst;
    selectedBank = bankName;
    selectedProgram = programName;
}

void NeuralTraceBrowserComponent::showTrace (const juce::String& traceId) { shownTrace = traceId; }

StandinOverlay::StandinOverlay (const juce::String& name, int width, int height) : juce::Component (name)
{
    setSize (width, height);
}

void StandinOverlay::paint (juce::Graphics& g)
{
    g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour());
    drawOutlineAndName (g, *this);
}

SwapnelMainComponent::SwapnelMainComponent (SwapnelManager& m, std::function<void()> onClose, const juce::String& name)
    : StandinOverlay (name, 980, 637)
    , manager (m)
    , closeCallback (std::move (onClose))
{
}

} // namespace Korvel
