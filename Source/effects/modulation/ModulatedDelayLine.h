#pragma once

#include "dsp/delay/DelayLine.h"
#include "effects/FractionalTap.h"
#include "effects/ModulationOscillator.h"

namespace Tavrin
{

// A delay line read at a distance the oscillator sweeps between 0 and D x depth samples
// behind the input, with feedback of the unmodulated sample D samples back and a blend.
class ModulatedDelayLine
{
public:
    // delaySamples D; maximumDelaySamples the longest D any setting may ask for, reserved now.
    ModulatedDelayLine (int delaySamples, int maximumDelaySamples, float sampleRate);

    double process (double x) noexcept
    {
        line.processSample (readDelayed (line) * feedback + x);
        const double u = oscillator.nextUnipolar();
        const double tap = readFractionalTap (line, line.getDelaySamples() * (u * depth) + 1.0);
        return x * (1.0 - mix) + tap * mix;
    }

    // Keeps the reservation, so a change on the audio thread never allocates.
    void setDelaySamples (int samples) { line.setDelaySamples (samples); }
    void setSampleRate (float rate)
    {
        line.setSampleRate (rate);
        oscillator.setSampleRate (rate);
    }
    void reset() { line.reset(); }

    // Held below 1 so that the recirculation always decays.
    static constexpr double maximumFeedback = 0.98;
    void setFeedback (double g) noexcept { feedback = g < 0.0 ? 0.0 : (g > maximumFeedback ? maximumFeedback : g); }

    DelayLine<double> line;
    ModulationOscillator oscillator;
    double depth = 0.5;
    double mix = 1.0;
    double feedback = 0.0;
};

} // namespace Tavrin
