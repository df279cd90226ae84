/*
 * Turns the knob parameters of each amplifier tone stack into the coefficients of its analog
 * transfer function. A computeAnalogPrototype call reads the parameters, shapes them into pot
 * fractions, lets one polynomial function fill analogDenominator and analogNumerator, and then
 * calls updateCircuit. The constructors run the same path once, so a new filter already has
 * coefficients for its starting parameters. The stacks differ in their pot laws, in how many
 * parameters they read and in the polynomial set they call.
 */
#include "amps/tonestacks/TraceBankTonestacks.h"

#include "amps/tonestacks/TonestackLaws.h"
#include "amps/tonestacks/generated/TraceBankPolynomials.h"

namespace Tavrin
{

namespace
{

using namespace TonestackLaws;

// Law, clamp, then widened to double.
template <float (*Law) (float)>
inline double pot (float x) noexcept
{
    // The clamp comes after the law because it is the pot fraction, not the knob, that has to stay
    // off the ends. A rational knob at 0.01 gives about 0.0018 and is raised to 0.005.
    return static_cast<double> (clamp (Law (x)));
}

} // namespace

// A virtual call made in a constructor reaches this class's own override, so the prototype
// computed here is the right one even though construction has not finished.
DiezelHerbertCh2Tonestack::DiezelHerbertCh2Tonestack() { computeAnalogPrototype(); }

void DiezelHerbertCh2Tonestack::computeAnalogPrototype()
{
    // The audio law keeps the lower half of the travel fine: 0.5 gives 0.1, while 0.75 already
    // gives 0.55.
    const double B = pot<audio10> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double V = pot<linear> (parameters[3]);
    TraceBankPolynomials::diezelHerbertCh2 (B, M, T, V, analogDenominator, analogNumerator);
    // This has to follow the polynomial call, since the circuit is to be updated from the
    // coefficients just written and not from the previous ones.
    updateCircuit();
}

DriftwoodPurpleNightmareCleanTonestack::DriftwoodPurpleNightmareCleanTonestack() { computeAnalogPrototype(); }

void DriftwoodPurpleNightmareCleanTonestack::computeAnalogPrototype()
{
    const double B = pot<audio10> (parameters[0]);
    const double M = pot<audio10> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double V = pot<rational> (parameters[3]);
    TraceBankPolynomials::driftwoodPurpleNightmareClean (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

DriftwoodPurpleNightmareLeadTonestack::DriftwoodPurpleNightmareLeadTonestack() { computeAnalogPrototype(); }

void DriftwoodPurpleNightmareLeadTonestack::computeAnalogPrototype()
{
    const double B = pot<rational> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double V = pot<rational> (parameters[3]);
    // The volume pot's lower leg (500 k) in parallel with 1 M.
    const double r = V * 500000.0;
    // R goes in beside V because the loaded leg is no longer proportional to the knob. At volume
    // 0.5, V is about 0.154, r about 76.9 k and R about 71.4 k. The clamp keeps r at 2.5 k or
    // more.
    const double R = r * 1000000.0 / (r + 1000000.0);
    TraceBankPolynomials::driftwoodPurpleNightmareLead (B, M, T, V, R, analogDenominator, analogNumerator);
    updateCircuit();
}

OrangeRockerverbCleanTonestack::OrangeRockerverbCleanTonestack() { computeAnalogPrototype(); }

void OrangeRockerverbCleanTonestack::computeAnalogPrototype()
{
    const double B = pot<rational> (parameters[0]);
    // This stack has no middle pot, so treble is parameter 1 here and not 2 as in its neighbours.
    const double T = pot<linear> (parameters[1]);
    // The lower leg of the bass pot in parallel with 6.8 k.
    const double r = (1.0 - B) * 250000.0;
    // Bass at 0.5 gives B of about 0.154, r of about 211.5 k and R of about 6.59 k. The leg
    // shrinks as B rises, and the upper clamp stops it at 1.25 k.
    const double R = r * 6800.0 / (r + 6800.0);
    TraceBankPolynomials::orangeRockerverbClean (B, T, R, analogDenominator, analogNumerator);
    updateCircuit();
}

OrangeRockerverbDirtyTonestack::OrangeRockerverbDirtyTonestack() { computeAnalogPrototype(); }

void OrangeRockerverbDirtyTonestack::computeAnalogPrototype()
{
    const double B = pot<rational> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double V = pot<rational> (parameters[3]);
    TraceBankPolynomials::orangeRockerverbDirty (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

SoldanoSLO100Tonestack::SoldanoSLO100Tonestack() { computeAnalogPrototype(); }

void SoldanoSLO100Tonestack::computeAnalogPrototype()
{
    const double B = pot<audio10> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    // The selector (5) picks the volume pot: 4 from 0.5 up, else 3.
    const double V = pot<audio10> (parameters[5] >= 0.5f ? parameters[4] : parameters[3]);
    // The selector does not blend the two pots: at 0.49 the volume still comes from parameter 3
    // alone, and the pot not chosen has no effect on V.
    TraceBankPolynomials::soldanoSLO100 (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

FenderHotRodDevilleTonestack::FenderHotRodDevilleTonestack() { computeAnalogPrototype(); }

void FenderHotRodDevilleTonestack::computeAnalogPrototype()
{
    const double B = pot<audio15> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    // Bass and treble use different audio laws, so equal knobs give unequal fractions: at 0.5 bass
    // is 0.15 and treble 0.3, at 0.75 they are 0.575 and 0.65.
    const double T = pot<audio30> (parameters[2]);
    TraceBankPolynomials::fenderHotRodDeville (B, M, T, analogDenominator, analogNumerator);
    updateCircuit();
}

FenderTwinTonestack::FenderTwinTonestack() { computeAnalogPrototype(); }

void FenderTwinTonestack::computeAnalogPrototype()
{
    const double B = pot<audio15> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<audio30> (parameters[2]);
    const double V = pot<audio15> (parameters[3]);
    TraceBankPolynomials::fenderTwin (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

HiwattCustom100DR103Tonestack::HiwattCustom100DR103Tonestack() { computeAnalogPrototype(); }

void HiwattCustom100DR103Tonestack::computeAnalogPrototype()
{
    // The fractions skip pot and so its clamp: 0 and 1 reach the polynomials as they are, and the
    // parameters must already lie within 0 to 1.
    const double B = audio10 (parameters[0]);
    const double M = parameters[1];
    const double T = parameters[2];
    const double V = parameters[3];
    TraceBankPolynomials::hiwattCustom100DR103 (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

MarshallJTM45Tonestack::MarshallJTM45Tonestack() { computeAnalogPrototype(); }

void MarshallJTM45Tonestack::computeAnalogPrototype()
{
    const double B = pot<rational> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    TraceBankPolynomials::marshallJTM45 (B, M, T, analogDenominator, analogNumerator);
    updateCircuit();
}

MarshallSL100Tonestack::MarshallSL100Tonestack() { computeAnalogPrototype(); }

void MarshallSL100Tonestack::computeAnalogPrototype()
{
    const double B = pot<rational> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    TraceBankPolynomials::marshallSL100 (B, M, T, analogDenominator, analogNumerator);
    updateCircuit();
}

MesaDualRectifier2ChOrangeTonestack::MesaDualRectifier2ChOrangeTonestack() { computeAnalogPrototype(); }

void MesaDualRectifier2ChOrangeTonestack::computeAnalogPrototype()
{
    const double B = pot<audio10> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double V = pot<audio10> (parameters[3]);
    // Parameter 5 is tested first, so once it reaches 0.5 parameter 4 no longer matters. With 5 at
    // 0.2, a 4 of 0.5 selects the open high set and a 4 of 0.4 the open set.
    if (parameters[5] >= 0.5f)
        TraceBankPolynomials::mesaDualRectifier2ChOrangeClosed (B, M, T, V, analogDenominator, analogNumerator);
    else if (parameters[4] >= 0.5f)
        TraceBankPolynomials::mesaDualRectifier2ChOrangeOpenHigh (B, M, T, V, analogDenominator, analogNumerator);
    else
        TraceBankPolynomials::mesaDualRectifier2ChOrangeOpen (B, M, T, V, analogDenominator, analogNumerator);
    updateCircuit();
}

MesaDualRectifier2ChRedTonestack::MesaDualRectifier2ChRedTonestack() { computeAnalogPrototype(); }

void MesaDualRectifier2ChRedTonestack::computeAnalogPrototype()
{
    const double B = pot<audio10> (parameters[0]);
    const double M = pot<linear> (parameters[1]);
    const double T = pot<linear> (parameters[2]);
    const double P = pot<audio10> (parameters[3]);
    const double V = pot<rational> (parameters[4]);
    // V is passed before P although P is the lower parameter number. Both are doubles, so a swap
    // would compile without a word. With parameter 3 at 0.5, P is 0.1.
    TraceBankPolynomials::mesaDualRectifier2ChRed (B, M, T, V, P, analogDenominator, analogNumerator);
    updateCircuit();
}

} // namespace Tavrin
