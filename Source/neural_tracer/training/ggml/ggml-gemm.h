#pragma once

#include <cstdint>

// Column-major single-precision matrix products for the small-kernel convolution and its
// gradients: C = alpha * op(A) * op(B) + beta * C with the cblas_sgemm argument order.
// OpenBLAS's serial build shares unlocked buffers between calls, so it must not run on several
// worker threads at once; this one keeps no state and can.
namespace ggml_gemm
{
void sgemm (bool transA, bool transB, int64_t M, int64_t N, int64_t K, float alpha, const float* A, int64_t lda,
            const float* B, int64_t ldb, float beta, float* C, int64_t ldc);
}

namespace ggml_gemm
{
// y = tanh(x) for n values, absolute error below 4e-7; y may be x
void vtanh (float* y, const float* x, int64_t n);
} // namespace ggml_gemm

namespace ggml_gemm
{
// What is done to a sum before it is stored: C = act(beta C + bias[n] + add(i, n) + sum), so a
// convolution's bias, injected signal and tanh cost no pass of their own over C.
struct Epilogue
{
    float beta = 0.0f;
    const float* bias = nullptr; // one value per column, or none
    const float* add = nullptr;  // column-major M x N with leading dimension ldAdd, or none
    int64_t ldAdd = 0;
    // or the outer product addRow[i] * addScale[n], or none
    const float* addRow = nullptr;
    const float* addScale = nullptr;
    bool tanh = false;
};

bool convTaps (bool transB, int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda, int64_t aStep,
               const float* B, int64_t ldb, int64_t bStep, const Epilogue& e, float* C, int64_t ldc);

// The widest vectors the convolution's tap products and the dot products of op(A) = A^T may
// take, if the processor has them; AVX2's and AVX-512's give the same bits. Returns the former
// limit: tests lower it to check each way on one machine.
enum class Width
{
    plain,
    avx2,
    avx512
};
Width limitWidth (Width w);

// c = a + b for n floats, each sum the one a scalar addition makes; c may be a or b but must not
// otherwise overlap them
void add (const float* a, const float* b, float* c, int64_t n);

// sum of n floats in a fixed order of eight lanes, whatever the caller's thread
float sum (const float* x, int64_t n);

// C = beta C + sum over t < taps of (A + t aStep) * op(B + t bStep): the taps of a convolution
// in one pass over C. False, and nothing done, when the taps are too large to pack.
bool sgemmTaps (bool transB, int64_t M, int64_t N, int64_t K, int64_t taps, const float* A, int64_t lda, int64_t aStep,
                const float* B, int64_t ldb, int64_t bStep, float beta, float* C, int64_t ldc);
} // namespace ggml_gemm
