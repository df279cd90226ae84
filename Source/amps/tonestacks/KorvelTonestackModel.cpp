/*
 * Turns the Level knob position into a linear gain by way of a taper and a dB range.
 */
#include "amps/tonestacks/KorvelTonestackModel.h"

#include "framework/parameters/Taper.h"

#include <cmath>

namespace Tavrin
{

double KorvelTonestackModel::levelGain (float level) const noexcept
{
    const double shaped = applyTaper (levelTaperType, level, levelTaperParameter, levelTaperMidValue);
    // With the default range, a shaped value of 0.75 gives -36 + 72 * 0.75 = 18 dB, a gain of
    // about 7.94.
    const double dB = levelMinimum + (levelMaximum - levelMinimum) * shaped;
    return std::pow (10.0, dB / 20.0);
}

} // namespace Tavrin
