#pragma once

#include <vector>

#include "dsp/fft/OouraFFTProcessor.h"
#include "stomps/pitch/BufferedAccumulator.h"

namespace Tavrin
{

// Estimates the period of a window of N samples from its autocorrelation (through an FFT of
// 2N points). Methods 0 and 1 pick the autocorrelation peak of best normalised height,
// method 2 the first strong one (a later multiple must be clearly better), method 3 the first
// deep minimum of a cumulative mean normalised difference. Periods up to N/2 samples.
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

private:
    OouraFFTProcessor fft;
    int size;
    std::vector<T> work; // the window, its padding and the spectrum: 4N values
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
    int getMethod() const noexcept { return method; }
    PitchDetector<T>& getDetector() noexcept { return detector; }

protected:
    void accumulate (const T* values, int size) override
    {
        typename PitchDetector<T>::Result result;
        latestPeriod = detector.detect (values, method, result);
        latestFound = detector.foundPeriod();
        latestFrequency = result.frequency;
        latestClarity = result.clarity;
        T power = 0;
        for (int i = 0; i < size; ++i)
            power += values[i] * values[i];
        latestPower = power / static_cast<T> (size);
    }

    void onReset() override
    {
        latestFrequency = 0;
        latestClarity = 0;
        latestPower = 0;
        latestPeriod = 0;
        latestFound = false;
    }

private:
    PitchDetector<T> detector;
    int method;
    T latestFrequency = 0;
    T latestClarity = 0;
    T latestPower = 0;
    int latestPeriod = 0;
    bool latestFound = false;
};

extern template class PitchDetector<double>;

} // namespace Tavrin
