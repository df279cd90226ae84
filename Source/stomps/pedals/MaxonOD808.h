#pragma once

#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

// The input buffer: a fixed third-order high-pass below the audio band.
class MaxonOD808InputBuffer : public FixedSectionedFilter<3, DFI>
{
public:
    MaxonOD808InputBuffer();
};

// The tone, level and output network. Parameters 0 tone, 1 level; `extraResistance` adds
// to the 1 kOhm above the level pot (0 in the pedal).
class MaxonOD808ToneLevelOutputBuffer : public CircuitFilter<2, 2>
{
public:
    MaxonOD808ToneLevelOutputBuffer();
    void computeAnalogPrototype() override;

    double extraResistance = 0.0;

protected:
    struct Terms
    {
        double h, rp, s;
    };
    Terms terms() const noexcept;
};

// The same network as the tone control of traced OD808 stomps: its second pole lies far
// above the audio band.
class MaxonOD808ToneLevelOutputBufferNeuralTracer : public MaxonOD808ToneLevelOutputBuffer
{
public:
    MaxonOD808ToneLevelOutputBufferNeuralTracer();
    void computeAnalogPrototype() override;
};

class MaxonOD808Lite : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        OverdriveParameter,
        ToneParameter,
        BalanceParameter,
        NumParameters
    };

    explicit MaxonOD808Lite (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    using Smoother = FilterParameterChangeSmoother<double, MaxonOD808ToneLevelOutputBuffer>;
    Smoother& getSmoother() noexcept { return smoother; }
    const FeedbackClippingStage& getStage() const noexcept { return stage; }

private:
    MaxonOD808InputBuffer inputBuffer;
    Smoother smoother;
    FeedbackClippingStage stage;
};

// The tone knob's S-shaped taper (curvature 6), shared by the OD808 and Plumer networks.
float sTaper6 (float p) noexcept;

} // namespace Tavrin
