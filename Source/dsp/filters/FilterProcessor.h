#pragma once

#include "core/containers/Array.h"
#include "dsp/filters/FilterCoefficients.h"

namespace Tavrin
{

// A filter of order N with P settings: a sample rate and a coefficient set whose digital
// arrays the concrete filter recomputes in updateCoefficients.
template <class T, int N, int P>
class FilterWrapper
{
public:
    float sampleRate = 44100.0f;
    TStructuredFilter<T, N, DFI> coefficients;
    Array<float> parameterValues;

    FilterWrapper()
    {
        for (int i = 0; i < P; ++i)
            parameterValues.add (0.5f);
    }

    FilterWrapper (const FilterWrapper&) = delete;
    FilterWrapper& operator= (const FilterWrapper&) = delete;

    virtual ~FilterWrapper() = default;

    // Keeps the filter memory.
    virtual void setSampleRate (float fs)
    {
        sampleRate = fs;
        updateCoefficients();
    }

    virtual void updateCoefficients() = 0;
};

// A wrapper with its own processing structure, which every sample-rate change clears.
template <class T, int N, template <class> class Structure, int P>
class FilterProcessor : public FilterWrapper<T, N, P>
{
public:
    Structure<T> processingStructure { N };

    void setSampleRate (float fs) override
    {
        this->sampleRate = fs;
        this->updateCoefficients();
        processingStructure.reset();
    }

    // One step of the structure with the digital coefficients.
    T processSample (T x) noexcept
    {
        return processingStructure.template processSample<N> (x, this->coefficients.digitalNumerator.get(),
                                                              this->coefficients.digitalDenominator.get());
    }

    void reset() noexcept { processingStructure.reset(); }

    // The structure's held stepper over these coefficients, for a filter stepped inside another
    // loop; store takes its state back.
    auto held() const noexcept
    {
        return typename Structure<T>::template Held<N> (processingStructure, this->coefficients.digitalNumerator.get(),
                                                        this->coefficients.digitalDenominator.get());
    }

    template <class Held>
    void store (const Held& h) noexcept
    {
        h.storeTo (processingStructure);
    }
};

} // namespace Tavrin
