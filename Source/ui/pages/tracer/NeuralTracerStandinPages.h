#pragma once

// The Save page until their own work lands: its name and design size, a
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

class NeuralTracerPageSaveComponent final : public NeuralTracerStandinPage
{
public:
    NeuralTracerPageSaveComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value mode)
        : NeuralTracerStandinPage (processor, mode, "Save")
    {
    }
};

} // namespace Korvel
