/*
 * Plays a block through the grid cabinet and then blends in a short angle filter. The cabinet
 * writes to output, the filter's result goes to scratch, and the two are mixed back into output.
 * At a blend of zero the filter usually just records the block, so its history stays current. A
 * worker serves the cabinet's rebuilds: rate and block size changes start it, and release and the
 * destructor stop it.
 */
#include "cabinet/stages/KorvelIRPostProcessor.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "cabinet/model/BuiltInCabinet.h"
#include "cabinet/model/CabinetModel.h"

namespace Tavrin
{

namespace
{
struct SampleKinds
{
    bool negativeZero = false;
    bool wild = false; // not finite, or so large that the angle filter's sums could overflow
};

SampleKinds kindsOf (const float* x, int n) noexcept
{
    constexpr uint32_t negativeZero = 0x80000000u;
    // With the sign bit masked off, float bits order as integers and infinity and NaN lie above
    // every finite value, so one comparison finds all wild samples.
    constexpr uint32_t largestTame = std::bit_cast<uint32_t> (1.0e20f);
    uint32_t zeros = 0, wild = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto bits = std::bit_cast<uint32_t> (x[i]);
        zeros |= static_cast<uint32_t> (bits == negativeZero);
        wild |= static_cast<uint32_t> ((bits & 0x7fffffffu) > largestTame);
    }
    return { zeros != 0, wild != 0 };
}
} // namespace

KorvelIRPostProcessor<float>::KorvelIRPostProcessor()
    : SpecializedAudioProcessor<float> (1, 1, 44100.0f)
    , cabinet (std::make_unique<Quorel> (BuiltInCabinet::get().grid))
{
    scratch.ensureCapacity (512);
    cabinet->setRebuildWorker (&worker);
    loadAngleFilter (44100.0f);
}

// The cabinet lets go of the worker before it stops, so it holds no pointer to a stopped one.
KorvelIRPostProcessor<float>::~KorvelIRPostProcessor()
{
    cabinet->setRebuildWorker (nullptr);
    worker.stop();
}

void KorvelIRPostProcessor<float>::release() { worker.stop(); }

void KorvelIRPostProcessor<float>::loadAngleFilter (float rate)
{
    const auto& taps = angleFilterTaps();
    const int n = static_cast<int> (taps.size());
    if (rate == 44100.0f)
    {
        angleFilter.load (taps.data(), n, 1e-6f);
        return;
    }
    // Rounded up to cover the whole response: 138 taps become 151 at 48 kHz.
    const int m = static_cast<int> (std::ceil (static_cast<double> (n) * rate / 44100.0));
    std::vector<float> converted (static_cast<std::size_t> (m));
    resampleImpulseResponse (taps.data(), n, converted.data(), m, 44100.0f, rate);
    // More taps per second would add up to a higher gain; at 48 kHz the factor 0.91875 evens that
    // out.
    const float scale = 44100.0f / rate;
    for (float& v : converted)
        v *= scale;
    angleFilter.load (converted.data(), m, 1e-6f);
}

void KorvelIRPostProcessor<float>::sampleRateChanged (float newRate)
{
    loadAngleFilter (newRate);
    cabinet->setSampleRate (newRate);
    worker.start();
}

void KorvelIRPostProcessor<float>::blockSizeChanged (int newSize)
{
    angleFilter.setBlockSize (newSize);
    scratch.ensureCapacity (newSize);
    cabinet->setMaximumBlockSize (newSize);
    worker.start();
}

void KorvelIRPostProcessor<float>::reset()
{
    angleFilter.reset();
    angleHistoryWild = false;
    cabinet->reset();
}

void KorvelIRPostProcessor<float>::processMono (const float* input, float* output, int numSamples)
{
    cabinet->processFloatMono (input, output, numSamples);
    if (angleFilter.commit())
        angleHistoryWild = false; // a new convolver starts from silence
    const float a = getAngleBlend();
    const SampleKinds kinds = kindsOf (output, numSamples);
    // Stays set after the wild block has passed, because the filter's history may still hold such
    // samples; a reset or a new convolver clears it.
    angleHistoryWild = angleHistoryWild || kinds.wild;
    // At blend +0 the mix s * 0 + y * 1 is y for every finite s, but a -0 takes the sign of
    // s: the filter then only takes in the block, so a later blend finds it where it would be.
    if (std::bit_cast<uint32_t> (a) == 0u && ! kinds.negativeZero && ! angleHistoryWild)
    {
        angleFilter.record (output, numSamples);
        return;
    }
    float* s = scratch.data();
    // Works in pieces that fit scratch: 1200 samples with a capacity of 512 run as 512, 512 and
    // 176. The capacity must not be zero, or the loop would not advance.
    for (int start = 0; start < numSamples; start += scratch.capacity())
    {
        const int n = std::min (scratch.capacity(), numSamples - start);
        float* y = output + start;
        angleFilter.process (y, s, n);
        // y still holds the cabinet's output here, so a blend of 0.25 gives a quarter filtered and
        // three quarters direct.
        for (int i = 0; i < n; ++i)
            y[i] = s[i] * a + y[i] * (1.0f - a);
    }
}

} // namespace Tavrin
