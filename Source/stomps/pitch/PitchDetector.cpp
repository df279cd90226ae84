#include "stomps/pitch/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

template <typename T>
PitchDetector<T>::PitchDetector (int windowSize)
    : size (windowSize < 4 ? 4 : windowSize)
    , padded ((size + 3) & ~3)
    , window (static_cast<size_t> (padded), T (0))
    // Two lags past N/2: the refinement reads P + 1, and P may be N/2 itself.
    , lagValues (static_cast<size_t> (size / 2 + 2), T (0))
    , head (static_cast<size_t> (size / 2 + 2), T (0))
    , tail (static_cast<size_t> (size / 2 + 2), T (0))
{
    const auto half = static_cast<size_t> (padded / 2);
    bool ready = true;
    for (auto& part : parts)
        ready = part.init (half) && ready;
    if (! ready)
    {
        for (auto& part : parts)
            part.init (0);
        return;
    }
    const int quarter = padded / 4;
    twiddles.resize (static_cast<size_t> (2 * quarter + 2));
    for (int k = 0; k <= quarter; ++k)
    {
        const double angle = -6.283185307179586 * k / padded;
        twiddles[static_cast<size_t> (2 * k)] = static_cast<T> (std::cos (angle));
        twiddles[static_cast<size_t> (2 * k + 1)] = static_cast<T> (std::sin (angle));
    }
}

template <typename T>
int PitchDetector<T>::detect (const T* x, int method, Result& result)
{
    begin (x);
    for (int step = 0; step < numTransformSteps; ++step)
        transform (step);
    return search (method, result);
}

template <typename T>
void PitchDetector<T>::begin (const T* x)
{
    if (parts[0].size() == 0)
    {
        std::fill (head.begin(), head.end(), T (0));
        std::fill (tail.begin(), tail.end(), T (0));
        return;
    }
    // x' = x behind the leading zeros, cut into its halves a and b of H = F / 2 samples, whose
    // even and odd samples (H / 2 each) are followed by H / 2 zeros in their parts' signals.
    const int lead = padded - size;
    std::copy (x, x + size, window.begin() + lead);
    const int half = padded / 2, quarter = padded / 4;
    for (int h = 0; h < 2; ++h)
    {
        const T* w = window.data() + h * half;
        T* even = parts[2 * h].signal();
        T* odd = parts[2 * h + 1].signal();
        for (int j = 0; j < quarter; ++j)
        {
            even[j] = w[2 * j];
            odd[j] = w[2 * j + 1];
        }
        std::fill (even + quarter, even + half, T (0));
        std::fill (odd + quarter, odd + half, T (0));
    }
}

