#pragma once

#include <memory>
#include <span>
#include <vector>

#include "cabinet/grids/RadialIRGrids.h"

namespace Tavrin
{

// The built-in cabinet of the first cabinet stage: 50 IRs of 2048 samples at 44.1 kHz
// from the cabinet model, stored one after the other (for Z index 0 the centre, then for
// each of the 8 angles the radius indices 1, 2 and 3; then the same for Z index 1), and its
// 4 x 8 x 2 grid. The responses are the ones the build computed with the model (Tools/cabinet),
// read where the program image holds them, so no process runs the model while it makes its
// first cabinet and no copy of them stays on the heap. The grid is built on first use, once, by
// whichever thread comes first, and stays: a few hundred bytes of pointers.
struct BuiltInCabinet
{
    static constexpr int numRadii = 4, numAngles = 8, numZ = 2, irLength = 2048, numResponses = 50;
    static constexpr float sampleRate = 44100.0f;

    std::span<const float> table; // numResponses * irLength
    std::shared_ptr<const RadialIR3DCabinetProcessor::IRHandler> grid;

    // Index of the response for (radius index, angle index, Z index) in the table.
    static int responseIndex (int r, int a, int z) noexcept { return z * 25 + (r == 0 ? 0 : 1 + 3 * a + (r - 1)); }

    static const BuiltInCabinet& get();

    // The table as the cabinet model gives it, computed here: what the build tabulates.
    static std::vector<float> computeTable();
};

} // namespace Tavrin
