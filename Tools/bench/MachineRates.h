#pragma once

#include <cstdint>

// Seconds for `threads` threads, started together from the calling one (and on its cores), each
// to run `rounds` rounds of fused vector products held in registers; fusedProductFlops of them
// a thread. Needs AVX2 and FMA (hasFusedProducts).
bool hasFusedProducts();
double fusedProductSeconds (int threads, int64_t rounds);
constexpr double fusedProductFlops (int64_t rounds) { return 12.0 * 16.0 * static_cast<double> (rounds); }
