/*
 * Rebuilds an IR at a new rate from its magnitude response alone, through two transforms that may
 * differ in length. The input's magnitudes become a symmetric zero-phase pulse, that pulse goes
 * through the rate converter, and the magnitudes of the result get a minimum phase computed from
 * their logarithm. The input's phase is lost at the first step, so neither its delay nor its
 * polarity survives.
 */
#include "cabinet/convolver/MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cabinet/convolver/FFTConvolver.h"
#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

namespace
{
bool isPowerOfTwo (int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

// The magnitude spectrum of x (n samples, n a power of two) into re (im zeroed).
void magnitudeSpectrum (FFTWRealTransform<double>& fft, const double* x, std::vector<double>& re,
                        std::vector<double>& im)
{
    const int bins = static_cast<int> (fft.numBins());
    re.resize (static_cast<std::size_t> (bins));
    im.resize (static_cast<std::size_t> (bins));
    forwardToSplit (fft, x, re.data(), im.data());
    for (int k = 0; k < bins; ++k)
    {
        re[k] = std::hypot (re[k], im[k]);
        im[k] = 0.0;
    }
}
} // namespace

bool makeMinimumPhaseSpectrum (double* re, double* im, int n, double floorDb)
{
    if (n < 4 || ! isPowerOfTwo (n))
        return false;
    const int bins = n / 2 + 1;
    std::vector<double> magnitude (static_cast<std::size_t> (bins)), logMagnitude (magnitude.size());
    double peak = 0.0, sum = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        magnitude[k] = std::hypot (re[k], im[k]);
        peak = std::max (peak, magnitude[k]);
        sum += magnitude[k];
    }
    if (! (peak > 0.0) || ! std::isfinite (peak))
    {
        std::fill (re, re + bins, 0.0);
        std::fill (im, im + bins, 0.0);
        return true;
    }
    // n + 2 is twice the bin count, so bin 0 enters the logarithm as half the average magnitude:
    // for n = 8 the sum of 5 bins is divided by 10.
    const double mean = sum / (n + 2);
    // With a peak of 1 and 96 dB the floor is about 1.6e-5. It keeps empty bins from giving the
    // logarithm of zero.
    const double floor = std::pow (10.0, (20.0 * std::log10 (peak) - floorDb) * 0.05);
    for (int k = 0; k < bins; ++k)
        logMagnitude[k] = std::log (k == 0 ? std::max (mean, floor) : std::max (magnitude[k], floor));

    FFTWRealTransform<double> fft;
    fft.init (static_cast<std::size_t> (n));
    std::vector<double> cepstrum (static_cast<std::size_t> (n)), zeros (static_cast<std::size_t> (bins), 0.0);
    inverseFromSplit (fft, cepstrum.data(), logMagnitude.data(), zeros.data(), 1.0 / n);

    // Fold: the anticausal half changes sign, so its transform keeps only the phase.
    cepstrum[n / 2] = 0.0;
    // For n = 8 entries 5 to 7 change sign and 1 to 3 stay, an odd sequence whose transform is
    // imaginary. Entry 0 adds only to the real part a, which is not used.
    for (int j = n / 2 + 1; j < n; ++j)
        cepstrum[j] = -cepstrum[j];
    std::vector<double> a (static_cast<std::size_t> (bins)), phase (a.size());
    forwardToSplit (fft, cepstrum.data(), a.data(), phase.data());

    re[0] = im[0] = 0.0;
    for (int k = 1; k < bins; ++k)
    {
        // These are the measured magnitudes without the floor, so an empty bin stays empty.
        re[k] = magnitude[k] * std::cos (phase[k]);
        im[k] = magnitude[k] * std::sin (phase[k]);
    }
    return true;
}

bool resampleImpulseResponseMinimumPhase (const float* input, int inputLength, float* output, int outputLength,
                                          float sourceRate, float targetRate)
{
    if (output == nullptr || outputLength <= 0)
        return false;
    // Zeroed first, so that each failure below leaves silence.
    std::memset (output, 0, static_cast<std::size_t> (outputLength) * sizeof (float));
    if (input == nullptr || inputLength <= 0 || ! (sourceRate > 0.0f) || ! (targetRate > 0.0f)
        || ! std::isfinite (sourceRate) || ! std::isfinite (targetRate))
        return false;

    // Zero-phase version of the input, its symmetric pulse moved to the middle.
    const int n = std::max (4, FFTConvolver<float, InstructionSet::Vector128>::nextPowerOfTwo (inputLength));
    FFTWRealTransform<double> fft;
    if (! fft.init (static_cast<std::size_t> (n)))
        return false;
    std::vector<double> x (static_cast<std::size_t> (n), 0.0), re, im;
    std::copy (input, input + inputLength, x.begin());
    magnitudeSpectrum (fft, x.data(), re, im);
    inverseFromSplit (fft, x.data(), re.data(), im.data(), 1.0 / n);
    // The inverse transform leaves the pulse wrapped around both ends, which the converter would
    // see as two separate halves. For n = 8 sample 0 moves to index 4.
    std::rotate (x.begin(), x.begin() + (n - n / 2), x.end());

    const double ratio = static_cast<double> (targetRate) / sourceRate;
    // For 1000 samples from 44.1 to 48 kHz, n is 1024 and 1024 * 1.088 rounds up to 1115, so m is
    // 2048, room for the whole converted pulse.
    const int m = std::max (4, FFTConvolver<float, InstructionSet::Vector128>::nextPowerOfTwo (
                                   static_cast<int> (std::ceil (std::max<double> (n, outputLength / ratio) * ratio))));
    std::vector<float> pulse (x.begin(), x.end()), converted (static_cast<std::size_t> (m));
    if (! resampleImpulseResponse (pulse.data(), n, converted.data(), m, sourceRate, targetRate))
        return false;

    FFTWRealTransform<double> big;
    if (! big.init (static_cast<std::size_t> (m)))
        return false;
    std::vector<double> y (converted.begin(), converted.end());
    magnitudeSpectrum (big, y.data(), re, im);
    makeMinimumPhaseSpectrum (re.data(), im.data(), m, 96.0);
    inverseFromSplit (big, y.data(), re.data(), im.data(), 1.0 / m);
    // Minimum phase gathers the energy at the start, so cutting at outputLength drops the tail.
    for (int i = 0; i < std::min (outputLength, m); ++i)
        output[i] = static_cast<float> (y[i]);
    return true;
}

} // namespace Tavrin
