#include "effects/reverb/PlateReverbs.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

namespace
{

inline double clampSize (double x) noexcept { return std::clamp (x, 0.0, DattorroReverb<double>::maximumSize); }

int reserveFor (DelayLine<double>& line, double ms, float rate)
{
    const int n = reverbDelaySamples (ms, rate);
    line.reserve (std::max (n, line.getDelaySamples()));
    return n;
}

// Left output from the taps of R1, R2, the right second diffusion memory, L1, the left
// second diffusion memory and L2; the right output mirrors it.
inline double plateOutput (const double* t, const DelayLine<double>& a1, const DelayLine<double>& a2,
                           const DelayLine<double>& aDiffusion, const DelayLine<double>& b1,
                           const DelayLine<double>& bDiffusion, const DelayLine<double>& b2) noexcept
{
    return PlateDesign::outputGain
           * (readFractionalTap (a1, t[0]) + readFractionalTap (a1, t[1]) - readFractionalTap (aDiffusion, t[2])
              + readFractionalTap (a2, t[3]) - readFractionalTap (b1, t[4]) - readFractionalTap (bDiffusion, t[5])
              - readFractionalTap (b2, t[6]));
}

} // namespace

int PlateDesign::outputTaps (double* taps, double size, float rate) noexcept
{
    const double scale = size * static_cast<double> (rate) / 1000.0;
    for (int i = 0; i < 7; ++i)
    {
        taps[i] = std::max (0.0, leftTapsMs[i] * scale);
        taps[7 + i] = std::max (0.0, rightTapsMs[i] * scale);
    }
    return excursionSamples (size, rate);
}

int PlateDesign::excursionSamples (double size, float rate) noexcept
{
    const double x = std::ceil (excursionMs * size * static_cast<double> (rate) / 1000.0);
    return x >= 1.0 && x <= 2147483647.0 ? static_cast<int> (x) : 0;
}

//==============================================================================
template <typename T>
DattorroReverb<T>::Record::Record (double baseMs, double gainToUse, float rate)
    : line (std::make_unique<DelayLine<double>> (reverbDelaySamples (baseMs, rate), rate))
    , gain (gainToUse)
    , baseLength (static_cast<float> (baseMs))
{
    line->reserve (reverbDelaySamples (baseMs * maximumSize, rate));
}

template <typename T>
DattorroReverb<T>::DattorroReverb()
    : earlyLeft (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f)
    , earlyRight (EarlyTaps::rightMs, EarlyTaps::rightGains, 5, 44100.0f)
    , preDelayLine (reverbDelaySamples (10.0, 44100.0f), 44100.0f)
    , records { { recordBaseMs[0], -0.75, 44100.0f },
                { recordBaseMs[1], -0.75, 44100.0f },
                { recordBaseMs[2], 0.625, 44100.0f },
                { recordBaseMs[3], 0.625, 44100.0f },
                { recordBaseMs[4], 0.699999988079071, 44100.0f },
                { recordBaseMs[5], 0.5, 44100.0f },
                { recordBaseMs[6], 0.699999988079071, 44100.0f },
                { recordBaseMs[7], 0.5, 44100.0f } }
{
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = sampleRate;
    oscillator.scale = 0.5;
    oscillator.offset = 0.5;
    oscillator.setRate (1.0);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, sampleRate);
    for (int i = 0; i < 4; ++i)
        tank[i] =
            std::make_unique<DelayLine<double>> (reverbDelaySamples (PlateDesign::tankMs[i], sampleRate), sampleRate);
    bandwidthFilter.a = 0.9994999766349792;
    bandwidthFilter.b = 0.000500023365020752;
    for (auto* d : { &dampingLeft, &dampingRight })
        d->set (1.0 - damping);
    updateTaps();
}

template <typename T>
void DattorroReverb<T>::updateTaps()
{
    excursion = PlateDesign::outputTaps (taps, size, sampleRate);
}

