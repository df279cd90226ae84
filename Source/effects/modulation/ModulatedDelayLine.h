#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/delay/DelayLine.h"
#include "effects/FractionalTap.h"
#include "effects/ModulationOscillator.h"

#include <initializer_list>

namespace Tavrin
{

// A delay line read at a distance the oscillator sweeps between 0 and D x depth samples
// behind the input, with feedback of the unmodulated sample D samples back and a blend.
// D, the depth, the feedback and the blend glide to new settings over a few milliseconds: a knob moves
// the read point and the level without a step.
class ModulatedDelayLine
{
public:
    // delaySamples D; maximumDelaySamples the longest D any setting may ask for, reserved now.
    ModulatedDelayLine (int delaySamples, int maximumDelaySamples, float sampleRate);

    double process (double x) noexcept
    {
        const double d = delayRamp.next(), m = mixRamp.next();
        line.processSample (
            (d == line.getDelaySamples() ? readDelayed (line) : readFractionalTap (line, d)) * feedbackRamp.next() + x);
        const double u = oscillator.nextUnipolar();
        const double tap = readFractionalTap (line, d * (u * depthRamp.next()) + 1.0);
        return x * (1.0 - m) + tap * m;
    }

    // Before a block: the ramps head for the settings made since the last.
    void follow() noexcept
    {
        depthRamp.setTarget (depth);
        mixRamp.setTarget (mix);
        feedbackRamp.setTarget (feedback);
        delayRamp.setTarget (static_cast<double> (line.getDelaySamples()));
    }

    // Keeps the reservation, so a change on the audio thread never allocates.
    void setDelaySamples (int samples) { line.setDelaySamples (samples); }
    void setSampleRate (float rate)
    {
        line.setSampleRate (rate);
        oscillator.setSampleRate (rate);
        for (auto* r : { &depthRamp, &mixRamp, &feedbackRamp, &delayRamp })
            r->setSampleRate (static_cast<double> (rate));
        delayRamp.jumpTo (static_cast<double> (line.getDelaySamples()));
    }
    void reset()
    {
        line.reset();
        follow();
        for (auto* r : { &depthRamp, &mixRamp, &feedbackRamp, &delayRamp })
            r->settle();
    }

    // Held below 1 so that the recirculation always decays.
    static constexpr double maximumFeedback = 0.98;
    void setFeedback (double g) noexcept { feedback = g < 0.0 ? 0.0 : (g > maximumFeedback ? maximumFeedback : g); }

    DelayLine<double> line;
    ModulationOscillator oscillator;
    double depth = 0.5;
    double mix = 1.0;
    double feedback = 0.0;

private:
    GainRamp<double> depthRamp { 0.5 }, mixRamp { 1.0 }, feedbackRamp { 0.0 }, delayRamp { 1.0 };
};

} // namespace Tavrin