template <typename T>
void PitchDetector<T>::transform (int step)
{
    const int N = size;
    const int F = padded;
    const int half = F / 2;
    const int quarter = F / 4;
    if (parts[0].size() == 0)
        return;
    if (step < 4)
    {
        parts[step].forward();
        return;
    }
    if (step == 4)
    {
        // The energies of the head and the tail of the window for every lag the search can
        // reach: A loses x[N - 1 - tau]^2 and B loses x[tau]^2 at each lag.
        const int M = N / 2;
        const T* x = window.data() + (F - N);
        T sums[4] = {}; // the window's total in four running sums that need not wait for each other
        for (int j = 0; j < N; ++j)
            sums[j & 3] += x[j] * x[j];
        T* A = head.data();
        T* B = tail.data();
        // The running values stay in registers: the arrays are only written.
        T headEnergy = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        T tailEnergy = headEnergy;
        A[0] = B[0] = headEnergy;
        for (int tau = 0; tau <= M; ++tau)
        {
            const T end = x[N - 1 - tau], start = x[tau];
            headEnergy -= end * end;
            tailEnergy -= start * start;
            A[tau + 1] = headEnergy;
            B[tau + 1] = tailEnergy;
        }
        const T* w = window.data();
        corner = w[0] * w[half - 1] + w[half] * w[F - 1];
        return;
    }
    if (step == 5 || step == 6)
    {
        // Each half's spectrum from its even (E) and odd (D) samples' spectra of H points:
        // X[k] = E[k] + w^k D[k] and X[H - k] = conj (E[k] - w^k D[k]), w = e^(-2 pi i / F).
        // The lags' spectrum R = |A|^2 + |B|^2 + (-1)^k conj (A) B (the cross-correlation of a
        // and b moved on by H lags), and at once what the inverse of H points of the even lags
        // reads, R[k] + conj (R[H - k]), and of the odd lags, (R[k] - conj (R[H - k])) w^-k:
        // written over b's parts' spectra, bin by bin after reading them.
        const T* aE = parts[0].spectrum();
        const T* aO = parts[1].spectrum();
        T* bE = parts[2].spectrum();
        T* bO = parts[3].spectrum();
        // Half of the bins a step.
        const int from = step == 5 ? 0 : quarter / 2 + 1, to = step == 5 ? quarter / 2 : quarter;
        for (int k = from; k <= to; ++k)
        {
            const T wr = twiddles[static_cast<size_t> (2 * k)], wi = twiddles[static_cast<size_t> (2 * k + 1)];
            // w^k D[k] of a and of b.
            const T ar = aO[2 * k] * wr - aO[2 * k + 1] * wi, ai = aO[2 * k] * wi + aO[2 * k + 1] * wr;
            const T br = bO[2 * k] * wr - bO[2 * k + 1] * wi, bi = bO[2 * k] * wi + bO[2 * k + 1] * wr;
            // Bin k and bin H - k (conjugated back) of both halves.
            const T a0r = aE[2 * k] + ar, a0i = aE[2 * k + 1] + ai;
            const T a1r = aE[2 * k] - ar, a1i = -(aE[2 * k + 1] - ai);
            const T b0r = bE[2 * k] + br, b0i = bE[2 * k + 1] + bi;
            const T b1r = bE[2 * k] - br, b1i = -(bE[2 * k + 1] - bi);
            const T sign = (k & 1) != 0 ? T (-1) : T (1); // (-1)^(H - k) too: H is even
            const auto lag = [sign] (T xr, T xi, T yr, T yi, T& re, T& im)
            {
                re = xr * xr + xi * xi + yr * yr + yi * yi + sign * (xr * yr + xi * yi);
                im = sign * (xr * yi - xi * yr);
            };
            T r0r, r0i, r1r, r1i;
            lag (a0r, a0i, b0r, b0i, r0r, r0i);
            lag (a1r, a1i, b1r, b1i, r1r, r1i);
            // r1 is R[H - k]; its conjugate is R[k + H].
            bE[2 * k] = r0r + r1r;
            bE[2 * k + 1] = r0i - r1i;
            const T dr = r0r - r1r, di = r0i + r1i;
            bO[2 * k] = dr * wr + di * wi;
            bO[2 * k + 1] = di * wr - dr * wi;
        }
        return;
    }
    if (step == 7)
    {
        parts[2].inverse();
        return;
    }
    // Back to lags, the even from b's even part and the odd from its odd: every lag up to H of
    // the halves' own correlations is clean in F points, and lag H + 1 holds, besides its own,
    // their values at -(H - 1).
    parts[3].inverse();
    const T* even = parts[2].signal();
    const T* odd = parts[3].signal();
    T* r = lagValues.data();
    const int last = N / 2 + 1;
    const T scale = T (1) / static_cast<T> (F);
    for (int tau = 0; tau <= last; ++tau)
        r[tau] = ((tau & 1) != 0 ? odd[tau / 2] : even[tau / 2]) * scale;
    if (last > half)
        r[half + 1] -= corner;
}

