#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/VectorVerticalMeter.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// The level meters' curve: 9c / (8c + 1) of the level clamped to 0..1; not a number is silence.
float meterCurve (float level) noexcept;
// The input level (0..1 for -24..+24 dB) that brings a peak to the pickup type's target
// level less 6 dB; any type other than 1, 2 or 3 aims at 1.0.
double inputLevelForPeak (int pickupId, float peak) noexcept;

// Sets "InputLevel" from what the user plays: each new loudest input peak, for the chosen
// pickup type. Shown in the footer's dialog; the footer ticks it while it shows.
class InputLevelListenerComponent : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 798;
    static constexpr int designHeight = 360;

    explicit InputLevelListenerComponent (KorvelProfilerAudioProcessor& processor);

    void onSlowTimerTick() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void parentHierarchyChanged() override;
    void onResize() override;
    void paint (juce::Graphics&) override {}

    VectorVerticalMeter& getMeter() noexcept { return meter; }
    FilmStripKnob& getKnob() noexcept { return knob; }
    juce::ComboBox& getPickupList() noexcept { return pickupList; }
    juce::Label& getReadout() noexcept { return readout; }
    juce::Label& getInstructions() noexcept { return instructions; }
    int getPickupId() const noexcept { return pickupId; }
    float getRecordedPeak() const noexcept { return recordedPeak; }

private:
    void restartMeasurement();

    KorvelProfilerAudioProcessor& processor;
    VectorVerticalMeter meter;
    FilmStripKnob knob;
    juce::ComboBox pickupList;
    juce::Label readout;
    juce::Label instructions;
    juce::Label caption;
    int pickupId = 2;
    float recordedPeak = 0.0f;
    // No reading gives 200 dB, so the first tick writes the readout.
    float shownLevel = 200.0f;
};

// The session value "InputLevel" as a number; any other kind reads as 0.
double sessionNumber (KorvelProfilerAudioProcessor& processor, const char* key);
} // namespace Korvel
