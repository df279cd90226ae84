#include "NeuralKernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#define KORVEL_KERNEL_AVX2 1
#include "NeuralKernelsImpl.h"

namespace Tavrin::NeuralKernels
{
const Table& avx2Kernels() noexcept;
const Table& avx2Kernels() noexcept
{
    static constexpr Table table = makeTable (Isa::avx2);
    return table;
}
} // namespace Tavrin::NeuralKernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
