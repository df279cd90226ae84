#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Tavrin
{

// A per-block work buffer for the vector kernels: 16-byte aligned, a power of two of at
// least the requested block size, and growing only. Grow it at prepare time (sample rate,
// maximum block size); the audio thread only reads and writes it.
template <typename T>
class AlignedBlockBuffer
{
    static_assert (std::is_trivially_copyable_v<T>, "samples are moved as raw bytes");

public:
    static constexpr std::size_t alignment = 16;
    static constexpr int largestCapacity = 1 << 30;

    AlignedBlockBuffer() noexcept = default;
    ~AlignedBlockBuffer() { release(); }

    AlignedBlockBuffer (const AlignedBlockBuffer&) = delete;
    AlignedBlockBuffer& operator= (const AlignedBlockBuffer&) = delete;

    AlignedBlockBuffer (AlignedBlockBuffer&& other) noexcept { swap (other); }
    AlignedBlockBuffer& operator= (AlignedBlockBuffer&& other) noexcept
    {
        AlignedBlockBuffer moved (static_cast<AlignedBlockBuffer&&> (other));
        swap (moved);
        return *this;
    }

    // The smallest power of two of at least n (1 for n below 2), or 0 when n is too large.
    static int capacityFor (int n) noexcept
    {
        if (n > largestCapacity)
            return 0;
        uint32_t c = n > 1 ? static_cast<uint32_t> (n - 1) : 0u;
        c |= c >> 1;
        c |= c >> 2;
        c |= c >> 4;
        c |= c >> 8;
        c |= c >> 16;
        return static_cast<int> (c + 1);
    }

    // Makes room for at least n samples. A larger capacity replaces the storage by a zeroed
    // one (the old contents are not kept); a smaller request changes nothing. Returns false,
    // keeping the old storage, when the allocation fails or n is beyond the largest capacity.
    bool ensureCapacity (int n) noexcept
    {
        if (n < 1)
            return true;
        const int c = capacityFor (n);
        if (c == 0)
            return false;
        if (c <= capacity_)
            return true;

        const std::size_t bytes = byteSizeFor (c);
        T* fresh = static_cast<T*> (::operator new (bytes, std::align_val_t (alignment), std::nothrow));
        if (fresh == nullptr)
            return false;
        std::memset (static_cast<void*> (fresh), 0, bytes);

        release();
        data_ = fresh;
        capacity_ = c;
        return true;
    }

    void clear() noexcept
    {
        if (data_ != nullptr)
            std::memset (static_cast<void*> (data_), 0, byteSizeFor (capacity_));
    }

    void release() noexcept
    {
        if (data_ != nullptr)
            ::operator delete (static_cast<void*> (data_), std::align_val_t (alignment));
        data_ = nullptr;
        capacity_ = 0;
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    int capacity() const noexcept { return capacity_; }
    T& operator[] (int i) noexcept { return data_[i]; }
    const T& operator[] (int i) const noexcept { return data_[i]; }

    // Bytes held for c samples: c * sizeof (T) rounded up to a multiple of the alignment.
    static std::size_t byteSizeFor (int c) noexcept
    {
        return (static_cast<std::size_t> (c) * sizeof (T) + alignment - 1) / alignment * alignment;
    }

private:
    void swap (AlignedBlockBuffer& other) noexcept
    {
        T* d = data_;
        data_ = other.data_;
        other.data_ = d;
        const int c = capacity_;
        capacity_ = other.capacity_;
        other.capacity_ = c;
    }

    T* data_ = nullptr;
    int capacity_ = 0;
};

} // namespace Tavrin
