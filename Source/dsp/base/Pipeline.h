#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

namespace Tavrin
{

// Runs causal per-sample elements in chain order over a block in place, skewed: at each step
// element k works on sample n - k while element 0 takes sample n. The result equals running
// each element over the whole block in turn, but the recursions of neighbouring elements,
// independent within one step, overlap in the processor. Each kernel has double tick (double).
namespace Pipeline
{

namespace Detail
{
// One step: every element, the last first, takes the value its predecessor left in the
// previous step. With `guarded` an element only runs while its sample lies in the block.
template <bool guarded, class Tuple, std::size_t... I>
[[gnu::always_inline]] inline void step (Tuple& k, double* v, int n, int count, std::index_sequence<I...>) noexcept
{
    constexpr int K = static_cast<int> (sizeof...(I));
    (
        [&]
        {
            constexpr int j = K - 1 - static_cast<int> (I);
            if constexpr (guarded)
            {
                const int sample = n - j;
                if (sample < 0 || sample >= count)
                    return;
            }
            v[j + 1] = std::get<j> (k).tick (v[j]);
        }(),
        ...);
}
} // namespace Detail

template <class... Kernels>
inline void run (std::tuple<Kernels...>& k, double* io, int count) noexcept
{
    constexpr int K = static_cast<int> (sizeof...(Kernels));
    constexpr auto seq = std::index_sequence_for<Kernels...> {};
    double v[K + 1] = {};
    const int steps = count + K - 1;
    int n = 0;
    // Filling the pipeline, running it full, draining it.
    for (; n < K - 1 && n < steps; ++n)
    {
        if (n < count)
            v[0] = io[n];
        Detail::step<true> (k, v, n, count, seq);
        if (n - (K - 1) >= 0)
            io[n - (K - 1)] = v[K];
    }
    for (; n < count; ++n)
    {
        v[0] = io[n];
        Detail::step<false> (k, v, n, count, seq);
        io[n - (K - 1)] = v[K];
    }
    for (; n < steps; ++n)
    {
        Detail::step<true> (k, v, n, count, seq);
        io[n - (K - 1)] = v[K];
    }
}

} // namespace Pipeline

} // namespace Tavrin
