/*
 * Runs the input through one or two delay lines and mixes the filtered, modulated echoes with the
 * dry signal. Each process call starts with follow, which aims the shared ramps at the current
 * settings, then works in pieces: sample by sample the echoes are read, the lines written and the
 * taps read, and afterwards the filters run over the piece. Feedback takes the echo straight from
 * the line, so neither filters nor modulation act on what recirculates. parameterChanged sets the
 * member-function pointers that choose ping-pong or dual routing.
 */
#include "effects/delay/FilteredPingPongDelayEffect.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "effects/FractionalTap.h"

namespace Tavrin
{

namespace
{

// F falls to 0 or below when the delay is 0 or the modulation shift is at least as long as the
// delay, so the fractional reader only gets positive distances.
inline double tapOf (const DelayLine<double>& line, double F) noexcept
{
    return F <= 0.0 ? readDelayed (line) : readFractionalTap (line, F);
}

// The sample `distance` samples behind the write position, before this sample's write.
inline double behind (const DelayLine<double>& line, int distance) noexcept
{
    // One added capacity is enough because follow only accepts an old delay below the capacity.
    // With write index 3, distance 10 and capacity 64, r is -7 and wraps to 57.
    int r = line.getWriteIndex() - distance;
    if (r < 0)
        r += line.getCapacity();
    return line.getBuffer()[r];
}

} // namespace

template <typename T>
struct FilteredPingPongDelayEffect<T>::LineStep
{
    // The echo to feed back, before the write; g is the crossfade's weight of the new delay.
    static inline double echo (const FilteredPingPongDelayEffect& d, int c, double g) noexcept
    {
        const DelayLine<double>& line = *d.lines[c];
        const double e = readDelayed (line);
        // Outside a crossfade the old position is not read at all. At g = 0.25 the result is a
        // quarter of the new echo and three quarters of the old one.
        return g >= 1.0 ? e : e * g + behind (line, d.fadeFrom) * (1.0 - g);
    }

    // The modulated tap after the write, before the filters.
    static inline double tap (FilteredPingPongDelayEffect& d, int c, double g, double depth) noexcept
    {
        const DelayLine<double>& line = *d.lines[c];
        ModulationOscillator& m = d.modulators[c];
        // The shift only shortens the distance: with a maximum of 20 samples and depth 0.5, reach
        // is 10, so a delay of 1000 is read between 990 and 1000 samples back.
        const double reach = depth * d.maximumModulationDepth;
        const double shift = reach != 0.0 ? m.nextUnipolar() * reach : 0.0;
        if (reach == 0.0)
            m.advance(); // nothing to move, but the phase runs on
        double t = tapOf (line, line.getDelaySamples() - shift);
        // Both taps use the same shift, so the modulation goes on unbroken while the delay time
        // fades over.
        if (g < 1.0)
            t = t * g + tapOf (line, d.fadeFrom - shift) * (1.0 - g);
        return t;
    }

