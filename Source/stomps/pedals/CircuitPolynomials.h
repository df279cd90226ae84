#pragma once

#include <array>
#include <initializer_list>

namespace Tavrin::circuit
{

// A polynomial that is linear in each of up to four pot sections: entry m is the
// coefficient of the product of the sections whose bits are set in m.
using MultilinearPolynomial = std::array<double, 16>;

struct Term
{
    int mask;
    double coefficient;
};

constexpr MultilinearPolynomial multilinear (std::initializer_list<Term> terms)
{
    MultilinearPolynomial p {};
    for (const auto& t : terms)
        p[static_cast<size_t> (t.mask)] += t.coefficient;
    return p;
}

// The sixteen products of four sections x[0..3].
inline std::array<double, 16> multilinearMonomials (const double (&x)[4]) noexcept
{
    std::array<double, 16> m {};
    m[0] = 1.0;
    for (int bit = 0; bit < 4; ++bit)
    {
        const int half = 1 << bit;
        for (int i = 0; i < half; ++i)
            m[static_cast<size_t> (half + i)] = m[static_cast<size_t> (i)] * x[bit];
    }
    return m;
}

inline double evaluate (const MultilinearPolynomial& p, const std::array<double, 16>& monomials) noexcept
{
    double sum = 0.0;
    for (size_t i = 0; i < 16; ++i)
        sum += p[i] * monomials[i];
    return sum;
}

// Tables in two knob values u and v with the columns 1, u, u^2, v, v^2, uv, u^2 v, u v^2, u^2 v^2.
using BiquadraticRow = std::array<double, 9>;

inline double evaluate (const BiquadraticRow& r, double u, double v) noexcept
{
    const double u2 = u * u, v2 = v * v;
    return r[0] + r[1] * u + r[2] * u2 + r[3] * v + r[4] * v2 + r[5] * u * v + r[6] * u2 * v + r[7] * u * v2
           + r[8] * u2 * v2;
}

} // namespace Tavrin::circuit
