#pragma once

// The Settings and Save pages until their own work lands: the page's name and design size, a
// drawn outline, and no condition on going on.

#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

class NeuralTracerStandinPage : public NeuralTracerPageBase
{
public:
    NeuralTracerStandinPage (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode,
                             const juce::String& title);
    void paint (juce::Graphics& g) override;
    bool canProceed() override { return true; }
    void resetPage() override {}

private:
    juce::String title;
};

class NeuralTracerPageSettingsComponent final : public NeuralTracerStandinPage
{
public:
    NeuralTracerPageSettingsComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode)
        : NeuralTracerStandinPage (processor, mode, "Settings")
    {
    }
    std::function<void (const juce::String&)> onMatchRequest;
};

class NeuralTracerPageSaveComponent final : public NeuralTracerStandinPage
{
public:
    NeuralTracerPageSaveComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode)
        : NeuralTracerStandinPage (processor, mode, "Save")
    {
    }
};

} // namespace Korvel