template <typename T>
void DattorroReverb<T>::setParameter (int type, float v)
{
    const double x = v;
    switch (type)
    {
        case PreDelay: setPreDelay (x); break;
        case EarlyLevel: earlyLevel = x; break;
        case Bandwidth:
        {
            bandwidth = x;
            bandwidthFilter.set (x);
            const double a = 9.0 * x / (8.0 * x + 1.0);
            earlyLeft.setLowPassCoefficient (a);
            earlyRight.setLowPassCoefficient (a);
            break;
        }
        case Decay:
            decay = x;
            records[5].gain = records[7].gain = std::max (std::min (x + 0.15, 0.5), 0.25);
            break;
        case Damping:
            damping = x;
            dampingLeft.set (1.0 - x);
            dampingRight.set (1.0 - x);
            break;
        case DecayDiffusion1:
            decayDiffusion1 = x;
            records[4].gain = records[6].gain = x;
            break;
        case Size: setSize (x); break;
        case ModulationDepth: modulationDepth = x; break;
        case Dry: dry = x; break;
        case Wet: wet = x; break;
        default: break;
    }
}

template <typename T>
float DattorroReverb<T>::getParameter (int type) const
{
    switch (type)
    {
        case PreDelay: return static_cast<float> (preDelay);
        case EarlyLevel: return static_cast<float> (earlyLevel);
        case Bandwidth: return static_cast<float> (bandwidth);
        case Decay: return static_cast<float> (decay);
        case Damping: return static_cast<float> (damping);
        case DecayDiffusion1: return static_cast<float> (decayDiffusion1);
        case Size: return static_cast<float> (size);
        case ModulationDepth: return static_cast<float> (modulationDepth);
        case Dry: return static_cast<float> (dry);
        case Wet: return static_cast<float> (wet);
        default: return 0.0f;
    }
}

template <typename T>
void DattorroReverb<T>::setPreDelay (double ms)
{
    preDelay = ms;
    if (ms > 0.0)
        preDelayLine.setDelay (DelayLine<double>::Milliseconds, ms);
    else
        preDelayLine.setDelaySamples (1);
}

template <typename T>
void DattorroReverb<T>::setSize (double x)
{
    size = clampSize (x);
    for (auto& r : records)
        r.line->setDelay (DelayLine<double>::Milliseconds, static_cast<double> (r.baseLength) * size);
    updateTaps();
}

template <typename T>
void DattorroReverb<T>::setSampleRate (float rate)
{
    sampleRate = rate;
    oscillator.setSampleRate (rate);
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    preDelayLine.setSampleRate (rate);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, rate);
    for (auto& t : tank)
        t->setSampleRate (rate);
    for (auto& r : records)
    {
        r.line->setSampleRate (rate);
        reserveFor (*r.line, static_cast<double> (r.baseLength) * maximumSize, rate);
    }
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->setSampleRate (rate);
    updateTaps();
    reset();
}

template <typename T>
void DattorroReverb<T>::reset()
{
    oscillator.reset();
    earlyLeft.reset();
    earlyRight.reset();
    preDelayLine.reset();
    for (auto& t : tank)
        t->reset();
    for (auto& r : records)
        r.line->reset();
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->state = 0.0;
    outLeft = outRight = 0.0;
}

template <typename T>
void DattorroReverb<T>::copyStateFrom (const DattorroReverb& other)
{
    oscillator.phase = other.oscillator.phase;
    preDelayLine.copyStateFrom (other.preDelayLine);
    for (int i = 0; i < 4; ++i)
        tank[i]->copyStateFrom (*other.tank[i]);
    for (int i = 0; i < 8; ++i)
        records[i].line->copyStateFrom (*other.records[i].line);
    bandwidthFilter.state = other.bandwidthFilter.state;
    dampingLeft.state = other.dampingLeft.state;
    dampingRight.state = other.dampingRight.state;
}

template <typename T>
void DattorroReverb<T>::processTank (double xl, double xr) noexcept
{
    const double m = oscillator.nextUnipolar() * modulationDepth;
    const double p = preDelayLine.processSample ((xl + xr) * 0.5);
    double u = bandwidthFilter.process (p);
    for (int i = 0; i < 4; ++i)
        u = records[i].process (u);

    DelayLine<double>& L1 = *tank[0];
    DelayLine<double>& L2 = *tank[1];
    DelayLine<double>& R1 = *tank[2];
    DelayLine<double>& R2 = *tank[3];
    const double cl = readDelayed (R2);
    const double cr = readDelayed (L2);
    const double G = excursion * m + 1.0;

    records[4].process (u + decay * cl);
    const double l1 = L1.processSample (readFractionalTap (*records[4].line, G));
    L2.processSample (records[5].process (dampingLeft.process (l1) * decay));

    records[6].process (u + decay * cr);
    const double r1 = R1.processSample (readFractionalTap (*records[6].line, G));
    R2.processSample (records[7].process (dampingRight.process (r1) * decay));

    outLeft = plateOutput (taps, R1, R2, *records[7].line, L1, *records[5].line, L2);
    outRight = plateOutput (taps + 7, L1, L2, *records[5].line, R1, *records[7].line, R2);
}

