// What the machine gives a trainer's threads, to read the training figures against: the memory
// bandwidth of a streamed triad and the rate of fused vector products held in registers, at 1, 4
// and 8 threads. On a shared or virtual machine both change with the neighbours; a trainer that
// waits on memory scales no better than the triad does.
//   taskset -c 0-7 build/Tools/bench/korvel_bench --benchmark_filter=Machine

#include "MachineRates.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{

typedef float v8 __attribute__ ((vector_size (32)));

// seconds for every thread to run work(t) once, started together
template <typename Work>
double timedOnThreads (int threads, Work work)
{
    std::vector<std::thread> pool;
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (work, t);
    for (auto& thread : pool)
        thread.join();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
}

// y = a x + y over 32 MB a thread, each thread's arrays touched first by itself
void MachineTriad (benchmark::State& state)
{
    const int threads = static_cast<int> (state.range (0));
    constexpr size_t floats = size_t (8) << 20;
    constexpr int passes = 4;
    std::vector<std::vector<float>> x ((size_t)threads), y ((size_t)threads);
    timedOnThreads (threads,
                    [&] (int t)
                    {
                        x[(size_t)t].assign (floats, 1.0f);
                        y[(size_t)t].assign (floats, 2.0f);
                    });
    double seconds = 0.0;
    for (auto _ : state)
        seconds += timedOnThreads (threads,
                                   [&] (int t)
                                   {
                                       float* xs = x[(size_t)t].data();
                                       float* ys = y[(size_t)t].data();
                                       for (int p = 0; p < passes; ++p)
                                           for (size_t i = 0; i < floats; ++i)
                                               ys[i] = 1.0001f * xs[i] + ys[i];
                                       benchmark::DoNotOptimize (ys);
                                   });
    // two reads and a write of each element a pass
    const double bytes = 3.0 * sizeof (float) * floats * passes * threads * (double)state.iterations();
    state.counters["GB_per_s"] = bytes / seconds * 1e-9;
}

typedef float v16 __attribute__ ((vector_size (64)));

// Growing chains, never at a fixed point: at one, the compiler folds the whole loop away, and a
// barrier on each chain to stop that sent the chains through memory.
template <class V>
[[gnu::always_inline]] inline float fusedChains (int64_t rounds)
{
    constexpr int chains = 12; // more than the products' latency times their ports
    const V m = V {} + 1.0000001f, k = V {} + 1e-7f;
    V a[chains];
    for (int c = 0; c < chains; ++c)
        a[c] = m * (float)c;
    for (int64_t r = 0; r < rounds; ++r)
        for (int c = 0; c < chains; ++c)
            a[c] = a[c] * m + k;
    float s = 0.0f;
    for (int c = 0; c < chains; ++c)
        s += a[c][0];
    return s;
}
__attribute__ ((target ("avx2,fma"))) float fusedProducts (int64_t rounds) { return fusedChains<v8> (rounds); }
__attribute__ ((target ("avx512f,fma"))) float fusedProductsWide (int64_t rounds) { return fusedChains<v16> (rounds); }

void MachineFusedProducts (benchmark::State& state)
{
    if (! hasFusedProducts())
    {
        state.SkipWithError ("needs AVX2 and FMA");
        return;
    }
    const int threads = static_cast<int> (state.range (0));
    constexpr int64_t rounds = 20'000'000;
    double seconds = 0.0;
    for (auto _ : state)
        seconds += fusedProductSeconds (threads, rounds);
    const double flops = fusedProductFlops (rounds) * (double)state.iterations();
    state.counters["GFLOP_per_s"] = flops * threads / seconds * 1e-9;
    state.counters["GFLOP_per_s_a_thread"] = flops / seconds * 1e-9;
}

} // namespace

bool hasFusedProducts (bool wide)
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
           && (! wide || __builtin_cpu_supports ("avx512f"));
}

double fusedProductSeconds (int threads, int64_t rounds, bool wide)
{
    std::vector<float> sink ((size_t)threads * 16);
    const double seconds = timedOnThreads (
        threads, [&] (int t) { sink[(size_t)t * 16] = wide ? fusedProductsWide (rounds) : fusedProducts (rounds); });
    benchmark::DoNotOptimize (sink.data());
    return seconds;
}

double fusedProductPeak (bool wide)
{
    if (! hasFusedProducts (wide))
        return 0.0;
    constexpr int64_t rounds = 4'000'000;
    double best = 1e30;
    for (int attempt = 0; attempt < 8; ++attempt)
        best = std::min (best, fusedProductSeconds (1, rounds, wide));
    return fusedProductFlops (rounds, wide) / best * 1e-9;
}

BENCHMARK (MachineTriad)->Arg (1)->Arg (4)->Arg (8)->ArgName ("threads")->Iterations (3)->UseRealTime();
BENCHMARK (MachineFusedProducts)->Arg (1)->Arg (4)->Arg (8)->ArgName ("threads")->Iterations (3)->UseRealTime();
