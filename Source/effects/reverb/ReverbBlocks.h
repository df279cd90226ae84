#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/containers/OwnedPointersArray.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/delay/FractionalTappedDelayLine.h"
#include "effects/FractionalTap.h"
#include "effects/ModulationOscillator.h"

namespace Tavrin
{

// A length in milliseconds as samples: ceil (ms x rate / 1000), at least 1.
int reverbDelaySamples (double milliseconds, float rate) noexcept;

// The base of the reverbs' delay-line filters: a memory, a gain and a direct gain.
template <typename T>
class BaseCombFilter
{
public:
    BaseCombFilter (int delaySamples, double gainToUse, double directGainToUse, float rate);
    virtual ~BaseCombFilter() = default;

    // Keeps the delay time; the memory grows (silent) when it must, so call it at set-up.
    virtual void setSampleRate (float rate)
    {
        sampleRate = rate;
        line.setSampleRate (rate);
    }
    virtual double getGain() const { return gain; }
    virtual double getDirectGain() const { return directGain; }
    virtual void setGain (double g) { gain = g; }
    virtual void setDirectGain (double g) { directGain = g; }
    virtual void reset() { line.reset(); }
    virtual void copyStateFrom (const BaseCombFilter& other) { line.copyStateFrom (other.line); }

    DelayLine<T> line;
    float sampleRate;
    double gain;
    double directGain;
};

// The Schroeder all-pass with a gain k on its delayed path (k = 1: a true all-pass; below
// 1 lossy). The memory stores v = x - g d; the output is g v + k d.
template <typename T>
class AllPassFilter : public BaseCombFilter<T>
{
public:
    AllPassFilter (int delaySamples, double gainToUse, double delayedGainToUse, float rate)
        : BaseCombFilter<T> (delaySamples, gainToUse, 1.0, rate)
        , delayedGain (delayedGainToUse)
    {
    }

    virtual T processSample (T x) { return step (x); }

    // The plain filter's step, without the virtual call (for owners that hold plain filters).
    T step (T x) noexcept
    {
        const double d = readDelayed (this->line);
        const double v = x - this->gain * d;
        const double d2 = this->line.processSample (v); // equals d unless the delay is 0
        return this->gain * v + delayedGain * d2;
    }

    virtual void processBlock (const T* input, T* output, int n)
    {
        for (int i = 0; i < n; ++i)
            output[i] = processSample (input[i]);
    }

    double delayedGain;
};

template <typename T>
class FeedforwardCombFilter : public BaseCombFilter<T>
{
public:
    using BaseCombFilter<T>::BaseCombFilter;
};

// The longest piece the reverbs run stage by stage (see processPiece).
constexpr int reverbPieceMaximum = 64;

// Filters each holding the next one inside its delay loop (nested all-passes). Element 0
// is the outermost; the innermost is always a DummyElement.
template <typename T>
class NestedAllPassFilterChain
{
public:
    class Element
    {
    public:
        virtual ~Element() = default;
        virtual T process (T x) = 0;
        virtual void processBlock (const T* input, T* output, int n)
        {
            for (int i = 0; i < n; ++i)
                output[i] = process (input[i]);
        }
        virtual void setSampleRate (float rate) = 0;
        virtual void reset() = 0;

        // m samples of process(), stage by stage: each stage runs the whole piece before the
        // next, so that its samples are worked on side by side instead of each waiting for the
        // one before it through the whole chain. The same values as long as m is at most
        // pieceLimit() (and reverbPieceMaximum); input and output may be the same.
        virtual void processPiece (const T* input, T* output, int m) noexcept
        {
            for (int i = 0; i < m; ++i)
                output[i] = process (input[i]);
        }
        // The longest piece processPiece keeps exact: an element that reads its memory before
        // its inner element runs must not read what the piece itself writes.
        virtual int pieceLimit() const noexcept { return inner != nullptr ? inner->pieceLimit() : reverbPieceMaximum; }

        Element* inner = nullptr;
    };

    class DummyElement : public Element
    {
    public:
        T process (T x) override { return x; }
        void setSampleRate (float) override {}
        void reset() override {}
        void processPiece (const T* input, T* output, int m) noexcept override
        {
            if (output != input)
                for (int i = 0; i < m; ++i)
                    output[i] = input[i];
        }
        int pieceLimit() const noexcept override { return reverbPieceMaximum; }
    };

