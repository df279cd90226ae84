/*
 * Supplies three tone-stack networks with their component values, knob tapers and polynomial
 * formulas. A setting change edits a record, rebuilds its coefficient table from the components
 * and publishes the two together; the base class later takes that record and calls evaluate with
 * the pot positions to get the analog coefficients. Table building and evaluation must therefore
 * use the same formula pair for a given record. The constructors publish a first record and
 * compute the prototype from it, so a new stack starts with coefficients of its own.
 */
#include "amps/tonestacks/GenericTonestacks.h"

namespace Tavrin
{

namespace
{

// Row defaults, then each preset's differences.
void fmvRow (int preset, double (&c)[12]) noexcept
{
    using F = FMVTonestack;
    // In Component order. Optional branches get values that make them nearly vanish: 10 MOhm in
    // series with 1 fF from the stack input to ground, and 1 GOhm across the lower part of the
    // treble pot.
    const double defaults[12] = { 0.0,   1.0e7, 47000.0, 250000.0, 1.0e6, 22000.0,
                                  1.0e9, 1.0e6, 1.0e-15, 470e-12,  22e-9, 22e-9 };
    for (int i = 0; i < 12; ++i)
        c[i] = defaults[i];

    // A number outside 0 to 7 leaves the plain defaults in place.
    switch (preset)
    {
        case 0: // FenderBassman
            c[F::R1] = 56000.0;
            c[F::Rm] = 25000.0;
            c[F::C1] = 250e-12;
            break;
        case 1: // JCM800
            c[F::R1] = 33000.0;
            c[F::Rt] = 220000.0;
            break;
        case 2: // VoxAC30
            c[F::R1] = 100000.0;
            c[F::Rt] = 1.0e6;
            c[F::C1] = 50e-12;
            break;
        case 3: // BognerUberschall
            c[F::R1] = 33000.0;
            c[F::Rt] = 500000.0;
            c[F::Rm] = 25000.0;
            c[F::Rl] = 270000.0;
            c[F::Rv] = 500000.0;
            c[F::C1] = 270e-12;
            c[F::C2] = 44e-9;
            break;
        case 4: // EVH5150III
            c[F::Rs] = 43000.0;
            c[F::Rx] = 33000.0;
            c[F::Cx] = 10e-9;
            c[F::Rm] = 25000.0;
            break;
        case 5: // Peavey5150
            c[F::Rs] = 470000.0;
            c[F::Rx] = 33000.0;
            c[F::Cx] = 10e-9;
            c[F::Rm] = 50000.0;
            c[F::C1] = 570e-12;
            break;
        case 6: // MesaTripleCrown
            c[F::R1] = 33000.0;
            c[F::Rt] = 220000.0;
            c[F::Rm] = 25000.0;
            c[F::C1] = 510e-12;
            break;
        case 7: // DiezelVH4
            c[F::R1] = 39000.0;
            c[F::Rt] = 220000.0;
            c[F::C1] = 560e-12;
            break;
        default: break;
    }
}

void resetTapers (int32_t (&tapers)[4]) noexcept
{
    tapers[0] = 1;
    tapers[1] = 0;
    tapers[2] = 0;
    tapers[3] = 1;
}

} // namespace

// ---------------------------------------------------------------------------------------

FMVTonestack::FMVTonestack()
{
    // publish and computeAnalogPrototype reach the pure virtual buildTable and evaluate, so they
    // run here and not in the base constructor, where these overrides are not yet in effect.
    // publish comes first because the prototype is computed from the record it hands over.
    Settings s;
    fmvRow (0, s.components);
    resetTapers (s.tapers);
    s.mode = 0;
    publish (s);
    computeAnalogPrototype();
}

void FMVTonestack::presetComponents (int preset, double (&values)[12]) noexcept { fmvRow (preset, values); }

void FMVTonestack::applyPreset (int preset)
{
    modify (
        [preset] (Settings& s)
        {
            resetTapers (s.tapers);
            if (preset >= 0 && preset < numPresets)
            {
                fmvRow (preset, s.components);
                // Has to follow resetTapers, which would put this entry back to 0.
                if (preset == 3)
                    s.tapers[2] = 1;
            }
            // Written for out-of-range numbers too: preset 9 after preset 2 keeps the 100 kOhm
            // slope resistor and the 50 pF treble capacitor but moves them to the common network,
            // since 9 is not variantMode. The table is rebuilt after this lambda returns, so it
            // follows the new mode.
            s.mode = preset;
        });
}

void FMVTonestack::setComponents (const double (&values)[12])
{
    // The kept mode still picks the network: after preset 2, new values go through the variant
    // formulas.
    modify (
        [&values] (Settings& s)
        {
            for (int i = 0; i < 12; ++i)
                s.components[i] = values[i];
        });
}

void FMVTonestack::buildTable (Settings& s) const noexcept
{
    // Both networks share one array sized for the larger table. The mode travels in the same
    // record, which lets evaluate read the table with the formulas that filled it.
    if (s.mode == variantMode)
        StackPolynomials::fmvMode2Table (s.components, s.table);
    else
        StackPolynomials::fmvTable (s.components, s.table);
}

void FMVTonestack::evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                             double* b) const noexcept
{
    if (s.mode == variantMode)
        StackPolynomials::fmvMode2Evaluate (s.table, l, m, t, v, a, b);
    else
        StackPolynomials::fmvEvaluate (s.table, l, m, t, v, a, b);
}

// ---------------------------------------------------------------------------------------

PVTonestack::PVTonestack()
{
    Settings s;
    s.tapers[0] = 1;
    s.tapers[1] = 0;
    s.tapers[2] = 0;
    s.tapers[3] = 1;
    publish (s);
    computeAnalogPrototype();
}

void PVTonestack::buildTable (Settings& s) const noexcept { StackPolynomials::pvTable (s.components, s.table); }

void PVTonestack::evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                            double* b) const noexcept
{
    StackPolynomials::pvEvaluate (s.table, l, m, t, v, a, b);
}

// ---------------------------------------------------------------------------------------

BaxandallTonestack::BaxandallTonestack()
{
    Settings s;
    // In Component order, so 220 kOhm is Ra, 25 kOhm is Rm and the last entry, 470 pF, is Ct2.
    const double values[12] = { 0.0,   220000.0, 120000.0, 22000.0, 1.0e6, 25000.0,
                                1.0e6, 1.0e6,    47e-12,   1e-9,    10e-9, 470e-12 };
    for (int i = 0; i < 12; ++i)
        s.components[i] = values[i];
    s.tapers[0] = 1;
    s.tapers[1] = 0;
    s.tapers[2] = 1;
    s.tapers[3] = 1;
    publish (s);
    computeAnalogPrototype();
}

void BaxandallTonestack::setComponents (const double (&values)[12])
{
    modify (
        [&values] (Settings& s)
        {
            for (int i = 0; i < 12; ++i)
                s.components[i] = values[i];
        });
}

void BaxandallTonestack::buildTable (Settings& s) const noexcept
{
    StackPolynomials::baxandallTable (s.components, s.table);
}

void BaxandallTonestack::evaluate (const Settings& s, double l, double m, double t, double v, double* a,
                                   double* b) const noexcept
{
    StackPolynomials::baxandallEvaluate (s.table, l, m, t, v, a, b);
}

} // namespace Tavrin