template <typename T>
double DattorroReverb<T>::tankOutputLeft() const noexcept
{
    return outLeft;
}

template <typename T>
double DattorroReverb<T>::tankOutputRight() const noexcept
{
    return outRight;
}

template <typename T>
void DattorroReverb<T>::processStereo (const T* inLeft, const T* inRight, T* outL, T* outR, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double l = inLeft[i];
        const double r = inRight != nullptr ? inRight[i] : l;
        const double fl = earlyLeft.process (l, earlyLevel);
        const double fr = earlyRight.process (r, earlyLevel);
        processTank (l, r);
        outL[i] = (fl + outLeft) * wet + l * dry;
        outR[i] = (fr + outRight) * wet + r * dry;
    }
}

template <typename T>
void DattorroReverb<T>::processMonoToStereo (const T* input, T* outL, T* outR, int n) noexcept
{
    processStereo (input, nullptr, outL, outR, n);
}

template <typename T>
void DattorroReverb<T>::processMono (const T* input, T* output, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double x = input[i];
        const double fl = earlyLeft.process (x, earlyLevel);
        const double fr = earlyRight.process (x, earlyLevel);
        processTank (x, x);
        output[i] = (fr + outRight + fl + outLeft) * wet + x * dry;
    }
}

template <typename T>
size_t DattorroReverb<T>::getMemoryBytes() const noexcept
{
    size_t n = static_cast<size_t> (preDelayLine.getCapacity());
    for (const auto& t : tank)
        n += static_cast<size_t> (t->getCapacity());
    for (const auto& r : records)
        n += static_cast<size_t> (std::max (r.line->getCapacity(), 2 * r.line->getReservedDelay()));
    n += 2 * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    return n * sizeof (double);
}

template <typename T>
long long DattorroReverb<T>::getWrittenSamples() const noexcept
{
    long long n = preDelayLine.getWrittenSamples() + earlyLeft.getLine().getLine().getWrittenSamples()
                  + earlyRight.getLine().getLine().getWrittenSamples();
    for (const auto& t : tank)
        n += t->getWrittenSamples();
    for (const auto& r : records)
        n += r.line->getWrittenSamples();
    return n;
}

template class DattorroReverb<double>;

//==============================================================================
template <typename T>
PlateReverb<T>::PlateReverb()
    : earlyLeft (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f)
    , earlyRight (EarlyTaps::rightMs, EarlyTaps::rightGains, 5, 44100.0f)
    , preDelayLine (reverbDelaySamples (10.0, 44100.0f), 44100.0f)
{
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = sampleRate;
    oscillator.scale = 0.5;
    oscillator.offset = 0.5;
    oscillator.setRate (5.0 * 0.1);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, sampleRate);
    for (int i = 0; i < 4; ++i)
        tank[i] =
            std::make_unique<DelayLine<double>> (reverbDelaySamples (PlateDesign::tankMs[i], sampleRate), sampleRate);
    bandwidthFilter.set (0.7585469929947761);
    dampingLeft.set (0.9995);
    dampingRight.set (0.9995);
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i] = std::make_unique<AllPassFilter<double>> (reverbDelaySamples (inputLengthsMs[i], sampleRate),
                                                                   inputGains[i], 1.0, sampleRate);
        diffusion[i] = std::make_unique<AllPassFilter<double>> (reverbDelaySamples (diffusionLengthsMs[i], sampleRate),
                                                                diffusionGains[i], 1.0, sampleRate);
    }
    updateTaps();
}

