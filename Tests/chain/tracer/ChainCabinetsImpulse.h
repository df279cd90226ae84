#pragma once

#include "chain/ChainCabinets.h"

#include <vector>

namespace KorvelTest
{

// The first 512 samples of channel 0's dual-slot cabinet for a unit impulse, once the
// microphone fades of earlier changes have passed.
inline std::vector<double> impulseThroughSlot (Tavrin::ChainCabinets& cabinets)
{
    std::vector<double> x (512, 0.0);
    x[0] = 1.0;
    for (int i = 0; i < 40; ++i)
    {
        std::vector<double> warm (128, 0.0);
        cabinets.processDual (0, warm.data(), 128);
    }
    cabinets.processDual (0, x.data(), 512);
    return x;
}

} // namespace KorvelTest
