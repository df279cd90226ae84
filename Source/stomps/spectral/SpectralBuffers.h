#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "core/containers/HeapBlock.h"

namespace Tavrin
{

// std::vector storage through one of our allocators.
template <class T, class Allocator>
struct AllocatorAdapter
{
    using value_type = T;
    AllocatorAdapter() noexcept = default;
    template <class U>
    AllocatorAdapter (const AllocatorAdapter<U, Allocator>&) noexcept
    {
    }
    T* allocate (std::size_t n)
    {
        void* p = Allocator::allocate (n * sizeof (T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*> (p);
    }
    void deallocate (T* p, std::size_t) noexcept { Allocator::release (p); }
    template <class U>
    bool operator== (const AllocatorAdapter<U, Allocator>&) const noexcept
    {
        return true;
    }
};

template <class T, class Allocator = StandardAllocator>
using SampleVector = std::vector<T, AllocatorAdapter<T, Allocator>>;

// Cuts a stream into chunks of H samples for a processor that works a chunk at a time, and
// hands the processed chunks back at a constant latency of H - 1 samples, whatever the block
// sizes: the output queue starts with H - 1 zeros, and each completed input chunk adds H
// processed samples to it just before they are due. Between chunks the processor is told how
// far the next one has filled, so that it can spread work over the hop.
template <class T, class Allocator = StandardAllocator>
class FixedSizeBufferConverter
{
public:
    FixedSizeBufferConverter() = default;
    explicit FixedSizeBufferConverter (int chunkSize) { setChunkSize (chunkSize); }

    // Allocates; clears the stream.
    void setChunkSize (int chunkSize)
    {
        chunk = std::max (1, chunkSize);
        input.assign (static_cast<std::size_t> (chunk), T (0));
        queue.assign (static_cast<std::size_t> (2 * chunk), T (0));
        reset();
    }

    void reset()
    {
        std::fill (input.begin(), input.end(), T (0));
        std::fill (queue.begin(), queue.end(), T (0));
        inputFill = 0;
        queueRead = 0;
        queueCount = chunk - 1; // the zeros that make up the fixed latency
    }

    // out[i] is in[i] after process (chunk) has run on it, H - 1 samples later; advance (filled)
    // follows each part of a chunk that leaves it incomplete (0 < filled < H). in and out may be
    // the same buffer.
    template <class Process, class Advance>
    void processBlock (const T* in, T* out, int n, Process&& process, Advance&& advance)
    {
        const int size = static_cast<int> (queue.size());
        int done = 0;
        while (done < n)
        {
            const int count = std::min (n - done, chunk - inputFill);
            std::copy (in + done, in + done + count, input.begin() + inputFill);
            inputFill += count;
            if (inputFill == chunk)
            {
                process (input.data());
                int write = queueRead + queueCount;
                for (int i = 0; i < chunk; ++i)
                    queue[static_cast<std::size_t> ((write + i) % size)] = input[static_cast<std::size_t> (i)];
                queueCount += chunk;
                inputFill = 0;
            }
            else
            {
                advance (inputFill);
            }
            for (int i = 0; i < count; ++i)
            {
                out[done + i] = queue[static_cast<std::size_t> (queueRead)];
                queueRead = queueRead + 1 == size ? 0 : queueRead + 1;
            }
            queueCount -= count;
            done += count;
        }
    }

    int getChunkSize() const noexcept { return chunk; }
    int getLatency() const noexcept { return chunk - 1; }

private:
    int chunk = 1;
    SampleVector<T, Allocator> input;
    SampleVector<T, Allocator> queue;
    int inputFill = 0;
    int queueRead = 0;
    int queueCount = 0;
};

// The frame, the synthesis buffer and the overlap-add accumulator of a short-time transform.
template <class T, class Allocator = StandardAllocator>
class OverlapAddBuffer
{
public:
    // Only ever enlarges the arrays (zeroing those it reallocates).
    void setSize (int frameSize, int hopSize, int padding)
    {
        N = frameSize;
        H = hopSize;
        Z = padding;
        grow (frame, N);
        grow (synthesis, N * Z);
        grow (accumulator, N - H);
    }

    void reset()
    {
        std::fill (frame.begin(), frame.end(), T (0));
        std::fill (synthesis.begin(), synthesis.end(), T (0));
        std::fill (accumulator.begin(), accumulator.end(), T (0));
    }

    // Shifts the frame down by H and appends the chunk.
    void pushChunk (const T* chunk)
    {
        std::copy (frame.begin() + H, frame.begin() + N, frame.begin());
        std::copy (chunk, chunk + H, frame.begin() + (N - H));
    }

    // chunk = y[0, H) + the accumulator; the accumulator moves on by H and takes y[H, N).
    void overlapAdd (const T* y, T* chunk)
    {
        const int tail = N - H;
        for (int i = 0; i < H; ++i)
            chunk[i] = y[i] + (i < tail ? accumulator[static_cast<std::size_t> (i)] : T (0));
        if (tail > 0)
        {
            if (tail > H)
                std::copy (accumulator.begin() + H, accumulator.begin() + tail, accumulator.begin());
            std::fill (accumulator.begin() + std::max (0, tail - H), accumulator.begin() + tail, T (0));
            for (int i = 0; i < tail; ++i)
                accumulator[static_cast<std::size_t> (i)] += y[H + i];
        }
    }

    T* getFrame() noexcept { return frame.data(); }
    T* getSynthesis() noexcept { return synthesis.data(); }
    const T* getAccumulator() const noexcept { return accumulator.data(); }

private:
    static void grow (SampleVector<T, Allocator>& v, int n)
    {
        if (n > static_cast<int> (v.size()))
            v.assign (static_cast<std::size_t> (n), T (0));
    }

    int N = 0, H = 0, Z = 1;
    SampleVector<T, Allocator> frame;
    SampleVector<T, Allocator> synthesis;
    SampleVector<T, Allocator> accumulator;
};

} // namespace Tavrin