template <typename T>
int PitchDetector<T>::search (int method, Result& result)
{
    const int N = size;
    const int M = N / 2;
    T* r = lags();
    T* A = head.data();
    T* B = tail.data();
    found = false;

    int P = 1;
    T delta = 0;
    T clarity = 0;

    if (method >= 0 && method <= 2)
    {
        int start = M;
        for (int tau = 1; tau < M; ++tau)
            if (r[tau] < T (0))
            {
                start = tau;
                break;
            }
        P = start;

        auto refinedPeak = [r] (int tau)
        {
            const T q = (r[tau + 1] - r[tau - 1]) / T (4);
            return r[tau] - q * q / ((r[tau - 1] + r[tau + 1]) / T (2) - r[tau]);
        };
        auto isPeak = [r] (int tau) { return r[tau] > T (0) && r[tau] > r[tau - 1] && r[tau] >= r[tau + 1]; };

        if (method == 0 || method == 1)
        {
            T c = 0, d = 1;
            for (int tau = start; tau < M;)
            {
                if (! isPeak (tau))
                {
                    ++tau;
                    continue;
                }
                const T h = refinedPeak (tau);
                const T height = method == 0 ? h : h * h;
                const T m = method == 0 ? A[tau] + B[tau] : A[tau] * B[tau];
                if (d * height > c * m)
                {
                    P = tau;
                    c = height;
                    d = m;
                    found = true;
                }
                tau += 2;
            }
        }
        else
        {
            T bestB = 1, bestH = 0;
            int tau = start;
            bool strong = false;
            while (tau < M)
            {
                if (! isPeak (tau))
                {
                    ++tau;
                    continue;
                }
                const T h = refinedPeak (tau);
                const T ab = A[tau] * B[tau];
                if (bestB * h * h > bestH * ab)
                {
                    P = tau;
                    found = true;
                    bestB = ab;
                    bestH = h * h;
                    if (h * h > T (0.25) * ab)
                    {
                        strong = true;
                        tau += 2;
                        break;
                    }
                }
                tau += 2;
            }
            if (strong)
            {
                const T o = T (0.1) / static_cast<T> (P);
                const int first = P;
                T w = 1;
                const int end = std::min (M, start + static_cast<int> (T (0.5) / o));
                while (tau < end)
                {
                    if (! isPeak (tau))
                    {
                        ++tau;
                        continue;
                    }
                    // Set per peak, the weight hardly lowers a multiple of the period (1 - 0.1 / P
                    // at twice it), and noise alone then decides octaves. Lowered by o per lag,
                    // twice the period needs a tenth more correlation, as the scan's end at
                    // about 5P (w = 0.5) implies.
                    if (lagWeighting)
                        w = T (1) - o * static_cast<T> (tau - first);
                    else
                        w -= o;
                    const T wh = w * refinedPeak (tau);
                    const T ab = A[tau] * B[tau];
                    if (bestB * wh * wh > bestH * ab)
                    {
                        P = tau;
                        bestB = ab;
                        bestH = wh * wh;
                    }
                    tau += 2;
                }
            }
        }

        auto D = [&] (int tau) { return A[tau] + B[tau] - T (2) * r[tau]; };
        // The autocorrelation's peaks lean towards shorter lags (fewer terms at longer ones),
        // by about P^2 / (4 pi^2 (N - P)): two samples at a period of 500. The difference
        // function has no such lean; settle on its minimum next to the peak.
        if (found)
        {
            const int reach = P / 8 + 1;
            for (int steps = 0; steps < reach && P + 1 <= M && D (P + 1) < D (P); ++steps)
                ++P;
            for (int steps = 0; steps < reach && P - 1 >= 1 && D (P - 1) < D (P); ++steps)
                --P;
        }
        const T l = (D (P + 1) - D (P - 1)) / T (4);
        const T k = (D (P + 1) + D (P - 1)) / T (2) - D (P);
        delta = std::abs (k) > std::abs (l) ? -l / k : T (0);
        const T m = A[P] + B[P];
        const T minimum = delta != T (0) ? D (P) + l * delta : D (P);
        clarity = m < T (1.1754943508222875e-38) ? T (0) : T (1) - minimum / m;
        if (wideRefinement && found)
        {
            // The fit spans a sixteenth of the shortest period the signal repeats at: a
            // quarter of the lag where the autocorrelation first turns negative (P itself may
            // be a multiple of that period with methods 0 and 1).
            const int span = std::min (P / 16, start / 4);
            auto offsetAt = [&] (int lag)
            {
                if (span >= 2)
                    return fittedVertex (lag, M, span);
                const T lm = (D (lag + 1) - D (lag - 1)) / T (4);
                const T km = (D (lag + 1) + D (lag - 1)) / T (2) - D (lag);
                return std::abs (km) > std::abs (lm) ? -lm / km : T (0);
            };
            T period = static_cast<T> (P) + offsetAt (P);
            // At short periods the minimum is too sharp for a parabola over three lags (75
            // cents off at 4 kHz): measure at doubling multiples of the period instead, each
            // predicted from the last, where the same error in lags is a smaller share.
            for (int multiple = 2; static_cast<T> (multiple) * period * T (1.25) + T (2) < static_cast<T> (M);
                 multiple *= 2)
            {
                int lag = static_cast<int> (static_cast<T> (multiple) * period + T (0.5));
                const int reach = static_cast<int> (period / T (4)) + 1;
                for (int steps = 0; steps < reach && D (lag + 1) < D (lag); ++steps)
                    ++lag;
                for (int steps = 0; steps < reach && D (lag - 1) < D (lag); ++steps)
                    --lag;
                period = (static_cast<T> (lag) + offsetAt (lag)) / static_cast<T> (multiple);
            }
            delta = period - static_cast<T> (P);
        }
    }
    else if (method == 3)
    {
        // d'(tau) replaces r[tau], and its cumulative mean normalised form c(tau) replaces A[tau].
        const int last = std::max (2, M);
        if (N >= 4)
        {
            const T c1 = static_cast<T> (0.4624f), c2 = static_cast<T> (0.0152f), c3 = static_cast<T> (0.5528f);
            const T step = T (1) / static_cast<T> (M);
            T position = 0;
            T sum = 0;
            for (int tau = 1; tau < last; ++tau)
            {
                position += step;
                const T d =
                    (A[tau] + B[tau] - T (2) * r[tau]) * (((c1 * position - c2) * position + c3) * position + T (1));
                sum += d;
                r[tau] = d;
                A[tau] = sum > T (0) ? d * static_cast<T> (tau) / sum : T (1);
            }
        }
        r[0] = 0; // d'(0): no difference at lag 0
        A[0] = 1;
        T best = 1;
        int limit = M - 1;
        for (int tau = 1; tau < limit;)
        {
            if (! (A[tau - 1] > A[tau] && A[tau] <= A[tau + 1]))
            {
                ++tau;
                continue;
            }
            const T q = (A[tau + 1] - A[tau - 1]) / T (4);
            const T v = A[tau] - q * q / ((A[tau - 1] + A[tau + 1]) / T (2) - A[tau]);
            if (v < best)
            {
                P = tau;
                best = v;
                found = true;
                if (v < static_cast<T> (0.1f))
                    limit = std::min (limit, tau + 1 + tau / 5);
            }
            tau += 2;
        }
        const T l = (r[P + 1] - r[P - 1]) / T (4);
        const T k = (r[P - 1] + r[P + 1]) / T (2) - r[P];
        delta = std::abs (l) < std::abs (k) ? -l / k : T (0);
        clarity = T (1) - best;
    }

    result.frequency = T (1) / (static_cast<T> (P) + delta);
    result.clarity = clarity == clarity ? std::clamp (clarity, T (0), T (1)) : T (0);
    return P;
}

