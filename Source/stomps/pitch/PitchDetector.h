#pragma once

#include <algorithm>
#include <vector>

#include "dsp/fft/FFTWRealTransform.h"
#include "stomps/pitch/BufferedAccumulator.h"

namespace Tavrin
{

// Estimates the period of a window of N samples from its autocorrelation (the zero-padded
// window's power spectrum transformed back). Methods 0 and 1 pick the autocorrelation peak of
// best normalised height, method 2 the first strong one (a later multiple must be clearly
// better), method 3 the first deep minimum of a cumulative mean normalised difference.
// Periods up to N/2 samples.
template <typename T>
class PitchDetector
{
public:
    struct Result
    {
        T frequency = 0; // cycles per sample
        T clarity = 0;   // 0 to 1
    };

    explicit PitchDetector (int windowSize);
    ~PitchDetector() = default;

    PitchDetector (const PitchDetector&) = delete;
    PitchDetector& operator= (const PitchDetector&) = delete;

    // Reads exactly N samples of x; returns the integer period and fills the result.
    int detect (const T* x, int method, Result& result);
    // detect in parts, for a caller that spreads the work: begin (reads x), the transform
    // steps in order, then search. Six of the steps are one transform of N / 2 points each;
    // the others are the energies and the spectra's two halves.
    static constexpr int numTransformSteps = 9;
    void begin (const T* x);
    void transform (int step);
    int search (int method, Result& result);

    int getWindowSize() const noexcept { return size; }
    // Whether the last search found a peak (or a minimum), rather than ending at its start.
    bool foundPeriod() const noexcept { return found; }

    // Methods 0 to 2: the fractional period from a parabola fitted over a sixteenth of the
    // period around the minimum rather than three lags (much steadier on noisy long periods),
    // then from the minima at doubling multiples of the period (exact at short periods).
    void setWideRefinement (bool on) noexcept { wideRefinement = on; }
    // Method 2: later peaks weighted down by their distance in lags from the first strong one,
    // rather than by a per-peak step too small to matter.
    void setLagWeighting (bool on) noexcept { lagWeighting = on; }

    // The last window's autocorrelation at lags 0 .. N/2 + 1, once the transform steps have
    // run (methods 0 to 2 leave it as it is).
    const T* getLags() const noexcept { return lags(); }
    // Mean square of the window begin was given, once the transform steps have run and until
    // a search by method 3 (which works in the energies' arrays).
    T getPower() const noexcept { return head[0] / static_cast<T> (size); }

private:
    // The window's two halves a and b (x behind leading zeros that make N a multiple of 4: F,
    // the autocorrelation is the same), each zero-padded to F: the search needs lags up to
    // N/2 + 1 only, which the halves' own autocorrelations and their cross-correlation give
    // from their two spectra of F points and one inverse (rather than transforms of twice
    // that). Each transform of F points runs as two of F / 2, of the even and of the odd
    // samples, each in a step of its own (so that no step carries a whole one); the inverse
    // gives the even and the odd lags apart the same way.
    FFTWRealTransform<T> parts[4]; // a's even and odd samples, b's even and odd; the lags end in b's
    int size;
    int padded;               // F
    T corner = 0;             // what the halves' own correlations alias onto lag F / 2 + 1
    std::vector<T> window;    // the window behind its leading zeros, F samples
    std::vector<T> twiddles;  // e^(-2 pi i k / F) for k = 0 .. F / 4, interleaved
    std::vector<T> lagValues; // lags 0 .. N/2 + 1 (zeros when the transforms could not be set up)
    T* lags() noexcept { return lagValues.data(); }
    const T* lags() const noexcept { return lagValues.data(); }
    std::vector<T> head; // A: energy of the first N - tau samples, lags 0 .. N/2 + 1
    std::vector<T> tail; // B: energy of the last N - tau samples, lags 0 .. N/2 + 1
    T fittedVertex (int P, int M, int span) const noexcept;

    bool found = false;
    bool wideRefinement = true;
    bool lagWeighting = true;
};

// A pitch detector behind a sliding window: the latest frequency (cycles per sample) and
// its clarity are those of the last full window.
template <typename T>
class PitchAccumulator : public BufferedAccumulator<T, T>
{
public:
    PitchAccumulator (int windowSize, int hop, int methodToUse)
        : BufferedAccumulator<T, T> (windowSize, hop)
        , detector (windowSize)
        , method (methodToUse)
    {
    }

    void getResult (T& out) override { out = latestFrequency; }

    T getLatestFrequency() const noexcept { return latestFrequency; }
    T getLatestClarity() const noexcept { return latestClarity; }
    // Mean square of the last analysed window.
    T getLatestPower() const noexcept { return latestPower; }
    // The last integer period, and whether the search found one.
    int getLatestPeriod() const noexcept { return latestPeriod; }
    bool hasPeriod() const noexcept { return latestFound; }
    // Spread: a window's analysis runs in parts over the hop after it, as advance reports the
    // values pushed since; the latest results are then those of the last finished window (a
    // window that fills while its predecessor is unfinished finishes that one first). Each
    // part (the transform steps, then the search), and the next window's start, has an equal
    // share of the hop of its own: with s parts, part k is due once (k + 1) / (s + 1) of the
    // hop is in.
    void setSpread (bool on) noexcept { spread = on; }
    void advance (int pushed) noexcept
    {
        if (stepsDone > numSteps)
            return;
        progress += pushed;
        const int hop = this->getHopSize();
        const int due =
            std::min (numSteps + 1, static_cast<int> (static_cast<int64_t> (progress) * (numSteps + 2) / hop));
        while (stepsDone < due)
            runStep();
    }
    // Windows whose analysis has finished.
    uint64_t getNumResults() const noexcept { return results; }
    int getMethod() const noexcept { return method; }
    PitchDetector<T>& getDetector() noexcept { return detector; }

protected:
    void accumulate (const T* values, int) override
    {
        while (stepsDone <= numSteps)
            runStep();
        detector.begin (values);
        stepsDone = 0;
        progress = 0;
        if (! spread)
            while (stepsDone <= numSteps)
                runStep();
    }

    void onReset() override
    {
        latestFrequency = 0;
        latestClarity = 0;
        latestPower = 0;
        latestPeriod = 0;
        latestFound = false;
        stepsDone = numSteps + 1;
        results = 0;
    }

private:
    static constexpr int numSteps = PitchDetector<T>::numTransformSteps; // then the search

    void runStep() noexcept
    {
        if (stepsDone < numSteps)
        {
            detector.transform (stepsDone++);
            return;
        }
        typename PitchDetector<T>::Result result;
        latestPower = detector.getPower();
        latestPeriod = detector.search (method, result);
        latestFound = detector.foundPeriod();
        latestFrequency = result.frequency;
        latestClarity = result.clarity;
        ++results;
        ++stepsDone;
    }

    PitchDetector<T> detector;
    int method;
    bool spread = false;
    int stepsDone = numSteps + 1; // numSteps + 1: no window in work
    int progress = 0;
    uint64_t results = 0;
    T latestFrequency = 0;
    T latestClarity = 0;
    T latestPower = 0;
    int latestPeriod = 0;
    bool latestFound = false;
};

extern template class PitchDetector<double>;

} // namespace Tavrin
