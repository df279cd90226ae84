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

SidebarComponent::SidebarComponent (KorvelProfilerAudioProcessor& p, KorvelProfilerAudioProcessorEditor& e,
                                    const juce::String& name)
    : StandinPage (p, name, 182, 758, 4)
    , selectedPackName (p.editorViewValues[KorvelProfilerAudioProcessor::EditorView::selectedPack].toString())
    , tracesManager (p)
    , editor (e)
{
    addAndMakeVisible (tracesManager);
}

void SidebarComponent::onResize()
{
    const int height = getWidth() * TracesManagerComponent::designHeight / TracesManagerComponent::designWidth;
    tracesManager.setBounds (0, getHeight() - height, getWidth(), height);
}

void SidebarComponent::registerUserTraces()
{
    ++registrations;
    juce::Component::SafePointer<SidebarComponent> safe (this);
    RegisterUserTracesJob::start (getProcessor(), getTopLevelComponent() != nullptr ? *getTopLevelComponent() : *this,
                                  [safe] (const RegisterUserTracesJob::Report&)
                                  {
                                      if (safe != nullptr)
                                          safe->tracesManager.rebuild (-1, -1);
                                  });
}

StandinOverlay::StandinOverlay (const juce::String& name, int width, int height) : juce::Component (name)
{
    setSize (width, height);
}

void StandinOverlay::paint (juce::Graphics& g)
{
    g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour());
    drawOutlineAndName (g, *this);
}

SoftwareUpdateViewComponent::SoftwareUpdateViewComponent() : StandinOverlay ("SoftwareUpdateViewComponent", 480, 300) {}

SwapnelMainComponent::SwapnelMainComponent (SwapnelManager& m, std::function<void()> onClose, const juce::String& name)
    : StandinOverlay (name, 980, 637)
    , manager (m)
    , closeCallback (std::move (onClose))
{
}

} // namespace Korvel
