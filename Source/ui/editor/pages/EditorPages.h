#pragma once

// The pages, browsers, bars and overlays the editor holds. Until each page's own work lands
// these are stand-ins: they carry the name, design size and tick divider of the real page and
// the members the editor touches, draw their outline and name, and count what the editor
// asks of them.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "ui/pages/amp/FooterComponent.h"
#include "ui/pages/amp/TunerComponent.h"
#include "ui/pages/manager/MidiSettingsComponent.h"
#include "ui/pages/manager/TracesManagerComponent.h"

class SwapnelManager;

namespace Korvel
{
class KorvelProfilerAudioProcessor;
class KorvelProfilerAudioProcessorEditor;

// What every stand-in counts: its ticks (with the order they ran in across all pages) and
// the theme refreshes asked of it.
class StandinPage : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    StandinPage (KorvelProfilerAudioProcessor& processor, const juce::String& name, int designWidth, int designHeight,
                 int slowTickDivisor = 1);

    void onTimerTick() override;
    void onSlowTimerTick() override;
    void paint (juce::Graphics& g) override;

    KorvelProfilerAudioProcessor& getProcessor() const noexcept { return processor; }
    int timerTicks = 0;
    int slowTicks = 0;
    // The process-wide tick serial of this page's last fast tick.
    uint64_t lastTickSerial = 0;
    int themeRefreshes = 0;

private:
    KorvelProfilerAudioProcessor& processor;
};

class NeuralTraceBrowserComponent final : public StandinPage,
                                          public juce::ActionListener,
                                          public SwapnelTraceBrowserPage
{
public:
    explicit NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& processor);
    void applyFilters (bool rebuildRows, bool keepSelection);
    void selectRow (const juce::String& bankName, const juce::String& programName, bool clearSearchFirst);
    void showTrace (const juce::String& traceId);
    void refreshTheme() { ++themeRefreshes; }
    void actionListenerCallback (const juce::String& message) override { lastAction = message; }
    // A trace saved by the sharing service shows.
    void rebuildTableData() override { ++tableRebuilds; }

    int filterMode = 0;
    int tableRebuilds = 0;
    int filterApplications = 0;
    juce::String selectedBank, selectedProgram, shownTrace;
    bool searchCleared = false;
    juce::String lastAction;
};

// Outlined boxes for the overlays that are no editor of their own.
class StandinOverlay : public juce::Component
{
public:
    StandinOverlay (const juce::String& name, int width, int height);
    void paint (juce::Graphics& g) override;
};

class SwapnelMainComponent final : public StandinOverlay
{
public:
    SwapnelMainComponent (SwapnelManager& manager, std::function<void()> onClose, const juce::String& name);
    SwapnelManager& getManager() const noexcept { return manager; }

private:
    SwapnelManager& manager;
    std::function<void()> closeCallback;
};

} // namespace Korvel
