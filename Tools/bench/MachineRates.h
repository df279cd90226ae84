#pragma once

#include <cstdint>

// Seconds for `threads` threads, started together from the calling one (and on its cores), each
// to run `rounds` rounds of twelve chains of fused vector products held in registers, of AVX2's
// width or (wide) AVX-512's; fusedProductFlops of them a thread. Needs the width
// (hasFusedProducts).
bool hasFusedProducts (bool wide = false);
double fusedProductSeconds (int threads, int64_t rounds, bool wide = false);
constexpr double fusedProductFlops (int64_t rounds, bool wide = false)
{
    return 12.0 * 2.0 * (wide ? 16.0 : 8.0) * static_cast<double> (rounds);
}
// One thread's GFLOP/s of them at that width, the best of a few tries as the machine's other
// work slows some; 0 without the width.
double fusedProductPeak (bool wide);
