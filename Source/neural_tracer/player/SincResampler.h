#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Tavrin
{

// The rate truncated toward zero; a non-integral rate is reported on standard error.
int64_t toIntegerSampleRate (double rate);

// Kernel tables of one conversion ratio: phases + 1 rows of 2 H taps and their deltas. Where
// the rate goes up (or stays) this is the Lanczos-12 kernel of 8192 phases. Where it goes down
// a Lanczos kernel at the input's rate would let everything between the two Nyquist
// frequencies fold back; there the kernel is a Kaiser-windowed sinc with its cutoff at the
// output's Nyquist frequency (time stretched by in/out) and enough taps that tones whose alias
// would land below 0.9 of the output's Nyquist are rejected by about 90 dB.
struct SincKernel
{
    double scale = 1.0; // min (1, out / in)
    int half = 12;      // H: taps on each side
    int phases = 8192;

    struct Free
    {
        void operator() (double* p) const noexcept { std::free (p); }
    };
    // Zeroed by calloc: the rows no rate pair reads cost no resident memory.
    std::unique_ptr<double[], Free> table, delta;

    const double* row (int i) const noexcept
    {
        return table.get() + static_cast<size_t> (i) * static_cast<size_t> (2 * half);
    }
    const double* deltaRow (int i) const noexcept
    {
        return delta.get() + static_cast<size_t> (i) * static_cast<size_t> (2 * half);
    }
};

// Built once per ratio and shared by every resampler in the process (thread-safe), and freed
// when the last holder lets go. Only the rows this rate pair's positions can reach are filled,
// when a pair first asks for them; every filled row is the same to the bit as in a whole table.
std::shared_ptr<const SincKernel> sincKernelFor (int64_t inputRate, int64_t outputRate);
// How many ratios' kernels are shared now, for tests and benchmarks.
int sharedSincKernelCount();
// A kernel shared with nothing: filled for this pair alone as above, or every row.
std::shared_ptr<const SincKernel> sincKernelOfItsOwn (int64_t inputRate, int64_t outputRate, bool everyRow);

// One direction of one channel: exact integer tick positions, a doubled ring of input history.
// The ring holds what the kernel reads back from the newest sample: one push of at most
// maxPush samples beyond the kernel's own span, with room to spare (a longer ring reads the
// same samples). Without maxPush it is the longest ring, 131072 samples.
class SincResampler
{
public:
    static constexpr int32_t longestRing = 131072;

    SincResampler (float inputRate, float outputRate, int maxPush = 0);
    // With a kernel of the caller's for the same rates (null: the shared one).
    SincResampler (float inputRate, float outputRate, int maxPush, std::shared_ptr<const SincKernel> kernel);

    void push (const double* samples, int count) noexcept;
    // Makes at most capacity samples; returns how many.
    int produce (double* out, int capacity) noexcept;
    // Pushes the zeros that put the output just behind the input.
    void prime() noexcept;
    int primingCount() const noexcept;
    void interpolate (double* out, int index, double x) const noexcept;

    int halfTaps() const noexcept { return kernel->half; }
    int32_t getRingSize() const noexcept { return ringSize; }

    std::vector<double> history;
    int32_t writeIndex = 0; // modulo longestRing; the ring holds it modulo its own size
    float inputRate, outputRate;
    int64_t inputTime = 0, outputTime = 0;
    int64_t inputStep = 1, outputStep = 1, inputStepDivisor = 1;

private:
    int32_t ringSize = 0; // a power of two
    std::shared_ptr<const SincKernel> kernel;
};

} // namespace Tavrin
