#pragma once

#include <memory>

#include "dsp/base/CrossfadeCore.h"

namespace Tavrin
{

// Crossfaded pair of plain objects that process one sample at a time (a delay mixer, a
// plate reverb). P offers processSample (T) -> T, setParameter (int, float),
// getParameter (int) -> float, reset () and copyStateFrom (const P&).
//
// Queued parameters are applied to the standby object on the audio thread at the start of
// the next process call and faded in over fadeLength samples; other parameters go straight
// to both objects. An owner whose objects need a process loop of their own (several
// channels per sample) drives getCrossfade() the same way process() does; for that it
// sizes the fade buffers with prepare().
template <class P, typename T>
class ProcessorCrossfader
{
public:
    struct Access
    {
        static float get (const P& p, int index) { return p.getParameter (index); }
        static void set (P& p, int index, float value) { p.setParameter (index, value); }
        static void reset (P& p) { p.reset(); }
        static void copyState (P& to, const P& from) { to.copyStateFrom (from); }
    };
    using Core = CrossfadeCore<P, T, Access>;
    using ParameterChange = typename Core::ParameterChange;

    ProcessorCrossfader (std::unique_ptr<P> activeObject, std::unique_ptr<P> standbyObject, int fadeLengthSamples)
        : core (std::move (activeObject), std::move (standbyObject), fadeLengthSamples)
    {
    }

    virtual ~ProcessorCrossfader() = default;

    ProcessorCrossfader (const ProcessorCrossfader&) = delete;
    ProcessorCrossfader& operator= (const ProcessorCrossfader&) = delete;

    // Prepare time. False when the index is queued already.
    bool addQueuedParameter (int index) { return core.addQueuedParameter (index); }

    // Queued types are published for the audio thread; the others are set on both objects.
    void setParameter (int index, float value)
    {
        if (core.publish (index, value))
            return;
        core.forBoth ([index, value] (P& p) { p.setParameter (index, value); });
    }

    float getParameter (int index) const { return core.getActive().getParameter (index); }

    void process (const T* input, T* output, int numSamples)
    {
        P& active = core.getActive();
        if (! core.beginBlock (true))
        {
            for (int i = 0; i < numSamples; ++i)
                output[i] = active.processSample (input[i]);
            return;
        }

        // The standby reads each input sample before the active's output can overwrite it.
        P& standby = core.getStandby();
        const float step = core.getFadeStep();
        const float start = core.fadeStart();
        withFadeCurve (core.getFadeCurve(),
                       [&] (auto curve)
                       {
                           float x = start;
                           for (int i = 0; i < numSamples; ++i)
                           {
                               const T in = input[i];
                               const T next = standby.processSample (in);
                               output[i] = fadeSample (active.processSample (in), next, curve, x);
                               x += step;
                           }
                       });
        core.endBlock (numSamples);
    }

    // Clears both objects; a running fade starts again from its beginning.
    void reset()
    {
        core.forBoth ([] (P& p) { p.reset(); });
        core.restartFade();
    }

    P& getActiveObject() noexcept { return core.getActive(); }
    P& getStandbyObject() noexcept { return core.getStandby(); }
    bool isFading() const noexcept { return core.isFading(); }
    Core& getCrossfade() noexcept { return core; }
    const Core& getCrossfade() const noexcept { return core; }

    bool prepare (int maximumBlockSize) { return core.prepare (maximumBlockSize); }
    void setFadeLength (int samples) noexcept { core.setFadeLength (samples); }
    int getFadeLength() const noexcept { return core.getFadeLength(); }
    void setFadeCurve (int curve) noexcept { core.setFadeCurve (curve); }
    void setQueueEnabled (bool enabled) noexcept { core.setQueueEnabled (enabled); }
    void setCopyStateOnFade (bool copy) noexcept { core.setCopyStateOnFade (copy); }

private:
    Core core;
};

} // namespace Tavrin
