#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Uncopyable.h"

namespace Tavrin
{

// Storage policy of heap blocks: the process heap.
struct StandardAllocator
{
    static void* allocateZeroed (size_t numElements, size_t elementSize) noexcept
    {
        return std::calloc (numElements, elementSize);
    }
    static void* allocate (size_t numBytes) noexcept { return std::malloc (numBytes); }
    static void* reallocate (void* block, size_t numBytes) noexcept { return std::realloc (block, numBytes); }
    static void release (void* block) noexcept { std::free (block); }
};

// An owned block of raw storage for `capacity` elements of T. It deals in bytes only:
// it never constructs, copies or destroys an element (that is the owner's business),
// and storage it obtains or adds always arrives zero-filled.
//
// When the heap cannot satisfy a request the block keeps what it had: the constructors
// leave a block without storage, and reallocate() returns false with data and capacity
// unchanged. Invariant: data is null exactly when capacity is 0.
template <class T, class Allocator = StandardAllocator>
class HeapBlock : private Uncopyable
{
public:
    T* data = nullptr;
    int64_t capacity = 0;

    HeapBlock() noexcept = default;

    // n zero-filled elements (none when n < 1).
    explicit HeapBlock (int64_t n) noexcept
    {
        if (n >= 1 && fits (n))
            adopt (static_cast<T*> (Allocator::allocateZeroed (static_cast<size_t> (n), sizeof (T))), n);
    }

    // A byte copy of n elements from source (none when n < 1).
    HeapBlock (const T* source, int64_t n) noexcept
    {
        if (n >= 1 && fits (n))
        {
            adopt (static_cast<T*> (Allocator::allocate (bytesFor (n))), n);
            if (data != nullptr)
                std::memcpy (static_cast<void*> (data), static_cast<const void*> (source), bytesFor (n));
        }
    }

    virtual ~HeapBlock()
    {
        Allocator::release (data);
        data = nullptr;
        capacity = 0;
    }

    // Changes the room to n elements: the leading min(old, n) elements keep their bytes
    // (the block may move, relocating them as bytes) and added room is zero-filled.
    // Returns false, leaving the block as it was, when the storage cannot be obtained.
    bool reallocate (int64_t n) noexcept
    {
        if (n == capacity)
            return true;

        if (n < 0)
            return false;

        if (n == 0)
        {
            Allocator::release (data);
            data = nullptr;
            capacity = 0;
            return true;
        }

        if (! fits (n))
            return false;

        auto* grown = static_cast<T*> (Allocator::reallocate (data, bytesFor (n)));
        if (grown == nullptr)
            return false;

        const auto oldCapacity = capacity;
        data = grown;
        capacity = n;

        if (oldCapacity < n)
            std::memset (static_cast<void*> (data + oldCapacity), 0, bytesFor (n - oldCapacity));

        return true;
    }

    T* getData() const noexcept { return data; }
    int64_t getSize() const noexcept { return capacity; }

    T& operator[] (int64_t index) const noexcept { return data[index]; }

private:
    static constexpr bool fits (int64_t n) noexcept { return static_cast<uint64_t> (n) <= SIZE_MAX / sizeof (T); }

    static constexpr size_t bytesFor (int64_t n) noexcept { return static_cast<size_t> (n) * sizeof (T); }

    void adopt (T* block, int64_t n) noexcept
    {
        data = block;
        capacity = block != nullptr ? n : 0;
    }
};

} // namespace Tavrin