template <typename T>
T PitchDetector<T>::fittedVertex (int P, int M, int span) const noexcept
{
    // Least-squares cubic through the normalised difference function over P -+ span, and the
    // minimum of that cubic. Its curvature per lag is tiny at long periods, so three points
    // leave the offset to noise; the cubic term takes up the lean that a window holding a
    // fractional number of periods gives the minimum, which biases a parabola.
    const T* r = lags();
    const T* A = head.data();
    const T* B = tail.data();
    span = std::min ({ span, P - 1, M + 1 - P });
    if (span < 2)
        return 0;
    T s0 = 0, s1 = 0, s2 = 0, s3 = 0; // sums of d u^k
    T m2 = 0, m4 = 0, m6 = 0;         // sums of u^k
    const T count = static_cast<T> (2 * span + 1);
    for (int i = -span; i <= span; ++i)
    {
        const int tau = P + i;
        const T m = A[tau] + B[tau];
        if (! (m > T (0)))
            return 0;
        const T d = T (1) - T (2) * r[tau] / m;
        const T u = static_cast<T> (i), u2 = u * u;
        s0 += d;
        s1 += u * d;
        s2 += u2 * d;
        s3 += u2 * u * d;
        m2 += u2;
        m4 += u2 * u2;
        m6 += u2 * u2 * u2;
    }
    // The even and the odd coefficients separate over symmetric points.
    const T c2 = (s2 - m2 * s0 / count) / (m4 - m2 * m2 / count);
    const T oddDeterminant = m2 * m6 - m4 * m4;
    const T c1 = (s1 * m6 - s3 * m4) / oddDeterminant;
    const T c3 = (s3 * m2 - s1 * m4) / oddDeterminant;
    if (! (c2 > T (0)))
        return 0;
    // Where the slope c1 + 2 c2 u + 3 c3 u^2 is zero, from the parabola's vertex on.
    T u = -c1 / (T (2) * c2);
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        const T slope = c1 + T (2) * c2 * u + T (3) * c3 * u * u;
        const T curvature = T (2) * c2 + T (6) * c3 * u;
        if (! (curvature > T (0)))
            break;
        u -= slope / curvature;
    }
    if (! std::isfinite (u))
        return 0;
    return std::clamp (u, -static_cast<T> (span) / T (2), static_cast<T> (span) / T (2));
}

template class PitchDetector<double>;

} // namespace Tavrin
