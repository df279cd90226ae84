/*
 * Converts durations to sample counts and changes the sample rate or block size in a fixed order:
 * ignore an equal value, validate, store, then call the hooks, which therefore already see the new
 * value in the getters.
 */
#include "dsp/base/AudioComponent.h"

#include <cmath>
#include <limits>

namespace Tavrin
{

int32_t millisecondsToSamples (double rate, double milliseconds) noexcept
{
    // Rounds up so that a short length is not lost: 0.1 ms at 44100 Hz is 4.41 samples and gives
    // 5.
    const double samples = std::ceil (rate * milliseconds / 1000.0);
    if (! (samples > 0.0)) // also NaN
        return 0;
    if (samples >= static_cast<double> (std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t> (samples);
}

void AudioComponent::setSampleRate (float newRate)
{
    if (newRate == sampleRate)
        return;
    if (validateSampleRate (newRate).failed())
        return;
    const float oldRate = sampleRate;
    sampleRate = newRate;
    sampleRateChanged (newRate);
    sampleRateChanged (oldRate, newRate);
}

void AudioComponent::setMaximumBlockSize (int newSize)
{
    if (newSize == maximumBlockSize)
        return;
    if (validateBlockSize (newSize).failed())
        return;
    const int oldSize = maximumBlockSize;
    maximumBlockSize = newSize;
    blockSizeChanged (newSize);
    blockSizeChanged (oldSize, newSize);
}

// The base accepts every value; a subclass overrides this to refuse some.
Result AudioComponent::validateSampleRate (float) { return Result::ok(); }

Result AudioComponent::validateBlockSize (int) { return Result::ok(); }

} // namespace Tavrin
