#pragma once

#include "dsp/filters/ParametricIIRFilter.h"
#include "stomps/pedals/CircuitFilter.h"

namespace Tavrin
{

// The amp members of the trace bank: passive tone stacks of particular amplifiers, each a
// rational transfer function in s whose coefficients are closed-form polynomials in the
// pot fractions (knob law, then the clamp to 0.005..0.995, except the Hiwatt), turned into
// a digital filter by the bilinear transform; from order 3 on it runs as second-order
// sections from the prototype's roots, which keep their precision at oversampled rates. All parameters are 0.5 after construction;
// the members hold no state of their own beyond the frame's.

// 0 Bass, 1 Middle, 2 Treble, 3 Volume.
class DiezelHerbertCh2Tonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 4, TDFII, 0>, 4>
{
public:
    DiezelHerbertCh2Tonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume.
class DriftwoodPurpleNightmareCleanTonestack
    : public SectionedCircuitFilter<ParametricIIRFilter<double, 3, 4, TDFII, 0>, 3>
{
public:
    DriftwoodPurpleNightmareCleanTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume.
class DriftwoodPurpleNightmareLeadTonestack
    : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 4, TDFII, 0>, 4>
{
public:
    DriftwoodPurpleNightmareLeadTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Treble.
class OrangeRockerverbCleanTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 3, 2, TDFII, 0>, 3>
{
public:
    OrangeRockerverbCleanTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume.
class OrangeRockerverbDirtyTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 3, 4, TDFII, 0>, 3>
{
public:
    OrangeRockerverbDirtyTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 and 4 two volume pots, 5 the selector between them (4 from
// 0.5 up, else 3). Its polynomials come from a network fitted to the known coefficients.
class SoldanoSLO100Tonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 5, 6, TDFII, 0>, 5>
{
public:
    SoldanoSLO100Tonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble.
class FenderHotRodDevilleTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 3, TDFII, 0>, 4>
{
public:
    FenderHotRodDevilleTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume, 4 not read.
class FenderTwinTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 5, TDFII, 0>, 4>
{
public:
    FenderTwinTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume, 4 not read. No clamp: every pot leg carries a fixed
// series resistance instead, so fractions 0 and 1 are safe.
class HiwattCustom100DR103Tonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 5, 5, TDFII, 0>, 5>
{
public:
    HiwattCustom100DR103Tonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble.
class MarshallJTM45Tonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 3, 3, TDFII, 0>, 3>
{
public:
    MarshallJTM45Tonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble.
class MarshallSL100Tonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 3, 3, TDFII, 0>, 3>
{
public:
    MarshallSL100Tonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 Volume, 4 and 5 switches: 5 from 0.5 up closes S1 across the
// volume pot's upper leg (1 ohm, else 999 M); with S1 open, 4 from 0.5 up raises S2, in series
// with the treble wiper's 3 nF shunt, from 22 k to 122 k. Its polynomials come from a network
// fitted to the known coefficients.
class MesaDualRectifier2ChOrangeTonestack
    : public SectionedCircuitFilter<ParametricIIRFilter<double, 5, 6, TDFII, 0>, 5>
{
public:
    MesaDualRectifier2ChOrangeTonestack();
    void computeAnalogPrototype() override;
};

// 0 Bass, 1 Middle, 2 Treble, 3 a pot no knob drives, 4 Volume.
class MesaDualRectifier2ChRedTonestack : public SectionedCircuitFilter<ParametricIIRFilter<double, 4, 5, TDFII, 0>, 4>
{
public:
    MesaDualRectifier2ChRedTonestack();
    void computeAnalogPrototype() override;
};

} // namespace Tavrin
