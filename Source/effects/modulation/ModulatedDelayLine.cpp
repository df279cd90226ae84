#include "effects/modulation/ModulatedDelayLine.h"

#include <algorithm>

namespace Tavrin
{

ModulatedDelayLine::ModulatedDelayLine (int delaySamples, int maximumDelaySamples, float sampleRate)
    : line (std::max (delaySamples, 1), sampleRate)
{
    line.reserve (std::max (maximumDelaySamples, delaySamples));
    oscillator.sampleRate = sampleRate;
}

} // namespace Tavrin
