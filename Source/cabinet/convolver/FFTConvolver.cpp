#include "cabinet/convolver/FFTConvolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace Tavrin
{

const float unitImpulse[unitImpulseLength] = { 1.0f };

namespace
{
constexpr std::size_t spectrumAlignment = 64;

float* allocateFloats (std::size_t n) noexcept
{
    const std::size_t bytes = (n * sizeof (float) + spectrumAlignment - 1) / spectrumAlignment * spectrumAlignment;
    auto* p = static_cast<float*> (std::aligned_alloc (spectrumAlignment, bytes == 0 ? spectrumAlignment : bytes));
    if (p != nullptr)
        std::memset (p, 0, bytes == 0 ? spectrumAlignment : bytes);
    return p;
}

// acc += a * b, bin by bin, on split spectra. Plain loops over restrict pointers: the
// compiler turns them into four-wide vector code.
inline void multiplyAccumulate (const float* __restrict ar, const float* __restrict ai, const float* __restrict br,
                                const float* __restrict bi, float* __restrict cr, float* __restrict ci, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        cr[k] += ar[k] * br[k] - ai[k] * bi[k];
        ci[k] += ar[k] * bi[k] + ai[k] * br[k];
    }
}
// The interleaved spectrum of the FFT into split arrays.
inline void deinterleave (const float* __restrict spectrum, float* __restrict re, float* __restrict im,
                          int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        re[k] = spectrum[2 * k];
        im[k] = spectrum[2 * k + 1];
    }
}
inline void interleave (const float* __restrict re, const float* __restrict im, float* __restrict spectrum,
                        int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        spectrum[2 * k] = re[k];
        spectrum[2 * k + 1] = im[k];
    }
}

// s = pre + s * h, bin by bin in place on interleaved spectra, with hs = (-im h, re h): the
// real part is (pre + re s re h) - im s im h, the imaginary part (pre + re s im h) + im s re h,
// each rounded in that order, so the sum is the one split arrays give.
inline void multiplyAddInterleaved (float* s, const float* pre, const float* h, const float* hs, int bins) noexcept
{
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 2 <= bins; k += 2)
    {
        const __m128 x = _mm_loadu_ps (s + 2 * k);
        const __m128 re = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 im = _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 first = _mm_add_ps (_mm_loadu_ps (pre + 2 * k), _mm_mul_ps (re, _mm_loadu_ps (h + 2 * k)));
        _mm_storeu_ps (s + 2 * k, _mm_add_ps (first, _mm_mul_ps (im, _mm_loadu_ps (hs + 2 * k))));
    }
#endif
    for (; k < bins; ++k)
    {
        const float re = s[2 * k], im = s[2 * k + 1];
        s[2 * k] = (pre[2 * k] + re * h[2 * k]) + im * hs[2 * k];
        s[2 * k + 1] = (pre[2 * k + 1] + re * h[2 * k + 1]) + im * hs[2 * k + 1];
    }
}
} // namespace

FFTConvolver<float, InstructionSet::Vector128>::FFTConvolver() { init (unitImpulse, unitImpulseLength, 64, 0.0f); }

FFTConvolver<float, InstructionSet::Vector128>::FFTConvolver (const float* impulse, int length, int requestedBlockSize,
                                                              float threshold)
{
    init (impulse, length, requestedBlockSize, threshold);
}

FFTConvolver<float, InstructionSet::Vector128>::~FFTConvolver() { release(); }

