#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/base/TripleBuffer.h"
#include "dsp/filters/VicanekFilter.h"

#include <atomic>

namespace Tavrin
{

// A mono parametric equaliser: high-pass, low shelf, two peaks, high shelf and low-pass
// (matched second-order sections in direct form I) and an output level.
//
// Knobs move on setting threads while a block runs, so the settings thread designs a whole
// set of six sections plus the level and publishes it; the audio thread takes the newest
// set at the start of a block and copies its coefficients into the running sections, whose
// state stays. No block ever runs on a half-designed section.
class KorvelEq : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        HighPassFrequencyParameter,
        LowShelfFrequencyParameter,
        LowShelfGainParameter,
        Peak1FrequencyParameter,
        Peak1GainParameter,
        Peak1QParameter,
        Peak2FrequencyParameter,
        Peak2GainParameter,
        Peak2QParameter,
        HighShelfFrequencyParameter,
        HighShelfGainParameter,
        LowPassFrequencyParameter,
        LevelParameter,
        NumParameters
    };

    static constexpr int numSections = 6;

    struct Design
    {
        VicanekFilter<double> sections[numSections];
        double level = 1.0;
    };

    explicit KorvelEq (const String& name = "Korvel Eq");

    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;
    bool canSetParameter (int index, float value) override;

    // The sections that run (audio thread, or a test between blocks).
    const VicanekFilter<double>& getSection (int index) const noexcept { return running.sections[index]; }
    double getLevel() const noexcept { return running.level; }

private:
    void takeDesign() noexcept;
    // Brings the named sections (a bit each, then the level) up to date from the stored knobs.
    void rebuildDesign (Design& d, TripleBuffer<Design>::Parts parts) noexcept;

    // The knobs' real values and the rate as last set, on any thread: what designs are built from.
    std::atomic<float> knobs[NumParameters] {};
    std::atomic<float> designRate { 44100.0f };

    TripleBuffer<Design> designs;
    Design running;         // audio thread only
    GainRamp<double> level; // audio thread only: the way to running.level
};

} // namespace Tavrin
