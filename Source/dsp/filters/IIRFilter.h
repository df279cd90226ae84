#pragma once

#include "core/containers/PointersArray.h"
#include "dsp/filters/BilinearTransform.h"
#include "dsp/filters/FilterStructures.h"

namespace Tavrin
{

// What every analog-modelled filter offers its owner.
template <class T>
class BaseIIRFilter
{
public:
    // Told of every coefficient recomputation; the filter does not own its listeners.
    class CoefficentsChangeListener
    {
    public:
        virtual ~CoefficentsChangeListener() = default;
        virtual void coefficientsChanged (BaseIIRFilter<T>* filter, const T* analogDenominator,
                                          const T* analogNumerator, const T* digitalDenominator,
                                          const T* digitalNumerator, int order) = 0;
    };

    BaseIIRFilter() : listeners (16) {}

    BaseIIRFilter (const BaseIIRFilter&) = delete;
    BaseIIRFilter& operator= (const BaseIIRFilter&) = delete;

    virtual ~BaseIIRFilter() = default;

    virtual float getSampleRate() const { return sampleRate; }
    virtual void setSampleRate (float fs) { sampleRate = fs; }
    virtual void reservedHook() {}
    virtual void reset() = 0;
    virtual T processSample (T x) = 0;

    virtual void processBlock (const T* in, T* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample (in[i]);
    }

    virtual void impulseResponse (T* out, int length, float sampleRate) = 0;

    void addCoefficientsChangeListener (CoefficentsChangeListener* listener)
    {
        listeners.addIfNotAlreadyThere (listener);
    }

    void removeCoefficientsChangeListener (CoefficentsChangeListener* listener)
    {
        listeners.removeAllInstancesOf (listener);
    }

    int getNumCoefficientsChangeListeners() const { return listeners.size(); }

protected:
    PointersArray<CoefficentsChangeListener> listeners;
    float sampleRate = 44100.0f;
};

// 0, the bilinear transform, is the only method.
enum ZTransformMethod : int
{
    BilinearTransform = 0
};

// An analog prototype of order N (filled by the subclass) turned into a digital filter by
// the bilinear transform at the current rate, run through one of the two structures.
// Until the subclass asks for an update the coefficients are zero and the filter outputs 0.
template <class T, int N, template <class> class Structure = TDFII, int Method = BilinearTransform>
class IIRFilter : public BaseIIRFilter<T>
{
    static_assert (N >= 1, "order of at least 1");
    static_assert (Method == BilinearTransform, "only the bilinear transform exists");

public:
    static constexpr int order = N;

    T analogDenominator[N + 1] {};
    T analogNumerator[N + 1] {};
    T digitalDenominator[N + 1] {};
    T digitalNumerator[N + 1] {};
    Structure<T> structure { N };

    IIRFilter() = default;
    ~IIRFilter() override = default;

    // An equal rate (as floats) does nothing; a new one recomputes and keeps the memory.
    void setSampleRate (float fs) override
    {
        if (fs == this->sampleRate)
            return;
        this->sampleRate = fs;
        updateDigitalCoefficients();
    }

    void reset() override { structure.reset(); }

    T processSample (T x) override
    {
        return structure.template processSample<N> (x, digitalNumerator, digitalDenominator);
    }

    void processBlock (const T* in, T* out, int count) override
    {
        structure.template processBlock<N> (in, out, count, digitalNumerator, digitalDenominator);
    }

    // The response to a unit impulse at the given rate, through a fresh structure; the
    // filter's own coefficients and state stay as they are.
    void impulseResponse (T* out, int length, float fs) override
    {
        if (length < 1)
            return;

        const T* num = digitalNumerator;
        const T* den = digitalDenominator;
        T tempDen[N + 1], tempNum[N + 1];
        if (! (fs == this->getSampleRate()))
        {
            bilinearTransform<N> (analogDenominator, analogNumerator, tempDen, tempNum, fs);
            num = tempNum;
            den = tempDen;
        }

        Structure<T> fresh { N };
        for (int i = 0; i < length; ++i)
            out[i] = fresh.template processSample<N> (i == 0 ? T (1) : T (0), num, den);
    }

protected:
    // Subclasses call this after filling the analog arrays; the memory is kept.
    void updateDigitalCoefficients()
    {
        bilinearTransform<N> (analogDenominator, analogNumerator, digitalDenominator, digitalNumerator,
                              this->getSampleRate());

        for (auto* listener : this->listeners)
            listener->coefficientsChanged (this, analogDenominator, analogNumerator, digitalDenominator,
                                           digitalNumerator, N);
    }
};

} // namespace Tavrin
