#pragma once

#include <memory>
#include <vector>

#include "core/text/String.h"
#include "dsp/filters/FilterStructures.h"

namespace Tavrin
{

namespace detail
{
// The three-line text of a transfer function (numerator, label and rule, denominator).
String transferFunctionText (const double* numerator, const double* denominator, int order, bool analog,
                             const String& gain);
} // namespace detail

// A transfer function of order N held twice: as an analog ratio of polynomials in s and
// as the digital ratio in z^-1 that runs at the sample rate. Entry i of every array is
// the coefficient of s^i or z^-i; the digital a0 is 1 once a design has run.
template <class T>
class TFilterCoefficients
{
public:
    int order;
    std::unique_ptr<T[]> analogDenominator;
    std::unique_ptr<T[]> analogNumerator;
    std::unique_ptr<T[]> digitalDenominator;
    std::unique_ptr<T[]> digitalNumerator;

    explicit TFilterCoefficients (int n)
        : order (n)
        , analogDenominator (std::make_unique<T[]> (size()))
        , analogNumerator (std::make_unique<T[]> (size()))
        , digitalDenominator (std::make_unique<T[]> (size()))
        , digitalNumerator (std::make_unique<T[]> (size()))
    {
    }

    TFilterCoefficients (const TFilterCoefficients&) = delete;
    TFilterCoefficients& operator= (const TFilterCoefficients&) = delete;

    virtual void clear()
    {
        for (size_t i = 0; i < size(); ++i)
            analogDenominator[i] = analogNumerator[i] = digitalDenominator[i] = digitalNumerator[i] = T (0);
    }

    virtual String toDigitalString()
    {
        return text (digitalNumerator.get(), digitalDenominator.get(), false, String());
    }

    virtual String toAnalogString() { return toAnalogString (String()); }

    virtual ~TFilterCoefficients() = default;

    virtual String toAnalogString (const String& gain)
    {
        return text (analogNumerator.get(), analogDenominator.get(), true, gain);
    }

private:
    size_t size() const noexcept { return static_cast<size_t> (order + 1); }

    String text (const T* numerator, const T* denominator, bool analog, const String& gain) const
    {
        const std::vector<double> num (numerator, numerator + size());
        const std::vector<double> den (denominator, denominator + size());
        return detail::transferFunctionText (num.data(), den.data(), order, analog, gain);
    }
};

// A coefficient set paired with one filter structure of the same order.
template <class T, int N, template <class> class Structure>
class TStructuredFilter : public TFilterCoefficients<T>
{
public:
    Structure<T> structure { N };

    TStructuredFilter() : TFilterCoefficients<T> (N) {}
    ~TStructuredFilter() override = default;
};

} // namespace Tavrin
