/*
 * Makes a stereo pair from one input channel. Two all-pass chains turn the signal into versions
 * with different phase, one of which is delayed as the double; a mid/side mix then sets spread and
 * balance, two opposed shelving filters tilt the sides, and a slowly moving tap makes the right
 * side waver. GuitarDoubler maps its parameters onto the fields and setters of this effect and
 * hands it the audio blocks.
 */
#include "effects/modulation/GuitarDoubler.h"

#include "effects/FractionalTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tavrin
{

// The literals are rounded to float before being widened, so dropping the f suffix would change
// the values slightly. All of them lie below 1, which keeps each section's recursion stable.
template <typename T>
const double DoublerEffect<T>::chainA[numSections] = { (double)0.999533594f, (double)0.997023106f, (double)0.991184056f,
                                                       (double)0.975597084f, (double)0.933889449f, (double)0.827559352f,
                                                       (double)0.59095794f,  (double)0.21985206f };

template <typename T>
const double DoublerEffect<T>::chainB[numSections] = { (double)0.998478413f, (double)0.994786084f, (double)0.985287189f,
                                                       (double)0.95971632f,  (double)0.892466605f, (double)0.729672432f,
                                                       (double)0.413200825f, (double)0.0619900785f };

namespace
{

// Sections (z^-2 - c) / (1 - c z^-2) in turn.
template <int N>
inline double allPassChain (const double (&c)[N], double (&s)[N][2], double x) noexcept
{
    for (int k = 0; k < N; ++k)
    {
        // The two state slots form a two-sample delay, so s[k][1] must take the old s[k][0] before
        // that is overwritten. With c = 0.5 an impulse of 1 gives -0.5, 0, 0.75, 0, 0.375: the
        // phase changes, but the total energy stays 1.
        const double y = -c[k] * x + s[k][1];
        s[k][1] = s[k][0];
        s[k][0] = c[k] * y + x;
        x = y;
    }
    return x;
}

} // namespace

template <typename T>
DoublerEffect<T>::DoublerEffect() : doublingLine (4410, 44100.0f)
                                  , wobbleLine (46, 44100.0f)
{
    // At 44100 Hz a millisecond is 44.1 samples. The reservation covers the longest doubling
    // delay, rounded up, with one sample to spare.
    doublingLine.reserve ((int)std::ceil (maximumDoublingMs * 44.1) + 1);
    wobbleLine.reserve (46);
    for (auto* f : { &filter1, &filter2 })
    {
        f->type = RBJFilter<T, TDFII>::HighShelf;
        f->frequency = 700.0;
        f->Q = 0.7071067811865476;
        f->gain = 0.0;
        f->outputGain = 0.0;
        f->enabled = true;
        f->updateCoefficients();
    }
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = 44100.0f;
    oscillator.scale = 0.5;
    oscillator.offset = 0.5;
    oscillator.setRate (2.0);
}

template <typename T>
void DoublerEffect<T>::process (const T* input, T* outLeft, T* outRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double x = input[i];
        // Chain A is used one sample late: the value from the previous sample is taken before the
        // new one replaces it.
        const double a = chainADelay;
        chainADelay = allPassChain (chainA, statesA, x);
        const double b = allPassChain (chainB, statesB, x);
        const double bd = doublingLine.processSample (b);

        // With spread 0.5 the sum m + s is a and the difference m - s is bd, so each side carries
        // one voice. At 0.6 they become a - 0.2 bd and bd - 0.2 a, which widens the image. Balance
        // 0.5 gives both sides a gain of 1.
        const double m = (1.0 - spread) * (a + bd);
        const double s = spread * (a - bd);
        double l = (m + s) * 2.0 * balance;
        double r = (m - s) * 2.0 * (1.0 - balance);
        l = filter1.processSample (l);
        r = filter2.processSample (r);

        // The wobble tap sits (D - 1)(1 - u) samples behind the sample just written.
        wobbleLine.processSample (r);
        const int D = wobbleLine.getDelaySamples();
        const double u = oscillator.nextUnipolar();
        // A distance of 1 is the sample just written. With D = 46 the tap runs from 46 at u = 0
        // through 23.5 at u = 0.5 to 1 at u = 1.
        r = readFractionalTap (wobbleLine, D - u * (D - 1));

        // The outputs are written after input[i] has been read, so either may share the input's
        // buffer.
        outLeft[i] = (T)l;
        outRight[i] = (T)r;
    }
}

