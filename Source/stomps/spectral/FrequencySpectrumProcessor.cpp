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
    if (step == 0)
    {
        const T* frame = overlapAdd.getFrame();
        for (int i = 0; i < N; ++i)
            work[static_cast<std::size_t> (i)] = frame[i] * analysisWindow[static_cast<std::size_t> (i)];
        std::fill (work.begin() + N, work.end(), T (0));
        fft.forwardComplex (work.data(), inputSpectrum.re.data(), inputSpectrum.im.data());
    }
    else if (step <= getSpectrumSteps())
    {
        processSpectrumStep (step - 1, inputSpectrum, outputSpectrum, numBins);
    }
    else
    {
        T* y = overlapAdd.getSynthesis();
        fft.inverseComplex (y, outputSpectrum.re.data(), outputSpectrum.im.data());
        for (int i = 0; i < N; ++i)
            y[i] *= outputGain * synthesisWindow[static_cast<std::size_t> (i)];
        overlapAdd.overlapAdd (y, pendingOutput.data());
    }
}

template class FrequencySpectrumProcessor<double>;

} // namespace Tavrin
