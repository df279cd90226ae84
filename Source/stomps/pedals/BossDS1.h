#pragma once

#include "dsp/filters/RBJFilter.h"
#include "dsp/oversampling/TwiceRate.h"
#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

// The transistor boost in front of the first clipper; the pedal fixes its parameter at 1.
class BossDS1InputBoostFilter : public CircuitFilter<2, 1>
{
public:
    BossDS1InputBoostFilter();
    void computeAnalogPrototype() override;
};

// The op-amp gain stage; parameter 0 is the drive pot.
class BossDS1OpampStageFilter : public CircuitFilter<2, 1>
{
public:
    BossDS1OpampStageFilter();
    void computeAnalogPrototype() override;
};

// The passive tone and level network; parameters 0 tone, 1 level.
class BossDS1ToneLevelFilter : public CircuitFilter<2, 2>
{
public:
    BossDS1ToneLevelFilter();
    void computeAnalogPrototype() override;
};

class BossDS1Lite : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        DriveParameter,
        ToneParameter,
        LevelParameter,
        InSaturationParameter,
        InKneeParameter,
        InBiasParameter,
        DiodeSaturationParameter,
        DiodeKneeParameter,
        LpfFrequencyParameter,
        NumParameters
    };

    explicit BossDS1Lite (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    const KneeClipper& getInputClipper() const noexcept { return inputClipper; }
    const KneeClipper& getDiodeClipper() const noexcept { return diodeClipper; }
    const OnePoleLowPass& getLowPass() const noexcept { return lowPass; }
    const RBJFilter<double, TDFII>& getEdgeLowPass() const noexcept { return edgeLowPass; }
    const OnePoleHighPass& getCouplingHighPass() const noexcept { return couplingHighPass; }
    const BossDS1OpampStageFilter& getOpampStage() const noexcept { return opampStage; }
    const BossDS1ToneLevelFilter& getToneLevel() const noexcept { return toneLevel; }

private:
    void updateLowPass();
    void setFilterRates (float rate) noexcept;

    BossDS1InputBoostFilter inputBoost;
    BossDS1OpampStageFilter opampStage;
    BossDS1ToneLevelFilter toneLevel;
    OnePoleHighPass couplingHighPass;
    OnePoleLowPass lowPass;
    double inputBias = 0.0;
    double lowPassFrequency = 7270.0;
    float drive = 0.0f; // the last usable "Drive" position
    KneeClipper inputClipper = KneeClipper::make (0.75, 0.75, 4.5, -4.5);
    KneeClipper diodeClipper = KneeClipper::make (0.85, 0.85, 0.8, -0.8);
    // Both clippers fold back less read as means over each step, and run at twice the rate: a
    // treble note at full level drives the input clipper square too.
    AveragedKneeClipper inputAverage, diodeAverage;
    TwiceRateState twiceRate;
    // Between the clippers, what the first makes above the audible band goes (a Butterworth
    // pair of poles): the second clipper would fold it back.
    static constexpr double edgeFrequency = 20000.0;
    RBJFilter<double, TDFII> edgeLowPass;
};

} // namespace Tavrin
