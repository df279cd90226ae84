#pragma once

#include <cstdint>

namespace Tavrin
{

// Column-major single-precision C (M by N) = A (M by K) B (K by N), plus beta C unless beta
// equals 0 (then C is never read). The six shapes of the runtime's 16- and 8-channel layers run
// unrolled kernels, which take every operand as packed (lda = M, ldb = K, ldc = M); packed
// products whose M and K are both small (NeuralKernels::smallGemmSizes) run fixed-shape
// kernels that give the plain product's result to the last bit; every other shape runs a
// plain product of ours with the caller's leading dimensions (never OpenBLAS, which is not
// safe for concurrent callers in its serial build).
void smallGemm (int64_t M, int64_t N, int64_t K, const float* A, int64_t lda, const float* B, float beta, int64_t ldb,
                float* C, int64_t ldc);

void gemm8Rows (int64_t N, const float* A, const float* B, float* C);
void gemm8RowsAccumulate (int64_t N, const float* A, const float* B, float beta, float* C);
void gemm16Rows (int64_t N, const float* A, const float* B, float* C);
void gemm16RowsAccumulate (int64_t N, const float* A, const float* B, float beta, float* C);

} // namespace Tavrin
