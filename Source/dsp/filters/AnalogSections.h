#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace Tavrin
{

// One digital second-order section, y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
// A first-order section has b2 = a2 = 0.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The coefficients of a cascade of at most (MaxOrder + 1) / 2 sections: a plain record, so it
// can be published whole to the audio thread (TripleBuffer) and copied without allocating.
template <int MaxOrder>
struct SectionCascade
{
    static constexpr int maxSections = (MaxOrder + 1) / 2 + 1;

    int numSections = 0;
    BiquadSection sections[maxSections];

    // H(e^jw) of the cascade, for tests and displays.
    std::complex<double> response (double frequency, double sampleRate) const noexcept
    {
        const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        std::complex<double> h = 1.0;
        for (int i = 0; i < numSections; ++i)
        {
            const BiquadSection& s = sections[i];
            h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
        }
        return h;
    }
};

// The running state of a cascade (transposed direct form II per section), kept apart from the
// coefficients so that new coefficients can arrive between samples without a reset.
template <class T, int MaxOrder>
class SectionCascadeState
{
public:
    void reset() noexcept
    {
        for (int i = 0; i < SectionCascade<MaxOrder>::maxSections; ++i)
            s1[i] = s2[i] = T (0);
    }

    inline T processSample (const SectionCascade<MaxOrder>& c, T x) noexcept
    {
        for (int i = 0; i < c.numSections; ++i)
        {
            const BiquadSection& s = c.sections[i];
            const T y = static_cast<T> (s.b0) * x + s1[i];
            s1[i] = static_cast<T> (s.b1) * x - static_cast<T> (s.a1) * y + s2[i];
            s2[i] = static_cast<T> (s.b2) * x - static_cast<T> (s.a2) * y;
            x = y;
        }
        return x;
    }

    // Section by section over the block: the recursion of one section stays in registers.
    void processBlock (const SectionCascade<MaxOrder>& c, const T* input, T* output, int numSamples) noexcept
    {
        if (c.numSections == 0)
        {
            if (input != output)
                std::copy (input, input + numSamples, output);
            return;
        }
        for (int i = 0; i < c.numSections; ++i)
        {
            const BiquadSection& s = c.sections[i];
            const T b0 = static_cast<T> (s.b0), b1 = static_cast<T> (s.b1), b2 = static_cast<T> (s.b2);
            const T a1 = static_cast<T> (s.a1), a2 = static_cast<T> (s.a2);
            T z1 = s1[i], z2 = s2[i];
            const T* in = i == 0 ? input : output;
            for (int n = 0; n < numSamples; ++n)
            {
                const T x = in[n];
                const T y = b0 * x + z1;
                z1 = b1 * x - a1 * y + z2;
                z2 = b2 * x - a2 * y;
                output[n] = y;
            }
            s1[i] = z1;
            s2[i] = z2;
        }
    }

private:
    T s1[SectionCascade<MaxOrder>::maxSections] {};
    T s2[SectionCascade<MaxOrder>::maxSections] {};
};

// Turns an analog prototype H(s) = B(s) / A(s), given by its polynomial coefficients (entry i
// the coefficient of s^i), into a cascade of bilinear-transformed sections (s = 2 fs (1 - z^-1) /
// (1 + z^-1), no prewarping, the same map as bilinearTransform). A direct form of order three
// and above loses precision at high rates, where the poles crowd z = 1; sections built from the
// prototype's roots keep it.
//
// The roots are found once in long double; later designs start from the previous roots (a knob
// glide moves them a little per update) with a few Newton steps in double, and fall back to a
// full solve when the refined roots no longer reproduce the polynomial. One designer per filter:
// it keeps those roots. No allocation, no locks: safe on the audio thread.
template <int MaxOrder>
class AnalogSectionDesigner
{
    static_assert (MaxOrder >= 1 && MaxOrder <= 12, "prototypes of order 1 to 12");

public:
    using Cascade = SectionCascade<MaxOrder>;

    // b and a hold order + 1 coefficients. Returns false, leaving `out` as it was, when the
    // denominator is zero or a coefficient is not finite. A zero numerator gives a silent cascade.
    bool design (const double* b, const double* a, int order, double sampleRate, Cascade& out) noexcept
    {
        if (order < 0 || order > MaxOrder || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return false;
        for (int i = 0; i <= order; ++i)
            if (! std::isfinite (a[i]) || ! std::isfinite (b[i]))
                return false;

        const int na = degree (a, order), nb = degree (b, order);
        if (na < 0)
            return false;

        Cascade result;
        if (nb < 0)
        {
            result.numSections = 1;
            result.sections[0] = BiquadSection { 0.0, 0.0, 0.0, 0.0, 0.0 };
            out = result;
            return true;
        }

        if (! poles.solve (a, na) || ! zeros.solve (b, nb))
            return false;

        buildSections (poles, zeros, b[nb] / a[na], 2.0 * sampleRate, result);
        out = result;
        return true;
    }

    // Forget the previous roots: the next design solves from scratch.
    void reset() noexcept
    {
        poles.forget();
        zeros.forget();
    }

private:
    using Complex = std::complex<double>;
    using LongComplex = std::complex<long double>;

    static int degree (const double* p, int order) noexcept
    {
        for (int i = order; i >= 0; --i)
            if (p[i] != 0.0)
                return i;
        return -1;
    }

    // The roots of one polynomial, grouped as real roots and conjugate pairs (the upper one kept).
    struct Roots
    {
        int degree = -1;
        int numReal = 0, numPairs = 0;
        double real[MaxOrder] {};
        Complex pair[MaxOrder] {};
        bool valid = false;
        bool hasPrevious = false;
        double previousReal[MaxOrder] {};
        Complex previousPair[MaxOrder] {};

        void forget() noexcept { valid = hasPrevious = false; }

        bool solve (const double* p, int n) noexcept
        {
            if (valid && n == degree && refine (p, n))
                return true;
            hasPrevious = false;
            valid = solveFromScratch (p, n);
            degree = n;
            return valid;
        }

        // Newton steps from the previous roots, then a check that the roots rebuild p.
        bool refine (const double* p, int n) noexcept
        {
            // A glide moves the roots along a smooth path: start from the straight continuation
            // of the last two updates, after which one Newton step is usually enough. The rebuild
            // check decides, and a few more rounds follow before giving up.
            double realNow[MaxOrder];
            Complex pairNow[MaxOrder];
            for (int i = 0; i < numReal; ++i)
            {
                realNow[i] = real[i];
                if (hasPrevious)
                    real[i] = 2.0 * real[i] - previousReal[i];
            }
            for (int i = 0; i < numPairs; ++i)
            {
                pairNow[i] = pair[i];
                if (hasPrevious)
                {
                    const Complex predicted = 2.0 * pair[i] - previousPair[i];
                    if (predicted.imag() > 0.0)
                        pair[i] = predicted;
                }
            }
            for (int i = 0; i < numReal; ++i)
                previousReal[i] = realNow[i];
            for (int i = 0; i < numPairs; ++i)
                previousPair[i] = pairNow[i];
            hasPrevious = true;

            double firstStep = 0.0;
            for (int round = 0; round < 6; ++round)
            {
                // Three more rounds only for an update whose roots moved less than a tenth: a
                // glide's, spaced a few samples apart. A jump solves from scratch, so that it
                // lands on the same roots whatever the knobs held before.
                if (round == 3 && ! (firstStep < 1.0e-2))
                    return false;
                double largestStep = 0.0;
                if (! newtonStep (p, n, largestStep))
                    return false;
                if (round == 0)
                    firstStep = largestStep;
                // A step of 1e-6 leaves an error near 1e-12 (Newton converges quadratically); then
                // distinct roots are enough, and the rebuild check is needed only otherwise.
                if (largestStep < 1.0e-12 && rootsAreDistinct())
                    return true;
                if (rebuilds (p, n))
                    return true;
            }
            return false;
        }

        // One Newton step for every root; largestStep receives the largest squared step relative
        // to its root. False when a conjugate pair has reached the real axis.
        bool newtonStep (const double* p, int n, double& largestStep) noexcept
        {
            largestStep = 0.0;
            for (int i = 0; i < numReal; ++i)
            {
                const double x = real[i];
                if (x == 0.0 && p[0] == 0.0)
                    continue;
                double v = p[n], d = 0.0;
                for (int k = n - 1; k >= 0; --k)
                {
                    d = d * x + v;
                    v = v * x + p[k];
                }
                if (d == 0.0)
                {
                    largestStep = 1.0;
                    continue;
                }
                const double step = v / d;
                real[i] = x - step;
                largestStep = std::max (largestStep, (step * step) / std::max (x * x, 1.0e-300));
            }
            // Complex Horner by hand: std::complex division goes through a library call.
            for (int i = 0; i < numPairs; ++i)
            {
                const double zr = pair[i].real(), zi = pair[i].imag();
                double vr = p[n], vi = 0.0, dr = 0.0, di = 0.0;
                for (int k = n - 1; k >= 0; --k)
                {
                    const double ndr = dr * zr - di * zi + vr, ndi = dr * zi + di * zr + vi;
                    const double nvr = vr * zr - vi * zi + p[k], nvi = vr * zi + vi * zr;
                    dr = ndr;
                    di = ndi;
                    vr = nvr;
                    vi = nvi;
                }
                const double dd = dr * dr + di * di;
                if (dd == 0.0)
                {
                    largestStep = 1.0;
                    continue;
                }
                const double sr = (vr * dr + vi * di) / dd, si = (vi * dr - vr * di) / dd;
                const double nr = zr - sr, ni = zi - si;
                if (! (ni > 0.0))
                    return false; // the pair has met the real axis: the structure changed
                pair[i] = Complex (nr, ni);
                largestStep = std::max (largestStep, (sr * sr + si * si) / std::max (zr * zr + zi * zi, 1.0e-300));
            }
            return true;
        }

        // True when no two roots (conjugates included) are closer than a small fraction of their
        // size: n distinct roots, each settled by Newton, are all the roots of a degree-n polynomial.
        bool rootsAreDistinct() const noexcept
        {
            // Squared distances against squared sizes: no square roots on this path.
            constexpr double fraction2 = 1.0e-12;
            auto apart = [] (double d2, double s2) { return d2 > fraction2 * s2; };
            for (int i = 0; i < numReal; ++i)
                for (int j = i + 1; j < numReal; ++j)
                {
                    const double d = real[i] - real[j], s = std::abs (real[i]) + std::abs (real[j]);
                    if (! apart (d * d, s * s))
                        return false;
                }
            for (int i = 0; i < numPairs; ++i)
            {
                const double size2 = std::norm (pair[i]);
                if (! apart (pair[i].imag() * pair[i].imag(), size2))
                    return false; // too near its own conjugate
                for (int j = i + 1; j < numPairs; ++j)
                    if (! apart (std::norm (pair[i] - pair[j]), 2.0 * (size2 + std::norm (pair[j]))))
                        return false;
                for (int j = 0; j < numReal; ++j)
                    if (! apart (std::norm (pair[i] - real[j]), 2.0 * (size2 + real[j] * real[j])))
                        return false;
            }
            return true;
        }

        // True when the product of the roots' factors, times p[n], gives p back to within a few
        // roundings of each coefficient's terms.
        bool rebuilds (const double* p, int n) const noexcept
        {
            double q[MaxOrder + 3] {}, bound[MaxOrder + 3] {};
            q[0] = bound[0] = 1.0;
            int m = 0;
            auto multiply = [&] (int factorDegree, double c1, double c0)
            {
                // by s^2 + c1 s + c0, or by s + c0 when factorDegree is 1
                for (int k = m + factorDegree; k >= 0; --k)
                {
                    double v = 0.0, w = 0.0;
                    const int top = k - factorDegree;
                    if (top >= 0)
                    {
                        v += q[top];
                        w += bound[top];
                    }
                    if (factorDegree == 2 && k >= 1 && k - 1 <= m)
                    {
                        v += c1 * q[k - 1];
                        w += std::abs (c1) * bound[k - 1];
                    }
                    if (k <= m)
                    {
                        v += c0 * q[k];
                        w += std::abs (c0) * bound[k];
                    }
                    q[k] = v;
                    bound[k] = w;
                }
                m += factorDegree;
            };
            for (int i = 0; i < numReal; ++i)
                multiply (1, 0.0, -real[i]);
            for (int i = 0; i < numPairs; ++i)
                multiply (2, -2.0 * pair[i].real(), std::norm (pair[i]));
            if (m != n)
                return false;
            const double lead = std::abs (p[n]);
            for (int k = 0; k <= n; ++k)
                if (std::abs (q[k] * p[n] - p[k]) > 1.0e-11 * (bound[k] * lead + std::abs (p[k])))
                    return false;
            return true;
        }

        bool solveFromScratch (const double* p, int n) noexcept
        {
            numReal = numPairs = 0;
            if (n == 0)
                return true;

            // Roots at exactly zero come off first.
            int low = 0;
            while (low < n && p[low] == 0.0)
                ++low;
            for (int i = 0; i < low; ++i)
                real[numReal++] = 0.0;
            const int m = n - low;
            if (m == 0)
                return true;

            long double c[MaxOrder + 1];
            for (int k = 0; k <= m; ++k)
                c[k] = static_cast<long double> (p[low + k]) / static_cast<long double> (p[n]);

            LongComplex z[MaxOrder];
            if (! aberth (c, m, z))
                return false;
            group (z, m);
            return true;
        }

        // Aberth-Ehrlich iteration on the monic polynomial c (degree m), in long double.
        static bool aberth (const long double* c, int m, LongComplex* z) noexcept
        {
            // Start on a circle of the Cauchy bound's radius, rotated off the axes.
            long double radius = 0.0L;
            for (int k = 0; k < m; ++k)
                radius = std::max (radius, std::pow (std::abs (c[k]), 1.0L / static_cast<long double> (m - k)));
            radius = std::max (radius, std::numeric_limits<long double>::min() * 1.0e10L);
            for (int i = 0; i < m; ++i)
                z[i] = std::polar (radius, 6.283185307179586476925L * (i + 0.25L) / m + 0.4L);

            // A root whose step has fallen to the rounding level stays where it is.
            bool settled[MaxOrder] {};
            for (int iteration = 0; iteration < 100; ++iteration)
            {
                bool allSettled = true;
                for (int i = 0; i < m; ++i)
                {
                    if (settled[i])
                        continue;
                    LongComplex v = 1.0L, d = 0.0L;
                    for (int k = m - 1; k >= 0; --k)
                    {
                        d = d * z[i] + v;
                        v = v * z[i] + c[k];
                    }
                    if (v == 0.0L)
                    {
                        settled[i] = true;
                        continue;
                    }
                    const LongComplex ratio = v / d;
                    LongComplex repulsion = 0.0L;
                    for (int j = 0; j < m; ++j)
                        if (j != i)
                            repulsion += 1.0L / (z[i] - z[j]);
                    const LongComplex step = ratio / (1.0L - ratio * repulsion);
                    z[i] -= step;
                    if (std::abs (step) <= 1.0e-17L * std::max (std::abs (z[i]), 1.0e-300L))
                        settled[i] = true;
                    else
                        allSettled = false;
                }
                if (allSettled)
                    return true;
            }
            // Clustered roots converge slowly but are usable well before the step vanishes.
            for (int i = 0; i < m; ++i)
                if (! std::isfinite (z[i].real()) || ! std::isfinite (z[i].imag()))
                    return false;
            return true;
        }

        // Conjugate pairs (the upper root kept) and real roots, in ascending magnitude.
        void group (LongComplex* z, int m) noexcept
        {
            bool used[MaxOrder] {};
            for (int i = 0; i < m; ++i)
            {
                if (used[i])
                    continue;
                const long double size = std::max (std::abs (z[i]), 1.0e-300L);
                if (std::abs (z[i].imag()) <= 1.0e-9L * size)
                    continue;
                // The partner is the unused root nearest to the conjugate.
                int partner = -1;
                long double best = 0.0L;
                for (int j = 0; j < m; ++j)
                    if (j != i && ! used[j])
                    {
                        const long double distance = std::abs (z[j] - std::conj (z[i]));
                        if (partner < 0 || distance < best)
                        {
                            partner = j;
                            best = distance;
                        }
                    }
                if (partner < 0)
                    continue;
                used[i] = used[partner] = true;
                const LongComplex mean = 0.5L * (z[i] + std::conj (z[partner]));
                pair[numPairs++] =
                    Complex (static_cast<double> (mean.real()), std::abs (static_cast<double> (mean.imag())));
            }
            for (int i = 0; i < m; ++i)
                if (! used[i])
                    real[numReal++] = static_cast<double> (z[i].real());

            std::sort (real, real + numReal, [] (double x, double y) { return std::abs (x) < std::abs (y); });
            std::sort (pair, pair + numPairs, [] (Complex x, Complex y) { return std::norm (x) < std::norm (y); });
        }
    };

    // A factor of degree 1 or 2 of a polynomial: c2 s^2 + c1 s + c0, monic in its highest power.
    struct Factor
    {
        double c0 = 1.0, c1 = 0.0, c2 = 0.0;
        int degree = 0;
        double size = 0.0; // the roots' magnitude, for pairing
    };

    static int factors (const Roots& r, Factor* out) noexcept
    {
        int n = 0;
        for (int i = 0; i < r.numPairs; ++i)
        {
            const Complex& z = r.pair[i];
            out[n++] = Factor { std::norm (z), -2.0 * z.real(), 1.0, 2, std::sqrt (std::norm (z)) };
        }
        // Real roots two by two (nearest magnitudes together), a last odd one alone.
        int i = 0;
        for (; i + 1 < r.numReal; i += 2)
        {
            const double x = r.real[i], y = r.real[i + 1];
            out[n++] = Factor { x * y, -(x + y), 1.0, 2, std::sqrt (std::abs (x * y)) };
        }
        if (i < r.numReal)
            out[n++] = Factor { -r.real[i], 1.0, 0.0, 1, std::abs (r.real[i]) };
        return n;
    }

    static void buildSections (const Roots& poleRoots, const Roots& zeroRoots, double gain, double K,
                               Cascade& out) noexcept
    {
        Factor den[MaxOrder + 1], num[MaxOrder + 1];
        const int nDen = factors (poleRoots, den);
        const int nNum = factors (zeroRoots, num);

        // Sections follow the poles in ascending frequency. Second-order zero factors go first,
        // each to the nearest free second-order pole section; first-order zeros then take the
        // nearest free section of either order. Zeros beyond the poles (an improper prototype)
        // ride on sections of their own.
        int assigned[MaxOrder + 1];
        for (int i = 0; i < nDen; ++i)
            assigned[i] = -1;
        bool taken[MaxOrder + 1] {};
        for (int pass = 2; pass >= 1; --pass)
            for (int j = 0; j < nNum; ++j)
            {
                if (num[j].degree != pass)
                    continue;
                int best = -1;
                double bestDistance = 0.0;
                for (int i = 0; i < nDen; ++i)
                    if (assigned[i] < 0 && den[i].degree >= pass)
                    {
                        const double distance =
                            std::abs (std::log ((num[j].size + 1.0e-300) / (den[i].size + 1.0e-300)));
                        if (best < 0 || distance < bestDistance)
                        {
                            best = i;
                            bestDistance = distance;
                        }
                    }
                if (best >= 0)
                {
                    assigned[best] = j;
                    taken[j] = true;
                }
            }

        int count = 0;
        Factor constant;
        constant.degree = 0;
        for (int i = 0; i < nDen; ++i)
            out.sections[count++] =
                transform (assigned[i] >= 0 ? num[assigned[i]] : constant, den[i], den[i].degree, K);
        for (int j = 0; j < nNum; ++j)
            if (! taken[j])
                out.sections[count++] = transform (num[j], constant, num[j].degree, K);
        if (count == 0)
        {
            out.sections[count++] = BiquadSection {};
        }
        out.numSections = count;

        out.sections[0].b0 *= gain;
        out.sections[0].b1 *= gain;
        out.sections[0].b2 *= gain;
    }

    // The bilinear transform of N(s) / D(s) for a section of the given order (1 or 2).
    static BiquadSection transform (const Factor& n, const Factor& d, int order, double K) noexcept
    {
        auto poly = [&] (const Factor& f, double& p0, double& p1, double& p2)
        {
            // Coefficients of s^0..s^2; a degree-0 factor is the constant 1.
            const double c0 = f.degree == 0 ? 1.0 : f.c0;
            const double c1 = f.degree == 0 ? 0.0 : f.c1;
            const double c2 = f.degree == 2 ? f.c2 : 0.0;
            const double KK = K * K;
            if (order == 2)
            {
                p0 = c0 + c1 * K + c2 * KK;
                p1 = 2.0 * c0 - 2.0 * c2 * KK;
                p2 = c0 - c1 * K + c2 * KK;
            }
            else
            {
                p0 = c0 + c1 * K;
                p1 = c0 - c1 * K;
                p2 = 0.0;
            }
        };
        double B0, B1, B2, A0, A1, A2;
        poly (n, B0, B1, B2);
        poly (d, A0, A1, A2);
        BiquadSection s;
        s.b0 = B0 / A0;
        s.b1 = B1 / A0;
        s.b2 = B2 / A0;
        s.a1 = A1 / A0;
        s.a2 = A2 / A0;
        return s;
    }

    Roots poles, zeros;
};

} // namespace Tavrin
