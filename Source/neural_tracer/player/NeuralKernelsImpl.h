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

// acc[j] += W x_j for J packed columns x_j of K values; W is M by K, column-major. Aligned
// says whether W's columns start on 16-byte boundaries (the layers' weights do).
template <class V, int R, int J, int Lane, bool Aligned>
KORVEL_KERNEL_INLINE void accumulateLane (const float* w, const typename V::Quad (&xq)[J], typename V::T (&acc)[J][R])
{
    // Weights are loaded where they are used: a memory operand of the FMA, or the register
    // the SSE multiply overwrites anyway.
    for (int jj = 0; jj < J; ++jj)
    {
        const auto b = V::template lane<Lane> (xq[jj]);
        for (int r = 0; r < R; ++r)
            acc[jj][r] =
                V::madd (Aligned ? V::loadWeight (w + r * V::width) : V::load (w + r * V::width), b, acc[jj][r]);
    }
}

template <class V, int M, int K, int R, int J, bool Aligned>
KORVEL_KERNEL_INLINE void multiplyAccumulateQuad (const float* w, const float* x, typename V::T (&acc)[J][R], int i)
{
    typename V::Quad xq[J];
    for (int jj = 0; jj < J; ++jj)
        xq[jj] = V::loadQuad (x + jj * K + i);
    accumulateLane<V, R, J, 0, Aligned> (w + i * M, xq, acc);
    accumulateLane<V, R, J, 1, Aligned> (w + (i + 1) * M, xq, acc);
    accumulateLane<V, R, J, 2, Aligned> (w + (i + 2) * M, xq, acc);
    accumulateLane<V, R, J, 3, Aligned> (w + (i + 3) * M, xq, acc);
}

