#pragma once

#include <array>

namespace Tavrin
{

namespace detail
{

// bilinear[k][j][n]: the coefficient of z^-j in (1 - z^-1)^n (1 + z^-1)^(k-n), for every
// effective order k up to N. Substituting s = K (1 - z^-1) / (1 + z^-1) into a prototype of
// order k and multiplying through by (1 + z^-1)^k turns b_n s^n into b_n K^n times that
// polynomial, so the digital coefficients are these integers applied to b_n K^n.
template <int N>
struct BilinearTable
{
    using Table = std::array<std::array<std::array<double, N + 1>, N + 1>, N + 1>;

    static constexpr Table make()
    {
        Table t {};
        for (int k = 0; k <= N; ++k)
            for (int n = 0; n <= k; ++n)
            {
                std::array<double, N + 1> p {};
                p[0] = 1.0;
                for (int m = 0; m < k; ++m) // multiply by (1 - z^-1) n times, then by (1 + z^-1)
                {
                    const double sign = m < n ? -1.0 : 1.0;
                    for (int j = m + 1; j >= 1; --j)
                        p[static_cast<size_t> (j)] += sign * p[static_cast<size_t> (j - 1)];
                }
                for (int j = 0; j <= k; ++j)
                    t[static_cast<size_t> (k)][static_cast<size_t> (j)][static_cast<size_t> (n)] =
                        p[static_cast<size_t> (j)];
            }
        return t;
    }

    static constexpr Table table = make();
};

template <int N, int k, class T>
inline void bilinearOfOrder (const T* a, const T* b, T* ad, T* bd, T K) noexcept
{
    const auto& c = BilinearTable<N>::table[k];

    // Numerator and denominator side by side, so that both run in one pass.
    T scaled[k + 1][2];
    T power = T (1);
    for (int n = 0; n <= k; ++n)
    {
        scaled[n][0] = b[n] * power;
        scaled[n][1] = a[n] * power;
        power *= K;
    }

    // Row k - j is row j with the odd columns negated: sum the even and odd columns of
    // the first half of the rows, and both halves follow.
    T poly[k + 1][2];
    for (int j = 0; j <= k / 2; ++j)
    {
        T even[2] = { T (0), T (0) }, odd[2] = { T (0), T (0) };
        for (int n = 0; n <= k; n += 2)
        {
            const T cj = static_cast<T> (c[static_cast<size_t> (j)][static_cast<size_t> (n)]);
            even[0] += cj * scaled[n][0];
            even[1] += cj * scaled[n][1];
        }
        for (int n = 1; n <= k; n += 2)
        {
            const T cj = static_cast<T> (c[static_cast<size_t> (j)][static_cast<size_t> (n)]);
            odd[0] += cj * scaled[n][0];
            odd[1] += cj * scaled[n][1];
        }
        poly[j][0] = even[0] + odd[0];
        poly[j][1] = even[1] + odd[1];
        poly[k - j][0] = even[0] - odd[0];
        poly[k - j][1] = even[1] - odd[1];
    }

    const T norm = T (1) / poly[0][1];
    bd[0] = poly[0][0] * norm;
    ad[0] = T (1);
    for (int j = 1; j <= k; ++j)
    {
        bd[j] = poly[j][0] * norm;
        ad[j] = poly[j][1] * norm;
    }
    for (int j = k + 1; j <= N; ++j)
        ad[j] = bd[j] = T (0);
}

template <int N, int k, class T>
inline void bilinearDispatch (int order, const T* a, const T* b, T* ad, T* bd, T K) noexcept
{
    if (order == k)
        bilinearOfOrder<N, k> (a, b, ad, bd, K);
    else if constexpr (k > 0)
        bilinearDispatch<N, k - 1> (order, a, b, ad, bd, K);
}

} // namespace detail

// The bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 fs, without prewarping.
// Reads the analog denominator a and numerator b (N + 1 entries, entry i the coefficient
// of s^i), writes all N + 1 entries of the digital denominator ad (ad[0] = 1) and
// numerator bd (entry i the coefficient of z^-i).
//
// The digital filter takes the effective order k of the prototype (the highest index
// with a non-zero entry in a or b): a degree-2 prototype in an order-4 filter gives a
// second-order filter padded with zeros, not one with two cancelling (1 + z^-1) factors.
// Prototypes of all-zero polynomials give all-zero outputs.
template <int N, class T>
void bilinearTransform (const T* a, const T* b, T* ad, T* bd, float sampleRate) noexcept
{
    static_assert (N >= 1, "order of at least 1");

    int k = N;
    while (k >= 0 && a[k] == T (0) && b[k] == T (0)) // a NaN counts as non-zero
        --k;

    if (k < 0)
    {
        for (int i = 0; i <= N; ++i)
            ad[i] = bd[i] = T (0);
        return;
    }

    detail::bilinearDispatch<N, N> (k, a, b, ad, bd, T (2) * static_cast<T> (sampleRate));
}

} // namespace Tavrin
