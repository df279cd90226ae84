#include "effects/reverb/MultiReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tavrin
{

namespace
{

using Delay = FilteredPingPongDelayEffect<double>;

// The reverbs' pre-delays never go beyond 2 ms and never sync to the tempo, so they are
// built for that length only.
constexpr double preDelayMaximumMs = 2.0;

void setUpFilter (VicanekFilter<double>& f, int type, float frequency, float rate)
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

void configureReverbPreDelay (Delay& d)
{
    d.setParameterRange (Delay::DelayTime, ParameterRange (1.0f, 2.0f));
    d.setParameterValue (Delay::DryLevel, 0.0f);
    d.setParameterValue (Delay::WetLevel, 1.0f);
    d.setParameterValue (Delay::BpmSync, 0.0f);
    d.setParameterValue (Delay::DelayTime, 0.0f);
    d.setParameterValue (Delay::Feedback, 0.0f);
    d.setMaximumModulationDepth ((int)std::ceil (d.getSampleRate() * 0.2 / 1000.0));
}

MultiReverb::MultiReverb (const String& name)
    : TailSpilloverProcessor (name, NumParameters, 2, 2, TailSpillover)
    , crossfader (std::make_unique<LongPlate>(), std::make_unique<LongPlate>(), millisecondsToSamples (44100.0, 500.0))
    , preDelayLeft ("Filtered Ping Pong Delay", 0.01, preDelayMaximumMs, 44100.0f, 0.0)
    , preDelayRight ("Filtered Ping Pong Delay", 0.01, preDelayMaximumMs, 44100.0f, 0.0)
{
    crossfader.setFadeCurve (FadeCurve::SlowStart);
    crossfader.addQueuedParameter (LongPlate::PreDelay);
    crossfader.addQueuedParameter (LongPlate::Size);
    crossfader.prepare (512);
    setTailLengthMs (30000.0);

    configureReverbPreDelay (preDelayLeft);
    configureReverbPreDelay (preDelayRight);

    const ParameterRange unit (0.0f, 1.0f);
    addStatusParameter (1.0f);
    addParameter (Algorithm, "Algorithm", unit, 0.0f);
    addParameter (DryLevel, "Dry Level", unit, 1.0f);
    addParameter (WetLevel, "Wet Level", unit, 0.5f);
    addParameter (PreDelay, "Pre Delay", ParameterRange (0.0f, 200.0f), 0.0f);
    addParameter (Time, "Time", ParameterRange (0.1f, 1.0f), 1.0f);
    addParameter (HpfFrequency, "HPF Frequency", ParameterRange (20.0f, 1000.0f, TaperType::Convex, 9.0f), 0.0f);
    addParameter (LpfFrequency, "LPF Frequency", ParameterRange (4000.0f, 22050.0f, TaperType::Convex, 9.0f), 1.0f);
    addParameter (ModulationRate, "Modulation Rate", ParameterRange (0.1f, 10.0f), 0.0f);
    addParameter (ModulationDepth, "Modulation Depth", unit, 0.0f);
    addParameter (TailSpillover, "Tail Spillover", unit, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        setUpFilter (highPass[c], VicanekFilter<double>::HighPass, getParameterRealValue (HpfFrequency), sampleRate);
        setUpFilter (lowPass[c], VicanekFilter<double>::LowPass, getParameterRealValue (LpfFrequency), sampleRate);
    }

    // Each engine gives its pure tank signal.
    crossfader.setParameter (LongPlate::Dry, 0.0f);
    crossfader.setParameter (LongPlate::Wet, 1.0f);
    plate.dry = 0.0;
    plate.wet = 1.0;
    hall.dry = 0.0;
    hall.wet = 2.0;
    refreshAll();
}

void MultiReverb::parameterChanged (int index, float v)
{
    const float e = index >= 0 && index < NumParameters ? getParameterRealValue (index) : 0.0f;
    switch (index)
    {
        case Status: applyStatusWithSpillover (v); break;
        case Algorithm: algorithm = std::clamp ((int)(v * 3.0f), 0, 2); break;
        case DryLevel: dry = v; break;
        case WetLevel: wet = v; break;
        case PreDelay:
            crossfader.setParameter (LongPlate::PreDelay, e);
            plate.setPreDelay (e);
            hall.setPreDelay (e);
            break;
        case Time:
            crossfader.setParameter (LongPlate::Size, e);
            plate.setSize (e);
            hall.setFeedbackGain (1.0f + 2.4f * v);
            break;
        case ModulationDepth:
            preDelayLeft.setParameterValue (Delay::ModulationDepth, v);
            preDelayRight.setParameterValue (Delay::ModulationDepth, v);
            break;
        case ModulationRate:
            preDelayLeft.setParameterValue (Delay::ModulationRate, v);
            preDelayRight.setParameterValue (Delay::ModulationRate, v);
            break;
        case HpfFrequency:
        case LpfFrequency:
            for (auto& f : index == HpfFrequency ? highPass : lowPass)
            {
                f.frequency = e;
                f.updateCoefficients();
            }
            break;
        default: break;
    }
}

void MultiReverb::sampleRateChanged (float, float newRate)
{
    crossfader.setFadeLength (millisecondsToSamples (newRate, 500.0));
    crossfader.getCrossfade().restartFade();
    crossfader.getCrossfade().forBoth ([newRate] (LongPlate& p) { p.setSampleRate (newRate); });
    plate.setSampleRate (newRate);
    hall.setSampleRate (newRate);
    preDelayLeft.setSampleRate (newRate);
    preDelayRight.setSampleRate (newRate);
    for (int c = 0; c < 2; ++c)
        for (auto* f : { &highPass[c], &lowPass[c] })
        {
            f->sampleRate = newRate;
            f->updateCoefficients();
        }
}

void MultiReverb::blockSizeChanged (int n)
{
    crossfader.prepare (n);
    preDelayLeft.setMaximumBlockSize (n);
    preDelayRight.setMaximumBlockSize (n);
    scratch.resize (n);
}

void MultiReverb::reset()
{
    crossfader.reset();
    plate.reset();
    hall.reset();
    preDelayLeft.reset();
    preDelayRight.reset();
    for (int c = 0; c < 2; ++c)
    {
        highPass[c].reset();
        lowPass[c].reset();
    }
    for (int b = 0; b < 2; ++b)
        if (scratch.getCapacity() > 0)
            std::memset (scratch.getBuffer (b), 0, sizeof (double) * (size_t)scratch.getCapacity());
}

void MultiReverb::runLongPlate (double* left, double* right, int n, int channels)
{
    auto& core = crossfader.getCrossfade();
    const bool fading = core.beginBlock (n <= core.getFadeBufferCapacity());
    LongPlate& active = core.getActive();
    const auto run = [channels] (LongPlate& p, const double* l, const double* r, double* ol, double* orr, int m)
    {
        if (channels == 1)
            p.processMono (l, ol, m);
        else if (channels == 2)
            p.processMonoToStereo (l, ol, orr, m);
        else
            p.processStereo (l, r, ol, orr, m);
    };
    if (! fading)
    {
        run (active, left, right, left, right, n);
        return;
    }

    // The standby takes the same pre-delayed input before the active overwrites it.
    double* fadeLeft = core.getFadeBuffer (0);
    double* fadeRight = core.getFadeBuffer (1);
    const float start = core.fadeStart();
    run (core.getStandby(), left, right, fadeLeft, fadeRight, n);
    run (active, left, right, left, right, n);
    core.blend (left, fadeLeft, n, start);
    if (channels > 1)
        core.blend (right, fadeRight, n, start);
    core.endBlock (n);
}

void MultiReverb::filterAndMix (double* out, int side, const double* dryInput, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = wet * lowPass[side].processSample (highPass[side].processSample (out[i])) + dry * dryInput[i];
}

void MultiReverb::stereoBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    double* dryLeft = scratch.getBuffer (0);
    double* dryRight = scratch.getBuffer (1);
    std::memcpy (dryLeft, inLeft, sizeof (double) * (size_t)n);
    std::memcpy (dryRight, inRight, sizeof (double) * (size_t)n);
    preDelayLeft.processDoubleMono (dryLeft, outLeft, n);
    preDelayRight.processDoubleMono (dryRight, outRight, n);

    if (algorithm == 0)
        runLongPlate (outLeft, outRight, n, 3);
    else if (algorithm == 1)
        for (int i = 0; i < n; ++i)
        {
            const double l = outLeft[i], r = outRight[i];
            const double el = plate.processEarlyLeft (l), er = plate.processEarlyRight (r);
            plate.processTank (l, r);
            outLeft[i] = (el * plate.earlyLevel + plate.tankOutputLeft()) * plate.wet + l * plate.dry;
            outRight[i] = (er * plate.earlyLevel + plate.tankOutputRight()) * plate.wet + r * plate.dry;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const double l = outLeft[i], r = outRight[i];
            const double el = hall.processEarlyLeft (l), er = hall.processEarlyRight (r);
            hall.processTank (l, r);
            outLeft[i] = (el * hall.earlyLevel + hall.tankOutputLeft()) * hall.wet + l * hall.dry;
            outRight[i] = (er * hall.earlyLevel + hall.tankOutputRight()) * hall.wet + r * hall.dry;
        }

    filterAndMix (outLeft, 0, dryLeft, n);
    filterAndMix (outRight, 1, dryRight, n);
}

void MultiReverb::monoToStereoBlock (const double* input, double* outLeft, double* outRight, int n)
{
    double* dryInput = scratch.getBuffer (0);
    std::memcpy (dryInput, input, sizeof (double) * (size_t)n);
    preDelayLeft.processDoubleMono (dryInput, outLeft, n);

    if (algorithm == 0)
        runLongPlate (outLeft, outRight, n, 2);
    else if (algorithm == 1)
        for (int i = 0; i < n; ++i)
        {
            const double x = outLeft[i];
            const double el = plate.processEarlyLeft (x), er = plate.processEarlyRight (x);
            plate.processTank (x, x);
            outLeft[i] = (el * plate.earlyLevel + plate.tankOutputLeft()) * plate.wet + x * plate.dry;
            outRight[i] = (er * plate.earlyLevel + plate.tankOutputRight()) * plate.wet + x * plate.dry;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const double x = outLeft[i];
            const double el = hall.processEarlyLeft (x), er = hall.processEarlyRight (x);
            hall.processTank (x, x);
            outLeft[i] = (el * hall.earlyLevel + hall.tankOutputLeft()) * hall.wet + x * hall.dry;
            outRight[i] = (er * hall.earlyLevel + hall.tankOutputRight()) * hall.wet + x * hall.dry;
        }

    filterAndMix (outLeft, 0, dryInput, n);
    filterAndMix (outRight, 1, dryInput, n);
}

void MultiReverb::monoBlock (const double* input, double* output, int n)
{
    double* dryInput = scratch.getBuffer (0);
    std::memcpy (dryInput, input, sizeof (double) * (size_t)n);
    preDelayLeft.processDoubleMono (dryInput, output, n);

    if (algorithm == 0)
        runLongPlate (output, nullptr, n, 1);
    else if (algorithm == 1)
        for (int i = 0; i < n; ++i)
        {
            const double x = output[i];
            const double el = plate.processEarlyLeft (x), er = plate.processEarlyRight (x);
            plate.processTank (x, 0.0);
            output[i] =
                (er * plate.earlyLevel + plate.tankOutputRight() + el * plate.earlyLevel + plate.tankOutputLeft())
                    * plate.wet
                + x * plate.dry;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            const double x = output[i];
            const double el = hall.processEarlyLeft (x);
            hall.processTank (x, 0.0);
            output[i] = (el * hall.earlyLevel + hall.tankOutputLeft()) * hall.wet + x * hall.dry;
        }

    filterAndMix (output, 0, dryInput, n);
}

// The scratch buffers hold the dry input: a block longer than they are runs in pieces.
void MultiReverb::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    const int chunk = std::max (1, scratch.getCapacity());
    for (int done = 0; done < n; done += chunk)
        stereoBlock (inLeft + done, inRight + done, outLeft + done, outRight + done, std::min (chunk, n - done));
}

void MultiReverb::processMonoToStereo (const double* input, double* outLeft, double* outRight, int n)
{
    const int chunk = std::max (1, scratch.getCapacity());
    for (int done = 0; done < n; done += chunk)
        monoToStereoBlock (input + done, outLeft + done, outRight + done, std::min (chunk, n - done));
}

void MultiReverb::processMono (const double* input, double* output, int n)
{
    const int chunk = std::max (1, scratch.getCapacity());
    for (int done = 0; done < n; done += chunk)
        monoBlock (input + done, output + done, std::min (chunk, n - done));
}

size_t MultiReverb::getMemoryBytes() const noexcept
{
    auto& self = const_cast<MultiReverb&> (*this);
    return self.crossfader.getActiveObject().getMemoryBytes() + self.crossfader.getStandbyObject().getMemoryBytes()
           + self.plate.getMemoryBytes();
}

} // namespace Tavrin
