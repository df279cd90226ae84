#pragma once

#include <vector>

#include "dsp/fft/FFTWRealTransform.h"
#include "stomps/pitch/BufferedAccumulator.h"

namespace Tavrin
{

template <typename T>
class SpectrumAccumulator;

// Sums the magnitude spectra of overlapping windows (hop 1024) of a stream, so that the
// average spectrum of a long stretch can be read at the end. Spectra are n + 2 values, bins
// 0 to n/2 as (real, imaginary) pairs, the magnitudes in the real slots. Allocates only at
// construction.
template <>
class SpectrumAccumulator<double> : public BufferedAccumulator<double, double*>
{
public:
    static constexpr int hop = 1024;

    // n a power of two of at least hop; kind a window kind of the window generator.
    SpectrumAccumulator (int windowSize, int windowKind);

    uint64_t getProcessedSampleCount() const noexcept { return getAnalysedLength(); }
    uint64_t getFrameCount() const noexcept { return getNumWindowsAnalysed(); }
    // The summed spectrum over the frame count into n + 2 values; returns n + 2. Before
    // the first full window there is no average: the output is zeros and the return 0.
    int getAverage (double* output) const noexcept;
    void getResult (double*& out) override { getAverage (out); }
    void clearAccumulation() noexcept;
    int getSize() const noexcept { return size; }

protected:
    void accumulate (const double* values, int count) override;
    void onReset() override { clearAccumulation(); }

private:
    int size;
    std::vector<double> sum;
    std::vector<double> analysisWindow;
    double amplitudeCorrection = 1.0;
    FFTWRealTransform<double> fft;
};

} // namespace Tavrin
