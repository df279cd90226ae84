/*
 * Keeps the loaded IR at its own rate and derives from it the version the convolvers play at the
 * host rate. IR loads and rate changes meet in rebuildLocked, with storeMutex already held by the
 * caller, so each new host rate starts from the source and not from an earlier conversion. Audio
 * blocks do not take that mutex: they commit and process the double buffer.
 */
#include "cabinet/convolver/KorvelIRConvolver.h"

#include <cmath>

#include "cabinet/convolver/MinimumPhase.h"

namespace Tavrin
{

KorvelIRConvolver<float>::KorvelIRConvolver (bool normalise)
    : SpecializedAudioProcessor<float> (1, 1, 44100.0f)
    , normaliseAt440 (normalise)
    , stored (unitImpulse, unitImpulse + unitImpulseLength)
{
}

float KorvelIRConvolver<float>::magnitudeAt440 (const float* x, int length, float rate) noexcept
{
    if (length <= 0 || ! (rate > 0.0f))
        return 0.0f;
    // Rounds to the nearest bin: 4410 samples at 44100 Hz give 44.5, cut to 44, which is exactly
    // 440 Hz. At that rate 50 samples or fewer give bin 0, and the result is the size of the plain
    // sum.
    const int k = static_cast<int> (440.0f * static_cast<float> (length) / rate + 0.5f);
    const float w = static_cast<float> (k) * 6.2831855f / static_cast<float> (length);
    const float c = std::cos (w);
    float s1 = 0.0f, s2 = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float s = x[i] + 2.0f * c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const float sn = std::sin (w) * s2;
    const float cs = s1 - c * s2;
    return std::sqrt (sn * sn + cs * cs);
}

void KorvelIRConvolver<float>::loadUnitImpulse()
{
    std::lock_guard<std::mutex> lock (storeMutex);
    stored.assign (unitImpulse, unitImpulse + unitImpulseLength);
    storedRate = getSampleRate();
    storedIsUnitImpulse = true;
    convolvers.loadUnitImpulse();
}

bool KorvelIRConvolver<float>::loadImpulseResponse (const float* samples, int count, float rate)
{
    bool usable = samples != nullptr && count > 0 && std::isfinite (rate) && rate >= 8000.0f && rate <= 768000.0f;
    for (int i = 0; usable && i < count; ++i)
        usable = std::isfinite (samples[i]);
    if (! usable)
    {
        // loadUnitImpulse locks storeMutex itself, so it has to be called before the lock below is
        // taken. One non-finite sample rejects the whole IR, even past the cut.
        loadUnitImpulse();
        return false;
    }
    std::lock_guard<std::mutex> lock (storeMutex);
    stored.assign (samples, samples + std::min (count, maximumLength));
    storedRate = rate;
    storedIsUnitImpulse = false;
    rebuildLocked (getSampleRate());
    return true;
}

void KorvelIRConvolver<float>::rebuildLocked (float hostRate)
{
    const int n = static_cast<int> (stored.size());
    if (storedIsUnitImpulse || storedRate == hostRate)
    {
        convolvers.load (stored.data(), n, storedIsUnitImpulse ? 0.0f : 1e-6f);
        return;
    }

    const int m = static_cast<int> (std::ceil (hostRate * static_cast<float> (n) / storedRate));
    std::vector<float> converted (static_cast<std::size_t> (std::max (m, 1)));
    if (! resampleImpulseResponseMinimumPhase (stored.data(), n, converted.data(), m, storedRate, hostRate))
    {
        // The stored IR is kept on failure, so a later rate change tries it again.
        convolvers.loadUnitImpulse();
        return;
    }

    float scale = 1.0f;
    if (normaliseAt440)
    {
        // The converter scales levels by the rate ratio: from 44.1 to 88.2 kHz the result is about
        // twice the source, so scale comes out near 0.5.
        const float source = magnitudeAt440 (stored.data(), n, storedRate);
        const float result = magnitudeAt440 (converted.data(), m, hostRate);
        if (result > 1e-12f && std::isfinite (source / result))
            scale = source / result;
    }
    else
    {
        double sum = 0.0;
        for (float v : converted)
            sum += std::fabs (v);
        // An absolute sum of 8 gives a scale of 0.5; a nearly silent result keeps a scale of 1.
        if (sum > 1e-12)
            scale = static_cast<float> (4.0 / sum);
    }
    for (float& v : converted)
        v *= scale;
    convolvers.load (converted.data(), m, 1e-6f);
}

void KorvelIRConvolver<float>::sampleRateChanged (float, float newRate)
{
    std::lock_guard<std::mutex> lock (storeMutex);
    rebuildLocked (newRate);
}

void KorvelIRConvolver<float>::blockSizeChanged (int newSize) { convolvers.setBlockSize (newSize); }

void KorvelIRConvolver<float>::reset() { convolvers.reset(); }

void KorvelIRConvolver<float>::processMono (const float* input, float* output, int numSamples)
{
    convolvers.commit();
    convolvers.process (input, output, numSamples);
}

} // namespace Tavrin
