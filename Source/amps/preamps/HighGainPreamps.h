#pragma once

#include <memory>

#include "amps/preamps/KorvelPreampModel.h"

namespace Tavrin
{

// The order-5 gain filters of the three high-gain models (their prototypes fold the source
// resistance they are built for).
class UberFilter2 final : public CircuitGainFilter<5, 1>
{
public:
    UberFilter2();
    void computePrototype (double* a, double* b) const override;
};

class Evh5153Filter2 final : public CircuitGainFilter<5, 1>
{
public:
    Evh5153Filter2();
    void computePrototype (double* a, double* b) const override;
};

class Pv5150Filter2 final : public CircuitGainFilter<5, 1>
{
public:
    Pv5150Filter2();
    void computePrototype (double* a, double* b) const override;
};

// "BognerUberschall": three triodes and a transfer stage before the tone stack, a transfer
// stage after it.
class UberPreamp : public KorvelPreampModel
{
public:
    UberPreamp();
    void processStage1 (const double* input, double* output, int count) override;
    void processStage2 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA, stageB, stageC;
    TransferStage stageD, stageE;
    FixedCircuitFilter<3> filter1;
    FilterParameterChangeSmoother<double, UberFilter2> gainFilter;
    FixedCircuitFilter<4> filter3;
    FixedCircuitFilter<3> filter4;
};

// "EVH5150III": three triodes and two transfer stages, all before the tone stack.
class Evh5153Preamp : public KorvelPreampModel
{
public:
    Evh5153Preamp();
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA, stageB;
    TransferStage stageC;
    TriodeStage stageD;
    TransferStage stageE;
    FixedCircuitFilter<4> filter1;
    FilterParameterChangeSmoother<double, Evh5153Filter2> gainFilter;
    FixedCircuitFilter<3> filter3;
    FixedCircuitFilter<4> filter4;
    FixedCircuitFilter<2> filter5;
};

// "Peavey5150": three triodes and three transfer stages, all before the tone stack.
class Pv5150Preamp : public KorvelPreampModel
{
public:
    Pv5150Preamp();
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;

    TriodeStage stageA, stageB; // every stage after the first at twice the rate
    TransferStage stageC;
    TriodeStage stageD;
    TransferStage stageE, stageF;
    TwiceRateState stageBRate, stageCRate, stageDRate, stageERate, stageFRate;
    FixedCircuitFilter<4> filter1;
    FilterParameterChangeSmoother<double, Pv5150Filter2> gainFilter;
    FixedCircuitFilter<3> filter3;
    FixedCircuitFilter<4> filter4;
    FixedCircuitFilter<2> filter5;
    FixedCircuitFilter<3> filter6;

private:
    void setStageRates (float rate) noexcept;
};

} // namespace Tavrin
