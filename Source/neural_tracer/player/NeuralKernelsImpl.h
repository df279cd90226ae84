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

// The clamped rational tanh; exactly +-1 at and beyond the clamp.
template <class V>
KORVEL_KERNEL_INLINE typename V::T fastTanhVec (typename V::T x)
{
    const auto limit = V::set1 (7.753905296325684f);
    const auto xc = V::max (V::min (x, limit), V::set1 (-7.753905296325684f));
    const auto t = V::mul (xc, xc);
    auto p = V::madd (V::set1 (47.5177116394043f), t, V::set1 (12634.853515625f));
    p = V::madd (p, t, V::set1 (560564.625f));
    p = V::madd (p, t, V::set1 (4351839.5f));
    auto q = V::add (t, V::set1 (1009.4534301757812f));
    q = V::madd (q, t, V::set1 (102790.15625f));
    q = V::madd (q, t, V::set1 (2011170.0f));
    q = V::madd (q, t, V::set1 (4351839.5f));
    // Exactly +-1 at and beyond the clamp, where the rational lands a rounding short of it.
    const auto sign = V::bitAnd (x, V::set1 (-0.0f));
    const auto saturated = V::notLess (V::bitAnd (x, V::set1 (__builtin_bit_cast(float, 0x7FFFFFFFu))), limit);
    return V::select (saturated, V::bitOr (V::set1 (1.0f), sign), V::div (V::mul (xc, p), q));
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

// Columns of M rows: c_j = sum_k a_k b_kj (+ beta c_j).
template <int M, int K, bool Accumulate>
void gemmFixed (int64_t n, const float* a, const float* b, float beta, float* c)
{
    using V = VecOf<M>;
    constexpr int R = M / V::width;
    for (int64_t j = 0; j < n; ++j)
    {
        typename V::T acc[R];
        const float* bj = b + K * j;
        float* cj = c + M * j;
        for (int r = 0; r < R; ++r)
            acc[r] = Accumulate ? V::mul (V::set1 (beta), V::load (cj + r * V::width)) : V::zero();
        for (int k = 0; k < K; ++k)
        {
            const auto bk = V::set1 (bj[k]);
            for (int r = 0; r < R; ++r)
                acc[r] = V::madd (V::load (a + k * M + r * V::width), bk, acc[r]);
        }
        for (int r = 0; r < R; ++r)
            V::store (cj + r * V::width, acc[r]);
    }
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

template <int C>
void convolveFixed (const ConvArgs& args)
{
    using V = VecOf<C>;
    constexpr int R = C / V::width;
    const int64_t taps = args.kernelSize;
    const int64_t n = args.frames;
    for (int64_t j = 0; j < n; ++j)
    {
        typename V::T acc[R];
        const auto cond = V::set1 (args.condition[j]);
        for (int r = 0; r < R; ++r)
            acc[r] = V::madd (V::load (args.mixin + r * V::width), cond, V::load (args.bias + r * V::width));
        for (int64_t k = 0; k < taps; ++k)
        {
            const float* x = args.input + (j + args.dilation * (k + 1 - taps)) * C;
            const float* w = args.weight + k * C * C;
            for (int i = 0; i < C; ++i)
            {
                const auto xi = V::set1 (x[i]);
                for (int r = 0; r < R; ++r)
                    acc[r] = V::madd (V::load (w + i * C + r * V::width), xi, acc[r]);
            }
        }
        float* z = args.z + j * C;
        if (args.activate)
            for (int r = 0; r < R; ++r)
                V::store (z + r * V::width, fastTanhVec<V> (acc[r]));
        else
            for (int r = 0; r < R; ++r)
                V::store (z + r * V::width, acc[r]);
    }
}

template <int C>
void residualFixed (const ResidualArgs& args)
{
    using V = VecOf<C>;
    constexpr int R = C / V::width;
    const int64_t n = args.frames;
    for (int64_t j = 0; j < n; ++j)
    {
        const float* z = args.z + j * C;
        float* h = args.head + j * C;
        for (int r = 0; r < R; ++r)
            V::store (h + r * V::width, V::add (V::load (h + r * V::width), V::load (z + r * V::width)));
        if (args.output == nullptr)
            continue;
        const float* x = args.input + j * C;
        typename V::T acc[R];
        for (int r = 0; r < R; ++r)
            acc[r] = V::add (V::load (x + r * V::width), V::load (args.bias + r * V::width));
        for (int i = 0; i < C; ++i)
        {
            const auto zi = V::set1 (z[i]);
            for (int r = 0; r < R; ++r)
                acc[r] = V::madd (V::load (args.weight + i * C + r * V::width), zi, acc[r]);
        }
        float* out = args.output + j * C;
        for (int r = 0; r < R; ++r)
            V::store (out + r * V::width, acc[r]);
    }
}

bool convolveKernel (const ConvArgs& args)
{
    switch (args.channels)
    {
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
    switch (args.channels)
    {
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
