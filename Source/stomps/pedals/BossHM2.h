#pragma once

#include <array>

#include "stomps/pedals/ModelledPedal.h"
#include "dsp/filters/VicanekFilter.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/InterleavedSections.h"
#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

// The gain stage in front of the clippers; parameter 0 is the "Dist" position.
class BossHM2PreClippingFilter : public CircuitFilter<5, 1>
{
public:
    BossHM2PreClippingFilter();
    void computeAnalogPrototype() override;
};

// The active two-knob equaliser; parameters 0 "Low", 1 "High".
class BossHM2EqFilter : public CircuitFilter<7, 2>
{
public:
    BossHM2EqFilter();
    void computeAnalogPrototype() override;
};

// The same equaliser as the tone control of traced HM-2 stomps.
class BossHM2EqFilterNeuralTracer : public BossHM2EqFilter
{
public:
    BossHM2EqFilterNeuralTracer() = default;
};

class BossHM2Lite : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        AsypParameter,
        AsynParameter,
        KneePParameter,
        KneeNParameter,
        ScaleParameter,
        OffsetParameter,
        LevelParameter,
        LowParameter,
        HighParameter,
        DistParameter,
        NumParameters
    };

    explicit BossHM2Lite (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    // The break taper through (0.5, 0.1) of the "Dist" and "Level" laws.
    static float distTaper (float v) noexcept;

    using GainStageSmoother = FilterParameterChangeSmoother<double, BossHM2PreClippingFilter>;
    using EqSmoother = FilterParameterChangeSmoother<double, BossHM2EqFilter>;
    GainStageSmoother& getGainStageSmoother() noexcept { return gainStage; }
    EqSmoother& getEqSmoother() noexcept { return eq; }
    const KneeClipper& getFirstClipper() const noexcept { return firstClipper; }
    const OnePoleHighPass& getHighPass() const noexcept { return highPass; }
    const OnePoleLowPass& getLowPass1() const noexcept { return lowPass1; }
    const OnePoleLowPass& getLowPass3() const noexcept { return lowPass3; }
    double getInputGain() const noexcept { return inputGain; }
    double getOutputLevel() const noexcept { return outputLevel; }
    const VicanekFilter<double>& getPreSection (int i) const noexcept { return preSections[static_cast<size_t> (i)]; }
    const VicanekFilter<double>& getPostSection (int i) const noexcept { return postSections[static_cast<size_t> (i)]; }

private:
    // The sections with their mix folded into the numerator (mix B + (1 - mix) A over A),
    // so that each group runs as one interleaved cascade; low-pass 3 and the level join
    // the post sections (y = level t x + (1 - t) y1 is the low-pass of the scaled input),
    // and the input gain scales the second pre section.
    void foldSections() noexcept;

    std::array<VicanekFilter<double>, 2> preSections;
    double inputGain = 1.0;
    GainStageSmoother gainStage;
    OnePoleHighPass highPass;
    KneeClipper firstClipper = KneeClipper::make (0.8, 0.8, 0.9, -0.45);
    OnePoleLowPass lowPass1;
    double cleanGain = 1.0;
    KneeClipper secondClipper = KneeClipper::make (0.5, 0.5, 0.5, -0.5, 0.7079457843841379);
    OnePoleLowPass lowPass2;
    EqSmoother eq;
    KneeClipper thirdClipper = KneeClipper::make (0.95, 0.95, 6.55, -6.65);
    KneeClipper fourthClipper = KneeClipper::make (0.95, 0.95, 3.4, -3.1);
    std::array<VicanekFilter<double>, 7> postSections;
    OnePoleLowPass lowPass3;
    double outputLevel = 1.0;
    // The post sections, then low-pass 3 with the output level as an eighth.
    BiquadSection preFolded[2], postFolded[8];
    InterleavedSectionState<2> preState;
    InterleavedSectionState<8> postState;
};

} // namespace Tavrin