// Tilts the sides in opposite directions. Taking half the shelf gain off the output centres the
// tilt: at 1 dB the left highs rise by 0.5 dB and its lows drop by 0.5 dB, and the right does the
// reverse.
template <typename T>
void DoublerEffect<T>::setFocus (double dB)
{
    filter1.gain = dB;
    filter1.updateCoefficients();
    filter1.outputGain = -dB / 2.0;
    filter1.updateCoefficients();
    filter2.gain = -dB;
    filter2.updateCoefficients();
    filter2.outputGain = dB / 2.0;
    filter2.updateCoefficients();
}

template <typename T>
void DoublerEffect<T>::setSampleRate (float rate)
{
    // The all-pass coefficients are constants and stay as they are, so the chains' phase curves
    // shift in frequency with the rate.
    doublingLine.setSampleRate (rate);
    filter1.setSampleRate (rate);
    filter2.setSampleRate (rate);
    oscillator.setSampleRate (rate);
    wobbleLine.setSampleRate (rate);
}

template <typename T>
void DoublerEffect<T>::reset()
{
    doublingLine.reset();
    filter1.reset();
    filter2.reset();
}

template class DoublerEffect<double>;

//==============================================================================
GuitarDoubler::GuitarDoubler (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 2, 2)
{
    addStatusParameter (1.0f);
    // Tightness and Balance have negative ranges, and parameterChanged flips their sign: -36 to
    // -22 means 36 down to 22 ms, so a higher setting is a shorter, tighter delay.
    addParameter (Tightness, "Tightness", ParameterRange (-36.0f, -22.0f), 0.5f);
    addParameter (Spread, "Spread", ParameterRange (0.5f, 0.6f), 0.5f);
    addParameter (Balance, "Balance", ParameterRange (-0.55f, -0.45f), 0.5f);
    addParameter (Focus, "Focus", ParameterRange (-1.0f, 1.0f), 0.5f);
    addParameter (Stability, "Stability", ParameterRange (0.5f, 1.0f), 0.5f);
    refreshAll();
}

void GuitarDoubler::parameterChanged (int index, float v)
{
    const double r = getParameterRealValue (index);
    switch (index)
    {
        case Status: applyStatus (v); break;
        case Tightness: effect.setDoublingDelayMs (-r); break;
        case Spread: effect.spread = std::clamp (r, 0.0, 1.0); break;
        case Balance: effect.balance = std::clamp (-r, 0.0, 1.0); break;
        case Focus: effect.setFocus (r); break;
        case Stability:
        {
            // Equal scale and offset keep the bottom of the sweep at 0 and put its top at 1 - r.
            // Full stability holds the wobble tap still at its longest distance; 0.5 lets u rise
            // to 0.5.
            const float s = (1.0f - std::clamp ((float)r, 0.0f, 1.0f)) * 0.5f;
            effect.oscillator.scale = effect.oscillator.offset = s;
            break;
        }
        default: break;
    }
}

void GuitarDoubler::sampleRateChanged (float newRate) { effect.setSampleRate (newRate); }

void GuitarDoubler::reset() { effect.reset(); }

void GuitarDoubler::processMono (const double* input, double* output, int n)
{
    // With a single output there is no pair to build, so the input passes unchanged and the
    // effect's state does not advance. memmove allows overlapping buffers, and the test on n keeps
    // a negative count from becoming a huge size.
    if (input != output && n > 0)
        std::memmove (output, input, sizeof (double) * (size_t)n);
}

void GuitarDoubler::processMonoToStereo (const double* input, double* left, double* right, int n)
{
    effect.process (input, left, right, n);
}

void GuitarDoubler::processStereo (const double* inLeft, const double*, double* outLeft, double* outRight, int n)
{
    // The double is built from the left input alone; the right one is not used.
    effect.process (inLeft, outLeft, outRight, n);
}

} // namespace Tavrin
