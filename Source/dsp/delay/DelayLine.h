#pragma once

#include <cstdint>

namespace Tavrin
{

template <typename T>
class FractionalTappedDelayLine;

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
    virtual void reset();
    // The same for an owner that knows the ring was silent before its last `written` samples:
    // only those are zeroed (all of the ring when there were as many as it holds).
    void resetWritten (int64_t written) noexcept;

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
            writeIndex = 0;
        if (++readIndex == capacity)
            readIndex = 0;
        return y;
    }

    float getSampleRate() const noexcept { return sampleRate; }
    int getCapacity() const noexcept { return capacity; }
    int getReadIndex() const noexcept { return readIndex; }
    int getWriteIndex() const noexcept { return writeIndex; }
    int getDelaySamples() const noexcept { return delaySamples; }
    const T* getBuffer() const noexcept { return buffer; }

protected:
    // ceil(x) as a sample count; negative, NaN or values beyond int32 give 0.
    static int samplesFromValue (double x) noexcept;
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

    float sampleRate;
    T* buffer;
    int capacity;
    int readIndex;
    int writeIndex;
    int delaySamples;

    int storageSize;
    int reservedDelay = -1;
    bool allocationFailed = false;
    T fallbackSample[1] {};

    friend class FractionalTappedDelayLine<T>;
};

extern template class DelayLine<float>;
extern template class DelayLine<double>;

} // namespace Tavrin
