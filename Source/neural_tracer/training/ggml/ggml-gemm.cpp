#include "ggml-gemm.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// the vector helpers are inlined into per-target functions; their ABI never crosses a call
#pragma GCC diagnostic ignored "-Wpsabi"

// Under ThreadSanitizer the kernels' own loads and stores go unwatched: watching each of them
// made a training run under the sanitizer several times slower. Each call instead tells the
// sanitizer the stretches it reads and writes, column by column, so a race with another
// caller's memory is found as before.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_read_range (void* address, unsigned long size);
extern "C" void __tsan_write_range (void* address, unsigned long size);
#define KORVEL_UNWATCHED __attribute__ ((no_sanitize_thread))
#else
#define KORVEL_UNWATCHED
#endif

namespace ggml_gemm
{
namespace
{
// rows x cols floats, column-major with leading dimension ld: read, or written
#if defined(__SANITIZE_THREAD__)
template <void (*range) (void*, unsigned long)>
void tell (const float* p, int64_t rows, int64_t cols, int64_t ld)
{
    if (p != nullptr && rows > 0)
        for (int64_t c = 0; c < cols; ++c)
            range (const_cast<float*> (p + c * ld), (unsigned long)rows * sizeof (float));
}
void reads (const float* p, int64_t rows, int64_t cols, int64_t ld) { tell<__tsan_read_range> (p, rows, cols, ld); }
void writes (float* p, int64_t rows, int64_t cols, int64_t ld) { tell<__tsan_write_range> (p, rows, cols, ld); }
#else
void reads (const float*, int64_t, int64_t, int64_t) {}
void writes (float*, int64_t, int64_t, int64_t) {}
#endif

typedef float v8 __attribute__ ((vector_size (32)));
// AVX-512's width, for the convolution's kernels: each lane makes its output's chain as a lane
// of the 256-bit code does, so the results are that code's
typedef float v16 __attribute__ ((vector_size (64)));

template <class V>
constexpr int lanes = (int)(sizeof (V) / sizeof (float));

template <class V = v8>
[[gnu::always_inline]] inline V load (const float* p)
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
template <class V>
[[gnu::always_inline]] inline void store (float* p, V v)
{
    std::memcpy (p, &v, sizeof (v));
}
[[gnu::always_inline]] inline v8 splat (float x) { return v8 { x, x, x, x, x, x, x, x }; }
// of a constant only, which becomes a constant vector: GCC 12 makes one of a float known only at
// run time lane by lane where the target comes from the caller, so the 512-bit code multiplies
// or adds the float itself instead
template <class V>
[[gnu::always_inline]] inline V splatConstant (float c)
{
    if constexpr (lanes<V> == 16)
        return V { c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c };
    else
        return splat (c);
}

// one float from memory into every lane: a single load on AVX, where the plain splat may become
// a narrow load and a lane insert that takes a vector port from the products
template <int Dummy>
[[gnu::always_inline]] inline v8 splatFrom (const float* p)
{
    if constexpr (Dummy == 1)
    {
        v8 v;
        asm("vbroadcastss %1, %0" : "=x"(v) : "m"(*p));
        return v;
    }
    else
        return splat (*p);
}

// a * (the float at p in every lane); AVX-512's takes the broadcast into the product
template <int Dummy, class V>
[[gnu::always_inline]] inline V timesFrom (V a, const float* p)
{
    if constexpr (lanes<V> == 16)
        return a * *p;
    else
        return a * splatFrom<Dummy> (p);
}

// B element (k, n) of op(B)
[[gnu::always_inline]] inline float bAt (bool transB, const float* B, int64_t ldb, int64_t k, int64_t n)
{
    return transB ? B[n + k * ldb] : B[k + n * ldb];
}

// op(A) = A: long columns of A, blocks of 16 rows by 4 columns of C in registers
template <int Dummy>
[[gnu::always_inline]] inline void gemmN (bool transB, int64_t M, int64_t N, int64_t K, float alpha, const float* A,
                                          int64_t lda, const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    int64_t i = 0;
    for (; i + 16 <= M; i += 16)
    {
        int64_t n = 0;
        for (; n + 4 <= N; n += 4)
        {
            v8 acc[4][2] = {};
            for (int64_t k = 0; k < K; ++k)
            {
                const v8 a0 = load (A + i + k * lda), a1 = load (A + i + 8 + k * lda);
                for (int q = 0; q < 4; ++q)
                {
                    const v8 b = splat (bAt (transB, B, ldb, k, n + q));
                    acc[q][0] += a0 * b;
                    acc[q][1] += a1 * b;
                }
            }
            for (int q = 0; q < 4; ++q)
                for (int h = 0; h < 2; ++h)
                {
                    float* c = C + i + 8 * h + (n + q) * ldc;
                    const v8 r = splat (alpha) * acc[q][h];
                    store (c, beta == 0.0f ? r : r + splat (beta) * load (c));
                }
        }
        for (; n < N; ++n)
        {
            v8 acc[2] = {};
            for (int64_t k = 0; k < K; ++k)
            {
                const v8 b = splat (bAt (transB, B, ldb, k, n));
                acc[0] += load (A + i + k * lda) * b;
                acc[1] += load (A + i + 8 + k * lda) * b;
            }
            for (int h = 0; h < 2; ++h)
            {
                float* c = C + i + 8 * h + n * ldc;
                const v8 r = splat (alpha) * acc[h];
                store (c, beta == 0.0f ? r : r + splat (beta) * load (c));
            }
        }
    }
    for (; i < M; ++i)
        for (int64_t n = 0; n < N; ++n)
        {
            float acc = 0.0f;
            for (int64_t k = 0; k < K; ++k)
                acc += A[i + k * lda] * bAt (transB, B, ldb, k, n);
            float* c = C + i + n * ldc;
            *c = beta == 0.0f ? alpha * acc : alpha * acc + beta * *c;
        }
}

// One output of the dot products: its eight lanes' chains added pairwise, then the products
// past the last whole eight in K order; a = A's row, b = B's. Of those, the first four are
// rounded on their own before they are added and the rest are fused, as GCC's vectorised loop
// made them before: spelt out, so that no target's vectoriser changes them.
template <int Dummy>
[[gnu::always_inline]] inline void storeDot (v8 v, int64_t K8, int64_t K, float alpha, const float* a, const float* b,
                                             float beta, float* c)
{
    float s = ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
    int64_t k = K8;
    if constexpr (Dummy == 1)
    {
        if (K - K8 >= 4)
            for (; k < K8 + 4; ++k)
            {
                float p = a[k] * b[k];
                asm("" : "+x"(p));
                s += p;
            }
        for (; k < K; ++k)
            s = __builtin_fmaf (a[k], b[k], s);
    }
    else
        for (; k < K; ++k)
            s += a[k] * b[k];
    *c = beta == 0.0f ? alpha * s : alpha * s + beta * *c;
}

// op(A) = A^T, op(B) = B: dot products along the long K, MBt by NBt outputs at once. Each
// output is eight chains of fused products in K order, so the blocking never changes a result.
template <int MBt, int NBt>
[[gnu::always_inline]] inline void dotBlock (int64_t K8, const float* A, int64_t lda, const float* B, int64_t ldb,
                                             v8 (&acc)[4][3])
{
    for (int64_t k = 0; k < K8; k += 8)
    {
        // the first block over a stretch reads it from memory: one line of each row asked for
        // ahead every other step
        if ((k & 15) == 0)
        {
            for (int q = 0; q < NBt; ++q)
                __builtin_prefetch (B + k + q * ldb + 256);
            for (int p = 0; p < MBt; ++p)
                __builtin_prefetch (A + k + p * lda + 256);
        }
        v8 b[NBt];
        for (int q = 0; q < NBt; ++q)
            b[q] = load (B + k + q * ldb);
        for (int p = 0; p < MBt; ++p)
        {
            const v8 a = load (A + k + p * lda);
            for (int q = 0; q < NBt; ++q)
                acc[p][q] += a * b[q];
        }
    }
}

// 4 by 3 outputs in the main blocks: twelve chains hide the latency of the products, and the
// accumulators and loaded vectors fit the sixteen vector registers
template <int Dummy>
[[gnu::always_inline]] inline void gemmT (int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
                                          const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    constexpr int MB = 4, NB = 3;
    const int64_t K8 = K & ~int64_t (7);
    for (int64_t m0 = 0; m0 < M; m0 += MB)
        for (int64_t n0 = 0; n0 < N; n0 += NB)
        {
            const int mb = (int)(M - m0 < MB ? M - m0 : MB), nb = (int)(N - n0 < NB ? N - n0 : NB);
            v8 acc[MB][NB] = {};
            const float* Am = A + m0 * lda;
            const float* Bn = B + n0 * ldb;
            if (mb == 4 && nb == 3)
                dotBlock<4, 3> (K8, Am, lda, Bn, ldb, acc);
            else if (mb == 4 && nb == 2)
                dotBlock<4, 2> (K8, Am, lda, Bn, ldb, acc);
            else if (mb == 4 && nb == 1)
                dotBlock<4, 1> (K8, Am, lda, Bn, ldb, acc);
            else
                for (int64_t k = 0; k < K8; k += 8)
                    for (int p = 0; p < mb; ++p)
                        for (int q = 0; q < nb; ++q)
                            acc[p][q] += load (A + k + (m0 + p) * lda) * load (B + k + (n0 + q) * ldb);
            for (int p = 0; p < mb; ++p)
                for (int q = 0; q < nb; ++q)
                    storeDot<Dummy> (acc[p][q], K8, K, alpha, A + (m0 + p) * lda, B + (n0 + q) * ldb, beta,
                                     C + (m0 + p) + (n0 + q) * ldc);
        }
}

// 512 bits hold two outputs side by side: row p of A in both halves, rows q and q + 1 of B one
// in each, so that each half makes the eight-lane chains of the 256-bit blocks
template <int Dummy>
[[gnu::always_inline]] inline v16 twice (const float* p)
{
#if ! defined(__clang__) // clang would check a 512-bit operand against the file's AVX2 flags
    if constexpr (Dummy == 1)
    {
        // a load alone, where the shuffle below would take a vector port from the products
        v16 v;
        asm("vbroadcastf64x4 %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const v8*> (p)));
        return v;
    }
#endif
    const v8 a = load (p);
    return __builtin_shufflevector (a, a, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline v16 pairOf (const float* lo, const float* hi)
{
    return __builtin_shufflevector (load (lo), load (hi), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// 4 rows of A by 8 of B: sixteen 512-bit chains of the 32 registers; the rest by the 256-bit blocks
template <int Dummy>
[[gnu::always_inline]] inline void wideBlock (int64_t K8, const float* Am, int64_t lda, const float* Bn, int64_t ldb,
                                              v16 (&acc)[4][4])
{
    for (int64_t k = 0; k < K8; k += 8)
    {
        if ((k & 15) == 0)
        {
            for (int q = 0; q < 8; ++q)
                __builtin_prefetch (Bn + k + q * ldb + 256);
            for (int p = 0; p < 4; ++p)
                __builtin_prefetch (Am + k + p * lda + 256);
        }
        v16 b[4];
        for (int q = 0; q < 4; ++q)
            b[q] = pairOf (Bn + k + 2 * q * ldb, Bn + k + (2 * q + 1) * ldb);
        for (int p = 0; p < 4; ++p)
        {
            const v16 a = twice<Dummy> (Am + k + p * lda);
            for (int q = 0; q < 4; ++q)
                acc[p][q] += a * b[q];
        }
    }
}

template <int Dummy>
[[gnu::always_inline]] inline void gemmTWide (int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
                                              const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    constexpr int MB = 4, NB = 8;
    const int64_t K8 = K & ~int64_t (7), M4 = M - M % MB, N8 = N - N % NB;
    for (int64_t m0 = 0; m0 < M4; m0 += MB)
        for (int64_t n0 = 0; n0 < N8; n0 += NB)
        {
            v16 acc[MB][NB / 2] = {};
            const float* Am = A + m0 * lda;
            const float* Bn = B + n0 * ldb;
            wideBlock<Dummy> (K8, Am, lda, Bn, ldb, acc);
            // the chains through memory: finishing them from the registers would keep all of
            // them in memory throughout
            float sums[MB][NB][8];
            std::memcpy (sums, acc, sizeof (sums));
            for (int p = 0; p < MB; ++p)
                for (int q = 0; q < NB; ++q)
                    storeDot<Dummy> (load (sums[p][q]), K8, K, alpha, Am + p * lda, Bn + q * ldb, beta,
                                     C + (m0 + p) + (n0 + q) * ldc);
        }
    if (N8 < N)
        gemmT<Dummy> (M4, N - N8, K, alpha, A, lda, B + N8 * ldb, ldb, beta, C + N8 * ldc, ldc);
    if (M4 < M)
        gemmT<Dummy> (M - M4, N, K, alpha, A + M4 * lda, lda, B, ldb, beta, C + M4, ldc);
}

KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) void gemmNAvx2 (bool transB, int64_t M, int64_t N, int64_t K,
                                                                       float alpha, const float* A, int64_t lda,
                                                                       const float* B, int64_t ldb, float beta,
                                                                       float* C, int64_t ldc)
{
    gemmN<1> (transB, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}
KORVEL_UNWATCHED void gemmNBase (bool transB, int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
                                 const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    gemmN<0> (transB, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}
KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) void gemmTAvx2 (int64_t M, int64_t N, int64_t K, float alpha,
                                                                       const float* A, int64_t lda, const float* B,
                                                                       int64_t ldb, float beta, float* C, int64_t ldc)
{
    gemmT<1> (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}
KORVEL_UNWATCHED __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void
gemmTAvx512 (int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda, const float* B, int64_t ldb,
             float beta, float* C, int64_t ldc)
{
    gemmTWide<1> (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}
KORVEL_UNWATCHED void gemmTBase (int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
                                 const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    gemmT<0> (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
}


// x clamped to [-c, c], a NaN kept: on AVX one vminps and one vmaxps, which give their second
// operand when one is a NaN, instead of the compares and blends the choices would become
template <int Dummy, class V>
[[gnu::always_inline]] inline V clamp (V x, float c)
{
    const V hi = splatConstant<V> (c), lo = splatConstant<V> (-c);
    if constexpr (Dummy == 1 && lanes<V> == 8)
    {
        asm("vminps %1, %2, %0" : "=x"(x) : "x"(x), "x"(hi));
        asm("vmaxps %1, %2, %0" : "=x"(x) : "x"(x), "x"(lo));
        return x;
    }
#if ! defined(__clang__) // clang would check a 512-bit operand against the file's AVX2 flags
    else if constexpr (Dummy == 1)
    {
        asm("vminps %1, %2, %0" : "=v"(x) : "v"(x), "v"(hi));
        asm("vmaxps %1, %2, %0" : "=v"(x) : "v"(x), "v"(lo));
        return x;
    }
#endif
    x = hi < x ? hi : x;
    return lo > x ? lo : x;
}

// r = r t + c for W vectors; c a constant once inlined, so its vector is one constant load (an
// argument, not a template parameter: clang 14 takes no float ones)
template <int W, class V>
[[gnu::always_inline]] inline void hornerStep (V* r, const V* t, float c)
{
#pragma GCC unroll 8
    for (int w = 0; w < W; ++w)
        r[w] = r[w] * t[w] + splatConstant<V> (c);
}

// tanh of W vectors in place, the steps of all W side by side: each is a chain of dependent
// steps, and W independent chains keep the vector units busy. Every lane goes through the same
// steps whatever W is, so results do not depend on how values are grouped.
// tanh x = x P(x^2) / Q(x^2) on |x| <= 8.75, where both round to +-1; P and Q were fitted for the
// least largest error on |x| <= 9 (6e-9 in exact arithmetic, below 4e-7 in floats). Eleven
// products and one division: the former way through exp(2x) took about twice the vector work.
template <int Dummy, int W, class V = v8>
[[gnu::always_inline]] inline void tanhN (V* x)
{
    V t[W], p[W], q[W];
#pragma GCC unroll 8
    for (int w = 0; w < W; ++w)
    {
        x[w] = clamp<Dummy> (x[w], 8.75f);
        t[w] = x[w] * x[w];
        p[w] = splatConstant<V> (-8.2976651617605493724e-14f);
        q[w] = splatConstant<V> (2.5389372723271844159e-4f);
    }
    // Horner's steps of P and Q, each for every vector before the next
    hornerStep<W> (p, t, 5.195812357097844197e-11f);
    hornerStep<W> (q, t, 2.4474742151734686277e-2f);
    hornerStep<W> (p, t, -2.0037476472006512382e-8f);
    hornerStep<W> (q, t, 4.6412707303774865574e-1f);
    hornerStep<W> (p, t, 1.1104104590908888098e-5f);
    hornerStep<W> (q, t, 1.0f);
    hornerStep<W> (p, t, 3.0988946108746520841e-3f);
    hornerStep<W> (p, t, 1.3079386582078136525e-1f);
    hornerStep<W> (p, t, 9.9999997036834469689e-1f);
    // rounding takes the quotient a little above 1 in places: tanh never goes beyond +-1
#pragma GCC unroll 8
    for (int w = 0; w < W; ++w)
        x[w] = clamp<Dummy> ((x[w] * p[w]) / q[w], 1.0f);
}

template <int Dummy>
[[gnu::always_inline]] inline v8 tanh8 (v8 x)
{
    tanhN<Dummy, 1> (&x);
    return x;
}

template <int Dummy>
[[gnu::always_inline]] inline void vtanhImpl (float* y, const float* x, int64_t n)
{
    int64_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        v8 v[4] = { load (x + i), load (x + i + 8), load (x + i + 16), load (x + i + 24) };
        tanhN<Dummy, 4> (v);
        for (int w = 0; w < 4; ++w)
            store (y + i + 8 * w, v[w]);
    }
    for (; i + 8 <= n; i += 8)
        store (y + i, tanh8<Dummy> (load (x + i)));
    if (i < n)
    {
        float in[8] = {}, out[8];
        std::memcpy (in, x + i, (size_t)(n - i) * sizeof (float));
        store (out, tanh8<Dummy> (load (in)));
        std::memcpy (y + i, out, (size_t)(n - i) * sizeof (float));
    }
}

KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) void vtanhAvx2 (float* y, const float* x, int64_t n)
{
    vtanhImpl<1> (y, x, n);
}
KORVEL_UNWATCHED void vtanhBase (float* y, const float* x, int64_t n) { vtanhImpl<0> (y, x, n); }

// a * b rounded on its own, never fused into a following addition: the product stands for a
// stored value (an injected signal made on the fly) and must round as that value did
template <int Dummy, class V>
[[gnu::always_inline]] inline V product (V a, float b)
{
    V p = a * b;
    if constexpr (Dummy == 1 && lanes<V> == 8)
        asm("" : "+x"(p));
#if ! defined(__clang__) // clang fuses only within one expression, and would check a 512-bit operand
    else if constexpr (Dummy == 1)
        asm("" : "+v"(p));
#endif
    return p;
}

// The epilogue of a block of C that already holds beta C + sum: rows i to i + R lanes - 1 of
// columns n to n + Cols - 1. Run apart from the sums, so that their accumulators stay in
// registers, and a few columns at a time: four tanh chains side by side at most, as eight would
// not fit the registers.
template <int Dummy, class V, int R, int Cols>
[[gnu::always_inline]] inline void finishBlock (const Epilogue& e, float* C, int64_t ldc, int64_t i, int64_t n)
{
    constexpr int L = lanes<V>, G = R <= 2 && Cols >= 2 ? 4 / R : 1;
    const bool extra = e.bias != nullptr || e.add != nullptr || e.addRow != nullptr;
    if (! extra && ! e.tanh)
        return;
    for (int q0 = 0; q0 < Cols; q0 += G)
    {
        V v[R * G];
        for (int q = q0; q < q0 + G; ++q)
            for (int h = 0; h < R; ++h)
            {
                V& x = v[R * (q - q0) + h];
                x = load<V> (C + i + L * h + (n + q) * ldc);
                if (extra)
                    x = x
                        + ((e.add != nullptr      ? load<V> (e.add + i + L * h + (n + q) * e.ldAdd)
                            : e.addRow != nullptr ? product<Dummy> (load<V> (e.addRow + i + L * h), e.addScale[n + q])
                                                  : splatConstant<V> (0.0f))
                           + (e.bias != nullptr ? e.bias[n + q] : 0.0f));
            }
        if (e.tanh)
            tanhN<Dummy, R * G> (v);
        for (int q = q0; q < q0 + G; ++q)
            for (int h = 0; h < R; ++h)
                store (C + i + L * h + (n + q) * ldc, v[R * (q - q0) + h]);
    }
}

template <int Dummy>
[[gnu::always_inline]] inline float finish1 (const Epilogue& e, float acc, const float* c, int64_t i, int64_t n)
{
    float v = e.beta == 0.0f ? acc : acc + e.beta * *c;
    if (e.bias != nullptr || e.add != nullptr || e.addRow != nullptr)
        v = v
            + ((e.bias != nullptr ? e.bias[n] : 0.0f)
               + (e.add != nullptr      ? e.add[i + n * e.ldAdd]
                  : e.addRow != nullptr ? product<Dummy> (splat (e.addRow[i]), e.addScale[n])[0]
                                        : 0.0f));
    return e.tanh ? tanh8<Dummy> (splat (v))[0] : v;
}

constexpr int64_t prefetchRows = 64;

// One block of C: rows i to i + R lanes - 1 of columns n to n + Cols - 1, the sum over taps t of
// A_t * P_t in registers across every tap, A_t = A + t * aStep (column-major, lda), P_t the packed
// K x N tap of op(B) at packed + t * K * N; then the epilogue.
template <int Dummy, class V, int R, int Cols>
[[gnu::always_inline]] inline void tapsBlock (int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda,
                                              int64_t aStep, const float* packed, const Epilogue& e, float* C,
                                              int64_t ldc, int64_t i, int64_t n)
{
    constexpr int L = lanes<V>;
    V acc[Cols][R] = {};
    // every channel row is its own stream, more than the hardware follows: the lines of the
    // blocks ahead are asked for by hand
    for (int64_t r = 0; r < R * L; r += 16)
    {
        if (n == 0)
            for (int64_t t = 0; t < taps; ++t)
                for (int64_t k = 0; k < K; ++k)
                    __builtin_prefetch (A + t * aStep + i + r + k * lda + prefetchRows);
        for (int q = 0; q < Cols && e.add != nullptr; ++q)
            __builtin_prefetch (e.add + i + r + (n + q) * e.ldAdd + prefetchRows);
        if (n == 0 && e.addRow != nullptr)
            __builtin_prefetch (e.addRow + i + r + prefetchRows);
        for (int q = 0; q < Cols; ++q)
            __builtin_prefetch (C + i + r + (n + q) * ldc + prefetchRows, 1);
    }
    for (int64_t t = 0; t < taps; ++t)
    {
        const float* At = A + t * aStep + i;
        const float* Pt = packed + t * K * N + n;
        for (int64_t k = 0; k < K; ++k)
        {
            V a[R];
            for (int h = 0; h < R; ++h)
                a[h] = load<V> (At + L * h + k * lda);
            for (int q = 0; q < Cols; ++q)
                for (int h = 0; h < R; ++h)
                    acc[q][h] += timesFrom<Dummy> (a[h], Pt + k * N + q);
        }
    }
    for (int q = 0; q < Cols; ++q)
        for (int h = 0; h < R; ++h)
        {
            float* c = C + i + L * h + (n + q) * ldc;
            store (c, e.beta == 0.0f ? acc[q][h] : acc[q][h] + load<V> (c) * e.beta);
        }
    finishBlock<Dummy, V, R, Cols> (e, C, ldc, i, n);
}

// C = epilogue(sum over taps of A_t * P_t) for rows from i on, in blocks of R vectors of rows by
// up to WideCols columns; the rows left over are returned for smaller blocks
template <int Dummy, class V, int R, int WideCols>
[[gnu::always_inline]] inline int64_t tapsRows (int64_t i, int64_t M, int64_t N, int64_t K, int64_t taps,
                                                const float* A, int64_t lda, int64_t aStep, const float* packed,
                                                const Epilogue& e, float* C, int64_t ldc)
{
    for (; i + R * lanes<V> <= M; i += R * lanes<V>)
    {
        int64_t n = 0;
        if constexpr (WideCols > 4)
            for (; n + WideCols <= N; n += WideCols)
                tapsBlock<Dummy, V, R, WideCols> (N, K, taps, A, lda, aStep, packed, e, C, ldc, i, n);
        for (; n + 4 <= N; n += 4)
            tapsBlock<Dummy, V, R, 4> (N, K, taps, A, lda, aStep, packed, e, C, ldc, i, n);
        for (; n < N; ++n)
            tapsBlock<Dummy, V, R, 1> (N, K, taps, A, lda, aStep, packed, e, C, ldc, i, n);
    }
    return i;
}

// the rows too few for a vector: one output at a time, in the same order
template <int Dummy>
[[gnu::always_inline]] inline void tapsTail (int64_t i, int64_t M, int64_t N, int64_t K, int64_t taps, const float* A,
                                             int64_t lda, int64_t aStep, const float* packed, const Epilogue& e,
                                             float* C, int64_t ldc)
{
    for (; i < M; ++i)
        for (int64_t n = 0; n < N; ++n)
        {
            float acc = 0.0f;
            for (int64_t t = 0; t < taps; ++t)
                for (int64_t k = 0; k < K; ++k)
                    acc += A[t * aStep + i + k * lda] * packed[t * K * N + k * N + n];
            float* c = C + i + n * ldc;
            *c = finish1<Dummy> (e, acc, c, i, n);
        }
}

KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) void gemmTapsAvx2 (int64_t M, int64_t N, int64_t K, int64_t taps,
                                                                          const float* A, int64_t lda, int64_t aStep,
                                                                          const float* packed, const Epilogue& e,
                                                                          float* C, int64_t ldc)
{
    const int64_t i = tapsRows<1, v8, 2, 4> (0, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
    tapsTail<1> (i, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
}
// 64 rows by 4 columns: sixteen chains of the 32 registers, four broadcasts of the taps'
// weights for sixteen products (32 rows by 8 columns took eight, and a tenth longer); then 32
// rows by 8, and the 256-bit blocks
KORVEL_UNWATCHED __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void
gemmTapsAvx512 (int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda, int64_t aStep,
                const float* packed, const Epilogue& e, float* C, int64_t ldc)
{
    int64_t i = tapsRows<1, v16, 4, 4> (0, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
    i = tapsRows<1, v16, 2, 8> (i, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
    i = tapsRows<1, v8, 2, 4> (i, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
    tapsTail<1> (i, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
}
KORVEL_UNWATCHED void gemmTapsBase (int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda,
                                    int64_t aStep, const float* packed, const Epilogue& e, float* C, int64_t ldc)
{
    const int64_t i = tapsRows<0, v8, 2, 4> (0, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
    tapsTail<0> (i, M, N, K, taps, A, lda, aStep, packed, e, C, ldc);
}

template <int Dummy>
[[gnu::always_inline]] inline float sumImpl (const float* x, int64_t n)
{
    v8 acc[4] = {};
    int64_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int q = 0; q < 4; ++q)
            acc[q] += load (x + i + 8 * q);
    for (; i + 8 <= n; i += 8)
        acc[0] += load (x + i);
    const v8 v = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    float s = ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
    for (; i < n; ++i)
        s += x[i];
    return s;
}

KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) float sumAvx2 (const float* x, int64_t n)
{
    return sumImpl<1> (x, n);
}
KORVEL_UNWATCHED float sumBase (const float* x, int64_t n) { return sumImpl<0> (x, n); }

// c = a + b, as wide as the processor goes: each sum is the one scalar addition makes
template <class V>
[[gnu::always_inline]] inline void addImpl (const float* a, const float* b, float* c, int64_t n)
{
    constexpr int L = lanes<V>;
    int64_t i = 0;
    for (; i + 4 * L <= n; i += 4 * L)
    {
        V x[4];
        for (int q = 0; q < 4; ++q)
            x[q] = load<V> (a + i + q * L) + load<V> (b + i + q * L);
        for (int q = 0; q < 4; ++q)
            store (c + i + q * L, x[q]);
    }
    for (; i + L <= n; i += L)
        store (c + i, load<V> (a + i) + load<V> (b + i));
    for (; i < n; ++i)
        c[i] = a[i] + b[i];
}

KORVEL_UNWATCHED __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void addAvx512 (const float* a, const float* b,
                                                                                        float* c, int64_t n)
{
    addImpl<v16> (a, b, c, n);
}
KORVEL_UNWATCHED __attribute__ ((target ("avx2,fma"))) void addAvx2 (const float* a, const float* b, float* c,
                                                                     int64_t n)
{
    addImpl<v8> (a, b, c, n);
}
KORVEL_UNWATCHED void addBase (const float* a, const float* b, float* c, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        c[i] = a[i] + b[i];
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
}

Width widest()
{
    static const Width w = ! hasAvx2()                                                                 ? Width::plain
                           : __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") ? Width::avx512
                                                                                                       : Width::avx2;
    return w;
}

std::atomic<Width> widthLimit { Width::avx512 };

Width width() { return std::min (widest(), widthLimit.load (std::memory_order_relaxed)); }

} // namespace

void sgemm (bool transA, bool transB, int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
            const float* B, int64_t ldb, float beta, float* C, int64_t ldc)
{
    if (M <= 0 || N <= 0)
        return;
    reads (A, transA ? K : M, transA ? M : K, lda);
    reads (B, transB ? N : K, transB ? K : N, ldb);
    writes (C, M, N, ldc);
    if (! transA)
        return hasAvx2() ? gemmNAvx2 (transB, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc)
                         : gemmNBase (transB, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
    if (! transB)
        switch (width())
        {
            case Width::avx512: return gemmTAvx512 (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
            case Width::avx2: return gemmTAvx2 (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
            case Width::plain: return gemmTBase (M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
        }
    // A^T B^T is not used by the engine; kept correct and plain
    for (int64_t n = 0; n < N; ++n)
        for (int64_t m = 0; m < M; ++m)
        {
            float s = 0.0f;
            for (int64_t k = 0; k < K; ++k)
                s += A[k + m * lda] * B[n + k * ldb];
            float* c = C + m + n * ldc;
            *c = beta == 0.0f ? alpha * s : alpha * s + beta * *c;
        }
}

void vtanh (float* y, const float* x, int64_t n)
{
    reads (x, n, 1, n);
    writes (y, n, 1, n);
    hasAvx2() ? vtanhAvx2 (y, x, n) : vtanhBase (y, x, n);
}

bool convTaps (bool transB, int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda, int64_t aStep,
               const float* B, int64_t ldb, int64_t bStep, const Epilogue& e, float* C, int64_t ldc)
{
    constexpr int64_t maxPacked = 4096;
    if (taps * K * N > maxPacked)
        return false;
    if (M <= 0 || N <= 0)
        return true;
    for (int64_t t = 0; t < taps; ++t)
    {
        reads (A + t * aStep, M, K, lda);
        reads (B + t * bStep, transB ? N : K, transB ? K : N, ldb);
    }
    reads (e.bias, N, 1, N);
    reads (e.add, M, N, e.ldAdd);
    reads (e.addRow, M, 1, M);
    reads (e.addScale, N, 1, N);
    writes (C, M, N, ldc);
    float packed[maxPacked];
    for (int64_t t = 0; t < taps; ++t)
        for (int64_t k = 0; k < K; ++k)
            for (int64_t n = 0; n < N; ++n)
                packed[t * K * N + k * N + n] = bAt (transB, B + t * bStep, ldb, k, n);
    switch (width())
    {
        case Width::avx512: gemmTapsAvx512 (M, N, K, taps, A, lda, aStep, packed, e, C, ldc); break;
        case Width::avx2: gemmTapsAvx2 (M, N, K, taps, A, lda, aStep, packed, e, C, ldc); break;
        case Width::plain: gemmTapsBase (M, N, K, taps, A, lda, aStep, packed, e, C, ldc); break;
    }
    return true;
}

bool sgemmTaps (bool transB, int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda, int64_t aStep,
                const float* B, int64_t ldb, int64_t bStep, float beta, float* C, int64_t ldc)
{
    Epilogue e;
    e.beta = beta;
    return convTaps (transB, M, N, K, taps, A, lda, aStep, B, ldb, bStep, e, C, ldc);
}

Width limitWidth (Width w) { return widthLimit.exchange (w); }

void add (const float* a, const float* b, float* c, int64_t n)
{
    if (n <= 0)
        return;
    reads (a, n, 1, n);
    reads (b, n, 1, n);
    writes (c, n, 1, n);
    switch (width())
    {
        case Width::avx512: return addAvx512 (a, b, c, n);
        case Width::avx2: return addAvx2 (a, b, c, n);
        case Width::plain: return addBase (a, b, c, n);
    }
}

float sum (const float* x, int64_t n)
{
    reads (x, n, 1, n);
    return hasAvx2() ? sumAvx2 (x, n) : sumBase (x, n);
}

} // namespace ggml_gemm
