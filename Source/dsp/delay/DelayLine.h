#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

namespace Tavrin
{

template <typename T>
class FractionalTappedDelayLine;

// A bound on how much ring memory the resets of delay lines may clear on this thread while
// the scope lives: a reset whose line holds more written samples than are left clears what
// it can (the oldest first), leaves the positions alone and marks the scope unfinished; a
// later reset under a new scope goes on from there. Modules use it to spread a clear over
// several blocks.
class DelayClearScope
{
public:
    explicit DelayClearScope (long long samples) noexcept;
    ~DelayClearScope();
    DelayClearScope (const DelayClearScope&) = delete;
    DelayClearScope& operator= (const DelayClearScope&) = delete;

    // Every reset under the scope was whole.
    bool isFinished() const noexcept { return finished; }
    long long getRemaining() const noexcept { return remaining; }

    // Samples of ring memory zeroed on the calling thread so far, by every delay line.
    static long long clearedOnThisThread() noexcept;

private:
    template <typename T>
    friend class DelayLine;
    static DelayClearScope* current() noexcept;

    DelayClearScope* outer;
    long long remaining;
    bool finished = true;
};

// A ring of past samples with one write and one read position `delaySamples` behind it.
// The ring size (`capacity`) is not a power of two in general; indices wrap at `capacity`.
//
// Growing past the capacity allocates a new, silent ring. Owners that change the delay on
// the audio thread call reserve() at prepare time: from then on no delay change allocates;
// the ring grows inside the reserved storage and a request beyond the reserved maximum is
// clamped to it. A failed allocation never leaves a null buffer: it is reported through
// the return values and hasAllocationFailed(), and the line keeps working with what it has.
template <typename T>
class DelayLine
{
public:
    enum DelayUnit
    {
        Samples = 0,
        Milliseconds = 1,
        Seconds = 2
    };

    // A line delaying by `delay` samples (at least 1) with a ring of 2 * delay samples.
    DelayLine (int delay, float sampleRate);
    virtual ~DelayLine();

    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    // Zeroes the ring; the read position restarts at 0, the write position `delaySamples` ahead.
    // Only the samples written since the last clear are zeroed (the rest is still silent).
    virtual void reset();

    // Samples written since the ring was last all silent, at most the capacity.
    int getWrittenSamples() const noexcept;

    // Takes over the ring, the positions and the delay of another line. Returns false, and
    // changes nothing, when the source's ring does not fit in this line's storage.
    virtual bool copyStateFrom (const DelayLine& source);

    // unit Samples / Milliseconds / Seconds; any other unit sets a delay of 0.
    // Returns false when the delay had to be clamped or an allocation failed.
    bool setDelay (int unit, double value);
    bool setDelaySamples (int samples);

    // Keeps the delay's (and the reserved maximum's) duration at the new rate.
    // Returns false when an allocation failed.
    bool setSampleRate (float rate);

    // Prepare-time: makes room for delays up to maximumDelaySamples, so that later delay
    // changes never allocate; requests beyond it are clamped. Returns false when the storage
    // could not be allocated (the maximum is then what the current storage holds).
    bool reserve (int maximumDelaySamples);

    // Largest delay that can be set without allocating, or -1 while nothing is reserved.
    int getReservedDelay() const noexcept { return reservedDelay; }
    bool hasAllocationFailed() const noexcept { return allocationFailed; }

    // The per-sample step: write, then read, then advance (a delay of 0 returns x itself).
    inline T processSample (T x) noexcept
    {
        buffer[writeIndex] = x;
        const T y = buffer[readIndex];
        if (++writeIndex == capacity)
            wrapWrite();
        if (++readIndex == capacity)
            readIndex = 0;
        return y;
    }

    // After processSample: the sample `delay` samples behind the one just written, the delay
    // taken as setDelay (Samples, delay) takes it but never beyond the ring: a second read of
    // the same ring, as a second line fed the same input would give.
    T readBehind (double delay) const noexcept
    {
        int n = samplesFromValue (delay);
        if (reservedDelay >= 0 && n > reservedDelay)
            n = reservedDelay;
        if (n > capacity - 1)
            n = capacity - 1;
        int r = (writeIndex == 0 ? capacity : writeIndex) - 1 - n;
        if (r < 0)
            r += capacity;
        return buffer[r];
    }

    float getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return capacity; }
    int getReadIndex() const noexcept { return readIndex; }
    int getWriteIndex() const noexcept { return writeIndex; }
    int getDelaySamples() const noexcept { return delaySamples; }
    const T* getBuffer() const noexcept { return buffer; }

protected:
    // ceil(x) as a sample count; negative, NaN or values beyond int32 give 0.
    static int samplesFromValue (double x) noexcept
    {
        x = std::ceil (x);
        if (! (x >= 0.0) || x > (double)INT_MAX)
            return 0;
        return (int)x;
    }
    // A length in samples at the current rate, re-expressed at newRate with the same duration.
    int samplesAtRate (int samples, float newRate) const noexcept;
    enum class Outcome
    {
        exact,
        clamped,
        noMemory
    };
    Outcome applyDelay (int samples);
    // Grows the storage (keeping the ring) so that delays up to maximumDelay fit.
    bool ensureStorage (int maximumDelay);
    void releaseStorage() noexcept;
    void wrapWrite() noexcept
    {
        writeIndex = 0;
        if (wrapsSinceClear < 2)
            ++wrapsSinceClear;
    }
    // Zeroes up to `limit` of the written samples, the oldest first; returns how many.
    int clearWritten (long long limit) noexcept;
    void markAllSilent() noexcept
    {
        cleanFrom = writeIndex;
        wrapsSinceClear = 0;
    }

    float sampleRate;
    T* buffer;
    int capacity;
    int readIndex;
    int writeIndex;
    int delaySamples;

    int storageSize;
    // The written samples since the last clear end at writeIndex and start at cleanFrom,
    // with the write position wrapped that often since (2: at least twice, the whole ring).
    int cleanFrom = 0;
    int wrapsSinceClear = 0;
    int reservedDelay = -1;
    bool allocationFailed = false;
    T fallbackSample[1] {};

    friend class FractionalTappedDelayLine<T>;
};

extern template class DelayLine<float>;
extern template class DelayLine<double>;

} // namespace Tavrin
