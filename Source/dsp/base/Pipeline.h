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
// A kernel with `static constexpr int depth = 2` is skewed inside itself as well: its output
// at a step is that of the sample before its input, and while the pipeline fills or drains
// it runs `tickParts (x, first, second)`, the parts whose samples lie in the block.
namespace Pipeline
{

namespace Detail
{
template <class Kernel>
constexpr int depthOf() noexcept
{
    if constexpr (requires { Kernel::depth; })
        return Kernel::depth;
    else
        return 1;
}

// The step offset of element j: the depths of the elements before it.
template <class Tuple, std::size_t... I>
constexpr int offsetOf (std::size_t j, std::index_sequence<I...>) noexcept
{
    return ((I < j ? depthOf<std::tuple_element_t<I, Tuple>>() : 0) + ... + 0);
}

template <class Tuple>
constexpr int totalDepth() noexcept
{
    constexpr std::size_t K = std::tuple_size_v<Tuple>;
    return offsetOf<Tuple> (K, std::make_index_sequence<K> {});
}

// Element j at step n takes the value element j - 1 left in the previous step. With
// `guarded` it only runs the parts whose samples lie in the block. Inlined whole, so that
// the kernels' state need not stay in memory between elements.
template <bool guarded, int j, class Tuple>
[[gnu::always_inline]] inline void tickOne (Tuple& k, double* v, int n, int count) noexcept
{
    using Kernel = std::tuple_element_t<j, Tuple>;
    constexpr int depth = depthOf<Kernel>();
    if constexpr (! guarded)
        v[j + 1] = std::get<j> (k).tick (v[j]);
    else
    {
        constexpr std::size_t K = std::tuple_size_v<Tuple>;
        const int sample = n - offsetOf<Tuple> (j, std::make_index_sequence<K> {});
        const bool first = sample >= 0 && sample < count;
        if constexpr (depth == 1)
        {
            if (first)
                v[j + 1] = std::get<j> (k).tick (v[j]);
        }
        else
        {
            static_assert (depth == 2);
            const bool second = sample - 1 >= 0 && sample - 1 < count;
            if (first || second)
            {
                const double y = std::get<j> (k).tickParts (v[j], first, second);
                if (second)
                    v[j + 1] = y;
            }
        }
    }
}

// One step: every element, the last first.
template <bool guarded, class Tuple, std::size_t... I>
[[gnu::always_inline]] inline void step (Tuple& k, double* v, int n, int count, std::index_sequence<I...>) noexcept
{
    constexpr int K = static_cast<int> (sizeof...(I));
    (tickOne<guarded, K - 1 - static_cast<int> (I)> (k, v, n, count), ...);
}

// Element j over a whole block that fills and drains a pipeline without a full step in
// between: the very calls the guarded steps make of it, in the same order, in place.
template <int j, class Tuple>
[[gnu::always_inline]] inline void runElement (Tuple& k, double* io, int count) noexcept
{
    using Kernel = std::tuple_element_t<j, Tuple>;
    if constexpr (depthOf<Kernel>() == 1)
    {
        for (int s = 0; s < count; ++s)
            io[s] = std::get<j> (k).tick (io[s]);
    }
    else
    {
        for (int s = 0; s <= count; ++s)
        {
            const bool first = s < count, second = s >= 1;
            const double y = std::get<j> (k).tickParts (first ? io[s] : 0.0, first, second);
            if (second)
                io[s - 1] = y;
        }
    }
}

template <class Tuple, std::size_t... I>
[[gnu::always_inline]] inline void runInTurn (Tuple& k, double* io, int count, std::index_sequence<I...>) noexcept
{
    (runElement<static_cast<int> (I)> (k, io, count), ...);
}
} // namespace Detail

template <class... Kernels>
inline void run (std::tuple<Kernels...>& k, double* io, int count) noexcept
{
    using Tuple = std::tuple<Kernels...>;
    constexpr int K = static_cast<int> (sizeof...(Kernels));
    constexpr int D = Detail::totalDepth<Tuple>();
    constexpr auto seq = std::index_sequence_for<Kernels...> {};
    // A block shorter than the pipeline never fills it: every step would be guarded, so each
    // element runs over the block in turn, without the guards.
    if (count < D)
    {
        if (count > 0)
            Detail::runInTurn (k, io, count, seq);
        return;
    }
    double v[K + 1] = {};
    const int steps = count + D - 1;
    int n = 0;
    // Filling the pipeline, running it full, draining it.
    for (; n < D - 1 && n < steps; ++n)
    {
        if (n < count)
            v[0] = io[n];
        Detail::step<true> (k, v, n, count, seq);
        if (n - (D - 1) >= 0)
            io[n - (D - 1)] = v[K];
    }
    for (; n < count; ++n)
    {
        v[0] = io[n];
        Detail::step<false> (k, v, n, count, seq);
        io[n - (D - 1)] = v[K];
    }
    for (; n < steps; ++n)
    {
        Detail::step<true> (k, v, n, count, seq);
        io[n - (D - 1)] = v[K];
    }
}

} // namespace Pipeline

} // namespace Tavrin
