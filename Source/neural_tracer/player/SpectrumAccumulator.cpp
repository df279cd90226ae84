/*
 * Windows a block of samples, transforms it and adds its bin magnitudes to a running sum, which
 * getAverage divides by the number of windows analysed. A block whose length differs from the
 * window or from the transform's size is dropped and leaves the sum as it was.
 */
#include "neural_tracer/player/SpectrumAccumulator.h"

#include <algorithm>
#include <cmath>

#include "stomps/spectral/WindowGenerator.h"

namespace Tavrin
{

SpectrumAccumulator<double>::SpectrumAccumulator (int windowSize, int windowKind)
    : BufferedAccumulator<double, double*> (windowSize, hop)
    , size (windowSize)
    , sum (static_cast<std::size_t> (windowSize + 2), 0.0)
    , analysisWindow (static_cast<std::size_t> (windowSize), 0.0)
{
    makeWindow (analysisWindow.data(), size, windowKind);
    double total = 0.0;
    for (double w : analysisWindow)
        total += w;
    // Makes up for the level the window takes away: a window with mean 0.5 gives 2. A sum that is
    // not positive leaves the level unchanged.
    amplitudeCorrection = total > 0.0 ? size / total : 1.0;
    fft.init (static_cast<std::size_t> (size));
}

void SpectrumAccumulator<double>::clearAccumulation() noexcept { std::fill (sum.begin(), sum.end(), 0.0); }

void SpectrumAccumulator<double>::accumulate (const double* values, int count)
{
    if (count != size || fft.size() != static_cast<std::size_t> (size))
        return;
    double* x = fft.signal();
    for (int j = 0; j < size; ++j)
        x[j] = values[j] * analysisWindow[j];
    fft.forward();
    const double* X = fft.spectrum();
    // Only even slots are written, so the odd ones keep their 0. With size 2048, k ends at 1024
    // and fills slot 2048 of 2050.
    for (int k = 0; k <= size / 2; ++k)
        sum[2 * k] += std::hypot (X[2 * k], X[2 * k + 1]) * amplitudeCorrection;
}

int SpectrumAccumulator<double>::getAverage (double* output) const noexcept
{
    const uint64_t frames = getFrameCount();
    if (frames == 0)
    {
        std::fill (output, output + size + 2, 0.0);
        return 0;
    }
    for (int i = 0; i < size + 2; ++i)
        output[i] = sum[i] / static_cast<double> (frames);
    return size + 2;
}

} // namespace Tavrin
