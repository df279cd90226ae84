#pragma once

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
};

class Fortin33 : public ModelledPedal
{
public:
    explicit Fortin33 (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    using Smoother = FilterParameterChangeSmoother<double, Fortin33CompleteCircuitFilter>;
    Smoother& getSmoother() noexcept { return smoother; }

private:
    Smoother smoother;
};

} // namespace Tavrin
