#pragma once

#include <cstdint>

#include "core/text/Result.h"

namespace Tavrin
{

// A length in milliseconds as samples at rate: ceil (rate * ms / 1000), computed in double.
// Negative or non-finite lengths give 0; lengths beyond int32 are clamped.
int32_t millisecondsToSamples (double rate, double milliseconds) noexcept;

// Root of every piece of audio processing: a sample rate and a maximum block size, both
// checked before they are taken, with hooks for the subclass when they change.
class AudioComponent
{
public:
    AudioComponent() noexcept = default;
    explicit AudioComponent (float initialSampleRate) noexcept : sampleRate (initialSampleRate) {}
    virtual ~AudioComponent() = default;

    // An equal rate does nothing; a refused one keeps the old rate.
    virtual void setSampleRate (float newRate);
    // An equal size does nothing; a refused one keeps the old size.
    virtual void setMaximumBlockSize (int newSize);

    virtual void requestReset() { reset(); }
    virtual void requestStateCopy (const AudioComponent& source) { copyStateFrom (source); }

    virtual Result validateSampleRate (float rate);
    virtual Result validateBlockSize (int size);

    virtual void sampleRateChanged (float newRate) {}
    virtual void sampleRateChanged (float oldRate, float newRate) {}
    virtual void blockSizeChanged (int newSize) {}
    virtual void blockSizeChanged (int oldSize, int newSize) {}
    // Clears the signal state (filter memories, delay lines, envelopes).
    virtual void reset() {}
    // Takes over the signal state of a twin component.
    virtual void copyStateFrom (const AudioComponent& source) {}

    float getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

protected:
    float sampleRate = 44100.0f;
    int32_t maximumBlockSize = 0;
};

} // namespace Tavrin
