#include "SmallGemm.h"

#include "NeuralKernels.h"

#include <cblas.h>

namespace Tavrin
{

void gemm8Rows (int64_t N, const float* A, const float* B, float* C)
{
    NeuralKernels::active().gemm8x16 (N, A, B, 0.0f, C);
}

void gemm8RowsAccumulate (int64_t N, const float* A, const float* B, float beta, float* C)
{
    NeuralKernels::active().gemm8x16Accumulate (N, A, B, beta, C);
}

void gemm16Rows (int64_t N, const float* A, const float* B, float* C)
{
    NeuralKernels::active().gemm16x16 (N, A, B, 0.0f, C);
}

void gemm16RowsAccumulate (int64_t N, const float* A, const float* B, float beta, float* C)
{
    NeuralKernels::active().gemm16x16Accumulate (N, A, B, beta, C);
}

void smallGemm (int64_t M, int64_t N, int64_t K, const float* A, int64_t lda, const float* B, float beta, int64_t ldb,
                float* C, int64_t ldc)
{
    const auto& k = NeuralKernels::active();
    // A NaN beta compares unequal to 0 and so accumulates.
    const bool accumulate = ! (beta == 0.0f);
    NeuralKernels::GemmKernel kernel = nullptr;
    if (M == 8 && K == 1)
        kernel = accumulate ? k.gemm8x1Accumulate : k.gemm8x1;
    else if (M == 16 && K == 1)
        kernel = accumulate ? k.gemm16x1Accumulate : k.gemm16x1;
    else if (M == 8 && K == 8)
        kernel = accumulate ? k.gemm8x8Accumulate : k.gemm8x8;
    else if (M == 1 && K == 8)
        kernel = accumulate ? k.gemm1x8Accumulate : k.gemm1x8;
    else if (M == 8 && K == 16)
        kernel = accumulate ? k.gemm8x16Accumulate : k.gemm8x16;
    else if (M == 16 && K == 16)
        kernel = accumulate ? k.gemm16x16Accumulate : k.gemm16x16;

    if (kernel != nullptr)
    {
        kernel (N, A, B, beta, C);
        return;
    }
    if (M <= 0 || N <= 0)
        return;
    cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint> (M), static_cast<blasint> (N),
                 static_cast<blasint> (K), 1.0f, A, static_cast<blasint> (lda), B, static_cast<blasint> (ldb), beta, C,
                 static_cast<blasint> (ldc));
}

} // namespace Tavrin
