#pragma once

#include <cstddef>
#include <vector>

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

// The convolver the neural models use; switch it to the partitioned FFT convolver here.
using NeuralIrConvolver = DirectFirConvolver;

} // namespace Tavrin
