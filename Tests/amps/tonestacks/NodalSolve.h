/*
 * Gives two independent routes to a complex response at one angular frequency in rad/s, so that a
 * test can hold one against the other. One builds a matrix from a list of branches and solves it;
 * the other evaluates a ratio of two polynomials in s = j omega. Both work in long double and
 * round to double on return, which keeps rounding well below the tolerances of the comparisons.
 * Neither keeps state between calls.
 */
#pragma once

// The reference for the generated polynomials: the voltage at one node of a network of
// resistors and capacitors driven by 1 V at "in", solved numerically at one frequency from
// the complex admittance matrix (Gaussian elimination with partial pivoting). Written apart
// from the generator so that a slip in either shows.

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

namespace TonestackTest
{

// A two-terminal element. The node names "in" and "0" stand for the source and ground; any other
// name makes an unknown node. Swapping a and b changes nothing, because both ends are entered
// alike.
struct Branch
{
    char kind; // 'R' or 'C'
    // Ohms for 'R', farads for 'C'. A resistance is inverted, so it must not be zero.
    double value;
    std::string a, b;
};

inline std::complex<double> nodalResponse (const std::vector<Branch>& branches, const std::string& output, double omega)
{
    using C = std::complex<long double>;
    std::map<std::string, int> index;
    for (const auto& br : branches)
        for (const auto* n : { &br.a, &br.b })
            if (*n != "in" && *n != "0" && index.find (*n) == index.end())
            {
                // Read before the insertion below makes the map grow, so the numbers run from 0
                // without gaps.
                const int next = static_cast<int> (index.size());
                index[*n] = next;
            }

    const int n = static_cast<int> (index.size());
    // Row i is Kirchhoff's current law at node i. The extra column n holds the right-hand side.
    std::vector<std::vector<C>> y (static_cast<size_t> (n), std::vector<C> (static_cast<size_t> (n + 1)));
    for (const auto& br : branches)
    {
        // The admittance is 1/R, or j omega C.
        const C adm = br.kind == 'R' ? C (1.0L / static_cast<long double> (br.value))
                                     : C (0.0L, static_cast<long double> (omega * br.value));
        // -1 marks "in" and "0", whose voltages are known and have no row.
        const int ia = index.count (br.a) ? index[br.a] : -1;
        const int ib = index.count (br.b) ? index[br.b] : -1;
        if (ia >= 0)
            y[static_cast<size_t> (ia)][static_cast<size_t> (ia)] += adm;
        if (ib >= 0)
            y[static_cast<size_t> (ib)][static_cast<size_t> (ib)] += adm;
        if (ia >= 0 && ib >= 0)
        {
            y[static_cast<size_t> (ia)][static_cast<size_t> (ib)] -= adm;
            y[static_cast<size_t> (ib)][static_cast<size_t> (ia)] -= adm;
        }
        // A branch to the source feeds adm times 1 V into its other node, so it lands on the
        // right-hand side. Two equal resistors from "in" to a node and on to "0" give 2/R on the
        // diagonal and 1/R here, hence 0.5 V.
        if (br.a == "in" && ib >= 0)
            y[static_cast<size_t> (ib)][static_cast<size_t> (n)] += adm;
        if (br.b == "in" && ia >= 0)
            y[static_cast<size_t> (ia)][static_cast<size_t> (n)] += adm;
    }

    for (int k = 0; k < n; ++k)
    {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs (y[static_cast<size_t> (i)][static_cast<size_t> (k)])
                > std::abs (y[static_cast<size_t> (p)][static_cast<size_t> (k)]))
                p = i;
        std::swap (y[static_cast<size_t> (k)], y[static_cast<size_t> (p)]);
        for (int i = k + 1; i < n; ++i)
        {
            const C f = y[static_cast<size_t> (i)][static_cast<size_t> (k)]
                        / y[static_cast<size_t> (k)][static_cast<size_t> (k)];
            // Runs through column n so that the right-hand side is reduced along with its row.
            for (int j = k; j <= n; ++j)
                y[static_cast<size_t> (i)][static_cast<size_t> (j)] -=
                    f * y[static_cast<size_t> (k)][static_cast<size_t> (j)];
        }
    }
    std::vector<C> x (static_cast<size_t> (n));
    // Back substitution goes from the last row up, since row i needs the voltages after it.
    for (int i = n - 1; i >= 0; --i)
    {
        C sum = y[static_cast<size_t> (i)][static_cast<size_t> (n)];
        for (int j = i + 1; j < n; ++j)
            sum -= y[static_cast<size_t> (i)][static_cast<size_t> (j)] * x[static_cast<size_t> (j)];
        x[static_cast<size_t> (i)] = sum / y[static_cast<size_t> (i)][static_cast<size_t> (i)];
    }
    // at() throws for a name that is not an unknown node, "in" and "0" included.
    const C out = x[static_cast<size_t> (index.at (output))];
    return { static_cast<double> (out.real()), static_cast<double> (out.imag()) };
}

// H(j omega) of an analog prototype in ascending powers of s.
inline std::complex<double> analogResponse (const double* a, const double* b, int order, double omega)
{
    std::complex<long double> num = 0, den = 0, sk = 1;
    const std::complex<long double> s (0.0L, static_cast<long double> (omega));
    for (int k = 0; k <= order; ++k)
    {
        num += static_cast<long double> (b[k]) * sk;
        den += static_cast<long double> (a[k]) * sk;
        // sk holds s to the power k, so it may advance only after both sums have used it.
        sk *= s;
    }
    const auto h = num / den;
    return { static_cast<double> (h.real()), static_cast<double> (h.imag()) };
}

} // namespace TonestackTest
