#pragma once

#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"

namespace Tavrin
{

class MXRM109InputFilter : public FixedSectionedFilter<1>
{
public:
    MXRM109InputFilter();
};

class MXRM109OutputFilter : public FixedSectionedFilter<1>
{
public:
    MXRM109OutputFilter();
};

// One band of the graphic equaliser: a gyrator peak (or, with the shelf flag, a shelf)
// that a 50 kOhm slider (parameter 0) moves between cut and boost.
class MXRM109SingleBandFilter : public CircuitFilter<2, 1>
{
public:
    MXRM109SingleBandFilter (bool shelf, double r, double c1, double c2);
    void computeAnalogPrototype() override;

private:
    double R, Rs, C1, C2;
};

class MXRM109 : public ModelledPedal
{
public:
    static constexpr int numBands = 6;

    explicit MXRM109 (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    const MXRM109SingleBandFilter& getBand (int index) const noexcept { return bands[index]; }

private:
    MXRM109InputFilter inputFilter;
    MXRM109SingleBandFilter bands[numBands];
    MXRM109OutputFilter outputFilter;
};

} // namespace Tavrin