    class AllPassElement : public Element, public AllPassFilter<T>
    {
    public:
        using AllPassFilter<T>::AllPassFilter;
        T process (T x) override
        {
            const double d = readDelayed (this->line);
            const double v = x - this->gain * d;
            const double w = this->inner->process (v);
            const double d2 = this->line.processSample (w);
            return this->gain * v + this->delayedGain * d2;
        }
        T processSample (T x) override { return process (x); }
        void setSampleRate (float rate) override { AllPassFilter<T>::setSampleRate (rate); }
        void reset() override { AllPassFilter<T>::reset(); }
        void processPiece (const T* input, T* output, int m) noexcept override
        {
            double d[reverbPieceMaximum], v[reverbPieceMaximum] {};
            const double* buffer = this->line.getBuffer();
            const int capacity = this->line.getCapacity();
            int r = this->line.getReadIndex();
            for (int i = 0; i < m; ++i)
            {
                d[i] = buffer[r];
                if (++r == capacity)
                    r = 0;
                v[i] = input[i] - this->gain * d[i];
            }
            this->inner->processPiece (v, output, m);
            for (int i = 0; i < m; ++i)
            {
                const double d2 = this->line.processSample (output[i]);
                output[i] = this->gain * v[i] + this->delayedGain * d2;
            }
        }
        int pieceLimit() const noexcept override
        {
            return std::min (this->line.getDelaySamples(), this->inner->pieceLimit());
        }
    };

    class FeedforwardCombElement : public Element, public FeedforwardCombFilter<T>
    {
    public:
        using FeedforwardCombFilter<T>::FeedforwardCombFilter;
        T process (T x) override
        {
            const double t = this->directGain * x;
            const double d = this->line.processSample (this->inner->process (x));
            return this->gain * d + t;
        }
        void setSampleRate (float rate) override { FeedforwardCombFilter<T>::setSampleRate (rate); }
        void reset() override { FeedforwardCombFilter<T>::reset(); }
        // Reads after its write: any delay keeps the piece exact.
        void processPiece (const T* input, T* output, int m) noexcept override
        {
            double w[reverbPieceMaximum] {};
            this->inner->processPiece (input, w, m);
            for (int i = 0; i < m; ++i)
            {
                const double t = this->directGain * input[i];
                const double d = this->line.processSample (w[i]);
                output[i] = this->gain * d + t;
            }
        }
    };

    // An all-pass read at a position the oscillator sweeps by +/- excursion x scale around
    // the base delay (with the hall's offset 0).
    class ModulatedAllPassElement : public Element, public AllPassFilter<T>
    {
    public:
        ModulatedAllPassElement (int baseDelaySamples, int excursionSamples, double gainToUse, double delayedGainToUse,
                                 float rate);

        T process (T x) override
        {
            const double m = oscillator.next() * oscillator.scale + oscillator.offset;
            const double position = excursion * m + baseDelay;
            // Read before the write: position n is n samples back from the newest past sample.
            const double dl =
                readInterpolatedAt (this->line, position, this->line.getWriteIndex(), this->line.getCapacity() - 2);

            const double v = x - this->gain * dl;
            this->line.processSample (this->inner->process (v));
            return this->gain * v + this->delayedGain * dl;
        }
        T processSample (T x) override { return process (x); }
        void processPiece (const T* input, T* output, int m) noexcept override
        {
            double dl[reverbPieceMaximum], v[reverbPieceMaximum] {};
            const int capacity = this->line.getCapacity();
            int w = this->line.getWriteIndex();
            for (int i = 0; i < m; ++i)
            {
                const double mod = oscillator.next() * oscillator.scale + oscillator.offset;
                dl[i] = readInterpolatedAt (this->line, excursion * mod + baseDelay, w, capacity - 2);
                v[i] = input[i] - this->gain * dl[i];
                if (++w == capacity)
                    w = 0;
            }
            this->inner->processPiece (v, output, m);
            for (int i = 0; i < m; ++i)
            {
                this->line.processSample (output[i]);
                output[i] = this->gain * v[i] + this->delayedGain * dl[i];
            }
        }
        // The nearest read of the sweep, with a sample to spare for rounding.
        int pieceLimit() const noexcept override
        {
            const double swing = oscillator.scale < 0.0 ? -oscillator.scale : oscillator.scale;
            const double nearest = excursion * (oscillator.offset - swing) + baseDelay - 1.0;
            int own = nearest >= 1.0 ? static_cast<int> (nearest) : 1;
            own = std::min (own, std::max (this->line.getCapacity() - 2, 1));
            return std::min (own, this->inner->pieceLimit());
        }
        // Base and excursion keep their times; the oscillator keeps its increment.
        void setSampleRate (float rate) override;
        void reset() override
        {
            AllPassFilter<T>::reset();
            oscillator.reset();
        }
        // "Mod. Speed": the frequency counted at the oscillator's own rate; 0 stands still.
        void setOscillatorFrequency (double hz) noexcept { oscillator.setRate (hz); }

