#include "dsp/delay/CircularBuffer.h"

#include "dsp/delay/SampleMemory.h"

#include <cstring>

namespace Tavrin
{

template <typename T>
CircularBuffer<T>::CircularBuffer (int windowSize)
{
    if (windowSize <= 0)
        return;

    data = static_cast<T*> (SampleMemory::allocateZeroed (sizeof (T) * (std::size_t)windowSize));
    if (data != nullptr)
        size = windowSize;
    else
        allocationFailed = true;
}

template <typename T>
CircularBuffer<T>::~CircularBuffer()
{
    SampleMemory::release (data);
}

template <typename T>
void CircularBuffer<T>::push (T x) noexcept
{
    if (size <= 0)
        return;
    std::memmove (data, data + 1, sizeof (T) * (std::size_t) (size - 1));
    data[size - 1] = x;
}

template <typename T>
void CircularBuffer<T>::pushBlock (const T* samples, int count) noexcept
{
    if (count <= 0 || size <= 0 || samples == nullptr)
        return;

    if (count >= size)
    {
        std::memmove (data, samples + (count - size), sizeof (T) * (std::size_t)size);
        return;
    }

    std::memmove (data, data + count, sizeof (T) * (std::size_t) (size - count));
    std::memmove (data + (size - count), samples, sizeof (T) * (std::size_t)count);
}

template class CircularBuffer<double>;

} // namespace Tavrin
