#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/delay/CircularBuffer.h"

namespace Tavrin
{

// Something that takes a stream of values and yields a result from them.
template <typename In, typename Out>
class Accumulator
{
public:
    virtual ~Accumulator() = default;
    virtual void reset() = 0;
    virtual uint64_t getAnalysedLength() const = 0;
    virtual void process (const In* values, int n) = 0;
    virtual void getResult (Out& out) = 0;
};

// Keeps a sliding window of the latest S values and hands the whole window to accumulate
// every H values, first after S values. Allocates only at construction.
template <typename In, typename Out>
class BufferedAccumulator : public Accumulator<In, Out>
{
public:
    // hop is kept within 1 .. windowSize.
    BufferedAccumulator (int windowSize, int hop)
        : window (windowSize)
        , hopSize (hop < 1 ? 1 : (hop > windowSize ? windowSize : hop))
    {
    }

    void reset() override
    {
        samplesAnalysed = 0;
        onReset();
        window.clear();
        windowsAnalysed = 0;
        fill = 0;
    }

    uint64_t getAnalysedLength() const override
    {
        if (windowsAnalysed == 0)
            return 0;
        return windowsAnalysed * static_cast<uint64_t> (hopSize) + static_cast<uint64_t> (getWindowSize() - hopSize);
    }

    void process (const In* values, int n) override
    {
        const int size = getWindowSize();
        if (size <= 0)
            return;
        while (n > 0)
        {
            int count = n < hopSize ? n : hopSize;
            if (count > size - fill)
                count = size - fill;
            window.pushBlock (values, count);
            values += count;
            n -= count;
            fill += count;
            if (fill == size)
            {
                accumulate (window.getData(), size);
                samplesAnalysed += static_cast<uint64_t> (size);
                ++windowsAnalysed;
                fill -= hopSize;
            }
        }
    }

    int getWindowSize() const noexcept { return window.getSize(); }
    int getHopSize() const noexcept { return hopSize; }
    uint64_t getNumWindowsAnalysed() const noexcept { return windowsAnalysed; }
    uint64_t getNumSamplesAnalysed() const noexcept { return samplesAnalysed; }

protected:
    // Called with each full window, oldest value first.
    virtual void accumulate (const In* values, int size) = 0;
    virtual void onReset() {}

private:
    struct Window : CircularBuffer<In>
    {
        using CircularBuffer<In>::CircularBuffer;
        void clear() noexcept
        {
            if (this->data != nullptr)
                std::memset (static_cast<void*> (this->data), 0, sizeof (In) * static_cast<size_t> (this->size));
        }
    };

    uint64_t samplesAnalysed = 0;
    uint64_t windowsAnalysed = 0;
    Window window;
    int hopSize;
    int fill = 0;
};

} // namespace Tavrin
