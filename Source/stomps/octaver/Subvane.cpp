#include "stomps/octaver/Subvane.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

namespace
{
struct Quality
{
    int frame, hop, padding;
};

Quality qualityFor (const Variant& value)
{
    if (value.isString())
    {
        if (value.getString() == Subvane::mediumQuality())
            return { 2048, 256, 4 };
        if (value.getString() == Subvane::highQuality())
            return { 4096, 1024, 1 };
    }
    return { 1024, 128, 4 };
}

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

const String& Subvane::algorithmKey()
{
    static const String key ("Algorithm");
    return key;
}

const String& Subvane::lowQuality()
{
    static const String value ("DaridOziz LQ / LL");
    return value;
}

const String& Subvane::mediumQuality()
{
    static const String value ("DaridOziz MQ / ML");
    return value;
}

const String& Subvane::highQuality()
{
    static const String value ("DaridOziz HQ / HL");
    return value;
}

Subvane::Subvane (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
    , vocoders { PhaseLockedVocoder<double> (1024, 128, 4, 44100.0f),
                 PhaseLockedVocoder<double> (1024, 128, 4, 44100.0f) }
{
    for (auto& v : vocoders)
        v.prepare();
    latencies[0] = latencies[1] = vocoders[0].getLatency();
    sizeDryLine();
    addStatusParameter (1.0f);
    addParameter (Shift, "Shift", ParameterRange (-12.0f, 0.0f), 1.0f);
    addParameter (SemitoneMode, "Semitone Mode", ParameterRange (0.0f, 1.0f), 1.0f);
    addParameter (Dry, "Dry", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (Wet, "Wet", ParameterRange (0.0f, 1.0f), 1.0f);
    addMetadata (algorithmKey(), Variant (lowQuality()));
    refreshAll();
}

float Subvane::getSemitones() const
{
    if (getParameterValue (SemitoneMode) >= 0.5f)
    {
        const int k = static_cast<int> (getParameterValue (Shift) * 13.0f);
        return static_cast<float> (k - 12 - (k >= 13 ? 1 : 0));
    }
    return getParameterRealValue (Shift);
}

void Subvane::sizeDryLine()
{
    // The longest latency any quality has at this rate: the high quality's frame and hop.
    const int e = std::max (1, static_cast<int> (getSampleRate() / 44100.0f));
    const int capacity = nextPowerOfTwo ((4096 + 1024) * e);
    if (static_cast<int> (dryLine.size()) != capacity)
        dryLine.assign (static_cast<std::size_t> (capacity), 0.0);
    else
        std::fill (dryLine.begin(), dryLine.end(), 0.0);
    dryWrite = 0;
}

void Subvane::setUp()
{
    std::lock_guard<std::mutex> lock (setUpMutex);
    const Quality q = qualityFor (getMetadataValue (algorithmKey()));
    PhaseLockedVocoder<double> fresh (q.frame, q.hop, q.padding, getSampleRate());
    fresh.prepare();
    fresh.setMaximumBlockSize (recordedBlockSize);
    fresh.setPitchRatio (ratio.load (std::memory_order_relaxed));

    // Take back a hand-over the audio thread has not picked up yet; then the vocoder that is
    // not current is ours until we hand it over.
    uint32_t state = handOver.load (std::memory_order_acquire);
    while ((state & pendingBit) != 0
           && ! handOver.compare_exchange_weak (state, state & ~pendingBit, std::memory_order_acq_rel))
    {
    }
    const int standby = static_cast<int> ((state & indexBit) ^ 1u);
    vocoders[standby] = fresh;
    latencies[standby] = fresh.getLatency();
    latestLatency.store (latencies[standby]);
    handOver.fetch_or (pendingBit, std::memory_order_release);
}

void Subvane::processMono (const double* input, double* output, int n)
{
    uint32_t state = handOver.load (std::memory_order_acquire);
    if ((state & pendingBit) != 0)
    {
        // Switch to the new vocoder and clear the request in one step; the old one is the
        // writer's from here on. Only if the request is still there: a writer that took it
        // back since the load is filling that vocoder again.
        const uint32_t switched = (state & ~pendingBit) ^ indexBit;
        if (handOver.compare_exchange_strong (state, switched, std::memory_order_acq_rel))
        {
            currentIndex = static_cast<int> (switched & indexBit);
            dryDelay = latencies[currentIndex];
            appliedRatio = -1.0;
        }
    }
    auto& vocoder = vocoders[currentIndex];
    const double r = ratio.load (std::memory_order_relaxed);
    if (r != appliedRatio)
    {
        vocoder.setPitchRatio (r);
        appliedRatio = r;
    }

    const int mask = static_cast<int> (dryLine.size()) - 1;
    dryRamp.setTarget (dryLevel.load (std::memory_order_relaxed));
    wetRamp.setTarget (wetLevel.load (std::memory_order_relaxed));
    for (int done = 0; done < n;)
    {
        const int count = std::min (n - done, dryInput.getSize());
        double* dryBlock = dryInput.getBuffer (0);
        // The dry signal through a delay equal to the vocoder's latency.
        for (int i = 0; i < count; ++i)
        {
            dryLine[static_cast<std::size_t> (dryWrite)] = input[done + i];
            dryBlock[i] = dryLine[static_cast<std::size_t> ((dryWrite - dryDelay) & mask)];
            dryWrite = (dryWrite + 1) & mask;
        }
        vocoder.processBlock (input + done, output + done, count);
        for (int i = 0; i < count; ++i)
            output[done + i] = output[done + i] * wetRamp.next() + dryBlock[i] * dryRamp.next();
        done += count;
    }
}

void Subvane::sampleRateChanged (float newRate)
{
    dryRamp.setSampleRate (static_cast<double> (newRate));
    wetRamp.setSampleRate (static_cast<double> (newRate));
    sizeDryLine();
    setUp();
}

void Subvane::blockSizeChanged (int newSize)
{
    if (newSize > dryInput.getCapacity())
        dryInput.resize (newSize);
    recordedBlockSize = newSize;
    setUp();
}

void Subvane::reset()
{
    vocoders[currentIndex].reset();
    std::fill (dryLine.begin(), dryLine.end(), 0.0);
    dryRamp.setTarget (dryLevel.load (std::memory_order_relaxed));
    wetRamp.setTarget (wetLevel.load (std::memory_order_relaxed));
    dryRamp.settle();
    wetRamp.settle();
}

void Subvane::parameterChanged (int index, float value)
{
    switch (index)
    {
        case Status: applyStatus (value); break;
        case Shift:
        case SemitoneMode:
            ratio.store (static_cast<double> (std::exp2 (getSemitones() / 12.0f)), std::memory_order_relaxed);
            break;
        case Dry: dryLevel.store (static_cast<double> (value), std::memory_order_relaxed); break;
        case Wet: wetLevel.store (static_cast<double> (value), std::memory_order_relaxed); break;
        default: break;
    }
}

Result Subvane::canSetMetadata (const String& key, const Variant& value)
{
    if (key == algorithmKey() && value.isString())
        return Result::ok();
    return Result::fail();
}

void Subvane::metadataChanged (const String&, const Variant&) { setUp(); }

} // namespace Tavrin