int FFTConvolver<float, InstructionSet::Vector128>::nextPowerOfTwo (int n) noexcept
{
    if (n < 2)
        return 1;
    uint32_t v = static_cast<uint32_t> (n - 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int> (std::min<uint32_t> (v + 1, 1u << 30));
}

int FFTConvolver<float, InstructionSet::Vector128>::trimmedLength (const float* impulse, int length,
                                                                   float threshold) noexcept
{
    int n = length;
    const float t = std::fabs (threshold);
    while (n > 64 && std::fabs (impulse[n - 1]) < t)
        --n;
    return n;
}

void FFTConvolver<float, InstructionSet::Vector128>::release() noexcept
{
    for (float** p : { &ir, &ringRe, &ringIm, &irRe, &irIm, &preRe, &preIm, &preSpectrum, &firstSpectrum, &firstSwapped,
                       &overlap, &input })
    {
        std::free (*p);
        *p = nullptr;
    }
    irLength = numPartitions = activePartitions = numBins = stride = 0;
    current = fill = 0;
    sumReady = overlapPending = false;
}

bool FFTConvolver<float, InstructionSet::Vector128>::allocate (int irSamples, int partitions, int bins)
{
    const std::size_t s = static_cast<std::size_t> (stride);
    const std::size_t ringSize = s * static_cast<std::size_t> (partitions);
    ir = allocateFloats (static_cast<std::size_t> (irSamples));
    ringRe = allocateFloats (ringSize);
    ringIm = allocateFloats (ringSize);
    irRe = allocateFloats (ringSize);
    irIm = allocateFloats (ringSize);
    preRe = allocateFloats (s);
    preIm = allocateFloats (s);
    preSpectrum = allocateFloats (2 * s);
    firstSpectrum = allocateFloats (2 * s);
    firstSwapped = allocateFloats (2 * s);
    overlap = allocateFloats (static_cast<std::size_t> (blockSize));
    input = allocateFloats (static_cast<std::size_t> (blockSize));
    (void)bins;
    return ir && ringRe && ringIm && irRe && irIm && preRe && preIm && preSpectrum && firstSpectrum && firstSwapped
           && overlap && input;
}

bool FFTConvolver<float, InstructionSet::Vector128>::init (const float* impulse, int length, int requestedBlockSize,
                                                           float threshold)
{
    release();
    if (impulse == nullptr || length < 1)
    {
        impulse = unitImpulse;
        length = unitImpulseLength;
        threshold = 0.0f;
    }

    blockSize = nextPowerOfTwo (std::max (1, requestedBlockSize));
    fftSize = 2 * blockSize;
    numBins = blockSize + 1;
    stride = (numBins + 3) & ~3;
    const int n = trimmedLength (impulse, length, threshold);
    const int partitions = static_cast<int> ((static_cast<int64_t> (n) + blockSize - 1) / blockSize);

    if (! allocate (n, partitions, numBins) || ! fft.init (static_cast<std::size_t> (fftSize)))
    {
        release();
        blockSize = 0;
        return false;
    }

    irLength = n;
    numPartitions = partitions;
    scale = 1.0f / static_cast<float> (fftSize);
    std::memcpy (ir, impulse, static_cast<std::size_t> (n) * sizeof (float));

    float* signal = fft.signal();
    const float* spectrum = fft.spectrum();
    for (int j = 0; j < numPartitions; ++j)
    {
        const int start = j * blockSize;
        const int count = std::min (n, start + blockSize) - start;
        std::memset (signal, 0, static_cast<std::size_t> (fftSize) * sizeof (float));
        std::memcpy (signal, ir + start, static_cast<std::size_t> (count) * sizeof (float));
        fft.forward();
        deinterleave (spectrum, irRe + static_cast<std::size_t> (j) * stride,
                      irIm + static_cast<std::size_t> (j) * stride, numBins);
        if (std::any_of (ir + start, ir + start + count, [] (float v) { return v != 0.0f; }))
            activePartitions = j + 1;
    }
    activePartitions = std::max (activePartitions, 1);
    for (int k = 0; k < numBins; ++k)
    {
        firstSpectrum[2 * k] = irRe[k];
        firstSpectrum[2 * k + 1] = irIm[k];
        firstSwapped[2 * k] = -irIm[k];
        firstSwapped[2 * k + 1] = irRe[k];
    }
    current = 0;
    fill = 0;
    sumReady = overlapPending = false;
    return true;
}

void FFTConvolver<float, InstructionSet::Vector128>::reset() noexcept
{
    if (numPartitions == 0)
        return;
    const std::size_t ringBytes = static_cast<std::size_t> (stride) * numPartitions * sizeof (float);
    std::memset (ringRe, 0, ringBytes);
    std::memset (ringIm, 0, ringBytes);
    std::memset (input, 0, static_cast<std::size_t> (blockSize) * sizeof (float));
    std::memset (overlap, 0, static_cast<std::size_t> (blockSize) * sizeof (float));
    current = 0;
    fill = 0;
    sumReady = overlapPending = false;
}

void FFTConvolver<float, InstructionSet::Vector128>::clearOverlap() noexcept
{
    if (overlap != nullptr)
        std::memset (overlap, 0, static_cast<std::size_t> (blockSize) * sizeof (float));
    overlapPending = false;
}

void FFTConvolver<float, InstructionSet::Vector128>::process (const float* in, float* out, int count) noexcept
{
    run<true> (in, out, count);
}

void FFTConvolver<float, InstructionSet::Vector128>::record (const float* in, int count) noexcept
{
    run<false> (in, nullptr, count);
}

void FFTConvolver<float, InstructionSet::Vector128>::sumOlderBlocks (int slot) noexcept
{
    // Partitions past the last active one hold only zeros and add nothing.
    const int P = numPartitions;
#if defined(__SSE2__) || defined(_M_X64)
    // Bins outermost, the partitions' products summed in registers and stored interleaved:
    // each bin adds its products from +0 in the order of the partitions, as a running sum in
    // split arrays would, so the sum is the same to the bit.
    const auto olderOf = [&] (int i)
    { return static_cast<std::size_t> (slot + i < P ? slot + i : slot + i - P) * static_cast<std::size_t> (stride); };
    int k = 0;
    for (; k + 8 <= stride; k += 8)
    {
        __m128 r0 = _mm_setzero_ps(), i0 = _mm_setzero_ps(), r1 = _mm_setzero_ps(), i1 = _mm_setzero_ps();
        for (int i = 1; i < activePartitions; ++i)
        {
            const float* hr = irRe + static_cast<std::size_t> (i) * stride + k;
            const float* hi = irIm + static_cast<std::size_t> (i) * stride + k;
            const std::size_t ro = olderOf (i) + static_cast<std::size_t> (k);
            const __m128 ar0 = _mm_load_ps (hr), ai0 = _mm_load_ps (hi);
            const __m128 ar1 = _mm_load_ps (hr + 4), ai1 = _mm_load_ps (hi + 4);
            const __m128 br0 = _mm_load_ps (ringRe + ro), bi0 = _mm_load_ps (ringIm + ro);
            const __m128 br1 = _mm_load_ps (ringRe + ro + 4), bi1 = _mm_load_ps (ringIm + ro + 4);
            r0 = _mm_add_ps (r0, _mm_sub_ps (_mm_mul_ps (ar0, br0), _mm_mul_ps (ai0, bi0)));
            i0 = _mm_add_ps (i0, _mm_add_ps (_mm_mul_ps (ar0, bi0), _mm_mul_ps (ai0, br0)));
            r1 = _mm_add_ps (r1, _mm_sub_ps (_mm_mul_ps (ar1, br1), _mm_mul_ps (ai1, bi1)));
            i1 = _mm_add_ps (i1, _mm_add_ps (_mm_mul_ps (ar1, bi1), _mm_mul_ps (ai1, br1)));
        }
        float* out = preSpectrum + 2 * k;
        _mm_store_ps (out, _mm_unpacklo_ps (r0, i0));
        _mm_store_ps (out + 4, _mm_unpackhi_ps (r0, i0));
        _mm_store_ps (out + 8, _mm_unpacklo_ps (r1, i1));
        _mm_store_ps (out + 12, _mm_unpackhi_ps (r1, i1));
    }
    for (; k < stride; k += 4)
    {
        __m128 r = _mm_setzero_ps(), im = _mm_setzero_ps();
        for (int i = 1; i < activePartitions; ++i)
        {
            const std::size_t io = static_cast<std::size_t> (i) * stride + static_cast<std::size_t> (k);
            const std::size_t ro = olderOf (i) + static_cast<std::size_t> (k);
            const __m128 ar = _mm_load_ps (irRe + io), ai = _mm_load_ps (irIm + io);
            const __m128 br = _mm_load_ps (ringRe + ro), bi = _mm_load_ps (ringIm + ro);
            r = _mm_add_ps (r, _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
            im = _mm_add_ps (im, _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));
        }
        _mm_store_ps (preSpectrum + 2 * k, _mm_unpacklo_ps (r, im));
        _mm_store_ps (preSpectrum + 2 * k + 4, _mm_unpackhi_ps (r, im));
    }
#else
    std::memset (preRe, 0, static_cast<std::size_t> (stride) * sizeof (float));
    std::memset (preIm, 0, static_cast<std::size_t> (stride) * sizeof (float));
    for (int i = 1; i < activePartitions; ++i)
    {
        const int older = slot + i < P ? slot + i : slot + i - P;
        const std::size_t ro = static_cast<std::size_t> (older) * stride;
        const std::size_t io = static_cast<std::size_t> (i) * stride;
        multiplyAccumulate (irRe + io, irIm + io, ringRe + ro, ringIm + ro, preRe, preIm, stride);
    }
    interleave (preRe, preIm, preSpectrum, numBins);
#endif
}

void FFTConvolver<float, InstructionSet::Vector128>::inverseOfBlock() noexcept
{
    float* spectrum = fft.spectrum();
    multiplyAddInterleaved (spectrum, preSpectrum, firstSpectrum, firstSwapped, numBins);
    spectrum[1] = 0.0f;
    spectrum[2 * blockSize + 1] = 0.0f;
    fft.inverse();
}

void FFTConvolver<float, InstructionSet::Vector128>::settleOverlap() noexcept
{
    // The recorded block's sum, as processing would have made it when the block completed: its
    // older blocks are still in the ring, since no block completed after it.
    sumOlderBlocks (pendingSlot);
    interleave (ringRe + static_cast<std::size_t> (pendingSlot) * stride,
                ringIm + static_cast<std::size_t> (pendingSlot) * stride, fft.spectrum(), numBins);
    inverseOfBlock();
    const float* signal = fft.signal();
    for (int k = 0; k < blockSize; ++k)
        overlap[k] = signal[blockSize + k] * scale;
    overlapPending = false;
    sumReady = false; // the sum now held is the recorded block's
}

bool FFTConvolver<float, InstructionSet::Vector128>::passesAsUnitImpulse (const float* in, int count) const noexcept
{
    // Only the first partition plays, it is 1 alone, and no earlier sample left a tail.
    if (blockSize != 1 || activePartitions != 1 || ir[0] != 1.0f || std::bit_cast<uint32_t> (overlap[0]) != 0u)
        return false;
    // Samples the shortcut's sum would not give alike: subnormal ones (whose fate is the
    // thread's flushing), huge ones (whose doubling in the transforms overflows) and
    // non-finite ones.
    constexpr uint32_t smallestNormal = 0x00800000u;
    constexpr uint32_t largestTame = std::bit_cast<uint32_t> (1.0e30f);
    uint32_t wild = 0;
    for (int k = 0; k < count; ++k)
    {
        const uint32_t magnitude = std::bit_cast<uint32_t> (in[k]) & 0x7fffffffu;
        wild |= static_cast<uint32_t> (magnitude != 0u && (magnitude < smallestNormal || magnitude > largestTame));
    }
    return wild == 0;
}

template <bool emit>
void FFTConvolver<float, InstructionSet::Vector128>::run (const float* in, float* out, int count) noexcept
{
    if (count <= 0)
        return;
    if (numPartitions == 0)
    {
        if constexpr (emit)
            std::memset (out, 0, static_cast<std::size_t> (count) * sizeof (float));
        return;
    }
    if (emit && overlapPending)
        settleOverlap();
    if (emit && passesAsUnitImpulse (in, count))
    {
        // One-sample partitions of the unit impulse: the transforms of two points give each
        // plain sample back exactly, a zero of either sign as +0, and leave the overlap +0.
        for (int k = 0; k < count; ++k)
            out[k] = in[k] + 0.0f;
        return;
    }

    const int B = blockSize;
    const int K = numBins;
    const int P = numPartitions;
    float* signal = fft.signal();
    float* spectrum = fft.spectrum();

    int index = 0;
    while (index < count)
    {
        const int chunk = std::min (count - index, B - fill);
        const bool completes = fill + chunk == B;
        // A whole block goes straight into the transform: the partial block stays all zeros.
        const bool whole = chunk == B;
        if (! whole)
            std::memcpy (input + fill, in + index, static_cast<std::size_t> (chunk) * sizeof (float));

        // Recording transforms only a completed block, for the ring; the sum of the older
        // blocks and the overlap wait until a processed call needs them.
        if (emit || completes)
        {
            // The block so far, zero-padded to 2B. Only a complete block joins the ring.
            std::memcpy (signal, whole ? in + index : input, static_cast<std::size_t> (B) * sizeof (float));
            std::memset (signal + B, 0, static_cast<std::size_t> (B) * sizeof (float));
            fft.forward();
            if (completes)
                deinterleave (spectrum, ringRe + static_cast<std::size_t> (current) * stride,
                              ringIm + static_cast<std::size_t> (current) * stride, K);
        }
        if constexpr (emit)
        {
            // Older blocks do not change until this one is complete: sum them once per block.
            if (! sumReady)
            {
                sumOlderBlocks (current);
                sumReady = true;
            }
            inverseOfBlock();
            const float s = scale;
            for (int k = 0; k < chunk; ++k)
                out[index + k] = signal[fill + k] * s + overlap[fill + k];
            if (completes)
                for (int k = 0; k < B; ++k)
                    overlap[k] = signal[B + k] * s;
        }
        else if (completes)
        {
            overlapPending = true;
            pendingSlot = current;
        }

        fill += chunk;
        if (completes)
        {
            if (! whole)
                std::memset (input, 0, static_cast<std::size_t> (B) * sizeof (float));
            fill = 0;
            sumReady = false;
            current = current > 0 ? current - 1 : P - 1;
        }
        index += chunk;
    }
}

} // namespace Tavrin
