#pragma once

#include <cstddef>
#include <cstring>

#include "core/containers/HeapBlock.h"

namespace Tavrin
{

// N scratch buffers of T for a module's intermediate signals. Resized from the module's
// blockSizeChanged, never on the audio thread; the buffers never shrink.
template <typename T, int N, class Allocator = StandardAllocator>
class TemporaryBufferHolder
{
    static_assert (N > 0, "at least one buffer");

public:
    explicit TemporaryBufferHolder (int n)
    {
        for (auto& b : buffers)
            b = nullptr;
        resize (n);
    }

    virtual ~TemporaryBufferHolder()
    {
        for (auto& b : buffers)
            Allocator::release (b);
    }

    TemporaryBufferHolder (const TemporaryBufferHolder&) = delete;
    TemporaryBufferHolder& operator= (const TemporaryBufferHolder&) = delete;

    // Grows every buffer to n samples, keeping its contents and zeroing the added part.
    // size becomes n only when every buffer holds n samples (a failed allocation keeps the
    // old buffer and size).
    void resize (int n)
    {
        if (n < 0)
            n = 0;
        if (n > capacity)
        {
            for (auto& b : buffers)
            {
                void* grown = Allocator::reallocate (b, static_cast<size_t> (n) * sizeof (T));
                if (grown == nullptr)
                    return;
                b = static_cast<T*> (grown);
                std::memset (static_cast<void*> (b + capacity), 0, static_cast<size_t> (n - capacity) * sizeof (T));
            }
            capacity = n;
        }
        size = n;
    }

    T* getBuffer (int i) noexcept { return buffers[i]; }
    const T* getBuffer (int i) const noexcept { return buffers[i]; }
    int getSize() const noexcept { return size; }
    int getCapacity() const noexcept { return capacity; }
    static constexpr int getNumBuffers() noexcept { return N; }

private:
    int size = 0;
    int capacity = 0;
    T* buffers[N];
};

} // namespace Tavrin
