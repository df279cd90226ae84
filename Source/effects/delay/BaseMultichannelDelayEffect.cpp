/*
 * Keeps N delay lines at one common length, taken either from a time in milliseconds or from a
 * note division at the current tempo, and holds the feedback, wet and dry gains for a derived
 * effect to use in its own processing. Parameter and tempo changes come in through
 * parameterChanged and tempoChanged, and bpmSync decides which of the two sources counts. Both
 * sources end in setDelaySamples, which also recomputes how long the tail rings.
 */
#include "effects/delay/BaseMultichannelDelayEffect.h"

#include "effects/NormalisedIndex.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

namespace
{
// A length in samples that is not positive, not finite or not below 2^31 counts as 0.
int samplesOrZero (double x) noexcept
{
    // Rounding up comes first, so 4410.2 counts as 4411. NaN fails both comparisons and so never
    // reaches the cast, which is undefined for values an int cannot hold.
    x = std::ceil (x);
    return x > 0.0 && x < 2147483648.0 ? static_cast<int> (x) : 0;
}
} // namespace

// Each plain length sits between its triplet, 2/3 of it, and its dotted form, 3/2 of it: 1/4 has
// 1/6 before it and 3/8 after. The order is by name, not by length, as 1/32 D (3/64) is longer
// than the 1/16 T (1/24) that follows it.
template <typename T, int N>
const float BaseMultichannelDelayEffect<T, N>::tempoDivisions[numTempoDivisions] = {
    1.0f / 48.0f, 1.0f / 32.0f, 3.0f / 64.0f, 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f,
    1.0f / 8.0f,  3.0f / 16.0f, 1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f,
    3.0f / 4.0f,  2.0f / 3.0f,  1.0f,         3.0f / 2.0f,  4.0f / 3.0f,  2.0f,         3.0f
};

// Must keep the order of tempoDivisions, since one index serves both tables.
template <typename T, int N>
const char* const BaseMultichannelDelayEffect<T, N>::tempoDivisionLabels[numTempoDivisions] = {
    "1/32 T", "1/32",  "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
    "1/4 D",  "1/2 T", "1/2",    "1/2 D",  "1 T",  "1",      "1 D",   "2 T", "2",     "2 D"
};

template <typename T, int N>
BaseMultichannelDelayEffect<T, N>::BaseMultichannelDelayEffect (const String& name, int parameterCount,
                                                                double minimumDelayMs, double maximumDelayMsToUse,
                                                                float rate, double maximumSyncedDelayMsToUse)
    : TailSpilloverProcessor (name, parameterCount, N, N, TailSpillover, rate)
    , maximumDelayMs (std::max (maximumDelayMsToUse, 0.0))
    , maximumSyncedDelayMs (std::max (maximumSyncedDelayMsToUse, 0.0))
{
    const int initial = std::max (1, samplesOrZero (static_cast<double> (rate) * maximumDelayMs / 1000.0));
    for (auto& line : lines)
    {
        line = std::make_unique<DelayLine<T>> (initial, rate);
        // The line starts at the timed maximum, but the reservation covers the longer of the timed
        // and the synced one. The lines must exist before the parameters are refreshed, because
        // setDelaySamples and updateTailLength dereference them.
        line->reserve (maximumDelayAtCurrentRate());
    }

    const ParameterRange unit (0.0f, 1.0f);
    addStatusParameter (1.0f);
    addParameter (DelayTime, "Delay Time",
                  ParameterRange (static_cast<float> (minimumDelayMs), static_cast<float> (maximumDelayMs)), 0.5f);
    addParameter (DelayTempo, "Delay Tempo", unit, 0.5f);
    addParameter (BpmSync, "BPM Sync", unit, 0.0f);
    addParameter (Feedback, "Feedback", unit, 0.5f);
    addParameter (DryLevel, "Dry Level", unit, 1.0f);
    addParameter (WetLevel, "Wet Level", unit, 0.5f);
    addParameter (TailSpillover, "Tail Spillover", unit, 0.0f);
    // While this constructor runs, a virtual call stops at this class's parameterChanged. A
    // derived class therefore refreshes again after adding its own parameters.
    refreshAll();
}

