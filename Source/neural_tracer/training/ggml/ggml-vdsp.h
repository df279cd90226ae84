#pragma once

// Accelerate's vector routines are not on Linux: these keep their argument order, so the
// kernels read the same on both. Mind vsub and vdiv: the subtrahend and the divisor come first.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ggml_vdsp
{

using Stride = std::ptrdiff_t;

// C = A + B
inline void vadd (const float* A, Stride IA, const float* B, Stride IB, float* C, Stride IC, size_t N) noexcept
{
    if (IA == 1 && IB == 1 && IC == 1)
    {
        for (size_t i = 0; i < N; ++i)
            C[i] = A[i] + B[i];
        return;
    }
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

// tanh through exp(2x) with a range-reduced polynomial, branch-free so that the loop vectorises.
// Absolute error stays near 1e-7 over the whole line.
inline float tanhApprox (float x) noexcept
{
    float a = x < 0.0f ? -x : x;
    a = a > 9.0f ? 9.0f : a;
    // e = exp(2a) = 2^n * exp(r), |r| <= ln2 / 2
    const float t = 2.0f * a * 1.44269504088896341f;
    const float n = std::floor (t + 0.5f);
    const float r = 2.0f * a - n * 0.693145751953125f - n * 1.428606765330187045e-06f;
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    int32_t bits;
    const int32_t ni = static_cast<int32_t> (n);
    float scale;
    bits = (ni + 127) << 23;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float e = p * scale;
    // for small a, expm1-like form keeps relative accuracy: tanh = (e - 1) / (e + 1)
    float y = (e - 1.0f) / (e + 1.0f);
    const float a2 = a * a;
    const float small = a * (1.0f + a2 * (-1.0f / 3.0f + a2 * (2.0f / 15.0f - a2 * 17.0f / 315.0f)));
    y = a < 0.0625f ? small : y;
    return x < 0.0f ? -y : y;
}

// y = tanh(x), count by address as vForce has it
inline void vvtanhf (float* y, const float* x, const int* n) noexcept
{
    const int count = *n;
    for (int i = 0; i < count; ++i)
        y[i] = tanhApprox (x[i]);
}

} // namespace ggml_vdsp
