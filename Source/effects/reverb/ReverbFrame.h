#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/base/TemporaryBufferHolder.h"
#include "dsp/filters/VicanekFilter.h"
#include "effects/delay/FilteredPingPongDelayEffect.h"

namespace Tavrin
{

// The reverbs' pre-delays never go beyond 2 ms and never sync to the tempo, so they are
// built (and their lines reserved) for that length only.
constexpr double reverbPreDelayMaximumMs = 2.0;

// What the reverb modules put around their engines: a 1 to 2 ms pre-delay per channel whose
// read point the modulation moves by up to 0.2 ms, a high-pass and a low-pass per channel on
// the reverberation, dry and wet levels, and scratch buffers for the dry signal.
class ReverbFrame
{
public:
    using Delay = FilteredPingPongDelayEffect<double>;

    ReverbFrame (float highPassHz, float lowPassHz, float rate);

    void setFilterFrequency (bool highPass, float hz);
    // Parameter 11 or 12 of both pre-delays, left first.
    void setPreDelayParameter (int index, float value);
    void setSampleRate (float rate);
    void setMaximumBlockSize (int n);
    void reset();

    // out = wet x low-pass (high-pass (out)) + dry x dryInput, each level ramped per side.
    void filterAndMix (double* out, int side, const double* dryInput, int n) noexcept;
    // The longest piece the scratch buffers hold.
    int getChunk() const noexcept { return scratch.getCapacity() > 0 ? scratch.getCapacity() : 1; }
    double* getScratch (int i) noexcept { return scratch.getBuffer (i); }

    Delay preDelays[2];
    VicanekFilter<double> highPass[2];
    VicanekFilter<double> lowPass[2];
    double dry = 1.0, wet = 0.5;

private:
    TemporaryBufferHolder<double, 2> scratch { 512 };
    GainRamp<double> wetRamps[2] { GainRamp<double> (0.5), GainRamp<double> (0.5) };
    GainRamp<double> dryRamps[2];
};

// Cuts a block into pieces that the scratch buffers hold.
template <class Fn>
inline void forEachPiece (int n, int chunk, Fn&& fn)
{
    for (int done = 0; done < n; done += chunk)
        fn (done, n - done < chunk ? n - done : chunk);
}

} // namespace Tavrin