template <class V, int M, int K, int R, int J, bool Aligned = true>
KORVEL_KERNEL_INLINE void multiplyAccumulate (const float* w, const float* x, typename V::T (&acc)[J][R])
{
    static_assert (K % 4 == 0);
    // Without AVX a fully unrolled run of more than two quads has its broadcasts hoisted to
    // the front by the scheduler, which then spills the accumulators: keep a loop there.
    if constexpr (KORVEL_KERNEL_AVX2 || K <= 8)
    {
#pragma GCC unroll 32
        for (int i = 0; i < K; i += 4)
            multiplyAccumulateQuad<V, M, K, R, J, Aligned> (w, x, acc, i);
    }
    else
    {
#pragma GCC unroll 1
        for (int i = 0; i < K; i += 4)
            multiplyAccumulateQuad<V, M, K, R, J, Aligned> (w, x, acc, i);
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
    if constexpr (K % 4 == 0)
        multiplyAccumulate<V, M, K, R, J, false> (a, b, acc);
    else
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

// The rechannel and head steps of small layer arrays: M and K known at compile time, and the
// same order of summation as the general product (no fused multiply-adds), so the result is
// the same to the last bit on either instruction set. Several columns per pass for short
// columns, each column computed alone, so a column's value never depends on its neighbours.
// Multiply and add rounded separately even where the compiler would fuse them.
#if defined(__clang__)
#define KORVEL_KERNEL_UNFUSED
#define KORVEL_KERNEL_UNFUSED_BODY _Pragma ("clang fp contract(off)")
#else
#define KORVEL_KERNEL_UNFUSED __attribute__ ((optimize ("fp-contract=off")))
#define KORVEL_KERNEL_UNFUSED_BODY
#endif

template <int M, int K, bool Accumulate, int Count>
KORVEL_KERNEL_UNFUSED void gemmSmallColumns (const float (&w)[K][M], const float* __restrict b, float beta,
                                             float* __restrict c)
{
    KORVEL_KERNEL_UNFUSED_BODY
    float acc[Count][M];
    for (int jj = 0; jj < Count; ++jj)
        for (int m = 0; m < M; ++m)
        {
            const float old = Accumulate ? c[jj * M + m] : 0.0f;
            acc[jj][m] = Accumulate && beta != 1.0f ? old * beta : old;
        }
    for (int k = 0; k < K; ++k)
        for (int jj = 0; jj < Count; ++jj)
        {
            const float bk = b[jj * K + k];
            for (int m = 0; m < M; ++m)
                acc[jj][m] += w[k][m] * bk;
        }
    for (int jj = 0; jj < Count; ++jj)
        for (int m = 0; m < M; ++m)
            c[jj * M + m] = acc[jj][m];
}

template <int M, int K, bool Accumulate>
KORVEL_KERNEL_UNFUSED void gemmSmall (int64_t n, const float* __restrict a, const float* __restrict b, float beta,
                                      float* __restrict c)
{
    KORVEL_KERNEL_UNFUSED_BODY
    if constexpr (M % 4 == 0)
    {
        // Whole narrow vectors of rows: the same roundings, a quarter of the instructions.
        constexpr int R = M / 4;
        const __m128 scale = _mm_set1_ps (beta);
        for (int64_t j = 0; j < n; ++j)
        {
            __m128 acc[R];
            for (int r = 0; r < R; ++r)
            {
                const __m128 old = Accumulate ? _mm_loadu_ps (c + j * M + r * 4) : _mm_setzero_ps();
                acc[r] = Accumulate && beta != 1.0f ? _mm_mul_ps (old, scale) : old;
            }
            for (int k = 0; k < K; ++k)
            {
                const __m128 bk = _mm_set1_ps (b[j * K + k]);
                for (int r = 0; r < R; ++r)
                    acc[r] = _mm_add_ps (acc[r], _mm_mul_ps (_mm_loadu_ps (a + k * M + r * 4), bk));
            }
            for (int r = 0; r < R; ++r)
                _mm_storeu_ps (c + j * M + r * 4, acc[r]);
        }
        return;
    }
    constexpr int J = M >= 8 ? 1 : 8 / M;
    float w[K][M];
    for (int k = 0; k < K; ++k)
        for (int m = 0; m < M; ++m)
            w[k][m] = a[k * M + m];
    int64_t j = 0;
    for (; j + J <= n; j += J)
        gemmSmallColumns<M, K, Accumulate, J> (w, b + j * K, beta, c + j * M);
    for (; j < n; ++j)
        gemmSmallColumns<M, K, Accumulate, 1> (w, b + j * K, beta, c + j * M);
}

#undef KORVEL_KERNEL_UNFUSED
#undef KORVEL_KERNEL_UNFUSED_BODY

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
        multiplyAccumulate<V, C, C, R, J> (w, x, acc);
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
        multiplyAccumulate<V, C, C, R, J> (args.weight, z, acc);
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

// Six channels (the second array of the light configuration): one full vector of rows 0-3
// and the low half of a second one for rows 4-5, loaded and stored as 8 bytes.
KORVEL_KERNEL_INLINE __m128 loadPair (const float* p)
{
    return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
}
KORVEL_KERNEL_INLINE void storePair (float* p, __m128 v) { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }

template <int J>
KORVEL_KERNEL_INLINE void accumulateSix (const float* w, const float* x, __m128 (&lo)[J], __m128 (&hi)[J])
{
    for (int i = 0; i < 6; ++i)
    {
        const __m128 w0 = _mm_loadu_ps (w + i * 6);
        const __m128 w1 = loadPair (w + i * 6 + 4);
        for (int jj = 0; jj < J; ++jj)
        {
            const __m128 b = _mm_set1_ps (x[jj * 6 + i]);
            lo[jj] = V4::madd (w0, b, lo[jj]);
            hi[jj] = V4::madd (w1, b, hi[jj]);
        }
    }
}

template <int J>
KORVEL_KERNEL_INLINE void convolveSixColumns (const ConvArgs& args, int64_t j)
{
    __m128 lo[J], hi[J];
    const __m128 m0 = _mm_loadu_ps (args.mixin), m1 = loadPair (args.mixin + 4);
    const __m128 b0 = _mm_loadu_ps (args.bias), b1 = loadPair (args.bias + 4);
    for (int jj = 0; jj < J; ++jj)
    {
        const __m128 c = _mm_set1_ps (args.condition[j + jj]);
        lo[jj] = V4::madd (m0, c, b0);
        hi[jj] = V4::madd (m1, c, b1);
    }
    const int64_t stride = args.dilation * 6;
    const float* x = args.input + j * 6 - (args.kernelSize - 1) * stride;
    const float* w = args.weight;
    for (int64_t k = 0; k < args.kernelSize; ++k, x += stride, w += 36)
        accumulateSix<J> (w, x, lo, hi);
    for (int jj = 0; jj < J; ++jj)
    {
        const __m128 z0 = args.activate ? fastTanhVec<V4> (lo[jj]) : lo[jj];
        const __m128 z1 = args.activate ? fastTanhVec<V4> (hi[jj]) : hi[jj];
        float* z = args.z + (j + jj) * 6;
        _mm_storeu_ps (z, z0);
        storePair (z + 4, z1);
        if (args.activate && args.head != nullptr)
        {
            float* h = args.head + (j + jj) * 6;
            _mm_storeu_ps (h, _mm_add_ps (_mm_loadu_ps (h), z0));
            storePair (h + 4, _mm_add_ps (loadPair (h + 4), z1));
        }
    }
}


template <int J>
KORVEL_KERNEL_INLINE void residualSixColumns (const ResidualArgs& args, int64_t j)
{
    const float* z = args.z + j * 6;
    if (args.head != nullptr)
        for (int e = 0; e < J * 6; ++e)
            args.head[j * 6 + e] += z[e];
    if (args.output == nullptr)
        return;
    __m128 lo[J], hi[J];
    const __m128 b0 = _mm_loadu_ps (args.bias), b1 = loadPair (args.bias + 4);
    for (int jj = 0; jj < J; ++jj)
    {
        lo[jj] = _mm_add_ps (_mm_loadu_ps (args.input + (j + jj) * 6), b0);
        hi[jj] = _mm_add_ps (loadPair (args.input + (j + jj) * 6 + 4), b1);
    }
    accumulateSix<J> (args.weight, z, lo, hi);
    for (int jj = 0; jj < J; ++jj)
    {
        _mm_storeu_ps (args.output + (j + jj) * 6, lo[jj]);
        storePair (args.output + (j + jj) * 6 + 4, hi[jj]);
    }
}


// Runs grouped over the frames in steps of group, then single over the frames left.
template <class Args>
KORVEL_KERNEL_INLINE void inGroups (const Args& args, int64_t group, void (*grouped) (const Args&, int64_t),
                                    void (*single) (const Args&, int64_t))
{
    int64_t j = 0;
    for (; j + group <= args.frames; j += group)
        grouped (args, j);
    for (; j < args.frames; ++j)
        single (args, j);
}

// Two channels: one vector holds the channel pairs of several frames, so that each product of
// the layer is one multiply-add over all of them (a weight column repeated along the vector,
// an input channel spread over its pair by a lane shuffle). Each lane sees the same operations
// whatever the vector's width, so a frame's value never depends on how the block is split.
struct PairsOfOne
{
    using V = V4;
    static constexpr int frames = 1;
    static KORVEL_KERNEL_INLINE __m128 load (const float* p) { return loadPair (p); }
    static KORVEL_KERNEL_INLINE void store (float* p, __m128 v) { storePair (p, v); }
    static KORVEL_KERNEL_INLINE __m128 column (const float* p)
    {
        return _mm_castpd_ps (_mm_loaddup_pd (reinterpret_cast<const double*> (p)));
    }
    static KORVEL_KERNEL_INLINE __m128 first (__m128 v) { return _mm_moveldup_ps (v); }
    static KORVEL_KERNEL_INLINE __m128 second (__m128 v) { return _mm_movehdup_ps (v); }
    static KORVEL_KERNEL_INLINE __m128 conditions (const float* c)
    {
        const __m128 v = _mm_load_ss (c);
        return _mm_unpacklo_ps (v, v);
    }
};

struct PairsOfTwo : PairsOfOne
{
    static constexpr int frames = 2;
    static KORVEL_KERNEL_INLINE __m128 load (const float* p) { return _mm_loadu_ps (p); }
    static KORVEL_KERNEL_INLINE void store (float* p, __m128 v) { _mm_storeu_ps (p, v); }
    static KORVEL_KERNEL_INLINE __m128 conditions (const float* c)
    {
        const __m128 v = loadPair (c);
        return _mm_unpacklo_ps (v, v);
    }
};

#if KORVEL_KERNEL_AVX2
struct PairsOfFour
{
    using V = V8;
    static constexpr int frames = 4;
    static KORVEL_KERNEL_INLINE __m256 load (const float* p) { return _mm256_loadu_ps (p); }
    static KORVEL_KERNEL_INLINE void store (float* p, __m256 v) { _mm256_storeu_ps (p, v); }
    static KORVEL_KERNEL_INLINE __m256 column (const float* p)
    {
        return _mm256_castpd_ps (_mm256_broadcast_sd (reinterpret_cast<const double*> (p)));
    }
    static KORVEL_KERNEL_INLINE __m256 first (__m256 v) { return _mm256_moveldup_ps (v); }
    static KORVEL_KERNEL_INLINE __m256 second (__m256 v) { return _mm256_movehdup_ps (v); }
    static KORVEL_KERNEL_INLINE __m256 conditions (const float* c)
    {
        const __m128 v = _mm_loadu_ps (c);
        return _mm256_set_m128 (_mm_unpackhi_ps (v, v), _mm_unpacklo_ps (v, v));
    }
};
#endif

// Taps as in convolveRun; with a known count the weight columns stay in registers.
template <class P, int Taps>
KORVEL_KERNEL_INLINE int64_t convolvePairsWith (const ConvArgs& args, int64_t j)
{
    using V = typename P::V;
    using T = typename V::T;
    const int64_t taps = Taps > 0 ? Taps : args.kernelSize;
    T w[Taps > 0 ? 2 * Taps : 1];
    if constexpr (Taps > 0)
        for (int e = 0; e < 2 * Taps; ++e)
            w[e] = P::column (args.weight + 2 * e);
    const T mixin = P::column (args.mixin), bias = P::column (args.bias);
    const int64_t stride = args.dilation * 2;
    for (; j + P::frames <= args.frames; j += P::frames)
    {
        T acc = V::madd (mixin, P::conditions (args.condition + j), bias);
        const float* x = args.input + j * 2 - (taps - 1) * stride;
        for (int64_t k = 0; k < taps; ++k, x += stride)
        {
            const T xv = P::load (x);
            const T w0 = Taps > 0 ? w[2 * k] : P::column (args.weight + 4 * k);
            const T w1 = Taps > 0 ? w[2 * k + 1] : P::column (args.weight + 4 * k + 2);
            acc = V::madd (w0, P::first (xv), acc);
            acc = V::madd (w1, P::second (xv), acc);
        }
        const T v = args.activate ? fastTanhVec<V> (acc) : acc;
        P::store (args.z + j * 2, v);
        if (args.activate && args.head != nullptr)
            P::store (args.head + j * 2, V::add (P::load (args.head + j * 2), v));
    }
    return j;
}

template <int Taps>
void convolvePairs (const ConvArgs& args)
{
    int64_t j = 0;
#if KORVEL_KERNEL_AVX2
    j = convolvePairsWith<PairsOfFour, Taps> (args, j);
#endif
    j = convolvePairsWith<PairsOfTwo, Taps> (args, j);
    convolvePairsWith<PairsOfOne, Taps> (args, j);
}

template <class P>
KORVEL_KERNEL_INLINE int64_t residualPairsWith (const ResidualArgs& args, int64_t j)
{
    using V = typename P::V;
    using T = typename V::T;
    const T w0 = P::column (args.weight), w1 = P::column (args.weight + 2), bias = P::column (args.bias);
    for (; j + P::frames <= args.frames; j += P::frames)
    {
        const T z = P::load (args.z + j * 2);
        if (args.head != nullptr)
            P::store (args.head + j * 2, V::add (P::load (args.head + j * 2), z));
        if (args.output == nullptr)
            continue;
        T acc = V::add (P::load (args.input + j * 2), bias);
        acc = V::madd (w0, P::first (z), acc);
        acc = V::madd (w1, P::second (z), acc);
        P::store (args.output + j * 2, acc);
    }
    return j;
}

void residualPairs (const ResidualArgs& args)
{
    int64_t j = 0;
#if KORVEL_KERNEL_AVX2
    j = residualPairsWith<PairsOfFour> (args, j);
#endif
    j = residualPairsWith<PairsOfTwo> (args, j);
    residualPairsWith<PairsOfOne> (args, j);
}

#if KORVEL_KERNEL_AVX2
// Six channels in one wide vector (the top two lanes masked off): half the multiply-adds of
// the two-vector form, lane for lane the same operations.
KORVEL_KERNEL_INLINE __m256 loadSix (const float* p)
{
    return _mm256_maskload_ps (p, _mm256_setr_epi32 (-1, -1, -1, -1, -1, -1, 0, 0));
}
KORVEL_KERNEL_INLINE void storeSix (float* p, __m256 v)
{
    _mm_storeu_ps (p, _mm256_castps256_ps128 (v));
    storePair (p + 4, _mm256_extractf128_ps (v, 1));
}

template <int J>
KORVEL_KERNEL_INLINE void accumulateSixWide (const float* w, const float* x, __m256 (&acc)[J])
{
    for (int i = 0; i < 6; ++i)
    {
        const __m256 wi = loadSix (w + i * 6);
        for (int jj = 0; jj < J; ++jj)
            acc[jj] = _mm256_fmadd_ps (wi, _mm256_broadcast_ss (x + jj * 6 + i), acc[jj]);
    }
}

template <int J>
KORVEL_KERNEL_INLINE void convolveSixWideColumns (const ConvArgs& args, int64_t j)
{
    __m256 acc[J];
    const __m256 m = loadSix (args.mixin), b = loadSix (args.bias);
    for (int jj = 0; jj < J; ++jj)
        acc[jj] = _mm256_fmadd_ps (m, _mm256_set1_ps (args.condition[j + jj]), b);
    const int64_t stride = args.dilation * 6;
    const float* x = args.input + j * 6 - (args.kernelSize - 1) * stride;
    const float* w = args.weight;
    for (int64_t k = 0; k < args.kernelSize; ++k, x += stride, w += 36)
        accumulateSixWide<J> (w, x, acc);
    for (int jj = 0; jj < J; ++jj)
    {
        const __m256 v = args.activate ? fastTanhVec<V8> (acc[jj]) : acc[jj];
        storeSix (args.z + (j + jj) * 6, v);
        if (args.activate && args.head != nullptr)
        {
            float* h = args.head + (j + jj) * 6;
            storeSix (h, _mm256_add_ps (loadSix (h), v));
        }
    }
}

template <int J>
KORVEL_KERNEL_INLINE void residualSixWideColumns (const ResidualArgs& args, int64_t j)
{
    const float* z = args.z + j * 6;
    if (args.head != nullptr)
        for (int e = 0; e < J * 6; ++e)
            args.head[j * 6 + e] += z[e];
    if (args.output == nullptr)
        return;
    __m256 acc[J];
    const __m256 b = loadSix (args.bias);
    for (int jj = 0; jj < J; ++jj)
        acc[jj] = _mm256_add_ps (loadSix (args.input + (j + jj) * 6), b);
    accumulateSixWide<J> (args.weight, z, acc);
    for (int jj = 0; jj < J; ++jj)
        storeSix (args.output + (j + jj) * 6, acc[jj]);
}
#endif

#if KORVEL_KERNEL_AVX2
// Twelve channels: rows 0-7 in a wide vector and rows 8-11 in a narrow one, both fed by one
// broadcast (three narrow vectors need a third more multiply-adds); lane for lane the
// operations of the narrow form.
template <int J>
KORVEL_KERNEL_INLINE void accumulateTwelve (const float* w, const float* x, __m256 (&lo)[J], __m128 (&hi)[J])
{
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i)
        for (int jj = 0; jj < J; ++jj)
        {
            const __m256 b = _mm256_broadcast_ss (x + jj * 12 + i);
            lo[jj] = _mm256_fmadd_ps (_mm256_loadu_ps (w + i * 12), b, lo[jj]);
            hi[jj] = _mm_fmadd_ps (_mm_load_ps (w + i * 12 + 8), _mm256_castps256_ps128 (b), hi[jj]);
        }
}

template <int J, int Taps, bool Activate, bool AddHead>
KORVEL_KERNEL_INLINE void convolveTwelveColumns (const ConvArgs& args, int64_t j)
{
    __m256 lo[J];
    __m128 hi[J];
    for (int jj = 0; jj < J; ++jj)
    {
        const __m256 c = _mm256_set1_ps (args.condition[j + jj]);
        lo[jj] = _mm256_fmadd_ps (_mm256_loadu_ps (args.mixin), c, _mm256_loadu_ps (args.bias));
        hi[jj] = _mm_fmadd_ps (_mm_load_ps (args.mixin + 8), _mm256_castps256_ps128 (c), _mm_load_ps (args.bias + 8));
    }
    const int64_t taps = Taps > 0 ? Taps : args.kernelSize;
    const int64_t stride = args.dilation * 12;
    const float* x = args.input + j * 12 - (taps - 1) * stride;
    const float* w = args.weight;
    for (int64_t k = 0; k < taps; ++k, x += stride, w += 144)
        accumulateTwelve<J> (w, x, lo, hi);
    for (int jj = 0; jj < J; ++jj)
    {
        const __m256 v0 = Activate ? fastTanhVec<V8> (lo[jj]) : lo[jj];
        const __m128 v1 = Activate ? fastTanhVec<V4> (hi[jj]) : hi[jj];
        float* z = args.z + (j + jj) * 12;
        _mm256_storeu_ps (z, v0);
        _mm_store_ps (z + 8, v1);
        if constexpr (AddHead)
        {
            float* h = args.head + (j + jj) * 12;
            _mm256_storeu_ps (h, _mm256_add_ps (_mm256_loadu_ps (h), v0));
            _mm_store_ps (h + 8, _mm_add_ps (_mm_load_ps (h + 8), v1));
        }
    }
}

template <int Taps, bool Activate, bool AddHead = false>
void convolveTwelveRun (const ConvArgs& args)
{
    inGroups (args, 4, convolveTwelveColumns<4, Taps, Activate, AddHead>,
              convolveTwelveColumns<1, Taps, Activate, AddHead>);
}

void convolveTwelve (const ConvArgs& args)
{
    if (args.kernelSize == 3 && args.activate && args.head != nullptr)
        convolveTwelveRun<3, true, true> (args);
    else if (args.kernelSize == 3)
        args.activate ? convolveTwelveRun<3, true> (args) : convolveTwelveRun<3, false> (args);
    else
        args.activate
            ? (args.head != nullptr ? convolveTwelveRun<0, true, true> (args) : convolveTwelveRun<0, true> (args))
            : convolveTwelveRun<0, false> (args);
}

template <int J>
KORVEL_KERNEL_INLINE void residualTwelveColumns (const ResidualArgs& args, int64_t j)
{
    const float* z = args.z + j * 12;
    if (args.head != nullptr)
    {
        float* h = args.head + j * 12;
        for (int e = 0; e < J * 3; ++e)
            _mm_store_ps (h + e * 4, _mm_add_ps (_mm_load_ps (h + e * 4), _mm_load_ps (z + e * 4)));
    }
    if (args.output == nullptr)
        return;
    __m256 lo[J];
    __m128 hi[J];
    for (int jj = 0; jj < J; ++jj)
    {
        const float* x = args.input + (j + jj) * 12;
        lo[jj] = _mm256_add_ps (_mm256_loadu_ps (x), _mm256_loadu_ps (args.bias));
        hi[jj] = _mm_add_ps (_mm_load_ps (x + 8), _mm_load_ps (args.bias + 8));
    }
    accumulateTwelve<J> (args.weight, z, lo, hi);
    for (int jj = 0; jj < J; ++jj)
    {
        float* out = args.output + (j + jj) * 12;
        _mm256_storeu_ps (out, lo[jj]);
        _mm_store_ps (out + 8, hi[jj]);
    }
}

void residualTwelve (const ResidualArgs& args)
{
    inGroups (args, 4, residualTwelveColumns<4>, residualTwelveColumns<1>);
}
#endif

#if KORVEL_KERNEL_AVX2
// Four channels with three taps: a wide vector holds two frames, each input channel spread
// over its frame's half by an in-lane shuffle, so one multiply-add serves both frames (the
// broadcasts of the narrow form are half the work there). Lane for lane the same operations.
template <int Lane>
KORVEL_KERNEL_INLINE __m256 spreadFour (__m256 v)
{
    return _mm256_permute_ps (v, Lane * 0x55);
}
template <int Lane>
KORVEL_KERNEL_INLINE __m128 spreadFour (__m128 v)
{
    return _mm_permute_ps (v, Lane * 0x55);
}

template <class T>
KORVEL_KERNEL_INLINE T fourConditions (const float* c);
template <>
KORVEL_KERNEL_INLINE __m256 fourConditions<__m256> (const float* c)
{
    return _mm256_set_m128 (_mm_set1_ps (c[1]), _mm_set1_ps (c[0]));
}
template <>
KORVEL_KERNEL_INLINE __m128 fourConditions<__m128> (const float* c)
{
    return _mm_set1_ps (c[0]);
}

KORVEL_KERNEL_INLINE __m256 loadFour (const float* p, __m256) { return _mm256_loadu_ps (p); }
KORVEL_KERNEL_INLINE __m128 loadFour (const float* p, __m128) { return _mm_loadu_ps (p); }
KORVEL_KERNEL_INLINE void storeFour (float* p, __m256 v) { _mm256_storeu_ps (p, v); }
KORVEL_KERNEL_INLINE void storeFour (float* p, __m128 v) { _mm_storeu_ps (p, v); }
KORVEL_KERNEL_INLINE __m256 narrowOr (__m256 v, __m256) { return v; }
KORVEL_KERNEL_INLINE __m128 narrowOr (__m256 v, __m128) { return _mm256_castps256_ps128 (v); }

template <class T>
using VecFor = typename Pick<sizeof (T) == 32>::type;

// J vectors of type T, each of sizeof (T) / 16 frames.
template <class T, int J>
KORVEL_KERNEL_INLINE void convolveFourWideColumns (const ConvArgs& args, const __m256 (&w)[12], __m256 mixin,
                                                   __m256 bias, int64_t j)
{
    using V = VecFor<T>;
    constexpr int frames = int (sizeof (T) / 16);
    T acc[J];
    for (int jj = 0; jj < J; ++jj)
        acc[jj] = V::madd (narrowOr (mixin, T {}), fourConditions<T> (args.condition + j + jj * frames),
                           narrowOr (bias, T {}));
    const int64_t stride = args.dilation * 4;
    const float* x = args.input + j * 4 - 2 * stride;
    for (int k = 0; k < 3; ++k, x += stride)
    {
        T xv[J];
        for (int jj = 0; jj < J; ++jj)
            xv[jj] = loadFour (x + jj * frames * 4, T {});
        for (int jj = 0; jj < J; ++jj)
            acc[jj] = V::madd (narrowOr (w[k * 4], T {}), spreadFour<0> (xv[jj]), acc[jj]);
        for (int jj = 0; jj < J; ++jj)
            acc[jj] = V::madd (narrowOr (w[k * 4 + 1], T {}), spreadFour<1> (xv[jj]), acc[jj]);
        for (int jj = 0; jj < J; ++jj)
            acc[jj] = V::madd (narrowOr (w[k * 4 + 2], T {}), spreadFour<2> (xv[jj]), acc[jj]);
        for (int jj = 0; jj < J; ++jj)
            acc[jj] = V::madd (narrowOr (w[k * 4 + 3], T {}), spreadFour<3> (xv[jj]), acc[jj]);
    }
    for (int jj = 0; jj < J; ++jj)
    {
        const T v = args.activate ? fastTanhVec<V> (acc[jj]) : acc[jj];
        float* z = args.z + (j + jj * frames) * 4;
        storeFour (z, v);
        if (args.activate && args.head != nullptr)
        {
            float* h = args.head + (j + jj * frames) * 4;
            storeFour (h, V::add (loadFour (h, T {}), v));
        }
    }
}

void convolveFourWide (const ConvArgs& args)
{
    __m256 w[12];
    for (int e = 0; e < 12; ++e)
        w[e] = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (args.weight + 4 * e));
    const __m256 mixin = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (args.mixin));
    const __m256 bias = _mm256_broadcast_ps (reinterpret_cast<const __m128*> (args.bias));
    int64_t j = 0;
    for (; j + 8 <= args.frames; j += 8)
        convolveFourWideColumns<__m256, 4> (args, w, mixin, bias, j);
    for (; j + 2 <= args.frames; j += 2)
        convolveFourWideColumns<__m256, 1> (args, w, mixin, bias, j);
    for (; j < args.frames; ++j)
        convolveFourWideColumns<__m128, 1> (args, w, mixin, bias, j);
}
#endif

