#pragma once

#include <cstdint>

namespace Tavrin
{

// The output level of the modelled amp's tone stacks: a gain in dB between the minimum and
// the maximum, the Level knob bent by the parameter taper on the way.
class KorvelTonestackModel
{
public:
    double levelMinimum = -36.0;
    double levelMaximum = 36.0;
    int32_t levelTaperType = 0;
    float levelTaperParameter = 0.0f;
    float levelTaperMidValue = 0.0f;

    // 10^(dB / 20); exactly 1 where the dB value is 0.
    double levelGain (float level) const noexcept;
};

} // namespace Tavrin
