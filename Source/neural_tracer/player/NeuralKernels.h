#pragma once

#include <cstddef>
#include <cstdint>

// The hot loops of the neural runtime, built twice: once for the x86-64-v2 baseline (SSE4.2,
// no FMA) and once for AVX2 with FMA. The table in use is picked at run time from the CPU;
// forceBaseline keeps the baseline table even on an AVX2 machine (benchmarks, instruction
// counts under valgrind, tests that compare the two).
namespace Tavrin::NeuralKernels
{

enum class Isa
{
    baseline,
    avx2
};

// One block of a dilated layer: z = bias + sum over taps of W_k x[t - d (K - 1 - k)] + mixin cond,
// with the fast tanh applied when activate is set. Layer inputs are packed C-row columns.
struct ConvArgs
{
    int64_t channels = 0;
    int64_t kernelSize = 0;
    int64_t dilation = 0;
    const float* weight = nullptr;    // (C, C, K), tap k at weight + k C C
    const float* bias = nullptr;      // C
    const float* mixin = nullptr;     // C (one condition channel)
    const float* condition = nullptr; // n
    const float* input = nullptr;     // column of the block's first time step
    float* z = nullptr;               // (C, n)
    int64_t frames = 0;
    bool activate = false;
    float* head = nullptr; // with activate: head += z in the same pass
};

// head += z (unless head is null), and when output is set: output = input + bias + W z (the
// residual and 1x1).
struct ResidualArgs
{
    int64_t channels = 0;
    const float* weight = nullptr; // (C, C)
    const float* bias = nullptr;   // C
    const float* input = nullptr;  // (C, n)
    const float* z = nullptr;      // (C, n)
    float* head = nullptr;         // (C, n)
    float* output = nullptr;       // (C, n) or null
    int64_t frames = 0;
};

// C (M by N) = A (M by K) B (K by N), plus beta C when accumulating; all packed.
using GemmKernel = void (*) (int64_t n, const float* a, const float* b, float beta, float* c);

// Row and column counts of the fixed small products (rechannel and head steps of small
// layer arrays); a product whose M and K are both among them has a kernel of its own.
inline constexpr int smallGemmSizes[] = { 1, 2, 3, 4, 6, 8, 12, 16 };
inline constexpr int smallGemmSizeCount = 8;

struct Table
{
    Isa isa;
    GemmKernel gemm8x1, gemm16x1, gemm8x8, gemm1x8, gemm8x16, gemm16x16;
    GemmKernel gemm8x1Accumulate, gemm16x1Accumulate, gemm8x8Accumulate, gemm1x8Accumulate, gemm8x16Accumulate,
        gemm16x16Accumulate;
    void (*fastTanh) (float* x, size_t count);
    // False when the channel count has no unrolled kernel; the caller then takes the general path.
    bool (*convolve) (const ConvArgs&);
    bool (*residual) (const ResidualArgs&);
    // [accumulate][index of M][index of K] in smallGemmSizes; all packed.
    GemmKernel smallGemm[2][smallGemmSizeCount][smallGemmSizeCount];
};

const Table& active() noexcept;
const Table& baselineTable() noexcept;
// Null when this CPU or build has no AVX2 path.
const Table* avx2Table() noexcept;

void forceBaseline (bool shouldForce) noexcept;
Isa activeIsa() noexcept;

} // namespace Tavrin::NeuralKernels
