#pragma once

#include <cstdint>
#include <vector>

namespace KorvelTrace
{

// The bytes of an RGB PNG of the validation ESR per epoch (logarithmic ESR axis with a grid
// line per decade, the goal as a green line); empty when it cannot be encoded.
std::vector<uint8_t> makeEsrPlot (const std::vector<float>& esr, double goal, int width = 800, int height = 480);

} // namespace KorvelTrace
