#pragma once

// Accelerate's vector routines are not on Linux: these keep their argument order, so the
// kernels read the same on both. Mind vsub and vdiv: the subtrahend and the divisor come first.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ggml-gemm.h"

namespace ggml_vdsp
{

using Stride = std::ptrdiff_t;

// C = A + B
inline void vadd (const float* A, Stride IA, const float* B, Stride IB, float* C, Stride IC, size_t N) noexcept
{
    if (IA == 1 && IB == 1 && IC == 1)
        return ggml_gemm::add (A, B, C, (int64_t)N);
    for (size_t i = 0; i < N; ++i)
        C[i * IC] = A[i * IA] + B[i * IB];
}

// C = A - B, B passed first
inline void vsub (const float* B, Stride IB, const float* A, Stride IA, float* C, Stride IC, size_t N) noexcept
{
    for (size_t i = 0; i < N; ++i)
        C[i * IC] = A[i * IA] - B[i * IB];
}

inline void vmul (const float* A, Stride IA, const float* B, Stride IB, float* C, Stride IC, size_t N) noexcept
{
    for (size_t i = 0; i < N; ++i)
        C[i * IC] = A[i * IA] * B[i * IB];
}

// C = A / B, B passed first
inline void vdiv (const float* B, Stride IB, const float* A, Stride IA, float* C, Stride IC, size_t N) noexcept
{
    for (size_t i = 0; i < N; ++i)
        C[i * IC] = A[i * IA] / B[i * IB];
}

inline void sve (const float* A, Stride IA, float* C, size_t N) noexcept
{
    float s = 0.0f;
    for (size_t i = 0; i < N; ++i)
        s += A[i * IA];
    *C = s;
}

inline void vsmul (const float* A, Stride IA, const float* B, float* C, Stride IC, size_t N) noexcept
{
    const float b = *B;
    for (size_t i = 0; i < N; ++i)
        C[i * IC] = A[i * IA] * b;
}

inline void maxv (const float* A, Stride IA, float* C, size_t N) noexcept
{
    float m = -INFINITY;
    for (size_t i = 0; i < N; ++i)
        m = A[i * IA] > m ? A[i * IA] : m;
    *C = m;
}

// y = tanh(x), count by address as vForce has it
inline void vvtanhf (float* y, const float* x, const int* n) noexcept { ggml_gemm::vtanh (y, x, *n); }

} // namespace ggml_vdsp
