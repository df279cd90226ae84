#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace Tavrin
{

// Two doubles worked on together (the two lanes of one SSE2 register where there is one):
// each lane's sum, difference, product and quotient are those of plain doubles, so two independent
// recursions give, lane by lane, the samples they give one at a time.
struct Lanes2
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128d v;

    static Lanes2 of (double lo, double hi) noexcept { return { _mm_set_pd (hi, lo) }; }
    // p aligned to 16 bytes.
    static Lanes2 load (const double* p) noexcept { return { _mm_load_pd (p) }; }
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    double lo() const noexcept { return _mm_cvtsd_f64 (v); }
    double hi() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
#else
    double a, b;

    static Lanes2 of (double lo, double hi) noexcept { return { lo, hi }; }
    static Lanes2 load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept
    {
        p[0] = a;
        p[1] = b;
    }
    double lo() const noexcept { return a; }
    double hi() const noexcept { return b; }

    friend Lanes2 operator+ (Lanes2 x, Lanes2 y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend Lanes2 operator- (Lanes2 x, Lanes2 y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend Lanes2 operator* (Lanes2 x, Lanes2 y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend Lanes2 operator/ (Lanes2 x, Lanes2 y) noexcept { return { x.a / y.a, x.b / y.b }; }
#endif
};

} // namespace Tavrin
