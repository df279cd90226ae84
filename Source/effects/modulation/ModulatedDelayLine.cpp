#include "effects/modulation/ModulatedDelayLine.h"

#include <algorithm>
#include <initializer_list>

namespace Tavrin
{

ModulatedDelayLine::ModulatedDelayLine (int delaySamples, int maximumDelaySamples, float sampleRate)
    : line (std::max (delaySamples, 1), sampleRate)
{
    line.reserve (std::max (maximumDelaySamples, delaySamples));
    oscillator.sampleRate = sampleRate;
    for (auto* r : { &depthRamp, &mixRamp, &feedbackRamp, &delayRamp })
        r->setSampleRate (static_cast<double> (sampleRate));
    delayRamp.jumpTo (static_cast<double> (line.getDelaySamples()));
}

} // namespace Tavrin
