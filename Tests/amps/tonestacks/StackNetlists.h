#pragma once

// Netlists of the modelled amp's stacks for the nodal solve, shared by the stack tests and
// the amp tests that hold a whole amp against its stack.

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/NodalSolve.h"

#include <vector>

namespace TonestackTest
{

// The Baxandall at its components c and pot fractions (after taper and clamp).
inline std::vector<Branch> baxandallNetlist (const double* c, double l, double m, double t, double v)
{
    using X = Tavrin::BaxandallTonestack;
    const double rs = c[X::Rs] > 0.0 ? c[X::Rs] : 1.0e-9;
    return {
        { 'R', rs, "in", "S" },
        { 'R', c[X::Ra], "S", "P1" },
        { 'R', (1 - l) * c[X::Rb], "P1", "WB" },
        { 'R', l * c[X::Rb], "WB", "P2" },
        { 'C', c[X::Cb1], "P1", "WB" },
        { 'C', c[X::Cb2], "WB", "P2" },
        { 'R', c[X::Rc], "P2", "M" },
        { 'R', m * c[X::Rm], "M", "0" },
        { 'R', c[X::Rd], "WB", "OUT" },
        { 'C', c[X::Ct1], "S", "Q1" },
        { 'R', (1 - t) * c[X::Rt], "Q1", "OUT" },
        { 'R', t * c[X::Rt], "OUT", "Q2" },
        { 'C', c[X::Ct2], "Q2", "M" },
        { 'R', (1 - v) * c[X::Rv], "OUT", "V" },
        { 'R', v * c[X::Rv], "V", "0" },
    };
}

} // namespace TonestackTest