    // A piece's taps through the line's filters, each filter over the whole piece.
    static inline void filter (FilteredPingPongDelayEffect& d, int c, double* t, int m) noexcept
    {
        // Each filter keeps its own state and sees its samples in order, so running the low-pass
        // over the whole piece before the high-pass gives the same result as alternating them
        // sample by sample.
        for (int i = 0; i < m; ++i)
            t[i] = d.lowPass[c].processSample (t[i]);
        for (int i = 0; i < m; ++i)
            t[i] = d.highPass[c].processSample (t[i]);
    }
};

namespace
{
// The filters' recursions run best a piece at a time, apart from the line's steps.
constexpr int delayPiece = 64;
} // namespace

template <typename T>
FilteredPingPongDelayEffect<T>::FilteredPingPongDelayEffect (const String& name, double minimumDelayMs,
                                                             double maximumDelayMs, float rate,
                                                             double maximumSyncedDelayMs)
    : Base (name, NumParameters, minimumDelayMs, maximumDelayMs, rate, maximumSyncedDelayMs)
{
    // The deepest shift is 1/5000 of the longest timed delay, rounded up: 1000 ms at 44100 Hz
    // gives 8.82, so 9 samples.
    maximumModulationDepth =
        static_cast<int> (std::ceil (static_cast<double> (rate) * (maximumDelayMs / 5000.0) / 1000.0));

    for (int c = 0; c < 2; ++c)
    {
        for (auto* f : { &highPass[c], &lowPass[c] })
        {
            f->sampleRate = rate;
            f->frequency = 1000.0f;
            f->Q = 0.70710677f;
            f->gain = 1.0f;
            f->outputGain = 1.0f;
            f->mix = 1.0f;
        }
        highPass[c].type = VicanekFilter<double>::HighPass;
        lowPass[c].type = VicanekFilter<double>::LowPass;
        modulators[c].sampleRate = rate;
        modulators[c].scale = 0.5;
        modulators[c].offset = 0.5;
        modulators[c].startPhase = 0.0;
        modulators[c].phase = 0.0;
    }

    const ParameterRange unit (0.0f, 1.0f);
    this->addParameter (HpfFrequency, "HPF Frequency", ParameterRange (10.0f, 10000.0f, TaperType::Convex, 9.0f), 0.0f);
    this->addParameter (LpfFrequency, "LPF Frequency", ParameterRange (500.0f, 22000.0f, TaperType::Convex, 9.0f),
                        1.0f);
    this->addParameter (PingPong, "Ping Pong", unit, 1.0f);
    this->addParameter (ModulationRate, "Modulation Rate", ParameterRange (0.1f, 10.0f), 0.0f);
    this->addParameter (ModulationDepth, "Modulation Depth", unit, 0.0f);
    this->addParameter (ModulationType, "Modulation Type", unit, 0.0f);
    // The refresh in the base constructor could not reach this class's parameterChanged, so it is
    // repeated here, once the filters and modulators have their rate and type.
    this->refreshAll();
}

template <typename T>
void FilteredPingPongDelayEffect<T>::parameterChanged (int index, float v)
{
    switch (index)
    {
        case HpfFrequency:
        case LpfFrequency:
        {
            VicanekFilter<double>* filters = index == HpfFrequency ? highPass : lowPass;
            const float hz = this->getParameterRealValue (index);
            for (int c = 0; c < 2; ++c)
            {
                filters[c].frequency = hz;
                filters[c].updateCoefficients();
            }
            break;
        }
        case PingPong:
            if (v >= 0.5f)
            {
                // Both pointers change together, so mono and stereo input follow the same routing.
                // The lines are not cleared: echoes already stored carry on in the new routing.
                monoToStereoKernel = &FilteredPingPongDelayEffect::processPingPongMonoToStereo;
                stereoKernel = &FilteredPingPongDelayEffect::processPingPongStereo;
            }
            else
            {
                monoToStereoKernel = &FilteredPingPongDelayEffect::processDualMonoToStereo;
                stereoKernel = &FilteredPingPongDelayEffect::processDualStereo;
            }
            break;
        case ModulationRate:
            for (auto& m : modulators)
                m.setRate (this->getParameterRealValue (index));
            break;
        case ModulationDepth: modulationDepth = this->getParameterRealValue (index); break;
        case ModulationType:
            for (auto& m : modulators)
                m.shape = ModulationOscillator::shapeFromNormalised (v);
            break;
        // The parameters below HpfFrequency belong to the base class and are handled there.
        default: Base::parameterChanged (index, v); break;
    }
}

template <typename T>
void FilteredPingPongDelayEffect<T>::sampleRateChanged (float oldRate, float newRate)
{
    Base::sampleRateChanged (oldRate, newRate);
    for (int c = 0; c < 2; ++c)
    {
        for (auto* f : { &highPass[c], &lowPass[c] })
        {
            f->sampleRate = newRate;
            f->updateCoefficients();
        }
        modulators[c].setSampleRate (newRate);
    }
    for (auto* r : { &dryRamp, &wetRamp, &feedbackRamp, &depthRamp, &fade })
        r->setSampleRate (static_cast<double> (newRate));
    // fadeFrom and heardDelay count samples at the old rate. Ending the fade and forgetting the
    // heard delay makes the next follow take the rescaled delay without fading from a position
    // that no longer fits.
    fade.jumpTo (1.0);
    heardDelay = -1;
    // Scaled so that the depth keeps its duration, with the fraction dropped: 9 samples going from
    // 44100 to 48000 Hz come to 9.79 and stay 9. The test on oldRate avoids dividing by zero.
    if (oldRate > 0.0f)
        maximumModulationDepth =
            std::max (0, static_cast<int> (static_cast<double> (maximumModulationDepth) * newRate / oldRate));
}

template <typename T>
void FilteredPingPongDelayEffect<T>::reset()
{
    Base::reset();
    // Sets the ramp targets before settle, so that the ramps come to rest on the current settings
    // and not on earlier ones.
    follow();
    for (auto* r : { &dryRamp, &wetRamp, &feedbackRamp, &depthRamp })
        r->settle();
    // follow may just have started a crossfade. With the lines cleared there is no old echo to
    // fade from, so it is ended at once.
    fade.jumpTo (1.0);
    heardDelay = this->lines[0]->getDelaySamples();
    for (int c = 0; c < 2; ++c)
    {
        highPass[c].reset();
        lowPass[c].reset();
        modulators[c].reset();
    }
}

template <typename T>
void FilteredPingPongDelayEffect<T>::startSecondLine() noexcept
{
    this->lines[1]->reset();
    highPass[1].reset();
    lowPass[1].reset();
    // Copies the phase along with the rate and shape. The ramps and the crossfade are shared by
    // both lines and need nothing here.
    modulators[1] = modulators[0];
}

template <typename T>
void FilteredPingPongDelayEffect<T>::follow() noexcept
{
    dryRamp.setTarget (this->dry);
    wetRamp.setTarget (this->wet);
    feedbackRamp.setTarget (this->feedback);
    depthRamp.setTarget (modulationDepth);
    const int d = this->lines[0]->getDelaySamples();
    if (d == heardDelay)
        return;
    // A fade needs a delay that has been heard, no fade already under way, and an old position
    // still inside the buffer. Going from 1000 to 1500 samples sets fadeFrom to 1000; a further
    // change to 1800 during that fade leaves fadeFrom at 1000 and only moves the new taps.
    if (heardDelay >= 0 && ! fade.isMoving() && heardDelay < this->lines[0]->getCapacity())
    {
        fadeFrom = heardDelay;
        fade.rampBetween (0.0, 1.0);
    }
    // A change while one fades goes on fading from the same old taps, to the newest.
    heardDelay = d;
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processMono (const double* input, double* output, int n)
{
    DelayLine<double>& line = *this->lines[0];
    follow();
    for (int start = 0; start < n; start += delayPiece)
    {
        const int m = std::min (delayPiece, n - start);
        double dry[delayPiece], wet[delayPiece], y[delayPiece];
        for (int i = 0; i < m; ++i)
        {
            const double x = input[start + i], f = fade.isMoving() ? fade.next() : 1.0;
            // The echo has to be read before the write, as behind counts from the position about
            // to be written, while the tap below is read after it.
            const double e = LineStep::echo (*this, 0, f);
            line.processSample (x + feedbackRamp.next() * e);
            dry[i] = dryRamp.next();
            wet[i] = wetRamp.next();
            y[i] = LineStep::tap (*this, 0, f, depthRamp.next());
        }
        LineStep::filter (*this, 0, y, m);
        // Each input sample is read before the output at the same index is written, so input and
        // output may be one buffer.
        for (int i = 0; i < m; ++i)
            output[start + i] = dry[i] * input[start + i] + wet[i] * y[i];
    }
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processMonoToStereo (const double* input, double* left, double* right, int n)
{
    (this->*monoToStereoKernel) (input, left, right, n);
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processStereo (const double* inLeft, const double* inRight, double* outLeft,
                                                    double* outRight, int n)
{
    (this->*stereoKernel) (inLeft, inRight, outLeft, outRight, n);
}

// Template flags settle the routing at compile time, leaving no branch on it in the sample loop.
// In ping-pong with a mono impulse of 1 and feedback 0.5, the left line gives 1 after one delay,
// the right 0.5 after two and the left 0.25 after three, before filters and wet level.
template <typename T>
template <bool pingPong, bool stereoInput>
void FilteredPingPongDelayEffect<T>::processTwoLines (const double* inLeft, const double* inRight, double* outLeft,
                                                      double* outRight, int n)
{
    DelayLine<double>& l1 = *this->lines[0];
    DelayLine<double>& l2 = *this->lines[1];
    follow();
    for (int start = 0; start < n; start += delayPiece)
    {
        const int m = std::min (delayPiece, n - start);
        // The inputs first: the outputs may be the same buffers.
        double xl[delayPiece], xr[delayPiece], dry[delayPiece], wet[delayPiece], y1[delayPiece], y2[delayPiece];
        for (int i = 0; i < m; ++i)
        {
            xl[i] = inLeft[start + i];
            // A mono input is copied to the right as well, so the dry signal reaches both outputs
            // even where only the left line is fed.
            xr[i] = stereoInput ? inRight[start + i] : xl[i];
        }
        for (int i = 0; i < m; ++i)
        {
            // Each ramp is advanced once per sample and its value shared by both lines; a separate
            // call per line would run it at double speed and give the lines different gains.
            const double f = fade.isMoving() ? fade.next() : 1.0, g = feedbackRamp.next();
            dry[i] = dryRamp.next();
            wet[i] = wetRamp.next();
            const double depth = depthRamp.next();
            const double e1 = LineStep::echo (*this, 0, f), e2 = LineStep::echo (*this, 1, f);
            if constexpr (pingPong)
            {
                // Each line's echo feeds the other; a mono input enters on the left only.
                l1.processSample (xl[i] + g * e2);
                l2.processSample ((stereoInput ? xr[i] : 0.0) + g * e1);
            }
            else
            {
                l1.processSample (xl[i] + g * e1);
                l2.processSample (xr[i] + g * e2);
            }
            y1[i] = LineStep::tap (*this, 0, f, depth);
            y2[i] = LineStep::tap (*this, 1, f, depth);
        }
        LineStep::filter (*this, 0, y1, m);
        LineStep::filter (*this, 1, y2, m);
        for (int i = 0; i < m; ++i)
        {
            outLeft[start + i] = dry[i] * xl[i] + wet[i] * y1[i];
            outRight[start + i] = dry[i] * xr[i] + wet[i] * y2[i];
        }
    }
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processPingPongMonoToStereo (const double* input, double* left, double* right,
                                                                  int n)
{
    // The second input is only a filler: with stereoInput false it is never read.
    processTwoLines<true, false> (input, input, left, right, n);
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processPingPongStereo (const double* inLeft, const double* inRight,
                                                            double* outLeft, double* outRight, int n)
{
    processTwoLines<true, true> (inLeft, inRight, outLeft, outRight, n);
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processDualMonoToStereo (const double* input, double* left, double* right, int n)
{
    // Both lines receive the same input, so as long as their states match the two outputs are
    // equal.
    processTwoLines<false, false> (input, input, left, right, n);
}

template <typename T>
void FilteredPingPongDelayEffect<T>::processDualStereo (const double* inLeft, const double* inRight, double* outLeft,
                                                        double* outRight, int n)
{
    processTwoLines<false, true> (inLeft, inRight, outLeft, outRight, n);
}

// double is the only T that compiles, as the base class asserts it.
template class FilteredPingPongDelayEffect<double>;

} // namespace Tavrin
