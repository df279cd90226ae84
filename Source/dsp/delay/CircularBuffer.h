#pragma once

namespace Tavrin
{

// A sliding analysis window: index 0 holds the oldest sample, size - 1 the newest.
//
// The window slides along storage twice its size and is moved back to the start only when
// it reaches the end, so a push costs its own samples and, once per `size` samples, one
// window's copy: a stream of one-sample blocks does not copy the whole window per sample.
template <typename T>
class CircularBuffer
{
public:
    // A window of `size` zeroed samples. When the memory cannot be had the window is empty
    // (getSize() 0, hasAllocationFailed() true) and pushes do nothing.
    explicit CircularBuffer (int size);
    virtual ~CircularBuffer();

    CircularBuffer (const CircularBuffer&) = delete;
    CircularBuffer& operator= (const CircularBuffer&) = delete;

    virtual void push (T x) noexcept;
    // Appends count samples in order; a block longer than the window keeps its last `size`.
    virtual void pushBlock (const T* samples, int count) noexcept;

    const T* getData() const noexcept { return data; }
    int getSize() const noexcept { return size; }
    bool hasAllocationFailed() const noexcept { return allocationFailed; }

protected:
    T* data = nullptr; // the window: `size` samples inside `storage`
    int size = 0;
    bool allocationFailed = false;

private:
    T* storage = nullptr; // 2 * size samples
};

extern template class CircularBuffer<double>;

} // namespace Tavrin
