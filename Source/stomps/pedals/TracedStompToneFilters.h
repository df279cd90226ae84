#pragma once

#include "stomps/pedals/BossHM2.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/MaxonOD808.h"
#include "stomps/pedals/PrecisionDrive.h"
#include "stomps/pedals/XoticBBPreamp.h"

namespace Tavrin
{

// Tone circuits of pedals that only traces use. Every knob is 0.5 at construction.

// Tone (parameter 0, S-shaped taper) and level (parameter 1) of an overdrive.
class EarthQuakerDevicesPlumerToneLevelFilter : public CircuitFilter<1, 2>
{
public:
    EarthQuakerDevicesPlumerToneLevelFilter();
    void computeAnalogPrototype() override;
};

// The treble control of an overdrive; parameter 0 used as it is. It inverts.
class KlonCentaurToneFilter : public CircuitFilter<1, 1>
{
public:
    KlonCentaurToneFilter();
    void computeAnalogPrototype() override;
};

// A bass preamp's whole equaliser with level; parameters 0 bass, 1 treble, 2 level.
class TCIntegratedPreampCompleteCircuitFilter : public CircuitFilter<4, 3>
{
public:
    TCIntegratedPreampCompleteCircuitFilter();
    void computeAnalogPrototype() override;
};

// A bass preamp's bass (parameter 0) and treble (parameter 1) section. It inverts.
class Tech21BassDriverDIEqFilter : public CircuitFilter<4, 2>
{
public:
    Tech21BassDriverDIEqFilter();
    void computeAnalogPrototype() override;
};

// The eight pedal tone filters of the trace bank, in the bank's slot order.
struct TracedStompToneFilterSlots
{
    static constexpr int bossHM2 = 9;
    static constexpr int horizonDevicesPrecisionDrive = 10;
    static constexpr int maxonOD808 = 11;
    static constexpr int xoticBBPreamp = 12;
    static constexpr int earthQuakerDevicesPlumes = 20;
    static constexpr int klonCentaur = 21;
    static constexpr int tcIntegratedPreamp = 22;
    static constexpr int tech21BassDriverDI = 23;
};

} // namespace Tavrin
