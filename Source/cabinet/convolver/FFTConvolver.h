#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/base/InstructionSet.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

// The response that stands for a missing IR: 1 followed by 63 zeros.
constexpr int unitImpulseLength = 64;
extern const float unitImpulse[unitImpulseLength];

template <typename T, InstructionSet I>
class FFTConvolver;

// Zero-latency convolution of a mono stream with an impulse response, uniformly
// partitioned in blocks of B samples (a power of two) with a frequency-domain delay line.
// Output sample t depends on input up to t and comes out of the same call; calls of any
// length give the same stream. init() allocates; process() and reset() do not.
template <>
class FFTConvolver<float, InstructionSet::Vector128>
{
public:
    // The unit impulse with B = 64: an identity.
    FFTConvolver();
    // threshold: trailing samples below it in magnitude are dropped while more than 64 remain.
    FFTConvolver (const float* ir, int length, int blockSize, float threshold = 0.0f);
    virtual ~FFTConvolver();

    FFTConvolver (const FFTConvolver&) = delete;
    FFTConvolver& operator= (const FFTConvolver&) = delete;

    // Re-initialises in place, history included. An IR of no samples (or a null one) is the
    // unit impulse; a block size below 1 is 1. False when memory ran out (the convolver is
    // then silent until the next successful init).
    bool init (const float* ir, int length, int blockSize, float threshold = 0.0f);

    // in and out may be the same array; any count.
    void process (const float* in, float* out, int count) noexcept;
    // Takes the input as process() does, without the output: the calls after it give what they
    // would have given. Transforms only where a block completes; the next processed call
    // catches up on the overlap of the last recorded block.
    void record (const float* in, int count) noexcept;

    // Clears every trace of earlier input (ring, partial block, overlap): a NaN never
    // outlives a reset.
    void reset() noexcept;
    // Drops only the pending tail of the last complete block.
    void clearOverlap() noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }
    // The partitions up to the last one holding a non-zero sample: the rest add nothing.
    int getNumActivePartitions() const noexcept { return activePartitions; }
    const float* getImpulseResponse() const noexcept { return ir; }
    int getImpulseResponseLength() const noexcept { return irLength; }
    float* getOverlap() noexcept { return overlap; }

    // The trimmed length init() keeps.
    static int trimmedLength (const float* ir, int length, float threshold) noexcept;
    // The smallest power of two of at least n (1 for n below 2).
    static int nextPowerOfTwo (int n) noexcept;

private:
    template <bool emit>
    void run (const float* in, float* out, int count) noexcept;
    // The sum of the blocks older than the one in ring slot `slot`, into preSpectrum.
    void sumOlderBlocks (int slot) noexcept;
    // The spectrum's product with the first partition plus preSpectrum, transformed back.
    void inverseOfBlock() noexcept;
    void settleOverlap() noexcept;
    // Whether these samples may skip the transforms of a unit impulse in blocks of one.
    bool passesAsUnitImpulse (const float* in, int count) const noexcept;
    void release() noexcept;
    bool allocate (int irSamples, int partitions, int bins);

    float* ir = nullptr;
    int32_t irLength = 0;
    int32_t blockSize = 0;
    int32_t fftSize = 0;
    int32_t numPartitions = 0;
    int32_t activePartitions = 0;
    int32_t numBins = 0;
    int32_t stride = 0; // bins rounded up to a multiple of 4
    int32_t current = 0;
    int32_t fill = 0;
    int32_t pendingSlot = 0; // the recorded block whose overlap is still to come
    bool sumReady = false;   // preSpectrum holds the current block's older blocks
    bool overlapPending = false;
    float* ringRe = nullptr; // P spectra of `stride` floats each
    float* ringIm = nullptr;
    float* irRe = nullptr;
    float* irIm = nullptr;
    float* preRe = nullptr;
    float* preIm = nullptr;
    // Interleaved like the FFT's spectrum, for the sum of every call: the older blocks' sum,
    // and the first partition as (re, im) and as (-im, re).
    float* preSpectrum = nullptr;
    float* firstSpectrum = nullptr;
    float* firstSwapped = nullptr;
    float* overlap = nullptr;
    float* input = nullptr;
    float scale = 1.0f;
    FFTWRealTransform<float> fft;
};

} // namespace Tavrin
