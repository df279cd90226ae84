#pragma once

#include <memory>

#include "amps/preamps/KorvelPreampModel.h"

namespace Tavrin
{

// Gain pots split by the wiper into c = Rpot x and d = Rpot (1 - x); the output is taken
// across c.
class BassmanFilter2 final : public CircuitGainFilter<3, 1>
{
public:
    BassmanFilter2();
    void computePrototype (double* a, double* b) const override;
};

class Ac30Filter2 final : public CircuitGainFilter<4, 1>
{
public:
    Ac30Filter2();
    void computePrototype (double* a, double* b) const override;
};

class SvtFilter2 final : public CircuitGainFilter<5, 1>
{
public:
    SvtFilter2();
    void computePrototype (double* a, double* b) const override;
};

// The mids filter; parameter 1 enters no coefficient.
class SvtFilter3 final : public CircuitGainFilter<4, 2>
{
public:
    SvtFilter3();
    void computePrototype (double* a, double* b) const override;
};

// "FenderBassman": a triode and a transfer stage before the tone stack.
class BassmanPreamp : public KorvelPreampModel
{
public:
    BassmanPreamp();
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TriodeStage stageA;
    TransferStage stageB;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, BassmanFilter2> gainFilter;
};

// "VoxAC30": two triodes, the second with a plate curve, before the tone stack.
class Ac30Preamp : public KorvelPreampModel
{
public:
    Ac30Preamp();
    void processStage1 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;

    TriodeStage stageA, stageB; // stage B at twice the rate
    TwiceRateState stageBRate;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, Ac30Filter2> gainFilter;
};

// "AmpegSVT": transfer stages and EQ sections; index 1 of setParameter is the mids knob.
class SvtPreamp : public KorvelPreampModel
{
public:
    SvtPreamp();
    void processStage1 (const double* input, double* output, int count) override;
    void processStage2 (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    TransferStage stageA, stageB, stageC;
    FixedCircuitFilter<2> filter1;
    FilterParameterChangeSmoother<double, SvtFilter2> gainFilter;
    FilterParameterChangeSmoother<double, SvtFilter3> midsFilter;
    VicanekFilter<double> eq1, eq2, eq3, eq4, eq5, eq6;
};

} // namespace Tavrin
