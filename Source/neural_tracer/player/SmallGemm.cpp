/*
 * Chooses a matrix-product kernel from the active kernel table by the shape of the operands, and
 * falls back to plain loops when none fits. The fixed-row functions go straight to their kernel,
 * while smallGemm tests M and K first. Whether C is overwritten or accumulated into is settled
 * before the shape tests, so it holds for the kernels and the loops alike.
 */
#include "SmallGemm.h"

#include "NeuralKernels.h"


namespace Tavrin
{

namespace
{
// Position of a size in the fixed-shape kernel table, or -1 so that the caller can rule that table
// out.
int smallSizeIndex (int64_t v) noexcept
{
    for (int i = 0; i < NeuralKernels::smallGemmSizeCount; ++i)
        if (NeuralKernels::smallGemmSizes[i] == v)
            return i;
    return -1;
}
} // namespace

void gemm8Rows (int64_t N, const float* A, const float* B, float* C)
{
    // The inner size is implied: A is 8 by 16 and B is 16 by N.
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
    // These shapes match on M and K alone, without a look at lda, ldb or ldc, so the caller must
    // make sure the operands are packed.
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

    else if (lda == M && ldb == K && ldc == M)
    {
        // Both sizes must be in the table; a single -1 leaves kernel null and the loops below do
        // the work.
        const int mi = smallSizeIndex (M), ki = smallSizeIndex (K);
        if (mi >= 0 && ki >= 0)
            kernel = k.smallGemm[accumulate ? 1 : 0][mi][ki];
    }

    if (kernel != nullptr)
    {
        kernel (N, A, B, beta, C);
        return;
    }
    if (M <= 0 || N <= 0)
        return;
    // Other shapes: a plain column-major product. Debian's serial OpenBLAS is not safe when
    // several threads call it at once (plug-in instances' audio threads do), so it is not used
    // here; the inner loop over M vectorises.
    for (int64_t n = 0; n < N; ++n)
    {
        float* c = C + n * ldc;
        if (! accumulate)
            for (int64_t m = 0; m < M; ++m)
                c[m] = 0.0f;
        else if (beta != 1.0f)
            for (int64_t m = 0; m < M; ++m)
                c[m] *= beta;
        // With K = 0 nothing is added, and the column stays cleared or scaled by beta.
        for (int64_t k = 0; k < K; ++k)
        {
            const float b = B[k + n * ldb];
            const float* a = A + k * lda;
            for (int64_t m = 0; m < M; ++m)
                c[m] += a[m] * b;
        }
    }
}

} // namespace Tavrin
