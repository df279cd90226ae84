/*
 * Keeps the newest samples as one contiguous run for readers of getData(). A push may move data,
 * so a pointer fetched earlier no longer marks the window.
 */
#include "dsp/delay/CircularBuffer.h"

#include "dsp/delay/SampleMemory.h"

#include <cstring>

namespace Tavrin
{

template <typename T>
CircularBuffer<T>::CircularBuffer (int windowSize)
{
    // A window of zero or less stays empty without counting as a failed allocation.
    if (windowSize <= 0)
        return;

    storage = static_cast<T*> (SampleMemory::allocateZeroed (sizeof (T) * 2 * (std::size_t)windowSize));
    if (storage != nullptr)
    {
        data = storage;
        size = windowSize;
    }
    else
        allocationFailed = true;
}

template <typename T>
CircularBuffer<T>::~CircularBuffer()
{
    SampleMemory::release (storage);
}

template <typename T>
void CircularBuffer<T>::push (T x) noexcept
{
    pushBlock (&x, 1);
}

template <typename T>
void CircularBuffer<T>::pushBlock (const T* samples, int count) noexcept
{
    if (count <= 0 || size <= 0 || samples == nullptr)
        return;

    if (count >= size)
    {
        data = storage;
        std::memmove (data, samples + (count - size), sizeof (T) * (std::size_t)size);
        return;
    }

    // For a size of 4 with data at offset 3, a push of 2 would end at 9, past the 8 stored. The 2
    // newest samples then move from offset 5 to 0, and the new ones land at 2.
    if (data + size + count > storage + 2 * size)
    {
        // The end of the storage: the samples that stay move back to its start.
        std::memmove (storage, data + count, sizeof (T) * (std::size_t) (size - count));
        data = storage;
    }
    else
        data += count;
    std::memmove (data + (size - count), samples, sizeof (T) * (std::size_t)count);
}

template class CircularBuffer<double>;

} // namespace Tavrin
