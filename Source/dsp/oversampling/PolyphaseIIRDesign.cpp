/*
 * Designs the elliptic half-band filters for the 2x stages and analyses the result. The transition
 * width gives a modulus k and a series parameter q. These determine the section count for a wanted
 * attenuation and, through two fast-converging sums, one allpass coefficient per section. In a
 * separate step the coefficients of both paths are expanded into a single numerator and
 * denominator in z^-1, which supply the frequency response and the latency that the resamplers
 * report.
 */
#include "dsp/oversampling/PolyphaseIIRDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavrin
{

const std::vector<OversamplingStage>& defaultOversamplingStages()
{
    // The nonzero section counts take precedence, so the 0.0 attenuations are not used. Later
    // stages run at higher rates, where the signal fills less of the band, so a wider transition
    // and fewer sections suffice.
    static const std::vector<OversamplingStage> stages {
        { 0.01, 0.0, 8 },
        { 0.025, 0.0, 4 },
        { 0.05, 0.0, 2 },
    };
    return stages;
}

namespace
{

// Square-and-multiply over the bits of the exponent: 6 is binary 110, so the result is base^2 *
// base^4. An exponent of 0 gives 1.
double integerPower (double base, int64_t exponent)
{
    double result = 1.0;
    while (exponent > 0)
    {
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

struct TransitionParameters
{
    double k;
    double q;
};

// Expects a width between 0 and 0.5, both excluded, which keeps k and q between 0 and 1 so that
// the sums converge. q is the truncated series e + 2e^5 + 15e^9 + 150e^13. A width of 0.25 gives k
// of about 0.172 and q of about 0.00187.
TransitionParameters transitionParameters (double transitionWidth)
{
    double k = std::tan ((1.0 - 2.0 * transitionWidth) * std::numbers::pi / 4.0);
    k *= k;
    const double kPrime = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kPrime) / (1.0 + kPrime);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    return { k, q };
}

// Stops after the first term whose magnitude is not above 1e-100; that term is kept.
double numeratorSum (double q, int order, int c)
{
    double sum = 0.0;
    for (int64_t i = 0;; ++i)
    {
        double term = integerPower (q, i * (i + 1)) * std::sin (double (2 * i + 1) * c * std::numbers::pi / order);
        if (i & 1)
            term = -term;
        sum += term;
        // The negated comparison is also true for NaN, so a degenerate q ends the loop instead of
        // spinning forever.
        if (! (std::fabs (term) > 1e-100))
            return sum;
    }
}

double denominatorSum (double q, int order, int c)
{
    // The full series is 1 + 2 * sum. It is halved here, and numeratorSum leaves out the same
    // factor of 2, so the ratio of the two is unaffected.
    double sum = 0.5;
    for (int64_t i = 1;; ++i)
    {
        double term = integerPower (q, i * i) * std::cos (double (2 * i) * c * std::numbers::pi / order);
        if (i & 1)
            term = -term;
        sum += term;
        if (! (std::fabs (term) > 1e-100))
            return sum;
    }
}

} // namespace

int32_t sectionsPerPathForAttenuation (double transitionWidth, double attenuation)
{
    const double q = transitionParameters (transitionWidth).q;
    const double p = std::pow (10.0, -attenuation / 10.0);
    const double a = p / (1.0 - p);
    // Rounded up so the design reaches the attenuation; clamped so that extreme or
    // degenerate requests cannot overflow the conversion.
    double order = std::ceil (std::log (a * a / 16.0) / std::log (q));
    // std::clamp would let NaN through, and converting NaN to an integer is undefined. Order 0
    // ends up as two sections.
    if (std::isnan (order))
        order = 0.0;
    const int32_t o = static_cast<int32_t> (std::clamp (order, -4096.0, 4096.0));
    // Rounds up to an even section count whose order 4 * n + 1 is at least o. For o = 13, h is 6,
    // hh is 3 and the result is 4, giving order 17. Negative orders give a negative count, for
    // which designCoefficients returns empty paths.
    const int32_t h = (o == 0 || o == 1) ? 1 : (o & ~1) / 2;
    const int32_t hh = (h + (h & 1)) / 2;
    return hh + (hh & 1);
}

// Inverts the order formula of sectionsPerPathForAttenuation: a = 4 * q^(order / 2), then p = a /
// (1 + a) in dB. One section at width 0.25 gives about 62 dB.
double attenuationForSectionsPerPath (double transitionWidth, int32_t coefficientsPerPath)
{
    const double q = transitionParameters (transitionWidth).q;
    const double order = 4.0 * coefficientsPerPath + 1.0;
    const double a = 4.0 * std::pow (q, order / 2.0);
    return -10.0 * std::log10 (a / (1.0 + a));
}

HalfBandCoefficients designCoefficients (double transitionWidth, double attenuation, int32_t coefficientsPerPath)
{
    const auto [k, q] = transitionParameters (transitionWidth);
    int32_t n = coefficientsPerPath;
    if (n == 0)
        n = sectionsPerPathForAttenuation (transitionWidth, attenuation);

    HalfBandCoefficients result;
    if (n <= 0)
        return result;

    result.pathA.resize (static_cast<size_t> (n));
    result.pathB.resize (static_cast<size_t> (n));
    const int order = 4 * n + 1;
    const double qQuarter = std::pow (q, 0.25);
    for (int c = 1; c <= 2 * n; ++c)
    {
        const double w = numeratorSum (q, order, c) * qQuarter / denominatorSum (q, order, c);
        const double w2 = w * w;
        const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        const double coefficient = (1.0 - x) / (1.0 + x);
        // Coefficients alternate between the paths: for n = 2, c = 1, 2, 3, 4 fills A[0], B[0],
        // A[1], B[1].
        if (c & 1)
            result.pathA[static_cast<size_t> ((c - 1) / 2)] = coefficient;
        else
            result.pathB[static_cast<size_t> (c / 2 - 1)] = coefficient;
    }
    return result;
}

// ---------------------------------------------------------------------------

template <typename T>
const Polynomial<T>& Polynomial<T>::one()
{
    // Must use the vector constructor, because the default constructor calls one() and would
    // re-enter this initialisation.
    static const Polynomial<T> constantOne (std::vector<T> { T (1) });
    return constantOne;
}

template <typename T>
Polynomial<T>::Polynomial() : coefficients_ (one().coefficients_)
{
}

template <typename T>
Polynomial<T>::Polynomial (std::vector<T> coefficients) : coefficients_ (std::move (coefficients))
{
    // Keeps at least one coefficient, so the degree is never negative and element 0 exists.
    if (coefficients_.empty())
        coefficients_.push_back (T (0));
}

template <typename T>
void Polynomial<T>::multiply (const T* other, int32_t otherDegree)
{
    // Degrees add, and other must hold otherDegree + 1 values. The separate buffer keeps the old
    // coefficients intact while they are still being read.
    std::vector<T> product (coefficients_.size() + static_cast<size_t> (otherDegree), T (0));
    for (size_t i = 0; i < coefficients_.size(); ++i)
        for (int32_t j = 0; j <= otherDegree; ++j)
            product[i + static_cast<size_t> (j)] += coefficients_[i] * other[j];
    coefficients_ = std::move (product);
}

template <typename T>
Polynomial<T> Polynomial<T>::operator* (const Polynomial& other) const
{
    Polynomial result (*this);
    result.multiply (other.coefficients_.data(), other.getDegree());
    return result;
}

template <typename T>
Polynomial<T> Polynomial<T>::operator+ (const Polynomial& other) const
{
    std::vector<T> sum (std::max (coefficients_.size(), other.coefficients_.size()), T (0));
    for (size_t i = 0; i < coefficients_.size(); ++i)
        sum[i] += coefficients_[i];
    for (size_t i = 0; i < other.coefficients_.size(); ++i)
        sum[i] += other.coefficients_[i];
    return Polynomial (std::move (sum));
}

template <typename T>
void Polynomial<T>::scale (T factor)
{
    for (auto& c : coefficients_)
        c *= factor;
}

template <typename T>
std::complex<T> Polynomial<T>::evaluate (std::complex<T> z) const
{
    const std::complex<T> zInverse = T (1) / z;
    std::complex<T> power (T (1), T (0));
    std::complex<T> sum (T (0), T (0));
    for (const auto& c : coefficients_)
    {
        sum += c * power;
        power *= zInverse;
    }
    return sum;
}

template class Polynomial<double>;

// ---------------------------------------------------------------------------

HalfBandTransferFunction HalfBandTransferFunction::fromPaths (const double* pathA, const double* pathB, int32_t count)
{
    Polynomial<double> numA, denA;
    // Starting path B at z^-1 builds in the odd-sample delay. Each section then contributes (c +
    // z^-2) / (1 + c * z^-2), the lower-rate allpass seen at the higher rate. With count 0 the
    // arrays are not touched and H is 1 + z^-1.
    Polynomial<double> numB (std::vector<double> { 0.0, 1.0 }), denB;
    for (int32_t i = 0; i < count; ++i)
    {
        const double a[3] = { pathA[i], 0.0, 1.0 };
        const double da[3] = { 1.0, 0.0, pathA[i] };
        numA.multiply (a, 2);
        denA.multiply (da, 2);
        const double b[3] = { pathB[i], 0.0, 1.0 };
        const double db[3] = { 1.0, 0.0, pathB[i] };
        numB.multiply (b, 2);
        denB.multiply (db, 2);
    }

    HalfBandTransferFunction h { numA * denB + numB * denA, denA * denB };
    const double d0 = h.denominator.getCoefficients()[0];
    if (d0 != 0.0)
    {
        h.numerator.scale (1.0 / d0);
        h.denominator.scale (1.0 / d0);
    }
    return h;
}

std::complex<double> HalfBandTransferFunction::response (double normalisedFrequency) const
{
    const std::complex<double> z = std::polar (1.0, 2.0 * std::numbers::pi * normalisedFrequency);
    return numerator.evaluate (z) / denominator.evaluate (z);
}

float HalfBandTransferFunction::lowFrequencyPhaseDelay() const
{
    // Small enough to stand for DC without dividing zero by zero, and to keep the phase from
    // wrapping for delays below 5000 samples. For H = 1 + z^-1 the phase is -omega / 2, so the
    // delay is 0.5.
    constexpr double frequency = 1e-4;
    const double omega = 2.0 * std::numbers::pi * frequency;
    return static_cast<float> (-std::arg (response (frequency)) / omega);
}

} // namespace Tavrin
