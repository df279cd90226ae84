#pragma once

#include <memory>

#include "amps/preamps/KorvelPreampModel.h"

namespace Tavrin
{

class WizardFilter2 final : public CircuitGainFilter<4, 1>
{
public:
    explicit WizardFilter2 (double sourceResistance);
    void computePrototype (double* a, double* b) const override;
};

// Order 5 with a5 = b5 = 0 (so the transform works at order 4); three parameters, only the
// knob enters.
class BrevickFilter2 final : public CircuitGainFilter<5, 3>
{
public:
    BrevickFilter2();
    void computePrototype (double* a, double* b) const override;
};

// A constant prototype in a parametric frame; none of its parameters is read.
class BrevickFilter5 final : public CircuitGainFilter<3, 3>
{
public:
    BrevickFilter5();
    void computePrototype (double* a, double* b) const override;
};

// "Wizard" (flag 0, the full chain) and "Wizard Low" (flag 1: no input filter and no first
// triode, the second stage driven through a gain filter built for a 5 kOhm source).
class WizardPreamp : public KorvelPreampModel
{
public:
    explicit WizardPreamp (int lowChain);
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;

    // The last stage's place in either chain.
    FourTimesRateTransfer lastStage() noexcept { return { stageC, stageCOuterRate, stageCInnerRate }; }

    void processFullChain (const double* input, double* output, int count);
    void processLowChain (const double* input, double* output, int count);

    TriodeStage stageA;           // at twice the rate
    TransferStage stageB, stageC; // B at twice, C at four times the rate
    TwiceRateState stageARate, stageBRate, stageCOuterRate, stageCInnerRate;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, WizardFilter2> gainFilterA;
    FilterParameterChangeSmoother<double, WizardFilter2> gainFilterB;
    FixedCircuitFilter<3> filter3;
    VicanekFilter<double> eq;

private:
    void setStageRates (float rate) noexcept;

    void (WizardPreamp::*chain) (const double*, double*, int);
};

// "Brevick": four triodes before the tone stack, a transfer stage and a fifth triode after
// it; every triode on grid law B.
class BrevickPreamp : public KorvelPreampModel
{
public:
    BrevickPreamp();
    void processStage1 (const double* input, double* output, int count) override;
    void processStage2 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA, stageB, stageC, stageD;
    TransferStage stageE;
    TriodeStage stageF;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, BrevickFilter2> gainFilter;
    FixedCircuitFilter<5> filter3;
    FixedCircuitFilter<4> filter4;
    BrevickFilter5 filter5;
};

} // namespace Tavrin
