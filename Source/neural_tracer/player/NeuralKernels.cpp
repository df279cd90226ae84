#include "NeuralKernels.h"

#include <atomic>

namespace Tavrin::NeuralKernels
{

const Table& baselineKernels() noexcept;
const Table& avx2Kernels() noexcept;

namespace
{
bool cpuHasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
}

std::atomic<bool> baselineForced { false };
} // namespace

const Table& baselineTable() noexcept { return baselineKernels(); }

const Table* avx2Table() noexcept { return cpuHasAvx2() ? &avx2Kernels() : nullptr; }

const Table& active() noexcept
{
    if (! baselineForced.load (std::memory_order_relaxed) && cpuHasAvx2())
        return avx2Kernels();
    return baselineKernels();
}

void forceBaseline (bool shouldForce) noexcept { baselineForced.store (shouldForce, std::memory_order_relaxed); }

Isa activeIsa() noexcept { return active().isa; }

} // namespace Tavrin::NeuralKernels
