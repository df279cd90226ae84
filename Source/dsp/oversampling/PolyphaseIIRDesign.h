#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/base/InstructionSet.h"

namespace Tavrin
{

// One 2x stage of an oversampling cascade, outermost first.
struct OversamplingStage
{
    double transitionWidth; // fraction of the stage's higher rate, centred on a quarter of it
    double attenuation;     // stop-band attenuation in dB, used when coefficientsPerPath is 0
    int32_t coefficientsPerPath;
};

// The stages of the signal chain's oversampler (base rate to 8x).
const std::vector<OversamplingStage>& defaultOversamplingStages();

// Allpass coefficients of the two paths of an elliptic half-band filter.
struct HalfBandCoefficients
{
    std::vector<double> pathA;
    std::vector<double> pathB;
};

HalfBandCoefficients designCoefficients (double transitionWidth, double attenuation, int32_t coefficientsPerPath);

// Number of sections per path that reaches the attenuation for the transition width.
int32_t sectionsPerPathForAttenuation (double transitionWidth, double attenuation);

// Stop-band attenuation in dB of a design with the given sections per path.
double attenuationForSectionsPerPath (double transitionWidth, int32_t coefficientsPerPath);

// Polynomial in z^-1, coefficients in ascending powers.
template <typename T>
class Polynomial
{
public:
    Polynomial(); // the constant 1
    Polynomial (std::vector<T> coefficients);

    int32_t getDegree() const noexcept { return static_cast<int32_t> (coefficients_.size()) - 1; }
    const std::vector<T>& getCoefficients() const noexcept { return coefficients_; }

    // In-place product with the polynomial of the given degree.
    void multiply (const T* other, int32_t otherDegree);
    Polynomial operator* (const Polynomial& other) const;
    Polynomial operator+ (const Polynomial& other) const;
    void scale (T factor);

    // Value at z, summing powers of z^-1.
    std::complex<T> evaluate (std::complex<T> z) const;

private:
    static const Polynomial& one();
    std::vector<T> coefficients_;
};

extern template class Polynomial<double>;

// The half-band transfer function H(z) = A(z^2) + z^-1 B(z^2) of the two paths.
struct HalfBandTransferFunction
{
    Polynomial<double> numerator;
    Polynomial<double> denominator;

    static HalfBandTransferFunction fromPaths (const double* pathA, const double* pathB, int32_t count);
    // Cycles per sample of the higher rate. The expanded polynomials lose precision near a
    // quarter of the rate; evaluate there section by section instead.
    std::complex<double> response (double normalisedFrequency) const;
    // Phase delay at 1e-4 of the higher rate, in samples of that rate.
    float lowFrequencyPhaseDelay() const;
};

} // namespace Tavrin
