#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Tavrin
{

// A second-order section of the matched design (M. Vicanek, "Matched Second Order
// Digital Filters"): poles at the impulse-invariant images of the analog poles, the
// numerator solved so that the magnitude matches the analog prototype. A plain record:
// owners write the settings, call updateCoefficients, and process sample by sample in
// direct form I with a wet/dry mix. Coefficients and state are double whatever the
// sample type. Arrays move it byte for byte; equality is identity.
template <class T>
struct VicanekFilter
{
    enum Type : int
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,
        Peaking = 3,          // pole Q scaled by the square root of the gain
        PeakingConstantQ = 4, // pole Q kept for boosts, scaled by the gain for cuts
        HighShelf = 5,        // first order: 1 at DC, the gain at high frequencies
        LowShelf = 6,         // first order: the gain at DC, 1 at high frequencies
        Custom = 7            // poles from frequency and Q; numerator written by the owner
    };

    float sampleRate = 44100.0f;
    float frequency = 1000.0f;
    float Q = 0.70710677f;
    float gain = 1.0f;       // linear
    float outputGain = 1.0f; // linear, applied to the numerator
    float mix = 1.0f;        // share of the filtered signal
    double a0 = 1.0;         // never written by the design, never read by processing
    double a1 = 0.0, a2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    int type = LowPass;
    bool alternativeDesign = false; // Nyquist-matched numerators for types 0 to 2
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    bool operator== (const VicanekFilter& other) const noexcept { return this == &other; }
    bool operator!= (const VicanekFilter& other) const noexcept { return this != &other; }

    // Keeps the state, so settings may change while audio runs.
    void updateCoefficients() noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        const float r = std::min (frequency / sampleRate, 0.7f);
        const double w0 = twoPi * static_cast<double> (r);
        const float sqrtG = std::sqrt (gain);

        double e;
        if (type == Peaking)
            e = 2.0 * static_cast<double> (Q) * static_cast<double> (sqrtG);
        else if (type == PeakingConstantQ)
        {
            const float q = gain >= 1.0f ? Q / sqrtG : Q * sqrtG;
            e = 2.0 * static_cast<double> (q) * static_cast<double> (sqrtG);
        }
        else
            e = 2.0 * static_cast<double> (Q);

        const double zeta = 1.0 / e;
        const double C = zeta <= 1.0 ? std::cos (std::sqrt (1.0 - zeta * zeta) * w0)
                                     : std::cosh (std::sqrt (zeta * zeta - 1.0) * w0);
        a1 = -2.0 * std::exp (-zeta * w0) * C;
        a2 = std::exp (-2.0 * zeta * w0);

        if (static_cast<unsigned> (type) <= static_cast<unsigned> (LowShelf))
        {
            if (alternativeDesign && type <= BandPass)
                designNyquistMatched (w0);
            else
                designMatched (w0, sqrtG);
        }

        const double g = static_cast<double> (outputGain);
        b0 *= g;
        b1 *= g;
        b2 *= g;
    }

    template <class S = T>
    S processSample (S input) noexcept
    {
        const double x = static_cast<double> (input);
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double m = static_cast<double> (mix);
        return static_cast<S> (m * y + (1.0 - m) * x);
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

private:
    // Squared magnitudes solved from the analog prototype. Rounding can push a squared
    // magnitude a hair below zero where the true value is zero; it is taken as zero.
    static double root (double v) noexcept { return std::sqrt (std::max (v, 0.0)); }

    void designMatched (double w0, float sqrtG) noexcept
    {
        const double s = std::sin (w0 / 2.0);
        const double phi1 = s * s;
        const double phi0 = 1.0 - phi1;
        const double phi2 = 4.0 * phi0 * phi1;
        const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
        const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
        const double A2 = -4.0 * a2;
        const double R1 = A0 * phi0 + A1 * phi1 + A2 * phi2;
        const double R2 = A1 - A0 + 4.0 * (phi0 - phi1) * A2;
        const double q = static_cast<double> (Q);
        const double G = static_cast<double> (gain);

        switch (type)
        {
            case LowPass:
            {
                const double B1 = (R1 * q * q - A0 * phi0) / phi1;
                b0 = (std::sqrt (A0) + root (B1)) / 2.0;
                b1 = std::sqrt (A0) - b0;
                b2 = 0.0;
                break;
            }
            case HighPass:
                b0 = q * root (R1) / (4.0 * phi1);
                b1 = -2.0 * b0;
                b2 = b0;
                break;
            case BandPass:
            {
                const double B2 = (R1 - R2 * phi1) / (4.0 * phi1 * phi1);
                const double B1 = R2 + 4.0 * (phi1 - phi0) * B2;
                b1 = -root (B1) / 2.0;
                b0 = (root (b1 * b1 + B2) - b1) / 2.0;
                b2 = -b0 - b1;
                break;
            }
            case Peaking:
            case PeakingConstantQ:
            {
                const double R1g = R1 * G * G;
                const double R2g = R2 * G * G;
                const double B0 = A0;
                const double B2 = (R1g - R2g * phi1 - B0) / (4.0 * phi1 * phi1);
                const double B1 = R2g + B0 + 4.0 * (phi1 - phi0) * B2;
                const double W = (std::sqrt (B0) + root (B1)) / 2.0;
                b0 = (W + root (W * W + B2)) / 2.0;
                b1 = (std::sqrt (B0) - root (B1)) / 2.0;
                b2 = -B2 / (4.0 * b0);
                break;
            }
            default: // the first-order shelves
            {
                // The pole formula takes corners relative to Nyquist (w / pi); fed radians
                // per sample it would put the shelf a factor pi above its frequency.
                const double wn = w0 / 3.141592653589793;
                const double wg = wn * static_cast<double> (sqrtG);
                const double wd = wn / static_cast<double> (sqrtG);
                const bool high = type == HighShelf;
                const double pp = shelfPole (high ? wg : wd);
                const double pz = shelfPole (high ? wd : wg);
                b0 = (high ? 1.0 : G) * (1.0 + pp) / (1.0 + pz);
                a1 = pp;
                a2 = 0.0;
                b1 = pz * b0;
                b2 = 0.0;
                break;
            }
        }
    }

    // Matched one-pole: the digital pole (as a1) of an analog corner w, normalised to Nyquist.
    static double shelfPole (double w) noexcept
    {
        const double P = 0.20264236728467555 * (1.0 + 1.0 / (w * w)) - 0.5;
        return -P / (1.0 + P + std::sqrt (1.0 + 2.0 * P));
    }

    // Numerators matched at the Nyquist frequency (w0 / pi) instead of at w0.
    void designNyquistMatched (double w0) noexcept
    {
        constexpr double pi = 3.141592653589793;
        const double q = static_cast<double> (Q);
        const double wn = w0 / pi;
        const auto m = [wn] (double qq) { return std::sqrt ((1.0 - wn * wn) * (1.0 - wn * wn) + wn * wn / (qq * qq)); };

        switch (type)
        {
            case LowPass:
            {
                const double r0 = 1.0 + a1 + a2;
                const double r1 = (1.0 - a1 + a2) * wn * wn / m (q);
                b0 = (r0 + r1) / 2.0;
                b1 = r0 - b0;
                b2 = 0.0;
                break;
            }
            case HighPass:
                b0 = (1.0 - a1 + a2) / (4.0 * m (q));
                b1 = -2.0 * b0;
                b2 = b0;
                break;
            default:
                b1 = -(1.0 - a1 + a2) * (wn / q) / (2.0 * m (q));
                b0 = ((1.0 + a1 + a2) / (pi * wn * q) - b1) / 2.0;
                b2 = -b0 - b1;
                break;
        }
    }
};

static_assert (std::is_trivially_copyable_v<VicanekFilter<double>>, "arrays relocate sections byte for byte");

} // namespace Tavrin