        int baseDelay;
        int excursion;
        ModulationOscillator oscillator;
    };

    NestedAllPassFilterChain();
    ~NestedAllPassFilterChain() = default;

    NestedAllPassFilterChain (const NestedAllPassFilterChain&) = delete;
    NestedAllPassFilterChain& operator= (const NestedAllPassFilterChain&) = delete;

    // Places element around the current outermost one (or inside another at index).
    bool insert (int index, Element* element);
    T process (T x) { return elements[0]->process (x); }
    // m samples of process() stage by stage, exact for m up to pieceLimit().
    void processPiece (const T* input, T* output, int m) noexcept { elements[0]->processPiece (input, output, m); }
    int pieceLimit() const noexcept { return elements[0]->pieceLimit(); }
    void setSampleRate (float rate)
    {
        for (int i = 0; i < elements.size(); ++i)
            elements[i]->setSampleRate (rate);
    }
    void reset()
    {
        for (int i = 0; i < elements.size(); ++i)
            elements[i]->reset();
    }
    int size() const noexcept { return elements.size(); }
    Element* get (int i) const noexcept { return elements[i]; }
    template <class E>
    E* getAs (int i) const noexcept
    {
        return dynamic_cast<E*> (elements[i]);
    }

private:
    OwnedPointersArray<Element> elements;
};

// A one-pole smoother: state = a x input + b x state.
struct OnePole
{
    double a = 1.0;
    double b = 0.0;
    double state = 0.0;
    float rate = 44100.0f;

    double process (double x) noexcept
    {
        state = a * x + b * state;
        return state;
    }
    void set (double inputWeight) noexcept
    {
        a = inputWeight;
        b = 1.0 - inputWeight;
    }
    // The corner a w / (w + 1), w = 2 pi fc / fs.
    static double coefficientFor (double hz, double fs) noexcept
    {
        const double w = 6.283185307179586 * hz / fs;
        return w / (w + 1.0);
    }
    // Keeps the corner frequency at the new rate.
    void setSampleRate (float newRate) noexcept
    {
        double c = a >= 1.0 ? 0.999999 : a;
        const float fc = static_cast<float> (c / ((1.0 - c) * 6.283185307179586 / rate));
        const double w = 6.283185307179586 / newRate * fc;
        c = w / (w + 1.0);
        set (c);
        rate = newRate;
    }
};

// Taps of early reflections on a line just long enough for them, then a 1 kHz low-pass.
// The taps keep their times across rate changes (the line is rebuilt at set-up time).
class EarlyReflections
{
public:
    EarlyReflections (const double* tapMs, const double* tapGains, int numTaps, float rate);

    double process (double x) noexcept { return lowPass.process (line->processSample (x)); }
    // The reflections at this level: at level 0 the input only enters the line (nothing of
    // the taps is heard), which spares the tap sum.
    double process (double x, double level) noexcept
    {
        if (level != 0.0)
            return level * process (x);
        line->getLine().processSample (x);
        return 0.0;
    }
    // m samples of process (x, level), the taps read a block at a time; in place is fine.
    void processPiece (const double* x, double* out, int m, double level) noexcept
    {
        if (level == 0.0)
        {
            for (int i = 0; i < m; ++i)
                line->getLine().processSample (x[i]);
            for (int i = 0; i < m; ++i)
                out[i] = 0.0;
            return;
        }
        line->processBlock (x, out, m);
        for (int i = 0; i < m; ++i)
            out[i] = level * lowPass.process (out[i]);
    }
    void setSampleRate (float rate);
    void reset()
    {
        line->reset();
        lowPass.state = 0.0;
    }
    const FractionalTappedDelayLine<double>& getLine() const noexcept { return *line; }
    void setLowPassCoefficient (double a) noexcept { lowPass.set (a); }

private:
    void build (float rate);

    static constexpr int maximumTaps = 8;
    double ms[maximumTaps] {};
    double gains[maximumTaps] {};
    int count = 0;
    std::unique_ptr<FractionalTappedDelayLine<double>> line;
    OnePole lowPass;
};

// The early taps of the plates, the hall and the space reverb.
struct EarlyTaps
{
    static constexpr double leftMs[5] = { 19.7, 29.3, 37.8, 42.2, 67.1 };
    static constexpr double rightMs[5] = { 13.3, 18.2, 20.9, 24.3, 43.1 };
    static constexpr double leftGains[5] = { 0.51, 0.44, 0.32, 0.25, 0.17 };
    static constexpr double rightGains[5] = { 0.47, 0.33, 0.22, 0.15, 0.05 };
};

extern template class BaseCombFilter<double>;
extern template class NestedAllPassFilterChain<double>;

} // namespace Tavrin
