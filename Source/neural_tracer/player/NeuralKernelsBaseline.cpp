#include "NeuralKernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.2,popcnt")
#endif

#include "NeuralKernelsImpl.h"

namespace Tavrin::NeuralKernels
{
const Table& baselineKernels() noexcept;
const Table& baselineKernels() noexcept
{
    static constexpr Table table = makeTable (Isa::baseline);
    return table;
}
} // namespace Tavrin::NeuralKernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
