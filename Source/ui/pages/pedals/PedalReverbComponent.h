#pragma once

#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/pages/pedals/PedalFaceTable.h"

namespace Korvel
{

// The reverb's face: the pedal pattern with a position toggle, eight knobs, and a small
// two-step knob choosing the algorithm, which is program metadata rather than a parameter.
class PedalReverbComponent final : public PedalFace
{
public:
    explicit PedalReverbComponent (KorvelProfilerAudioProcessor& processor,
                                   const juce::String& name = "PedalReverbComponent");
    ~PedalReverbComponent() override;

    void onSlowTimerTick() override;
    void onResize() override;
    void sliderValueChanged (juce::Slider* slider) override;

    static constexpr const char* algorithmKey = "ReverbAlgorithm";
    // Knob step 0 and 1; "Plate", the processor's third, is not offered here.
    static constexpr const char* longPlate = "LongPlate";
    static constexpr const char* hall = "Hall";

    // 0 below one half, 1 from there.
    static int algorithmStep (double v) noexcept;
    // The step the stored text shows: 0 for none, "LongPlate" or empty, 1 for "Hall", -1 for
    // any other.
    int storedStep() const;

    FilmStripKnob& getAlgorithmKnob() noexcept { return algorithm; }

private:
    FilmStripKnob algorithm;
    const juce::Point<int> algorithmFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalReverbComponent)
};

} // namespace Korvel
