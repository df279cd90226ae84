/*
 * Loads an audio file, converts its first channel to the player's sample rate and plays it from
 * one of two swapped buffers. prepareSample fills the spare buffer and marks it pending;
 * takePending makes it current and keeps the old one as the next spare, so loading leaves the
 * buffer being read alone until the swap. Length and region bounds are kept in samples beside the
 * rate they were counted at, which lets a rate change recount them before the sample is built
 * again.
 */
#include "neural_tracer/player/AudioPlayerMono.h"

#include <cmath>
#include <vector>

#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "core/io/File.h"

namespace Tavrin
{

namespace
{
// Longest sample a player builds: over six minutes at 44.1 kHz, 128 MiB of doubles.
constexpr int maximumLength = 1 << 24;

// ceil, forgiving the last bits of a single-precision duration: a file of n frames gives
// n samples back, not n + 1.
int ceilSamples (double v) noexcept
{
    // Written as a negation so that NaN gives 0 too, as zero and negative values do.
    if (! (v > 0.0))
        return 0;
    // 44100.0004 gives 44100, while 44100.5 gives 44101. The limit is compared as a double, before
    // the cast, so a huge value cannot overflow the int.
    const double n = std::ceil (v - 1.0e-3);
    return n > maximumLength ? maximumLength : static_cast<int> (n);
}

int samplesFor (double rate, double milliseconds) noexcept { return ceilSamples (rate * milliseconds / 1000.0); }
} // namespace

AudioPlayerMono<double>::AudioPlayerMono (bool shouldLoop) : loop (shouldLoop) {}

Result AudioPlayerMono<double>::loadFile (const File& f) { return loadFile (f.getFullPathName().toRawUTF8()); }

Result AudioPlayerMono<double>::loadFile (const char* path)
{
    if (readAudioFile (file, path, 0, false) < 0 || ! prepareSample())
        return Result::fail ("Error loading file");
    return Result::ok();
}

float AudioPlayerMono<double>::getDurationMs() const noexcept
{
    if (file.channels == 0 || ! file.ready.load() || file.frames == 0 || file.sampleRate == 0)
        return 0.0f;
    return static_cast<float> (file.frames) * 1000.0f / static_cast<float> (file.sampleRate);
}

bool AudioPlayerMono<double>::prepareSample()
{
    // acquireSamples is tested last, so an earlier refusal leaves nothing to release. Once it
    // succeeds, a failed conversion is noted in ok and returned only after releaseSamples.
    if (file.channels == 0 || file.frames == 0 || file.sampleRate == 0 || ! file.acquireSamples())
        return false;
    const float* first = file.getChannel (0);
    const float rate = sampleRate;
    const int frames = static_cast<int> (file.frames);
    std::vector<double> converted;
    bool ok = true;
    // The player's rate is truncated first, so 44100.5 matches a 44100 Hz file, which is then
    // copied without resampling.
    if (static_cast<double> (file.sampleRate) == std::trunc (static_cast<double> (rate)))
        converted.assign (first, first + frames);
    else
    {
        // 1000 frames at 48000 Hz for a 96000 Hz player give m = 2000 and a buffer of 2001
        // samples. The size is checked before anything is allocated, and the negated test refuses
        // NaN as well.
        const double m = std::floor (static_cast<double> (frames) * (static_cast<double> (rate) / file.sampleRate));
        if (! (m >= 0.0) || m + 1.0 > maximumLength)
            ok = false;
        else
        {
            std::vector<float> out (static_cast<std::size_t> (m) + 1);
            ok = resampleImpulseResponse (first, frames, out.data(), static_cast<int> (out.size()),
                                          static_cast<float> (file.sampleRate), rate);
            converted.assign (out.begin(), out.end());
        }
    }
    file.releaseSamples();
    if (! ok)
        return false;
    // Cuts the tail or pads with silence: 44100 samples with a length of 48000 gain 3900 zeros.
    converted.resize (static_cast<std::size_t> (length), 0.0);

    if (! spare->resize (length))
        return false;
    if (length > 0)
        std::memcpy (spare->getData(), converted.data(), static_cast<std::size_t> (length) * sizeof (double));
    spare->setLoop (loop);
    // A start outside the sample falls back to 0, as 5000 would with a length of 4000. The
    // position is set after it because it is read back from the start.
    spare->setStart (0 <= regionStart && regionStart < length ? regionStart : 0);
    spare->setEnd (regionEnd);
    spare->setPosition (spare->getStart());
    pending = spare;
    return true;
}

void AudioPlayerMono<double>::takePending()
{
    if (pending == current)
        return;
    // The position moves to the new buffer so playback goes on from the same sample index.
    // Afterwards pending equals current, which makes further calls do nothing until another sample
    // is prepared.
    const int position = current->getPosition();
    spare = current;
    current = pending;
    current->setPosition (position);
}

void AudioPlayerMono<double>::applyPendingSample()
{
    takePending();
    // Must follow the swap: the position carried over was counted in the former buffer and may not
    // fit the new one.
    current->wrapPosition();
}

float AudioPlayerMono<double>::setLengthMs (float milliseconds)
{
    takePending();
    const float rate = sampleRate;
    // The current buffer is resized at once at the player's rate, while length, counted at
    // lengthRate, sets the size of the next prepared sample.
    current->resize (samplesFor (static_cast<double> (rate), static_cast<double> (milliseconds)));
    regionStart = positionAt (regionStart, regionStartRate, rate);
    regionStartRate = rate;
    regionEnd = positionAt (regionEnd, regionEndRate, rate);
    regionEndRate = rate;
    current->setStart (regionStart);
    current->setEnd (regionEnd);
    length = samplesFor (static_cast<double> (lengthRate), static_cast<double> (milliseconds));
    return static_cast<float> (length);
}

int AudioPlayerMono<double>::setRegionStart (float fraction)
{
    // The fraction is taken of the current buffer's duration: 44100 samples at 44100 Hz last 1000
    // ms, so 0.5 gives sample 22050 when regionStartRate is 44100 too. The result is also kept in
    // regionStart for the next prepareSample.
    const float ms = static_cast<float> (current->getCount()) * 1000.0f / sampleRate;
    regionStart = ceilSamples (fraction * ms * regionStartRate / 1000.0f);
    current->setStart (regionStart);
    return regionStart;
}

int AudioPlayerMono<double>::setRegionEnd (float fraction)
{
    const float ms = static_cast<float> (current->getCount()) * 1000.0f / sampleRate;
    regionEnd = ceilSamples (fraction * ms * regionEndRate / 1000.0f);
    current->setEnd (regionEnd);
    return regionEnd;
}

void AudioPlayerMono<double>::read (double* output, int count) noexcept
{
    takePending();
    current->read (output, count);
}

void AudioPlayerMono<double>::reset() { current->setPosition (current->getStart()); }

int AudioPlayerMono<double>::positionAt (int position, float fromRate, float toRate) noexcept
{
    // Without an earlier rate there is nothing to convert from, so the position is kept. Otherwise
    // it goes through milliseconds: 22050 at 44100 Hz is 500 ms, or 24000 at 48000 Hz.
    if (fromRate <= 0.0f)
        return position;
    return ceilSamples (position * 1000.0 / fromRate * toRate / 1000.0);
}

void AudioPlayerMono<double>::sampleRateChanged (float newRate)
{
    // Each position is converted before its stored rate is replaced, since the old rate is needed
    // for it. prepareSample comes last because it uses the new length and bounds.
    regionStart = positionAt (regionStart, regionStartRate, newRate);
    regionStartRate = newRate;
    regionEnd = positionAt (regionEnd, regionEndRate, newRate);
    regionEndRate = newRate;
    length = positionAt (length, lengthRate, newRate);
    lengthRate = newRate;
    prepareSample();
}

} // namespace Tavrin
