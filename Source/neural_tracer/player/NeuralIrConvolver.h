#pragma once

#include <cstddef>
#include <vector>

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/convolver/FFTConvolver.h"

namespace Tavrin
{

// Zero-latency FIR for the pre and post impulse responses of a neural model, direct form.
// Same interface as the partitioned FFT convolver: init (block size, taps, count) once, then
// process (in, out, count) with in == out allowed; the block size is only a hint here.
class DirectFirConvolver
{
public:
    void init (size_t blockSize, const float* ir, size_t irLength);
    void process (const float* input, float* output, size_t count) noexcept;
    void reset() noexcept;

    size_t getBlockSize() const noexcept { return blockSize; }
    size_t getLength() const noexcept { return taps.size(); }

private:
    static constexpr size_t chunk = 256;
    size_t blockSize = 0;
    std::vector<float> taps;    // reversed, so that the inner loop runs forwards
    std::vector<float> history; // taps - 1 past inputs, then one chunk of new ones
};

// The partitioned FFT convolver of the cabinets behind the same interface: zero latency, and
// far cheaper than the direct form for the long post IRs of traces.
class FftIrConvolver
{
public:
    void init (size_t blockSize, const float* ir, size_t irLength)
    {
        const int length = static_cast<int> (irLength);
        (void)convolver.init (ir, length,
                              ConvolverDoubleBuffer::partitionSizeFor (static_cast<int> (blockSize), length));
    }
    void process (const float* input, float* output, size_t count) noexcept
    {
        convolver.process (input, output, static_cast<int> (count));
    }
    void reset() noexcept { convolver.reset(); }

    size_t getBlockSize() const noexcept { return static_cast<size_t> (convolver.getBlockSize()); }
    size_t getLength() const noexcept { return static_cast<size_t> (convolver.getImpulseResponseLength()); }

private:
    FFTConvolver<float, InstructionSet::Vector128> convolver;
};

// The convolver the neural models use for their pre and post impulse responses.
using NeuralIrConvolver = FftIrConvolver;

} // namespace Tavrin
