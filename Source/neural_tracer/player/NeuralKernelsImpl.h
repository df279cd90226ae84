// Included by the two kernel translation units only, after they have set the target ISA.
// Everything here has internal linkage, so the AVX2 instances never replace baseline ones.
// No standard header may follow the target pragma: inline library code compiled for AVX2
// could otherwise be picked by the linker for every caller.

#include <immintrin.h>

#ifndef KORVEL_KERNEL_AVX2
#define KORVEL_KERNEL_AVX2 0
#endif

#define KORVEL_KERNEL_INLINE inline __attribute__ ((always_inline))

namespace
{

using Tavrin::NeuralKernels::ConvArgs;
using Tavrin::NeuralKernels::ResidualArgs;

struct V4
{
    using T = __m128;
    static constexpr int width = 4;
    static KORVEL_KERNEL_INLINE T load (const float* p) { return _mm_loadu_ps (p); }
    static KORVEL_KERNEL_INLINE T loadAligned (const float* p) { return _mm_load_ps (p); }
    // The layer kernels' operands start on 16-byte boundaries (checked by the dispatch), so
    // that SSE can use them as memory operands.
    static KORVEL_KERNEL_INLINE T loadWeight (const float* p) { return _mm_load_ps (p); }
    static KORVEL_KERNEL_INLINE void store (float* p, T v) { _mm_storeu_ps (p, v); }
    static KORVEL_KERNEL_INLINE T set1 (float v) { return _mm_set1_ps (v); }
    static KORVEL_KERNEL_INLINE T zero() { return _mm_setzero_ps(); }
    static KORVEL_KERNEL_INLINE T add (T a, T b) { return _mm_add_ps (a, b); }
    static KORVEL_KERNEL_INLINE T mul (T a, T b) { return _mm_mul_ps (a, b); }
    static KORVEL_KERNEL_INLINE T div (T a, T b) { return _mm_div_ps (a, b); }
    static KORVEL_KERNEL_INLINE T min (T a, T b) { return _mm_min_ps (a, b); }
    static KORVEL_KERNEL_INLINE T max (T a, T b) { return _mm_max_ps (a, b); }
    static KORVEL_KERNEL_INLINE T bitAnd (T a, T b) { return _mm_and_ps (a, b); }
    static KORVEL_KERNEL_INLINE T bitOr (T a, T b) { return _mm_or_ps (a, b); }
    static KORVEL_KERNEL_INLINE T notLess (T a, T b) { return _mm_cmpge_ps (a, b); }
    static KORVEL_KERNEL_INLINE T select (T mask, T a, T b) { return _mm_blendv_ps (b, a, mask); }
    // Four values to broadcast one by one: one load, then one lane shuffle each (without AVX a
    // scalar broadcast costs a load and a shuffle).
#if KORVEL_KERNEL_AVX2
    using Quad = const float*;
    static KORVEL_KERNEL_INLINE Quad loadQuad (const float* p) { return p; }
    template <int Lane>
    static KORVEL_KERNEL_INLINE T lane (Quad q)
    {
        return _mm_broadcast_ss (q + Lane);
    }
#else
    using Quad = __m128i;
    static KORVEL_KERNEL_INLINE Quad loadQuad (const float* p) { return _mm_castps_si128 (_mm_loadu_ps (p)); }
    template <int Lane>
    static KORVEL_KERNEL_INLINE T lane (Quad q)
    {
        return _mm_castsi128_ps (_mm_shuffle_epi32 (q, Lane * 0x55));
    }
#endif
    // a b + c
    static KORVEL_KERNEL_INLINE T madd (T a, T b, T c)
    {
#if KORVEL_KERNEL_AVX2
        return _mm_fmadd_ps (a, b, c);
#else
        return _mm_add_ps (_mm_mul_ps (a, b), c);
#endif
    }
};

#if KORVEL_KERNEL_AVX2
struct V8
{
    using T = __m256;
    static constexpr int width = 8;
    static KORVEL_KERNEL_INLINE T load (const float* p) { return _mm256_loadu_ps (p); }
    static KORVEL_KERNEL_INLINE T loadAligned (const float* p) { return _mm256_load_ps (p); }
    static KORVEL_KERNEL_INLINE T loadWeight (const float* p) { return _mm256_loadu_ps (p); }
    static KORVEL_KERNEL_INLINE void store (float* p, T v) { _mm256_storeu_ps (p, v); }
    static KORVEL_KERNEL_INLINE T set1 (float v) { return _mm256_set1_ps (v); }
    static KORVEL_KERNEL_INLINE T zero() { return _mm256_setzero_ps(); }
    static KORVEL_KERNEL_INLINE T add (T a, T b) { return _mm256_add_ps (a, b); }
    static KORVEL_KERNEL_INLINE T mul (T a, T b) { return _mm256_mul_ps (a, b); }
    static KORVEL_KERNEL_INLINE T div (T a, T b) { return _mm256_div_ps (a, b); }
    static KORVEL_KERNEL_INLINE T min (T a, T b) { return _mm256_min_ps (a, b); }
    static KORVEL_KERNEL_INLINE T max (T a, T b) { return _mm256_max_ps (a, b); }
    static KORVEL_KERNEL_INLINE T bitAnd (T a, T b) { return _mm256_and_ps (a, b); }
    static KORVEL_KERNEL_INLINE T bitOr (T a, T b) { return _mm256_or_ps (a, b); }
    static KORVEL_KERNEL_INLINE T notLess (T a, T b) { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static KORVEL_KERNEL_INLINE T select (T mask, T a, T b) { return _mm256_blendv_ps (b, a, mask); }
    static KORVEL_KERNEL_INLINE T madd (T a, T b, T c) { return _mm256_fmadd_ps (a, b, c); }
    using Quad = const float*;
    static KORVEL_KERNEL_INLINE Quad loadQuad (const float* p) { return p; }
    template <int Lane>
    static KORVEL_KERNEL_INLINE T lane (Quad q)
    {
        return _mm256_broadcast_ss (q + Lane);
    }
};
#endif

template <bool Wide>
struct Pick;
template <>
struct Pick<false>
{
    using type = V4;
};
#if KORVEL_KERNEL_AVX2
template <>
struct Pick<true>
{
    using type = V8;
};
#endif

template <int Rows>
using VecOf = typename Pick<KORVEL_KERNEL_AVX2 && Rows % 8 == 0>::type;

// The constants of the rational tanh as whole aligned vectors, so that they are memory
// operands instead of broadcasts.
struct alignas (32) TanhConstants
{
    float limit[8], minusLimit[8], p3[8], p2[8], p1[8], p0[8], q3[8], q2[8], q1[8], signMask[8], absMask[8], one[8];
};

#define KORVEL_KERNEL_SPLAT(v)                                                                                         \
    {                                                                                                                  \
        v, v, v, v, v, v, v, v                                                                                         \
    }
alignas (32) const TanhConstants tanhConstants = { KORVEL_KERNEL_SPLAT (7.753905296325684f),
                                                   KORVEL_KERNEL_SPLAT (-7.753905296325684f),
                                                   KORVEL_KERNEL_SPLAT (47.5177116394043f),
                                                   KORVEL_KERNEL_SPLAT (12634.853515625f),
                                                   KORVEL_KERNEL_SPLAT (560564.625f),
                                                   KORVEL_KERNEL_SPLAT (4351839.5f),
                                                   KORVEL_KERNEL_SPLAT (1009.4534301757812f),
                                                   KORVEL_KERNEL_SPLAT (102790.15625f),
                                                   KORVEL_KERNEL_SPLAT (2011170.0f),
                                                   KORVEL_KERNEL_SPLAT (-0.0f),
                                                   KORVEL_KERNEL_SPLAT (__builtin_bit_cast(float, 0x7FFFFFFFu)),
                                                   KORVEL_KERNEL_SPLAT (1.0f) };
#undef KORVEL_KERNEL_SPLAT

// The clamped rational tanh; exactly +-1 at and beyond the clamp.
template <class V>
KORVEL_KERNEL_INLINE typename V::T fastTanhVec (typename V::T x)
{
    const auto& k = tanhConstants;
    const auto limit = V::loadAligned (k.limit);
    const auto xc = V::max (V::min (x, limit), V::loadAligned (k.minusLimit));
    const auto t = V::mul (xc, xc);
    auto p = V::madd (V::loadAligned (k.p3), t, V::loadAligned (k.p2));
    p = V::madd (p, t, V::loadAligned (k.p1));
    p = V::madd (p, t, V::loadAligned (k.p0));
    auto q = V::add (t, V::loadAligned (k.q3));
    q = V::madd (q, t, V::loadAligned (k.q2));
    q = V::madd (q, t, V::loadAligned (k.q1));
    q = V::madd (q, t, V::loadAligned (k.p0));
#if KORVEL_KERNEL_AVX2
    // With fused multiply-adds the rational lands a rounding short of +-1 at the clamp; the
    // separately rounded baseline reaches it exactly.
    const auto sign = V::bitAnd (x, V::loadAligned (k.signMask));
    const auto saturated = V::notLess (V::bitAnd (x, V::loadAligned (k.absMask)), limit);
    return V::select (saturated, V::bitOr (V::loadAligned (k.one), sign), V::div (V::mul (xc, p), q));
#else
    return V::div (V::mul (xc, p), q);
#endif
}

KORVEL_KERNEL_INLINE float fastTanhScalar (float x)
{
    float xc = x < -7.753905296325684f ? -7.753905296325684f : (x > 7.753905296325684f ? 7.753905296325684f : x);
    const float t = xc * xc;
    const float p = ((47.5177116394043f * t + 12634.853515625f) * t + 560564.625f) * t + 4351839.5f;
    const float q = (((t + 1009.4534301757812f) * t + 102790.15625f) * t + 2011170.0f) * t + 4351839.5f;
    return xc == 7.753905296325684f ? 1.0f : (xc == -7.753905296325684f ? -1.0f : xc * p / q);
}

void fastTanhKernel (float* x, size_t count)
{
    size_t i = 0;
#if KORVEL_KERNEL_AVX2
    for (; i + 8 <= count; i += 8)
        V8::store (x + i, fastTanhVec<V8> (V8::load (x + i)));
#endif
    for (; i + 4 <= count; i += 4)
        V4::store (x + i, fastTanhVec<V4> (V4::load (x + i)));
    if (i < count)
    {
        // The last group of fewer than four, padded with zeros.
        float pad[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (size_t k = 0; i + k < count; ++k)
            pad[k] = x[i + k];
        V4::store (pad, fastTanhVec<V4> (V4::load (pad)));
        for (size_t k = 0; i + k < count; ++k)
            x[i + k] = pad[k];
    }
}

// Columns per pass, so that enough independent accumulators hide the multiply-add latency
// and every weight register is used for several columns (R = vectors per column).
// With FMA the accumulator chains are latency-bound, so several columns run side by side.
// Without it mul and add are separate and a single column already has R chains; more
// columns would only spill registers.
template <int R>
constexpr int columnsPerPass()
{
#if KORVEL_KERNEL_AVX2
    return R >= 4 ? 2 : (R == 3 ? 3 : (R == 2 ? 4 : 8));
#else
    return R >= 3 ? 1 : (R == 2 ? 2 : 4);
#endif
}

// acc[j] += W x_j for J packed columns x_j of C values; W is C by C, column-major.
template <class V, int R, int J, int Lane>
KORVEL_KERNEL_INLINE void accumulateLane (const float* w, const typename V::Quad (&xq)[J], typename V::T (&acc)[J][R])
{
    // Weights are loaded where they are used: a memory operand of the FMA, or the register
    // the SSE multiply overwrites anyway.
    for (int jj = 0; jj < J; ++jj)
    {
        const auto b = V::template lane<Lane> (xq[jj]);
        for (int r = 0; r < R; ++r)
            acc[jj][r] = V::madd (V::loadWeight (w + r * V::width), b, acc[jj][r]);
    }
}

template <class V, int C, int R, int J>
KORVEL_KERNEL_INLINE void multiplyAccumulateQuad (const float* w, const float* x, typename V::T (&acc)[J][R], int i)
{
    typename V::Quad xq[J];
    for (int jj = 0; jj < J; ++jj)
        xq[jj] = V::loadQuad (x + jj * C + i);
    accumulateLane<V, R, J, 0> (w + i * C, xq, acc);
    accumulateLane<V, R, J, 1> (w + (i + 1) * C, xq, acc);
    accumulateLane<V, R, J, 2> (w + (i + 2) * C, xq, acc);
    accumulateLane<V, R, J, 3> (w + (i + 3) * C, xq, acc);
}

template <class V, int C, int R, int J>
KORVEL_KERNEL_INLINE void multiplyAccumulate (const float* w, const float* x, typename V::T (&acc)[J][R])
{
    // Without AVX a fully unrolled run of more than two quads has its broadcasts hoisted to
    // the front by the scheduler, which then spills the accumulators: keep a loop there.
    if constexpr (KORVEL_KERNEL_AVX2 || C <= 8)
    {
#pragma GCC unroll 32
        for (int i = 0; i < C; i += 4)
            multiplyAccumulateQuad<V, C, R, J> (w, x, acc, i);
    }
    else
    {
#pragma GCC unroll 1
        for (int i = 0; i < C; i += 4)
            multiplyAccumulateQuad<V, C, R, J> (w, x, acc, i);
    }
}

// Columns of M rows: c_j = sum_k a_k b_kj (+ beta c_j).
template <int M, int K, bool Accumulate, int J>
KORVEL_KERNEL_INLINE void gemmColumns (const float* a, const float* b, float beta, float* c)
{
    using V = VecOf<M>;
    constexpr int R = M / V::width;
    typename V::T acc[J][R];
    for (int jj = 0; jj < J; ++jj)
        for (int r = 0; r < R; ++r)
            acc[jj][r] = Accumulate ? V::mul (V::set1 (beta), V::load (c + jj * M + r * V::width)) : V::zero();
    for (int k = 0; k < K; ++k)
    {
        typename V::T w[R];
        for (int r = 0; r < R; ++r)
            w[r] = V::load (a + k * M + r * V::width);
        for (int jj = 0; jj < J; ++jj)
        {
            const auto bk = V::set1 (b[jj * K + k]);
            for (int r = 0; r < R; ++r)
                acc[jj][r] = V::madd (w[r], bk, acc[jj][r]);
        }
    }
    for (int jj = 0; jj < J; ++jj)
        for (int r = 0; r < R; ++r)
            V::store (c + jj * M + r * V::width, acc[jj][r]);
}

template <int M, int K, bool Accumulate>
void gemmFixed (int64_t n, const float* a, const float* b, float beta, float* c)
{
    using V = VecOf<M>;
    constexpr int J = columnsPerPass<M / V::width>();
    int64_t j = 0;
    for (; j + J <= n; j += J)
        gemmColumns<M, K, Accumulate, J> (a, b + K * j, beta, c + M * j);
    for (; j < n; ++j)
        gemmColumns<M, K, Accumulate, 1> (a, b + K * j, beta, c + M * j);
}

template <bool Accumulate>
void gemmDot8 (int64_t n, const float* a, const float* b, float beta, float* c)
{
    for (int64_t j = 0; j < n; ++j)
    {
        const float* bj = b + 8 * j;
        float s0 = a[0] * bj[0] + a[4] * bj[4];
        float s1 = a[1] * bj[1] + a[5] * bj[5];
        float s2 = a[2] * bj[2] + a[6] * bj[6];
        float s3 = a[3] * bj[3] + a[7] * bj[7];
        const float s = (s0 + s1) + (s2 + s3);
        c[j] = Accumulate ? beta * c[j] + s : s;
    }
}

// Taps is the kernel size when it is known at compile time (3 in every trained
// configuration), else 0 and read from the arguments.
template <int C, int J, int Taps, bool Activate, bool AddHead>
KORVEL_KERNEL_INLINE void convolveColumns (const ConvArgs& args, const float* x, const float* cond, float* z,
                                           float* head, int64_t tapStride)
{
    using V = VecOf<C>;
    constexpr int R = C / V::width;
    const int64_t taps = Taps > 0 ? Taps : args.kernelSize;
    typename V::T acc[J][R];
    for (int jj = 0; jj < J; ++jj)
    {
        const auto c = V::set1 (cond[jj]);
        for (int r = 0; r < R; ++r)
            acc[jj][r] =
                V::madd (V::loadWeight (args.mixin + r * V::width), c, V::loadWeight (args.bias + r * V::width));
    }
    // Tap k reads d (K - 1 - k) columns back; the oldest tap first.
    const float* w = args.weight;
    x -= (taps - 1) * tapStride;
    for (int64_t k = 0; k < taps; ++k, x += tapStride, w += C * C)
        multiplyAccumulate<V, C, R, J> (w, x, acc);
    for (int jj = 0; jj < J; ++jj)
        for (int r = 0; r < R; ++r)
        {
            const auto v = Activate ? fastTanhVec<V> (acc[jj][r]) : acc[jj][r];
            V::store (z + jj * C + r * V::width, v);
            if constexpr (AddHead)
                V::store (head + jj * C + r * V::width, V::add (V::loadWeight (head + jj * C + r * V::width), v));
        }
}

template <int C, int Taps, bool Activate, bool AddHead = false>
void convolveRun (const ConvArgs& args)
{
    using V = VecOf<C>;
    constexpr int J = columnsPerPass<C / V::width>();
    const int64_t tapStride = args.dilation * C;
    int64_t j = 0;
    for (; j + J <= args.frames; j += J)
        convolveColumns<C, J, Taps, Activate, AddHead> (args, args.input + j * C, args.condition + j, args.z + j * C,
                                                        args.head + j * C, tapStride);
    for (; j < args.frames; ++j)
        convolveColumns<C, 1, Taps, Activate, AddHead> (args, args.input + j * C, args.condition + j, args.z + j * C,
                                                        args.head + j * C, tapStride);
}

template <int C>
void convolveFixed (const ConvArgs& args)
{
    if (args.kernelSize == 3 && args.activate && args.head != nullptr)
        convolveRun<C, 3, true, true> (args);
    else if (args.kernelSize == 3)
        args.activate ? convolveRun<C, 3, true> (args) : convolveRun<C, 3, false> (args);
    else
        args.activate ? (args.head != nullptr ? convolveRun<C, 0, true, true> (args) : convolveRun<C, 0, true> (args))
                      : convolveRun<C, 0, false> (args);
}

template <int C, int J, bool HasOutput>
KORVEL_KERNEL_INLINE void residualColumns (const ResidualArgs& args, int64_t j)
{
    using V = VecOf<C>;
    constexpr int R = C / V::width;
    const float* z = args.z + j * C;
    if (args.head != nullptr)
    {
        float* h = args.head + j * C;
        for (int e = 0; e < J * R; ++e)
            V::store (h + e * V::width, V::add (V::loadWeight (h + e * V::width), V::loadWeight (z + e * V::width)));
    }
    if constexpr (HasOutput)
    {
        const float* x = args.input + j * C;
        typename V::T acc[J][R];
        for (int jj = 0; jj < J; ++jj)
            for (int r = 0; r < R; ++r)
                acc[jj][r] =
                    V::add (V::loadWeight (x + jj * C + r * V::width), V::loadWeight (args.bias + r * V::width));
        multiplyAccumulate<V, C, R, J> (args.weight, z, acc);
        float* out = args.output + j * C;
        for (int jj = 0; jj < J; ++jj)
            for (int r = 0; r < R; ++r)
                V::store (out + jj * C + r * V::width, acc[jj][r]);
    }
}

template <int C, bool HasOutput>
void residualRun (const ResidualArgs& args)
{
    using V = VecOf<C>;
    constexpr int J = columnsPerPass<C / V::width>();
    int64_t j = 0;
    for (; j + J <= args.frames; j += J)
        residualColumns<C, J, HasOutput> (args, j);
    for (; j < args.frames; ++j)
        residualColumns<C, 1, HasOutput> (args, j);
}

template <int C>
void residualFixed (const ResidualArgs& args)
{
    args.output != nullptr ? residualRun<C, true> (args) : residualRun<C, false> (args);
}

// Channel counts that are no multiple of four: plain loops over a few columns at a time,
// which the compiler vectorises as far as the width allows.
template <int C, int J>
KORVEL_KERNEL_INLINE void convolveScalarColumns (const ConvArgs& args, int64_t j)
{
    const int64_t taps = args.kernelSize;
    float acc[J][C];
    for (int jj = 0; jj < J; ++jj)
        for (int o = 0; o < C; ++o)
            acc[jj][o] = args.bias[o] + args.mixin[o] * args.condition[j + jj];
    for (int64_t k = 0; k < taps; ++k)
    {
        const float* x = args.input + (j + args.dilation * (k + 1 - taps)) * C;
        const float* w = args.weight + k * C * C;
        for (int i = 0; i < C; ++i)
            for (int jj = 0; jj < J; ++jj)
                for (int o = 0; o < C; ++o)
                    acc[jj][o] += w[i * C + o] * x[jj * C + i];
    }
    for (int jj = 0; jj < J; ++jj)
        for (int o = 0; o < C; ++o)
        {
            const float v = args.activate ? fastTanhScalar (acc[jj][o]) : acc[jj][o];
            args.z[(j + jj) * C + o] = v;
            if (args.activate && args.head != nullptr)
                args.head[(j + jj) * C + o] += v;
        }
}

template <int C>
void convolveScalar (const ConvArgs& args)
{
    constexpr int J = 4;
    int64_t j = 0;
    for (; j + J <= args.frames; j += J)
        convolveScalarColumns<C, J> (args, j);
    for (; j < args.frames; ++j)
        convolveScalarColumns<C, 1> (args, j);
}

template <int C>
void residualScalar (const ResidualArgs& args)
{
    for (int64_t j = 0; j < args.frames; ++j)
    {
        const float* z = args.z + j * C;
        if (args.head != nullptr)
            for (int o = 0; o < C; ++o)
                args.head[j * C + o] += z[o];
        if (args.output == nullptr)
            continue;
        float acc[C];
        for (int o = 0; o < C; ++o)
            acc[o] = args.input[j * C + o] + args.bias[o];
        for (int i = 0; i < C; ++i)
            for (int o = 0; o < C; ++o)
                acc[o] += args.weight[i * C + o] * z[i];
        for (int o = 0; o < C; ++o)
            args.output[j * C + o] = acc[o];
    }
}

bool aligned16 (const void* p) { return (reinterpret_cast<unsigned long> (p) & 15u) == 0; }

bool convolveKernel (const ConvArgs& args)
{
    if (! (aligned16 (args.weight) && aligned16 (args.bias) && aligned16 (args.mixin) && aligned16 (args.input)
           && aligned16 (args.z) && aligned16 (args.head)))
        return false;
    switch (args.channels)
    {
        case 2: convolveScalar<2> (args); return true;
        case 3: convolveScalar<3> (args); return true;
        case 6: convolveScalar<6> (args); return true;
        case 4: convolveFixed<4> (args); return true;
        case 8: convolveFixed<8> (args); return true;
        case 12: convolveFixed<12> (args); return true;
        case 16: convolveFixed<16> (args); return true;
        case 24: convolveFixed<24> (args); return true;
        case 32: convolveFixed<32> (args); return true;
        default: return false;
    }
}

bool residualKernel (const ResidualArgs& args)
{
    if (! (aligned16 (args.weight) && aligned16 (args.bias) && aligned16 (args.input) && aligned16 (args.z)
           && aligned16 (args.head) && aligned16 (args.output)))
        return false;
    switch (args.channels)
    {
        case 2: residualScalar<2> (args); return true;
        case 3: residualScalar<3> (args); return true;
        case 6: residualScalar<6> (args); return true;
        case 4: residualFixed<4> (args); return true;
        case 8: residualFixed<8> (args); return true;
        case 12: residualFixed<12> (args); return true;
        case 16: residualFixed<16> (args); return true;
        case 24: residualFixed<24> (args); return true;
        case 32: residualFixed<32> (args); return true;
        default: return false;
    }
}

constexpr Tavrin::NeuralKernels::Table makeTable (Tavrin::NeuralKernels::Isa isa)
{
    return { isa,
             gemmFixed<8, 1, false>,
             gemmFixed<16, 1, false>,
             gemmFixed<8, 8, false>,
             gemmDot8<false>,
             gemmFixed<8, 16, false>,
             gemmFixed<16, 16, false>,
             gemmFixed<8, 1, true>,
             gemmFixed<16, 1, true>,
             gemmFixed<8, 8, true>,
             gemmDot8<true>,
             gemmFixed<8, 16, true>,
             gemmFixed<16, 16, true>,
             fastTanhKernel,
             convolveKernel,
             residualKernel };
}

} // namespace
