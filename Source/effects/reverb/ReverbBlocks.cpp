/*
 * Builds the parts the reverbs are made of: filters on delay lines, all-passes nested in a chain,
 * and a tapped line for early reflections. A chain starts with a pass-through element, and
 * insert() links each further one through inner, so a sample enters at index 0 and works inwards
 * until the dummy returns it. The templates are compiled here for double alone, so another sample
 * type needs its own instantiation line.
 */
#include "effects/reverb/ReverbBlocks.h"

#include <algorithm>

namespace Tavrin
{

int reverbDelaySamples (double milliseconds, float rate) noexcept
{
    // 19.7 ms at 44100 Hz is 868.77, so 869 samples. NaN fails both comparisons below and, like
    // zero, a negative time or a length beyond int, gives 1.
    const double x = std::ceil (milliseconds * static_cast<double> (rate) / 1000.0);
    return x >= 1.0 && x < 2147483647.0 ? static_cast<int> (x) : 1;
}

template <typename T>
BaseCombFilter<T>::BaseCombFilter (int delaySamples, double gainToUse, double directGainToUse, float rate)
    : line (std::max (delaySamples, 1), rate)
    , sampleRate (rate)
    , gain (gainToUse)
    , directGain (directGainToUse)
{
}

template <typename T>
NestedAllPassFilterChain<T>::ModulatedAllPassElement::ModulatedAllPassElement (int baseDelaySamples,
                                                                               int excursionSamples, double gainToUse,
                                                                               double delayedGainToUse, float rate)
    : AllPassFilter<T> (std::max (baseDelaySamples + excursionSamples, 1), gainToUse, delayedGainToUse, rate)
    , baseDelay (baseDelaySamples)
    , excursion (excursionSamples)
{
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = rate;
    oscillator.scale = 1.0;
    oscillator.offset = 0.0;
    oscillator.setRate (0.1);
}

template <typename T>
void NestedAllPassFilterChain<T>::ModulatedAllPassElement::setSampleRate (float rate)
{
    // Needs the old rate, so it comes before the base call overwrites sampleRate. The casts
    // truncate: a base delay of 100 going from 44100 to 48000 Hz is 108.84 and becomes 108.
    const float ratio = rate / this->sampleRate;
    baseDelay = std::max (0, static_cast<int> (static_cast<float> (baseDelay) * ratio));
    excursion = std::max (0, static_cast<int> (static_cast<float> (excursion) * ratio));
    AllPassFilter<T>::setSampleRate (rate);
}

template <typename T>
NestedAllPassFilterChain<T>::NestedAllPassFilterChain()
{
    elements.insert (0, new DummyElement());
}

template <typename T>
bool NestedAllPassFilterChain<T>::insert (int index, Element* element)
{
    // The upper limit is the dummy's own index, so nothing can go behind it and each real element
    // has an inner one to call.
    index = std::clamp (index, 0, elements.size() - 1);
    element->inner = elements[index];
    if (! elements.insert (index, element))
        return false;
    // Relinked only once the array has taken the element, so a failed insertion leaves the
    // existing links as they were.
    if (index > 0)
        elements[index - 1]->inner = element;
    return true;
}

template class BaseCombFilter<double>;
template class NestedAllPassFilterChain<double>;

//==============================================================================
EarlyReflections::EarlyReflections (const double* tapMs, const double* tapGains, int numTaps, float rate)
{
    count = std::min (numTaps, maximumTaps);
    for (int i = 0; i < count; ++i)
    {
        ms[i] = tapMs[i];
        gains[i] = tapGains[i];
    }
    lowPass.rate = rate;
    lowPass.set (0.12470798082478986);
    build (rate);
}

void EarlyReflections::build (float rate)
{
    // Room for the longest tap, not a whole second: the taps never move.
    double longest = 1.0;
    // The extra millisecond keeps the last tap inside the line: 67.1 ms asks for 68.1 ms, 3004
    // samples at 44100 Hz.
    for (int i = 0; i < count; ++i)
        longest = std::max (longest, ms[i] + 1.0);
    line = std::make_unique<FractionalTappedDelayLine<double>> (reverbDelaySamples (longest, rate), rate);
    for (int i = 0; i < count; ++i)
        line->addTap (ms[i], gains[i]);
}

void EarlyReflections::setSampleRate (float rate)
{
    build (rate);
    lowPass.setSampleRate (rate);
}

} // namespace Tavrin
