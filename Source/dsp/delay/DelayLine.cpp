/*
 * Implements a delay as a ring in which the read index trails the write index by delaySamples. The
 * ring takes up the first capacity samples of a possibly larger storage, so a reserved line can
 * lengthen its delay without allocating. The delay setters, reserve and setSampleRate all change
 * the delay through applyDelay. cleanFrom and wrapsSinceClear tell which part was written since
 * the last silence, so that reset clears no more than that, within the budget of a DelayClearScope
 * if the thread has one.
 */
#include "dsp/delay/DelayLine.h"

#include "dsp/delay/SampleMemory.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Tavrin
{

namespace
{
// The ring must be longer than the delay, since equal read and write indices mean a delay of 0,
// and its capacity is at most INT_MAX.
constexpr int largestDelay = INT_MAX - 1;

// The ring size growth reaches for a delay: capacity doubled until it exceeds delay.
int64_t grownCapacity (int capacity, int delay) noexcept
{
    // Counted in 64 bits so that doubling past INT_MAX cannot overflow. From a capacity of 8, a
    // delay of 20 gives 16, then 32.
    int64_t c = std::max (capacity, 1);
    while (c <= delay)
        c *= 2;
    return std::min<int64_t> (c, INT_MAX);
}

template <typename T>
T* allocateSamples (int64_t count) noexcept
{
    return static_cast<T*> (SampleMemory::allocateZeroed (sizeof (T) * (std::size_t)count));
}

thread_local DelayClearScope* currentScope = nullptr;
thread_local long long clearedSamples = 0;

template <typename T>
void zeroSamples (T* buffer, int from, int count) noexcept
{
    std::memset (buffer + from, 0, sizeof (T) * (std::size_t)count);
    clearedSamples += count;
}
}

DelayClearScope::DelayClearScope (long long samples) noexcept
    : outer (currentScope)
    , remaining (std::max (samples, 0LL))
{
    currentScope = this;
}

DelayClearScope::~DelayClearScope() { currentScope = outer; }

DelayClearScope* DelayClearScope::current() noexcept { return currentScope; }

long long DelayClearScope::clearedOnThisThread() noexcept { return clearedSamples; }

template <typename T>
DelayLine<T>::DelayLine (int delay, float rate) : sampleRate (rate)
{
    // Twice the delay must still fit an int. A delay of 100 gives a ring of 200, with reading at 0
    // and writing at 100.
    delay = std::clamp (delay, 1, INT_MAX / 2);
    buffer = allocateSamples<T> (2 * (int64_t)delay);

    if (buffer != nullptr)
    {
        capacity = 2 * delay;
        delaySamples = delay;
    }
    else
    {
        // No memory: a one-sample ring that passes the input through until a later
        // (set-up time) delay change finds memory.
        allocationFailed = true;
        buffer = fallbackSample;
        capacity = 1;
        delaySamples = 0;
    }

    storageSize = capacity;
    readIndex = 0;
    writeIndex = delaySamples;
    markAllSilent();
}

template <typename T>
DelayLine<T>::~DelayLine()
{
    releaseStorage();
}

template <typename T>
void DelayLine<T>::releaseStorage() noexcept
{
    if (buffer != fallbackSample)
        SampleMemory::release (buffer);
    buffer = fallbackSample;
}

// Measures from cleanFrom, where writing began after the last silence, to writeIndex. With a
// capacity of 8, cleanFrom 6 and writeIndex 3 after one wrap, 8 - 6 + 3 = 5 samples are written:
// 6, 7, 0, 1 and 2. Once the writer has passed cleanFrom again, the whole ring counts.
template <typename T>
int DelayLine<T>::getWrittenSamples() const noexcept
{
    if (wrapsSinceClear == 0 && writeIndex >= cleanFrom)
        return writeIndex - cleanFrom;
    if (wrapsSinceClear == 1 && writeIndex <= cleanFrom)
        return capacity - cleanFrom + writeIndex;
    return capacity;
}

// Zeroes up to limit samples, oldest first, so what remains is still one run ending at writeIndex.
// With a capacity of 8, writeIndex 3, 5 samples written and a limit of 4, it clears 6 and 7, then
// 0 and 1; cleanFrom becomes 2 and the wrap count 0.
template <typename T>
int DelayLine<T>::clearWritten (long long limit) noexcept
{
    const int written = getWrittenSamples();
    const int count = (int)std::min<long long> (written, std::max (limit, 0LL));
    const int start = writeIndex - written < 0 ? writeIndex - written + capacity : writeIndex - written;
    const int first = std::min (count, capacity - start);
    zeroSamples (buffer, start, first);
    zeroSamples (buffer, 0, count - first);

    const int left = written - count;
    if (left == 0)
        markAllSilent();
    else if (left < capacity)
    {
        cleanFrom = writeIndex - left < 0 ? writeIndex - left + capacity : writeIndex - left;
        wrapsSinceClear = cleanFrom > writeIndex ? 1 : 0;
    }
    return count;
}

template <typename T>
void DelayLine<T>::reset()
{
    if (DelayClearScope* scope = DelayClearScope::current(); scope != nullptr)
    {
        scope->remaining -= clearWritten (scope->remaining);
        // The budget ran out, so the indices stay put and a later reset goes on from cleanFrom.
        // With 1500 samples written and 1000 remaining, this call leaves 500.
        if (getWrittenSamples() > 0)
        {
            scope->finished = false;
            return;
        }
    }
    else
        clearWritten (capacity);
    readIndex = 0;
    writeIndex = delaySamples;
    markAllSilent();
}

template <typename T>
bool DelayLine<T>::copyStateFrom (const DelayLine& source)
{
    if (&source == this)
        return true;
    // Nothing is allocated here, so the source's ring must fit the storage at hand; on false this
    // line is unchanged.
    if (source.capacity > storageSize)
        return false;

    capacity = source.capacity;
    std::memcpy (buffer, source.buffer, sizeof (T) * (std::size_t)capacity);
    readIndex = source.readIndex;
    writeIndex = source.writeIndex;
    delaySamples = source.delaySamples;
    cleanFrom = source.cleanFrom;
    wrapsSinceClear = source.wrapsSinceClear;
    return true;
}

// Converts through sampleRate, which must still hold the old rate. 100 samples at 44100 Hz are
// 108.84 at 48000 Hz, which a float line rounds up to 109.
template <typename T>
int DelayLine<T>::samplesAtRate (int samples, float newRate) const noexcept
{
    const float milliseconds = std::max (0.0f, (float)samples / sampleRate * 1000.0f);

    if constexpr (std::is_same_v<T, float>)
        return samplesFromValue ((double)std::ceil (newRate * milliseconds / 1000.0f));
    else
        return samplesFromValue ((double)newRate * (double)milliseconds / 1000.0);
}

template <typename T>
bool DelayLine<T>::setDelay (int unit, double value)
{
    double x = 0.0;
    switch (unit)
    {
        case Samples: x = value; break;
        case Milliseconds: x = value * sampleRate / 1000.0; break;
        case Seconds: x = value * sampleRate; break;
        default: break;
    }
    return applyDelay (samplesFromValue (x)) == Outcome::exact;
}

template <typename T>
bool DelayLine<T>::setDelaySamples (int samples)
{
    return applyDelay (std::max (samples, 0)) == Outcome::exact;
}

template <typename T>
typename DelayLine<T>::Outcome DelayLine<T>::applyDelay (int n)
{
    if (n == delaySamples)
        return Outcome::exact;

    Outcome outcome = Outcome::exact;
    if (n > largestDelay)
    {
        n = largestDelay;
        outcome = Outcome::clamped;
    }
    if (reservedDelay >= 0 && n > reservedDelay)
    {
        n = reservedDelay;
        outcome = Outcome::clamped;
    }

    if (n >= capacity)
    {
        int64_t c = grownCapacity (capacity, n);

        if (c > storageSize && reservedDelay >= 0)
            c = storageSize; // cannot happen with a consistent reservation; never allocate here

        if (c > storageSize)
        {
            T* grown = allocateSamples<T> (c);
            if (grown == nullptr)
            {
                allocationFailed = true;
                outcome = Outcome::noMemory;
                n = capacity - 1;
            }
            else
            {
                releaseStorage();
                buffer = grown;
                storageSize = (int)c;
            }
        }

        if (n >= capacity)
        {
            // The grown ring starts silent, as a freshly allocated one would (past the old
            // ring the storage was never written).
            clearWritten (capacity);
            // The indices change only after the clear, which needs the old writeIndex and
            // capacity. Going from a delay of 4 in a ring of 8 to a delay of 10, the ring grows to
            // 16 and reading starts at 4 - 10 + 16 = 10, which is 10 behind 4 once wrapped.
            writeIndex = delaySamples;
            readIndex = delaySamples - n + (int)c;
            capacity = (int)c;
            delaySamples = n;
            markAllSilent();
            return outcome;
        }
    }

    readIndex = writeIndex - n;
    if (readIndex < 0)
        readIndex += capacity;
    delaySamples = n;
    return outcome;
}

// Enlarges the storage only; capacity, indices and content stay, and applyDelay later grows the
// ring into the spare room.
template <typename T>
bool DelayLine<T>::ensureStorage (int maximumDelay)
{
    const int64_t c = grownCapacity (capacity, maximumDelay);
    if (c <= storageSize)
        return true;

    T* grown = allocateSamples<T> (c);
    if (grown == nullptr)
    {
        allocationFailed = true;
        return false;
    }

    // A silent ring need not be copied: the new storage is silent too.
    if (getWrittenSamples() > 0)
        std::memcpy (grown, buffer, sizeof (T) * (std::size_t)capacity);
    releaseStorage();
    buffer = grown;
    storageSize = (int)c;
    return true;
}

template <typename T>
bool DelayLine<T>::reserve (int maximumDelaySamples)
{
    maximumDelaySamples = std::clamp (maximumDelaySamples, 0, largestDelay);

    const bool ok = ensureStorage (maximumDelaySamples);
    // From here on applyDelay clamps to this value instead of allocating. If memory was refused,
    // the limit is what the existing storage can hold.
    reservedDelay = ok ? maximumDelaySamples : std::min (maximumDelaySamples, storageSize - 1);

    if (delaySamples > reservedDelay)
        applyDelay (reservedDelay);
    return ok;
}

template <typename T>
bool DelayLine<T>::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return true;

    bool ok = true;
    if (reservedDelay >= 0)
    {
        // The reservation is scaled before the delay. Doubling the rate of a line at its limit of
        // 1000 samples asks for about 2000, which the old limit would cut back to 1000.
        const int maximum = std::min (samplesAtRate (reservedDelay, rate), largestDelay);
        ok = ensureStorage (maximum);
        reservedDelay = ok ? maximum : std::min (maximum, storageSize - 1);
    }

    const Outcome outcome = applyDelay (samplesAtRate (delaySamples, rate));
    sampleRate = rate;
    return ok && outcome != Outcome::noMemory;
}

template class DelayLine<float>;
template class DelayLine<double>;

} // namespace Tavrin
