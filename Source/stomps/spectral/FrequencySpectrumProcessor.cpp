#include "stomps/spectral/FrequencySpectrumProcessor.h"

#include <algorithm>
#include <cmath>

#include "stomps/spectral/WindowGenerator.h"

namespace Tavrin
{

template <typename T>
FrequencySpectrumProcessor<T>::FrequencySpectrumProcessor (int frameSize, int hopSize, int padding, float rate)
    : sampleRate (rate)
{
    rateMultiplier = std::max (1, static_cast<int> (rate / 44100.0f));
    N = std::max (2, frameSize) * rateMultiplier;
    H = std::clamp (hopSize * rateMultiplier, 1, N);
    // The padding does not grow with the rate: F = Z0 N0 e, not Z0 N0 e^2.
    Z = std::max (1, padding);
    F = Z * N;
    numBins = F / 2 + 1;
    O = N / H;

    fft.init (static_cast<std::size_t> (F));
    converter.setChunkSize (H);
    overlapAdd.setSize (N, H, Z);
    work.assign (static_cast<std::size_t> (F), T (0));
    analysisWindow.assign (static_cast<std::size_t> (N), T (0));
    synthesisWindow.assign (static_cast<std::size_t> (N), T (0));
    makeScaledWindow (analysisWindow.data(), N, analysisKind, analysisScale);
    makeScaledWindow (synthesisWindow.data(), N, synthesisKind, synthesisScale);
    inputSpectrum.resize (numBins);
    outputSpectrum.resize (numBins);
    pendingOutput.assign (static_cast<std::size_t> (H), T (0));
    halves = F % 4 == 0 && F >= 8;
    if (halves)
    {
        halfFft.init (static_cast<std::size_t> (F / 2));
        half.assign (static_cast<std::size_t> (F / 2), T (0));
        twiddleRe.assign (static_cast<std::size_t> (F / 2 + 1), T (0));
        twiddleIm.assign (static_cast<std::size_t> (F / 2 + 1), T (0));
        for (int k = 0; k <= F / 2; ++k)
        {
            const double angle = 6.283185307179586 * static_cast<double> (k) / static_cast<double> (F);
            twiddleRe[static_cast<std::size_t> (k)] = static_cast<T> (std::cos (angle));
            twiddleIm[static_cast<std::size_t> (k)] = static_cast<T> (-std::sin (angle));
        }
        twiddleRe[static_cast<std::size_t> (F / 4)] = 0;
        twiddleIm[static_cast<std::size_t> (F / 4)] = -1;
        twiddleRe[static_cast<std::size_t> (F / 2)] = -1;
        twiddleIm[static_cast<std::size_t> (F / 2)] = 0;
        evenSpectrum.resize (F / 4 + 1);
        oddSpectrum.resize (F / 4 + 1);
    }

    if (normalise)
    {
        // Make the overlapped window products sum to 1 everywhere.
        for (int k = 0; k < H; ++k)
        {
            T sum = 0;
            for (int m = 0; m < O; ++m)
                sum += analysisWindow[static_cast<std::size_t> (k + m * H)]
                       * synthesisWindow[static_cast<std::size_t> (k + m * H)];
            const T scale = sum > T (1e-12) ? T (1) / sum : T (0);
            for (int m = 0; k + m * H < N; ++m)
                synthesisWindow[static_cast<std::size_t> (k + m * H)] *= scale;
        }
        outputGain = 1;
    }
    else
    {
        outputGain = T (2) * static_cast<T> (H) / static_cast<T> (N);
    }
}

template <typename T>
FrequencySpectrumProcessor<T>& FrequencySpectrumProcessor<T>::operator= (const FrequencySpectrumProcessor& other)
{
    if (this == &other)
        return *this;
    converter = other.converter;
    overlapAdd = other.overlapAdd;
    fft.init (static_cast<std::size_t> (other.F));
    sampleRate = other.sampleRate;
    rateMultiplier = other.rateMultiplier;
    N = other.N;
    H = other.H;
    Z = other.Z;
    F = other.F;
    O = other.O;
    numBins = other.numBins;
    normalise = other.normalise;
    work = other.work;
    analysisWindow = other.analysisWindow;
    synthesisWindow = other.synthesisWindow;
    inputSpectrum = other.inputSpectrum;
    outputSpectrum = other.outputSpectrum;
    analysisKind = other.analysisKind;
    synthesisKind = other.synthesisKind;
    analysisScale = other.analysisScale;
    synthesisScale = other.synthesisScale;
    outputGain = other.outputGain;
    halves = other.halves;
    if (halves)
        halfFft.init (static_cast<std::size_t> (other.F / 2));
    half = other.half;
    twiddleRe = other.twiddleRe;
    twiddleIm = other.twiddleIm;
    evenSpectrum = other.evenSpectrum;
    oddSpectrum = other.oddSpectrum;
    pendingOutput = other.pendingOutput;
    stepsDone = other.stepsDone;
    framePending = other.framePending;
    return *this;
}

template <typename T>
void FrequencySpectrumProcessor<T>::reset()
{
    converter.reset();
    overlapAdd.reset();
    std::fill (pendingOutput.begin(), pendingOutput.end(), T (0));
    stepsDone = 0;
    framePending = false;
    onReset();
}

template <typename T>
void FrequencySpectrumProcessor<T>::processBlock (const T* in, T* out, int n)
{
    converter.processBlock (
        in, out, n, [this] (T* chunk) { processChunk (chunk); }, [this] (int filled) { advanceFrame (filled); });
}

template <typename T>
void FrequencySpectrumProcessor<T>::advanceFrame (int filled)
{
    // Step k of S is due once k / S of the next chunk is in.
    if (! framePending)
        return;
    const int due = static_cast<int> (static_cast<std::int64_t> (filled) * getFrameSteps() / H);
    while (stepsDone < due)
        runStep (stepsDone++);
}

template <typename T>
void FrequencySpectrumProcessor<T>::processChunk (T* chunk)
{
    if (framePending)
        for (const int steps = getFrameSteps(); stepsDone < steps;)
            runStep (stepsDone++);
    onInputChunk (chunk, H);
    overlapAdd.pushChunk (chunk);
    std::copy (pendingOutput.begin(), pendingOutput.begin() + H, chunk);
    framePending = true;
    stepsDone = 0;
    onOutputChunk (chunk, H);
}

template <typename T>
void FrequencySpectrumProcessor<T>::runStep (int step)
{
    ++stepsTaken;
    const int spectrumSteps = getSpectrumSteps();
    const int quarter = F / 4;
    T* y = overlapAdd.getSynthesis();
    if (step == 0)
    {
        const T* frame = overlapAdd.getFrame();
        for (int i = 0; i < N; ++i)
            work[static_cast<std::size_t> (i)] = frame[i] * analysisWindow[static_cast<std::size_t> (i)];
        std::fill (work.begin() + N, work.end(), T (0));
        if (! halves)
        {
            fft.forwardComplex (work.data(), inputSpectrum.re.data(), inputSpectrum.im.data());
            return;
        }
        for (int j = 0; j < 2 * quarter; ++j)
            half[static_cast<std::size_t> (j)] = work[static_cast<std::size_t> (2 * j)];
        halfFft.forwardComplex (half.data(), evenSpectrum.re.data(), evenSpectrum.im.data());
    }
    else if (step == 1)
    {
        if (! halves)
            return;
        for (int j = 0; j < 2 * quarter; ++j)
            half[static_cast<std::size_t> (j)] = work[static_cast<std::size_t> (2 * j + 1)];
        halfFft.forwardComplex (half.data(), oddSpectrum.re.data(), oddSpectrum.im.data());
        // X[k] = E[k] + W^k O[k], the half spectra conjugated past F / 4.
        for (int k = 0; k <= 2 * quarter; ++k)
        {
            const bool mirrored = k > quarter;
            const auto m = static_cast<std::size_t> (mirrored ? 2 * quarter - k : k);
            const T er = evenSpectrum.re[m], ei = mirrored ? -evenSpectrum.im[m] : evenSpectrum.im[m];
            const T odr = oddSpectrum.re[m], odi = mirrored ? -oddSpectrum.im[m] : oddSpectrum.im[m];
            const T wr = twiddleRe[static_cast<std::size_t> (k)], wi = twiddleIm[static_cast<std::size_t> (k)];
            inputSpectrum.re[static_cast<std::size_t> (k)] = er + (wr * odr - wi * odi);
            inputSpectrum.im[static_cast<std::size_t> (k)] = ei + (wr * odi + wi * odr);
        }
        inputSpectrum.im[0] = 0;
        inputSpectrum.im[static_cast<std::size_t> (2 * quarter)] = 0;
    }
    else if (step < 2 + spectrumSteps)
    {
        processSpectrumStep (step - 2, inputSpectrum, outputSpectrum, numBins);
    }
    else if (step == 2 + spectrumSteps)
    {
        if (! halves)
            return;
        // The even samples from Y[k] + Y[k + F/2], the odd ones from (Y[k] - Y[k + F/2]) W^-k,
        // with Y[k + F/2] the conjugate of Y[F/2 - k]; the imaginary parts at 0 and F/2 count as 0.
        const T* re = outputSpectrum.re.data();
        const T* im = outputSpectrum.im.data();
        for (int k = 0; k <= quarter; ++k)
        {
            const int m = 2 * quarter - k;
            const T ar = re[k], ai = k == 0 ? T (0) : im[k];
            const T br = re[m], bi = m == 2 * quarter ? T (0) : -im[m];
            const T dr = ar - br, di = ai - bi;
            const T wr = twiddleRe[static_cast<std::size_t> (k)], wi = twiddleIm[static_cast<std::size_t> (k)];
            evenSpectrum.re[static_cast<std::size_t> (k)] = ar + br;
            evenSpectrum.im[static_cast<std::size_t> (k)] = ai + bi;
            oddSpectrum.re[static_cast<std::size_t> (k)] = dr * wr + di * wi;
            oddSpectrum.im[static_cast<std::size_t> (k)] = di * wr - dr * wi;
        }
        halfFft.inverseComplex (half.data(), evenSpectrum.re.data(), evenSpectrum.im.data());
        for (int j = 0; 2 * j < N; ++j)
            y[2 * j] = T (0.5) * half[static_cast<std::size_t> (j)];
    }
    else
    {
        if (halves)
        {
            halfFft.inverseComplex (half.data(), oddSpectrum.re.data(), oddSpectrum.im.data());
            for (int j = 0; 2 * j + 1 < N; ++j)
                y[2 * j + 1] = T (0.5) * half[static_cast<std::size_t> (j)];
        }
        else
        {
            fft.inverseComplex (y, outputSpectrum.re.data(), outputSpectrum.im.data());
        }
        for (int i = 0; i < N; ++i)
            y[i] *= outputGain * synthesisWindow[static_cast<std::size_t> (i)];
        overlapAdd.overlapAdd (y, pendingOutput.data());
    }
}

template class FrequencySpectrumProcessor<double>;

} // namespace Tavrin
