#pragma once

#include "dsp/base/GainRamp.h"
#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"

namespace Tavrin
{

// The whole wah circuit as one fourth-order prototype; parameter 0 is the pedal position.
class DunlopCryBabyGCB95CompleteCircuitFilter : public CircuitFilter<4, 1>
{
public:
    DunlopCryBabyGCB95CompleteCircuitFilter();
    void computeAnalogPrototype() override;

    // The pot rotation for a pedal position: a nine-point curve over the travel.
    static float positionTaper (float p) noexcept;
};

class DunlopCryBabyGCB95 : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        LevelParameter = 1,
        AutoBypassParameter = 2
    };

    // Switching the wah in or out blends this long.
    static constexpr double switchBlendSeconds = 0.05;

    explicit DunlopCryBabyGCB95 (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;
    // Switched off, the circuit still hears the input (its output goes nowhere), so that
    // switching it on blends into a filter that is already ringing with the playing.
    using AudioProcessor::processMonoBypassed;
    void processMonoBypassed (const double* input, double* output, int numSamples) override;

    using Smoother = FilterParameterChangeSmoother<double, DunlopCryBabyGCB95CompleteCircuitFilter>;
    Smoother& getSmoother() noexcept { return smoother; }

private:
    Smoother smoother;
    float autoBypassThreshold = 0.99f;
};

class TavrinVolumePedal : public ModelledPedal
{
public:
    explicit TavrinVolumePedal (const String& name);

    void parameterChanged (int index, float value) override;
    void processMono (const double* input, double* output, int numSamples) override;

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override { ramp.setSampleRate (static_cast<double> (newRate)); }
    void reset() override
    {
        ramp.setTarget (gain);
        ramp.settle();
    }

    double getGain() const noexcept { return gain; }

private:
    double gain = 1.0;
    GainRamp<double> ramp; // the processing thread's way to gain
};

} // namespace Tavrin
