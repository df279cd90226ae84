/*
 * Fills caller-owned buffers with window shapes in double precision. makeWindow rejects bad
 * arguments and handles a single point itself, then asks windowValue for one sample at a time,
 * mirroring the first half for symmetric kinds. makeScaledWindow clears its buffer, has makeWindow
 * build a window of the scaled length, then crops or centres that window and applies a gain. No
 * state is kept between calls.
 */
#include "stomps/spectral/WindowGenerator.h"

#include <cmath>
#include <vector>

namespace Tavrin
{

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// I0(z) = sum (z/2)^(2k) / (k!)^2, until a term no longer moves the sum.
double besselI0FromQuarterSquare (double q)
{
    // Each term comes from the previous one, so no factorial is formed. The terms may grow while k
    // * k < q, so the stop test is relative to the sum; q = 0 returns 1 after one pass.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k)
    {
        term *= q / (static_cast<double> (k) * static_cast<double> (k));
        sum += term;
        if (term <= 1e-15 * sum)
            break;
    }
    return sum;
}

// Needs n of at least 2, because most kinds divide by M = n - 1.
double windowValue (int kind, int i, int n)
{
    const double M = static_cast<double> (n - 1);
    const double x = static_cast<double> (i);
    const double theta = twoPi * x / M;
    switch (kind)
    {
        case WindowKind::Bartlett: return 1.0 - 2.0 * std::abs (x - 0.5 * M) / M;
        case WindowKind::BartlettHann: return 0.62 - 0.48 * std::abs (x / M - 0.5) - 0.38 * std::cos (theta);
        case WindowKind::Blackman: return 0.42 - 0.5 * std::cos (theta) + 0.08 * std::cos (2.0 * theta);
        case WindowKind::BlackmanHarris3:
        {
            // The cosine sum is written as a polynomial in c, which is 1 at the centre, where the
            // coefficients add up to 1.
            const double c = -std::cos (theta);
            return 0.34401 + 0.49755 * c + 0.15844 * c * c;
        }
        case WindowKind::BlackmanHarris4:
        {
            const double c = -std::cos (theta);
            return 0.21747 + 0.45325 * c + 0.28256 * c * c + 0.04672 * c * c * c;
        }
        case WindowKind::Sine: return std::cos (pi * x / M - 0.5 * pi);
        case WindowKind::FlatTop:
            return 1.0 - 1.93 * std::cos (theta) + 1.29 * std::cos (2.0 * theta) - 0.388 * std::cos (3.0 * theta)
                   + 0.028 * std::cos (4.0 * theta);
        case WindowKind::Gaussian:
        {
            const double d = x - 0.5 * M;
            const double w = 3.0 * static_cast<double> (n);
            return std::exp (-2.0 * d * d / (w * w));
        }
        case WindowKind::Hamming: return 0.54 - 0.46 * std::cos (theta);
        case WindowKind::HammingPeriodicScaled:
            return (0.5434782608695652 - 0.45652173913043476 * std::cos (twoPi * x / static_cast<double> (n)))
                   / (0.54 * static_cast<double> (n));
        case WindowKind::Hann: return 0.5 * (1.0 - std::cos (theta));
        case WindowKind::Kaiser:
        {
            const double y = (x - 0.5 * M) / (0.5 * M);
            // The series takes the squared half argument, so r enters without a square root; the
            // clamp keeps rounding at the ends from making it negative.
            const double r = 1.0 - y * y;
            // (beta / 2)^2 with beta = 3 pi.
            constexpr double quarterBetaSquared = 22.206609902451056;
            return besselI0FromQuarterSquare (quarterBetaSquared * (r > 0.0 ? r : 0.0))
                   / besselI0FromQuarterSquare (quarterBetaSquared);
        }
        case WindowKind::Lanczos:
        {
            const double t = (2.0 * x / M - 1.0) * pi;
            // An odd n has a sample exactly at the centre, where sin (t) / t would be 0 / 0.
            return t == 0.0 ? 1.0 : std::sin (t) / t;
        }
        case WindowKind::Rectangular: return 1.0;
        case WindowKind::Triangular:
            return (0.5 * static_cast<double> (n) - std::abs (x - 0.5 * M)) * 2.0 / static_cast<double> (n);
        case WindowKind::Welch:
        {
            // Dividing by M + 2 puts the zeros one sample outside the buffer: n = 3 gives 0.75, 1,
            // 0.75.
            const double q = (2.0 * x - M) / (M + 2.0);
            return 1.0 - q * q;
        }
        default: return 0.0;
    }
}

} // namespace

void makeWindow (double* buffer, int n, int kind)
{
    if (buffer == nullptr || n <= 0 || kind < 0 || kind >= WindowKind::NumKinds)
        return;
    if (n == 1)
    {
        // The formulas need two points; one point is the window's peak (the Blackman-Harris
        // sums of coefficients as their recurrence rounds them).
        if (kind == WindowKind::BlackmanHarris3)
            buffer[0] = 0.9999999999999999;
        else if (kind == WindowKind::HammingPeriodicScaled)
            buffer[0] = (0.5434782608695652 - 0.45652173913043476) / 0.54;
        else
            buffer[0] = 1.0;
        return;
    }
    // With period n, sample i matches sample n - i, not n - 1 - i, so mirroring would spoil this
    // kind.
    if (kind == WindowKind::HammingPeriodicScaled)
    {
        for (int i = 0; i < n; ++i)
            buffer[i] = windowValue (kind, i, n);
        return;
    }
    // The symmetric kinds are computed on the first half and mirrored, so that they are
    // exactly symmetric whatever the rounding of the cosines.
    for (int i = 0; i < (n + 1) / 2; ++i)
        buffer[i] = buffer[n - 1 - i] = windowValue (kind, i, n);
}

void makeScaledWindow (double* buffer, int n, int kind, float scale)
{
    if (buffer == nullptr || n <= 0)
        return;
    // Clearing first means the early returns, an unknown kind and the margins of a shrunk window
    // all leave zeros.
    for (int i = 0; i < n; ++i)
        buffer[i] = 0.0;
    // The negated comparison also catches NaN.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;
    const float scaled = static_cast<float> (n) * scale;
    // Keeps the conversion to int within range.
    if (! (scaled < 2.0e9f))
        return;
    const int m = static_cast<int> (scaled);
    const double gain = static_cast<double> (std::sqrt (1.0f / scale));
    double* written = buffer;
    int count = 0;
    if (m > n)
    {
        std::vector<double> wide (static_cast<size_t> (m), 0.0);
        makeWindow (wide.data(), m, kind);
        const int offset = (m - n) / 2;
        for (int i = 0; i < n; ++i)
            buffer[i] = wide[static_cast<size_t> (offset + i)];
        count = n;
    }
    else
    {
        // With n = 8 and scale 0.5, m is 4 and samples 2 to 5 are written. If m is 0, makeWindow
        // writes nothing and the buffer stays zero.
        written = buffer + (n - m) / 2;
        makeWindow (written, m, kind);
        count = m;
    }
    for (int i = 0; i < count; ++i)
        written[i] *= gain;
}

} // namespace Tavrin