template <typename T, int N>
int BaseMultichannelDelayEffect<T, N>::maximumDelayAtCurrentRate() const noexcept
{
    const double ms = std::max (maximumDelayMs, maximumSyncedDelayMs);
    return std::max (1, samplesOrZero (static_cast<double> (sampleRate) * ms / 1000.0));
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::setDelaySamples (int n)
{
    n = std::max (n, 0);
    for (auto& line : lines)
        if (line->getDelaySamples() != n)
            line->setDelaySamples (n); // clamped to the reservation
    updateTailLength();
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::updateDelayFromTime()
{
    const float ms = getParameterRange (DelayTime).proportionToValue (getParameterValue (DelayTime));
    setDelaySamples (samplesOrZero (static_cast<double> (ms * sampleRate / 1000.0f)));
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::updateDelayFromTempo()
{
    const int index = indexFromNormalised (getParameterValue (DelayTempo), numTempoDivisions);
    // At 120 beats per minute a whole note lasts 60000 / 120 * 4 = 2000 ms, so the 1/4 entry gives
    // 500 ms, or 24000 samples at 48000 Hz. A tempo of 0 makes the length infinite, which
    // samplesOrZero turns into 0.
    const float whole = 60000.0f / getTempo() * 4.0f;
    const double n = static_cast<double> (sampleRate) * static_cast<double> (whole)
                     * static_cast<double> (tempoDivisions[index]) / 1000.0;
    setDelaySamples (std::min (samplesOrZero (n), maximumDelayAtCurrentRate()));
}

// Counts the passes until an echo that starts at the wet level has faded to 0.000001. With wet and
// feedback both 0.5, each pass multiplies by 0.495, so 19 passes make repeats 20, and a 500 ms
// delay gives 4 * 500 * 20 = 40000 ms. The result is capped at two minutes.
template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::updateTailLength()
{
    const float w = static_cast<float> (wet);
    const float g = static_cast<float> (feedback);
    int repeats = 1;
    if (w > 0.000001f)
    {
        float e = w;
        // Ends only while the factor stays below 1. At the 0.98 cap that parameterChanged puts on
        // the feedback it is 0.9702, so e still shrinks.
        do
        {
            e *= g * 0.99f;
            ++repeats;
        } while (e > 0.000001f);
    }
    const float d = std::max (0.0f, static_cast<float> (lines[0]->getDelaySamples()) / sampleRate * 1000.0f);
    const float tailMs = std::min (120000.0f, 4.0f * d * static_cast<float> (repeats));
    setTailLength (samplesOrZero (static_cast<double> (tailMs) * getTailLengthRate() / 1000.0));
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::parameterChanged (int index, float v)
{
    switch (index)
    {
        case Status: applyStatusWithSpillover (v); break;
        // With sync on, a new time has no effect on the lines yet; switching sync off reads the
        // stored parameter again. The tempo division waits in the same way while sync is off.
        case DelayTime:
            if (! bpmSync)
                updateDelayFromTime();
            break;
        case DelayTempo:
            if (bpmSync)
                updateDelayFromTempo();
            break;
        case BpmSync:
            bpmSync = v >= 0.5f;
            if (bpmSync)
                updateDelayFromTempo();
            else
                updateDelayFromTime();
            break;
        case Feedback:
            feedback = std::clamp (static_cast<double> (v), 0.0, maximumFeedbackGain);
            updateTailLength();
            break;
        case DryLevel: dry = getParameterRange (DryLevel).proportionToValue (v); break;
        case WetLevel:
            wet = getParameterRange (WetLevel).proportionToValue (v);
            updateTailLength();
            break;
        default: break;
    }
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::tempoChanged (float)
{
    if (bpmSync)
        updateDelayFromTempo();
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::sampleRateChanged (float, float newRate)
{
    for (auto& line : lines)
        line->setSampleRate (newRate); // keeps the delay's and the reservation's duration
}

template <typename T, int N>
void BaseMultichannelDelayEffect<T, N>::reset()
{
    for (auto& line : lines)
        line->reset();
}

// The member definitions are in this source file, so another N needs its own instantiation here to
// link.
template class BaseMultichannelDelayEffect<double, 2>;

} // namespace Tavrin
