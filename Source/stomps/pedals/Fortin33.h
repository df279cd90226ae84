#pragma once

#include "dsp/base/GainRamp.h"
#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"

namespace Tavrin
{

// The whole boost as one fifth-order prototype scaled by the volume pot (parameter 0).
class Fortin33CompleteCircuitFilter : public CircuitFilter<5, 1>
{
public:
    Fortin33CompleteCircuitFilter();
    void computeAnalogPrototype() override;

    // The share of the volume pot below its wiper for a knob position: the whole response
    // scales with it, since the pot's two sides always add up to the same resistance.
    static float volumeShare (float p) noexcept { return p <= 0.5f ? 0.2f * p : 0.1f + 1.8f * (p - 0.5f); }
};

class Fortin33 : public ModelledPedal
{
public:
    explicit Fortin33 (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    // The circuit stays at full volume; the knob is a gain after it that moves in a straight
    // line, as every level does: a glide of the circuit's own pot moved most of a change
    // within the first millisecond.
    using Smoother = FilterParameterChangeSmoother<double, Fortin33CompleteCircuitFilter>;
    Smoother& getSmoother() noexcept { return smoother; }
    double getVolumeGain() const noexcept { return volume; }

private:
    Smoother smoother;
    double volume = 1.0;
    GainRamp<double> volumeRamp;
};

} // namespace Tavrin