void convolveSix (const ConvArgs& args)
{
#if KORVEL_KERNEL_AVX2
    inGroups (args, 4, convolveSixWideColumns<4>, convolveSixWideColumns<1>);
#else
    inGroups (args, 2, convolveSixColumns<2>, convolveSixColumns<1>);
#endif
}

void residualSix (const ResidualArgs& args)
{
#if KORVEL_KERNEL_AVX2
    inGroups (args, 4, residualSixWideColumns<4>, residualSixWideColumns<1>);
#else
    inGroups (args, 2, residualSixColumns<2>, residualSixColumns<1>);
#endif
}

bool aligned16 (const void* p) { return (reinterpret_cast<unsigned long> (p) & 15u) == 0; }

bool convolveKernel (const ConvArgs& args)
{
    // Channel counts without a multiple-of-four kernel use unaligned loads throughout.
    switch (args.channels)
    {
        case 2: args.kernelSize == 3 ? convolvePairs<3> (args) : convolvePairs<0> (args); return true;
        case 3: convolveScalar<3> (args); return true;
        case 6: convolveSix (args); return true;
        default: break;
    }
    if (! (aligned16 (args.weight) && aligned16 (args.bias) && aligned16 (args.mixin) && aligned16 (args.input)
           && aligned16 (args.z) && aligned16 (args.head)))
        return false;
    switch (args.channels)
    {
        case 4:
#if KORVEL_KERNEL_AVX2
            if (args.kernelSize == 3)
            {
                convolveFourWide (args);
                return true;
            }
#endif
            convolveFixed<4> (args);
            return true;
        case 8: convolveFixed<8> (args); return true;
#if KORVEL_KERNEL_AVX2
        case 12: convolveTwelve (args); return true;
#else
        case 12: convolveFixed<12> (args); return true;
#endif
        case 16: convolveFixed<16> (args); return true;
        case 24: convolveFixed<24> (args); return true;
        case 32: convolveFixed<32> (args); return true;
        default: return false;
    }
}

