#pragma once

#include <memory>

#include "amps/preamps/KorvelPreampModel.h"

namespace Tavrin
{

// Order 5, two parameters; only the knob (parameter 0) enters the prototype.
class TCrownFilter2 final : public CircuitGainFilter<5, 2>
{
public:
    TCrownFilter2();
    void computePrototype (double* a, double* b) const override;
};

class Vh4Filter2 final : public CircuitGainFilter<3, 1>
{
public:
    Vh4Filter2();
    void computePrototype (double* a, double* b) const override;
};

// "MesaTripleCrown": two matched EQ sections, two triodes, a transfer stage and a triode
// with a plate curve, all before the tone stack.
class TCrownPreamp : public KorvelPreampModel
{
public:
    TCrownPreamp();
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA, stageB;
    TransferStage stageC;
    TriodeStage stageD;
    VicanekFilter<double> eq1, eq2;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, TCrownFilter2> gainFilter;
    FixedCircuitFilter<3> filter3;
    FixedCircuitFilter<4> filter4;
};

// "DiezelVH4": an EQ section and three triodes (the last with a plate curve) before the tone
// stack, a transfer stage and a wide EQ section after it.
class Vh4Preamp : public KorvelPreampModel
{
public:
    Vh4Preamp();
    void processStage1 (const double* input, double* output, int count) override;
    void processStage2 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA, stageB, stageC;
    TransferStage stageE;
    VicanekFilter<double> eq1, eq2;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, Vh4Filter2> gainFilter;
    FixedCircuitFilter<3> filter3;
};

} // namespace Tavrin
