/*
 * Runs a 2x half-band filter as two parallel chains of first-order allpass sections, with both
 * chains sharing one pair of doubles. The constructor stores the coefficients, works out the
 * latency and clears the state. When there are sections, process() picks a chain type by their
 * number, filters the block and leaves the state in the channel's memories, so consecutive blocks
 * join without a seam if they arrive in order. With no sections, both directions use plain loops
 * in which each path passes its input through.
 */
#include "dsp/oversampling/PolyphaseIIR2XResampler.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVRIN_OVERSAMPLING_SSE2 1
#endif

namespace Tavrin
{

namespace
{

// Two doubles side by side: lane 0 is path A, lane 1 path B.
#if TAVRIN_OVERSAMPLING_SSE2
using Lanes = __m128d;
// The void pointer accepts both Pair arrays and plain interleaved doubles. The load is unaligned
// because sample pointers come from the caller with no promise of alignment.
inline Lanes load (const void* p) { return _mm_loadu_pd (static_cast<const double*> (p)); }
inline void store (void* p, Lanes v) { _mm_storeu_pd (static_cast<double*> (p), v); }
inline Lanes broadcast (double x) { return _mm_set1_pd (x); }
inline Lanes lanes (double a, double b) { return _mm_set_pd (b, a); }
inline Lanes allpass (Lanes x, Lanes xPrev, Lanes yPrev, Lanes c)
{
    return _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, yPrev), c), xPrev);
}
inline Lanes scale (Lanes v, double s) { return _mm_mul_pd (v, _mm_set1_pd (s)); }
// lane 0 of now plus lane 1 of before
inline double joinLanes (Lanes now, Lanes before)
{
    return _mm_cvtsd_f64 (_mm_add_sd (now, _mm_unpackhi_pd (before, before)));
}
inline double laneB (Lanes v) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
#else
struct Lanes
{
    double a, b;
};
inline Lanes load (const void* p)
{
    const double* d = static_cast<const double*> (p);
    return { d[0], d[1] };
}
inline void store (void* p, Lanes v)
{
    double* d = static_cast<double*> (p);
    d[0] = v.a;
    d[1] = v.b;
}
inline Lanes broadcast (double x) { return { x, x }; }
inline Lanes lanes (double a, double b) { return { a, b }; }
inline Lanes allpass (Lanes x, Lanes xPrev, Lanes yPrev, Lanes c)
{
    return { (x.a - yPrev.a) * c.a + xPrev.a, (x.b - yPrev.b) * c.b + xPrev.b };
}
inline Lanes scale (Lanes v, double s) { return { v.a * s, v.b * s }; }
inline double joinLanes (Lanes now, Lanes before) { return now.a + before.b; }
inline double laneB (Lanes v) { return v.b; }
#endif

// The sections run one sample at a time through the whole chain so that the state stays in
// registers and the sections' recursions overlap; the arithmetic per section is unchanged.
// state[0] is the first section's previous input, state[k + 1] section k's previous output
// (which is also section k + 1's previous input).
template <int N>
struct FixedChain
{
    Lanes c[N];
    Lanes state[N + 1];

    template <typename Pair>
    FixedChain (const Pair* coefficients, const Pair* inputMemory, const Pair* outputMemory)
    {
        for (int k = 0; k < N; ++k)
            c[k] = load (&coefficients[k]);
        // One input memory is enough: for later sections inputMemory[k] equals outputMemory[k -
        // 1], a match that save() and MemoryChain::step both maintain.
        state[0] = load (&inputMemory[0]);
        for (int k = 0; k < N; ++k)
            state[k + 1] = load (&outputMemory[k]);
    }

    inline Lanes step (Lanes x)
    {
        for (int k = 0; k < N; ++k)
        {
            // state[k] serves twice: section k - 1 has already read it as its previous output, and
            // this section reads it as its previous input. Only after that may it be overwritten.
            const Lanes y = allpass (x, state[k], state[k + 1], c[k]);
            state[k] = x;
            x = y;
        }
        state[N] = x;
        return x;
    }

    template <typename Pair>
    void save (Pair* inputMemory, Pair* outputMemory) const
    {
        for (int k = 0; k < N; ++k)
        {
            store (&inputMemory[k], state[k]);
            store (&outputMemory[k], state[k + 1]);
        }
    }
};

// Any number of sections, state kept in the memories.
template <typename Pair>
struct MemoryChain
{
    const Pair* c;
    Pair* inputMemory;
    Pair* outputMemory;
    int n;

    MemoryChain (const Pair* coefficients, Pair* in, Pair* out, int count)
        : c (coefficients)
        , inputMemory (in)
        , outputMemory (out)
        , n (count)
    {
    }

    inline Lanes step (Lanes x)
    {
        for (int k = 0; k < n; ++k)
        {
            const Lanes y = allpass (x, load (&inputMemory[k]), load (&outputMemory[k]), load (&c[k]));
            store (&inputMemory[k], x);
            store (&outputMemory[k], y);
            x = y;
        }
        return x;
    }

    // Nothing to do, since step() writes the memories on every sample; runChain calls save() on
    // whichever chain it built.
    void save (Pair*, Pair*) const {}
};

// Both paths get the same input sample, and storing the pair interleaves them: A at out[2 * m], B
// at out[2 * m + 1]. The first step already writes out[1], so an overlapping input would lose
// in[1].
template <typename Chain>
inline void upsampleWith (Chain& chain, const double* in, double* out, int count)
{
    for (int m = 0; m < count; ++m)
        store (out + 2 * m, chain.step (broadcast (in[m])));
}