bool residualKernel (const ResidualArgs& args)
{
    switch (args.channels)
    {
        case 2: residualPairs (args); return true;
        case 3: residualScalar<3> (args); return true;
        case 6: residualSix (args); return true;
        default: break;
    }
    if (! (aligned16 (args.weight) && aligned16 (args.bias) && aligned16 (args.input) && aligned16 (args.z)
           && aligned16 (args.head) && aligned16 (args.output)))
        return false;
    switch (args.channels)
    {
        case 4: residualFixed<4> (args); return true;
        case 8: residualFixed<8> (args); return true;
#if KORVEL_KERNEL_AVX2
        case 12: residualTwelve (args); return true;
#else
        case 12: residualFixed<12> (args); return true;
#endif
        case 16: residualFixed<16> (args); return true;
        case 24: residualFixed<24> (args); return true;
        case 32: residualFixed<32> (args); return true;
        default: return false;
    }
}

template <bool Accumulate, int Mi, int Ki>
constexpr void fillSmallGemm (Tavrin::NeuralKernels::Table& table)
{
    using Tavrin::NeuralKernels::smallGemmSizes;
    table.smallGemm[Accumulate][Mi][Ki] = gemmSmall<smallGemmSizes[Mi], smallGemmSizes[Ki], Accumulate>;
    constexpr int count = Tavrin::NeuralKernels::smallGemmSizeCount;
    if constexpr (Ki + 1 < count)
        fillSmallGemm<Accumulate, Mi, Ki + 1> (table);
    else if constexpr (Mi + 1 < count)
        fillSmallGemm<Accumulate, Mi + 1, 0> (table);
}

constexpr Tavrin::NeuralKernels::Table makeTable (Tavrin::NeuralKernels::Isa isa)
{
    Tavrin::NeuralKernels::Table table { isa,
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
                                         residualKernel,
                                         {} };
    fillSmallGemm<false, 0, 0> (table);
    fillSmallGemm<true, 0, 0> (table);
    return table;
}

} // namespace
