#pragma once

#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

// The input buffer, linearised: a fixed second-order high-pass near 19 Hz.
class XoticBBPreampLinearizedInputBuffer : public FixedSectionedFilter<2, DFI>
{
public:
    XoticBBPreampLinearizedInputBuffer();
};

// The output buffer, linearised: a fixed first-order high-pass near 0.16 Hz.
class XoticBBPreampLinearizedOutputBuffer : public FixedSectionedFilter<1, DFI>
{
public:
    XoticBBPreampLinearizedOutputBuffer();
};

// The filter after the clipping stage; parameter 0 is the volume pot, which loads it.
class XoticBBPreampPostClippingStage : public CircuitFilter<4, 1>
{
public:
    XoticBBPreampPostClippingStage();
    void computeAnalogPrototype() override;
};

// The bass and treble equaliser with the volume pot; parameters 0 bass, 1 treble, 2 volume.
class XoticBBPreampEqualizationStage : public CircuitFilter<5, 3>
{
public:
    XoticBBPreampEqualizationStage();
    void computeAnalogPrototype() override;
};

// The same equaliser as the tone control of traced BB Preamp stomps.
class XoticBBPreampEqualizationStageNeuralTracer : public XoticBBPreampEqualizationStage
{
public:
    XoticBBPreampEqualizationStageNeuralTracer() = default;
};

class XoticBBPreampLite : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        GainParameter,
        BassParameter,
        TrebleParameter,
        VolumeParameter,
        NumParameters
    };

    explicit XoticBBPreampLite (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    using PostClippingSmoother = FilterParameterChangeSmoother<double, XoticBBPreampPostClippingStage>;
    using EqualizationSmoother = FilterParameterChangeSmoother<double, XoticBBPreampEqualizationStage>;
    PostClippingSmoother& getPostClippingSmoother() noexcept { return smootherA; }
    EqualizationSmoother& getEqualizationSmoother() noexcept { return smootherB; }
    const FeedbackClippingStage& getStage() const noexcept { return stage; }

private:
    FeedbackClippingStage stage;
    XoticBBPreampLinearizedInputBuffer inputBuffer;
    PostClippingSmoother smootherA;
    EqualizationSmoother smootherB;
    XoticBBPreampLinearizedOutputBuffer outputBuffer;
};

} // namespace Tavrin
