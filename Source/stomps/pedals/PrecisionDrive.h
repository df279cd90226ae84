#pragma once

#include "stomps/pedals/ModelledPedal.h"
#include "stomps/pedals/CircuitFilter.h"
#include "stomps/pedals/CircuitPolynomials.h"
#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

// The tone and level circuit; parameters 0 tone, 1 level. The two classes share the
// numerator and differ in the denominator's table.
class HorizonDevicesPrecisionDriveToneLevelCircuit : public CircuitFilter<4, 2>
{
public:
    HorizonDevicesPrecisionDriveToneLevelCircuit();
    void computeAnalogPrototype() override;

protected:
    using Table = circuit::BiquadraticRow[5];
    void computeWith (const Table& denominator);
};

// The traced variant lacks the pedal's treble roll-off. `extraResistance` is the part of
// the network in series with its 1 kOhm that a trace may name; 0 here and in the player.
class HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer : public HorizonDevicesPrecisionDriveToneLevelCircuit
{
public:
    HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer();
    void computeAnalogPrototype() override;

    double extraResistance = 0.0;
};

class HorizonDevicesPrecisionDriveLite : public ModelledPedal
{
public:
    enum Parameters
    {
        StatusParameter = 0,
        DriveParameter,
        ToneParameter,
        LevelParameter,
        AttackParameter,
        NumParameters
    };

    explicit HorizonDevicesPrecisionDriveLite (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

    // The attack high-pass corners, in Hz, of the six steps.
    static double attackFrequency (float value) noexcept;

    using Smoother = FilterParameterChangeSmoother<double, HorizonDevicesPrecisionDriveToneLevelCircuit>;
    Smoother& getSmoother() noexcept { return smoother; }
    const KneeClipper& getDriveClipper() const noexcept { return driveClipper; }
    const KneeClipper& getOutputClipper() const noexcept { return outputClipper; }
    const OnePoleHighPass& getAttackHighPass() const noexcept { return attackHighPass; }
    const OnePoleLowPass& getDriveLowPass() const noexcept { return driveLowPass; }

private:
    OnePoleHighPass attackHighPass;
    KneeClipper driveClipper;
    OnePoleLowPass driveLowPass;
    double cleanGain = static_cast<double> (2.8f);
    KneeClipper outputClipper;
    Smoother smoother;
};

} // namespace Tavrin