template <typename T>
void PlateReverb<T>::updateTaps()
{
    excursion = PlateDesign::outputTaps (taps, size, sampleRate);
    baseLeft = reverbDelaySamples (diffusionLengthsMs[0] * size, sampleRate) - excursion;
    baseRight = reverbDelaySamples (diffusionLengthsMs[2] * size, sampleRate) - excursion;
}

template <typename T>
void PlateReverb<T>::setSize (double x)
{
    size = clampSize (x);
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i]->line.setDelay (DelayLine<double>::Milliseconds, inputLengthsMs[i] * size);
        diffusion[i]->line.setDelay (DelayLine<double>::Milliseconds, diffusionLengthsMs[i] * size);
    }
    updateTaps();
}

template <typename T>
void PlateReverb<T>::setPreDelay (double ms)
{
    preDelay = std::max (5.0, ms);
    preDelayLine.setDelay (DelayLine<double>::Milliseconds, preDelay);
}

template <typename T>
void PlateReverb<T>::setSampleRate (float rate)
{
    const float oldRate = sampleRate;
    sampleRate = rate;
    oscillator.setSampleRate (rate);
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    preDelayLine.setSampleRate (rate);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, rate);
    for (auto& t : tank)
        t->setSampleRate (rate);

    const double c = std::max (highPassC, 1e-6);
    const float fc = static_cast<float> ((1.0 - c) / (c * 6.283185307179586 / oldRate));
    highPassC = 1.0 / (fc * 6.283185307179586 / rate + 1.0);

    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->setSampleRate (rate);
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i]->setSampleRate (rate);
        reserveFor (inputFilters[i]->line, inputLengthsMs[i], rate);
        diffusion[i]->setSampleRate (rate);
        reserveFor (diffusion[i]->line, diffusionLengthsMs[i], rate);
    }
    updateTaps();
    reset();
}

template <typename T>
void PlateReverb<T>::reset()
{
    oscillator.reset();
    earlyLeft.reset();
    earlyRight.reset();
    preDelayLine.reset();
    for (auto& t : tank)
        t->reset();
    highPassIn = highPassOut = 0.0;
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->state = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i]->reset();
        diffusion[i]->reset();
    }
    outLeft = outRight = 0.0;
}

template <typename T>
void PlateReverb<T>::processTank (double xl, double xr) noexcept
{
    const double m = oscillator.nextUnipolar();
    const double p = preDelayLine.processSample ((xl + xr) * 0.5);
    const double s = bandwidthFilter.process (p);
    highPassOut = highPassC * (highPassOut + s - highPassIn);
    highPassIn = s;
    double u = highPassOut;
    for (auto& f : inputFilters)
        u = f->step (u);

    DelayLine<double>& L1 = *tank[0];
    DelayLine<double>& L2 = *tank[1];
    DelayLine<double>& R1 = *tank[2];
    DelayLine<double>& R2 = *tank[3];
    const double cl = readDelayed (R2);
    const double cr = readDelayed (L2);

    // The first diffusion filters only update their memories; the tank reads them at the
    // modulated position.
    diffusion[0]->step (u + decay * cl);
    const double l1 = L1.processSample (readFractionalTap (diffusion[0]->line, baseLeft + excursion * m));
    L2.processSample (diffusion[1]->step (dampingLeft.process (l1) * decay));

    diffusion[2]->step (u + decay * cr);
    const double r1 = R1.processSample (readFractionalTap (diffusion[2]->line, baseRight + excursion * m));
    R2.processSample (diffusion[3]->step (dampingRight.process (r1) * decay));

    outLeft = plateOutput (taps, R1, R2, diffusion[3]->line, L1, diffusion[1]->line, L2);
    outRight = plateOutput (taps + 7, L1, L2, diffusion[1]->line, R1, diffusion[3]->line, R2);
}

template <typename T>
size_t PlateReverb<T>::getMemoryBytes() const noexcept
{
    size_t n = static_cast<size_t> (preDelayLine.getCapacity());
    for (const auto& t : tank)
        n += static_cast<size_t> (t->getCapacity());
    for (int i = 0; i < 4; ++i)
        n += static_cast<size_t> (inputFilters[i]->line.getCapacity() + diffusion[i]->line.getCapacity());
    n += 2 * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    return n * sizeof (double);
}

template class PlateReverb<double>;

} // namespace Tavrin
