#pragma once

#include <mutex>
#include <vector>

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "dsp/base/SpecializedAudioProcessor.h"

namespace Tavrin
{

template <typename T>
class KorvelIRConvolver;

// A correction filter: one IR given as samples and their rate, converted to the host rate
// by itself (magnitude kept, minimum phase rebuilt) and normalised, either to the source's
// level at 440 Hz or to an absolute sum of 4. An IR at the host rate, and the unit impulse
// at any rate, are used as they are. Loads run on the message thread while audio runs.
template <>
class KorvelIRConvolver<float> : public SpecializedAudioProcessor<float>
{
public:
    // Longest IR taken, in samples at its own rate.
    static constexpr int maximumLength = 1 << 18;

    explicit KorvelIRConvolver (bool normaliseAt440);
    ~KorvelIRConvolver() override = default;

    // Loading threads.
    void loadUnitImpulse();
    // False (and the unit impulse is used) for no samples, a rate outside 8 kHz to
    // 768 kHz or non-finite samples; longer IRs are cut to maximumLength.
    bool loadImpulseResponse (const float* samples, int count, float sampleRate);

    ConvolverDoubleBuffer& getConvolvers() noexcept { return convolvers; }

    void sampleRateChanged (float oldRate, float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    using AudioProcessor::processMono;

    // The level at the DFT bin nearest 440 Hz (Goertzel).
    static float magnitudeAt440 (const float* x, int length, float rate) noexcept;

private:
    void rebuildLocked (float hostRate);

    const bool normaliseAt440;
    ConvolverDoubleBuffer convolvers;
    std::mutex storeMutex; // loading threads and rate changes
    std::vector<float> stored;
    float storedRate = 44100.0f;
    bool storedIsUnitImpulse = true;
};

} // namespace Tavrin