// carry is path B's last output of the previous block, already halved. Path B is used one sample
// late: out[0] = 0.5 * A[0] + carry, then out[1] = 0.5 * A[1] + 0.5 * B[0]. The 0.5 brings the sum
// of two unity-gain paths back to unity at DC. Working in place is possible because out[m] is
// written after in[2 * m] and in[2 * m + 1] are read.
template <typename Chain>
inline double downsampleWith (Chain& chain, const double* in, double* out, int count, double carry)
{
    Lanes previous = lanes (0.0, carry);
    for (int m = 0; m < count; ++m)
    {
        const Lanes y = scale (chain.step (load (in + 2 * m)), 0.5);
        out[m] = joinLanes (y, previous);
        previous = y;
    }
    return laneB (previous);
}

// Turns the run-time section count into a compile-time one; the kernel is a generic lambda,
// instantiated per chain type. Counts 1 to 8 use FixedChain and larger ones MemoryChain. Callers
// handle n < 1 beforehand. FixedChain updates the memories only in save(), which must therefore
// follow the kernel.
template <typename Pair, typename Kernel>
inline void runChain (int n, const Pair* c, Pair* inputMemory, Pair* outputMemory, Kernel&& kernel)
{
    auto run = [&] (auto& chain)
    {
        kernel (chain);
        chain.save (inputMemory, outputMemory);
    };
    switch (n)
    {
        case 1:
        {
            FixedChain<1> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 2:
        {
            FixedChain<2> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 3:
        {
            FixedChain<3> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 4:
        {
            FixedChain<4> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 5:
        {
            FixedChain<5> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 6:
        {
            FixedChain<6> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 7:
        {
            FixedChain<7> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        case 8:
        {
            FixedChain<8> ch (c, inputMemory, outputMemory);
            run (ch);
            break;
        }
        default:
        {
            MemoryChain<Pair> ch (c, inputMemory, outputMemory, n);
            run (ch);
            break;
        }
    }
}

} // namespace

template <typename T, InstructionSet I>
PolyphaseIIR2XResampler<T, I>::PolyphaseIIR2XResampler (const T* pathA, const T* pathB, int32_t n)
{
    this->latency = 0.0f;
    count = 0;
    // For n < 1 the path arrays are not read, so they may be null. count stays 0 until every
    // buffer has its capacity, which sends process() to its no-section branch after a failed
    // allocation.
    bool allocated = n >= 1 && coefficients.ensureCapacity (n);
    for (auto& m : memory)
        allocated = allocated && m.input.ensureCapacity (n) && m.output.ensureCapacity (n);
    if (allocated)
    {
        count = n;
        for (int32_t k = 0; k < n; ++k)
            coefficients[k] = { pathA[k], pathB[k] };
        this->latency = HalfBandTransferFunction::fromPaths (pathA, pathB, n).lowFrequencyPhaseDelay();
    }
    else
    {
        // No sections (or no memory for them): identity paths, H(z) = 1 + z^-1.
        this->latency = HalfBandTransferFunction::fromPaths (nullptr, nullptr, 0).lowFrequencyPhaseDelay();
    }
    reset();
}

template <typename T, InstructionSet I>
void PolyphaseIIR2XResampler<T, I>::reset()
{
    for (auto& m : memory)
    {
        m.input.clear();
        m.output.clear();
    }
    for (auto& c : passThroughCarry)
        c = T (0);
}

// With c = 0 the formula (x - yPrev) * c + xPrev reduces to xPrev. count is unchanged, so each
// lane is delayed by count lower-rate samples.
template <typename T, InstructionSet I>
void PolyphaseIIR2XResampler<T, I>::clearCoefficients()
{
    coefficients.clear();
}

template <typename T, InstructionSet I>
void PolyphaseIIR2XUpsampler<T, I>::process (int channel, const T* in, T* out, int count) noexcept
{
    auto& mem = this->memory[channel];
    // this->count is the number of sections, while the parameter count is the number of input
    // samples. Identity paths repeat each sample: 1, 2 becomes 1, 1, 2, 2.
    if (this->count < 1)
    {
        for (int m = 0; m < count; ++m)
            out[2 * m] = out[2 * m + 1] = in[m];
        return;
    }
    runChain (this->count, this->coefficients.data(), mem.input.data(), mem.output.data(),
              [&] (auto& chain) { upsampleWith (chain, in, out, count); });
}

template <typename T, InstructionSet I>
void PolyphaseIIR2XDownsampler<T, I>::process (int channel, const T* in, T* out, int count) noexcept
{
    auto& mem = this->memory[channel];
    const int n = this->count;
    if (n < 1)
    {
        T carry = this->passThroughCarry[channel];
        for (int m = 0; m < count; ++m)
        {
            // Both values are read before out[m] is written, as out may start at in. Input 2, 4,
            // 6, 8 with a zero carry gives 1, 5 and leaves a carry of 4.
            const T even = in[2 * m], odd = in[2 * m + 1];
            out[m] = T (0.5) * even + carry;
            carry = T (0.5) * odd;
        }
        this->passThroughCarry[channel] = carry;
        return;
    }
    if (count <= 0)
        return;
    // The last section's output memory already holds path B's latest output, unscaled, so it is
    // halved here and the kernel's return value can be dropped. Read it before runChain overwrites
    // that memory.
    const T carry = T (0.5) * mem.output[n - 1].b;
    runChain (n, this->coefficients.data(), mem.input.data(), mem.output.data(),
              [&] (auto& chain) { downsampleWith (chain, in, out, count, carry); });
}

template class PolyphaseIIR2XResampler<double, InstructionSet::Vector128>;
template class PolyphaseIIR2XUpsampler<double, InstructionSet::Vector128>;
template class PolyphaseIIR2XDownsampler<double, InstructionSet::Vector128>;

} // namespace Tavrin
