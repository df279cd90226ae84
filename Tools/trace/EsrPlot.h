#pragma once

#include <string>
#include <vector>

namespace KorvelTrace
{

// Writes an RGB PNG of the validation ESR per epoch (logarithmic ESR axis with a grid line
// per decade, the goal as a green line). False when the file cannot be written.
bool writeEsrPlot (const std::string& path, const std::vector<float>& esr, double goal, int width = 800,
                   int height = 480);

} // namespace KorvelTrace
