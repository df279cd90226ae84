/*
 * Wraps a reverb engine with a short pre-delay before it and filters, level ramps and the dry mix
 * after it, with one set of each per channel. The owner runs the pre-delays itself, keeps the dry
 * signal in the scratch buffers, and then hands the engine's output to filterAndMix(), which works
 * in place. The public dry and wet fields are plain targets that the ramps pick up on the next
 * call.
 */
#include "effects/reverb/ReverbFrame.h"

#include <cmath>
#include <cstring>

namespace Tavrin
{

namespace
{

// Makes the ping-pong delay a bare delay: no dry, no feedback and no tempo sync. The modulation
// depth is a whole number of samples, rounded up, so 0.2 ms at 44100 Hz (8.82) allows 9.
void configure (FilteredPingPongDelayEffect<double>& d)
{
    using Delay = FilteredPingPongDelayEffect<double>;
    d.setParameterRange (Delay::DelayTime, ParameterRange (1.0f, 2.0f));
    d.setParameterValue (Delay::DryLevel, 0.0f);
    d.setParameterValue (Delay::WetLevel, 1.0f);
    d.setParameterValue (Delay::BpmSync, 0.0f);
    d.setParameterValue (Delay::DelayTime, 0.0f);
    d.setParameterValue (Delay::Feedback, 0.0f);
    d.setMaximumModulationDepth ((int)std::ceil (d.getSampleRate() * 0.2 / 1000.0));
}

// The fields are written directly, so updateCoefficients() has to come last or the filter would
// run on old coefficients. This Q gives a second-order filter a Butterworth response, without a
// bump at the corner.
void setUp (VicanekFilter<double>& f, int type, float frequency, float rate)
{
    f.sampleRate = rate;
    f.frequency = frequency;
    f.Q = 0.70710677f;
    f.gain = 1.0f;
    f.outputGain = 1.0f;
    f.mix = 1.0f;
    f.type = type;
    f.updateCoefficients();
}

} // namespace

ReverbFrame::ReverbFrame (float highPassHz, float lowPassHz, float rate)
    : preDelays { { "Filtered Ping Pong Delay", 0.01, reverbPreDelayMaximumMs, rate, 0.0 },
                  { "Filtered Ping Pong Delay", 0.01, reverbPreDelayMaximumMs, rate, 0.0 } }
{
    for (int c = 0; c < 2; ++c)
    {
        configure (preDelays[c]);
        setUp (highPass[c], VicanekFilter<double>::HighPass, highPassHz, rate);
        setUp (lowPass[c], VicanekFilter<double>::LowPass, lowPassHz, rate);
    }
}

void ReverbFrame::setFilterFrequency (bool high, float hz)
{
    for (auto& f : high ? highPass : lowPass)
    {
        f.frequency = hz;
        f.updateCoefficients();
    }
}

void ReverbFrame::setPreDelayParameter (int index, float value)
{
    for (auto& d : preDelays)
        d.setParameterValue (index, value);
}

void ReverbFrame::setSampleRate (float rate)
{
    for (int c = 0; c < 2; ++c)
    {
        preDelays[c].setSampleRate (rate);
        wetRamps[c].setSampleRate (static_cast<double> (rate));
        dryRamps[c].setSampleRate (static_cast<double> (rate));
        // The filters keep their frequency in Hz, so a new rate means new coefficients.
        for (auto* f : { &highPass[c], &lowPass[c] })
        {
            f->sampleRate = rate;
            f->updateCoefficients();
        }
    }
}

void ReverbFrame::setMaximumBlockSize (int n)
{
    for (auto& d : preDelays)
        d.setMaximumBlockSize (n);
    // The capacity set here also becomes the piece length that getChunk() reports.
    scratch.resize (n);
}

void ReverbFrame::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        preDelays[c].reset();
        highPass[c].reset();
        lowPass[c].reset();
        wetRamps[c].settle();
        dryRamps[c].settle();
        if (scratch.getCapacity() > 0)
            std::memset (scratch.getBuffer (c), 0, sizeof (double) * (size_t)scratch.getCapacity());
    }
}

void ReverbFrame::filterAndMix (double* out, int side, const double* dryInput, int n) noexcept
{
    VicanekFilter<double>& h = highPass[side];
    VicanekFilter<double>& l = lowPass[side];
    auto& wetRamp = wetRamps[side];
    auto& dryRamp = dryRamps[side];
    // Targets are read once per call, so a level changed in mid-block is heard from the next piece
    // on.
    wetRamp.setTarget (wet);
    dryRamp.setTarget (dry);
    // With both levels at rest the gains are constants. The filters run in this path and in the
    // ramped one alike, so their state carries on when a ramp starts or ends.
    if (! wetRamp.isMoving() && ! dryRamp.isMoving())
    {
        const double w = wetRamp.getTarget(), d = dryRamp.getTarget();
        for (int i = 0; i < n; ++i)
            out[i] = w * l.processSample (h.processSample (out[i])) + d * dryInput[i];
        wetRamp.pass (n);
        dryRamp.pass (n);
        return;
    }
    // Both ramps share a length and start together unless only one moves.
    for (int i = 0; i < n; ++i)
    {
        double w = 0.0, d = 0.0;
        // One sample is asked of each ramp at a time, so that both gains belong to the same sample
        // even when one of them stands still.
        wetRamp.run (1, [&w] (int, double g) { w = g; });
        dryRamp.run (1, [&d] (int, double g) { d = g; });
        out[i] = w * l.processSample (h.processSample (out[i])) + d * dryInput[i];
    }
}

} // namespace Tavrin
