#include "stomps/spectral/FrequencySpectrumProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

    converter.setChunkSize (H);
    overlapAdd.setSize (N, H, Z);
    analysisWindow.assign (static_cast<std::size_t> (N), T (0));
    synthesisWindow.assign (static_cast<std::size_t> (N), T (0));
    makeScaledWindow (analysisWindow.data(), N, analysisKind, analysisScale);
    makeScaledWindow (synthesisWindow.data(), N, synthesisKind, synthesisScale);
    inputSpectrum.resize (numBins);
    outputSpectrum.resize (numBins);
    pendingOutput.assign (static_cast<std::size_t> (H), T (0));
    halves = F % 4 == 0 && F >= 8 && evenTransform.init (static_cast<std::size_t> (F / 2))
             && oddTransform.init (static_cast<std::size_t> (F / 2));
    if (! halves)
    {
        fft.init (static_cast<std::size_t> (F));
        work.assign (static_cast<std::size_t> (F), T (0));
    }
    else
    {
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
    // The halves' buffers carry a frame in work from step to step: copy them whole.
    for (auto [mine, theirs] :
         { std::pair { &evenTransform, &other.evenTransform }, std::pair { &oddTransform, &other.oddTransform } })
    {
        const std::size_t n = halves ? theirs->size() : 0;
        if (! mine->init (n))
            halves = false;
        else if (n > 0)
        {
            std::copy (theirs->signal(), theirs->signal() + n, mine->signal());
            std::copy (theirs->spectrum(), theirs->spectrum() + 2 * theirs->numBins(), mine->spectrum());
        }
    }
    fft.init (halves ? 0 : static_cast<std::size_t> (F));
    // Halves that could not be set up here leave the whole transform, which needs its buffer.
    if (! halves && work.size() != static_cast<std::size_t> (F))
        work.assign (static_cast<std::size_t> (F), T (0));
    twiddleRe = other.twiddleRe;
    twiddleIm = other.twiddleIm;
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
void FrequencySpectrumProcessor<T>::loadHalf (FFTWRealTransform<T>& transform, int first)
{
    // The windowed frame's samples first, first + 2, ...; the padding beyond is zero (an
    // inverse since has overwritten it).
    const T* frame = overlapAdd.getFrame();
    const T* window = analysisWindow.data();
    T* x = transform.signal();
    int j = 0;
    for (; first + 2 * j < N; ++j)
        x[j] = frame[first + 2 * j] * window[first + 2 * j];
    std::fill (x + j, x + F / 2, T (0));
    transform.forward();
}

template <typename T>
void FrequencySpectrumProcessor<T>::combineHalves (int begin, int end)
{
    // X[k] = E[k] + W^k O[k], the half spectra conjugated past F / 4; their imaginary parts at
    // 0 and F / 4 count as 0 (and turn to -0 where conjugated).
    const int quarter = F / 4;
    const T* E = evenTransform.spectrum();
    const T* D = oddTransform.spectrum();
    const T* wRe = twiddleRe.data();
    const T* wIm = twiddleIm.data();
    T* re = inputSpectrum.re.data();
    T* im = inputSpectrum.im.data();
    auto edge = [&] (int k)
    {
        const bool mirrored = k > quarter;
        const int m = mirrored ? 2 * quarter - k : k;
        const T zero = mirrored ? -T (0) : T (0);
        re[k] = E[2 * m] + (wRe[k] * D[2 * m] - wIm[k] * zero);
        im[k] = zero + (wRe[k] * zero + wIm[k] * D[2 * m]);
    };
    for (int k = std::max (begin, 1); k < std::min (end, quarter); ++k)
    {
        re[k] = E[2 * k] + (wRe[k] * D[2 * k] - wIm[k] * D[2 * k + 1]);
        im[k] = E[2 * k + 1] + (wRe[k] * D[2 * k + 1] + wIm[k] * D[2 * k]);
    }
    for (int k = std::max (begin, quarter + 1); k < std::min (end, 2 * quarter); ++k)
    {
        const int m = 2 * quarter - k;
        re[k] = E[2 * m] + (wRe[k] * D[2 * m] - wIm[k] * -D[2 * m + 1]);
        im[k] = -E[2 * m + 1] + (wRe[k] * -D[2 * m + 1] + wIm[k] * D[2 * m]);
    }
    for (const int k : { 0, quarter, 2 * quarter })
        if (begin <= k && k < end)
            edge (k);
    if (begin == 0)
        im[0] = 0;
    if (begin <= 2 * quarter && 2 * quarter < end)
        im[2 * quarter] = 0;
}

template <typename T>
void FrequencySpectrumProcessor<T>::splitForInverse()
{
    // The even samples from Y[k] + Y[k + F/2], the odd ones from (Y[k] - Y[k + F/2]) W^-k,
    // with Y[k + F/2] the conjugate of Y[F/2 - k]; the imaginary parts at 0 and F/2 count as 0.
    const int quarter = F / 4;
    const T* re = outputSpectrum.re.data();
    const T* im = outputSpectrum.im.data();
    T* E = evenTransform.spectrum();
    T* D = oddTransform.spectrum();
    for (int k = 0; k <= quarter; ++k)
    {
        const int m = 2 * quarter - k;
        const T ar = re[k], ai = k == 0 ? T (0) : im[k];
        const T br = re[m], bi = m == 2 * quarter ? T (0) : -im[m];
        const T dr = ar - br, di = ai - bi;
        const T wr = twiddleRe[static_cast<std::size_t> (k)], wi = twiddleIm[static_cast<std::size_t> (k)];
        E[2 * k] = ar + br;
        E[2 * k + 1] = ai + bi;
        D[2 * k] = dr * wr + di * wi;
        D[2 * k + 1] = di * wr - dr * wi;
    }
    E[1] = D[1] = 0;
    E[2 * quarter + 1] = D[2 * quarter + 1] = 0;
}

template <typename T>
void FrequencySpectrumProcessor<T>::unloadHalf (FFTWRealTransform<T>& transform, int first, T* y)
{
    // Only the frame's N samples of the F / 2 the inverse gives are used.
    transform.inverse();
    const T* x = transform.signal();
    const T scale = T (1) / static_cast<T> (F / 2);
    const T* window = synthesisWindow.data();
    for (int j = 0; first + 2 * j < N; ++j)
        y[first + 2 * j] = (T (0.5) * (x[j] * scale)) * (outputGain * window[first + 2 * j]);
}

template <typename T>
void FrequencySpectrumProcessor<T>::runStep (int step)
{
    ++stepsTaken;
    const int spectrumSteps = getSpectrumSteps();
    T* y = overlapAdd.getSynthesis();
    if (! halves)
    {
        // One transform each way, in the first and the last step.
        if (step == 0)
        {
            const T* frame = overlapAdd.getFrame();
            for (int i = 0; i < N; ++i)
                work[static_cast<std::size_t> (i)] = frame[i] * analysisWindow[static_cast<std::size_t> (i)];
            std::fill (work.begin() + N, work.end(), T (0));
            fft.forwardComplex (work.data(), inputSpectrum.re.data(), inputSpectrum.im.data());
        }
        else if (step >= 2 && step < 2 + spectrumSteps)
            processSpectrumStep (step - 2, inputSpectrum, outputSpectrum, numBins);
        else if (step == 3 + spectrumSteps)
        {
            fft.inverseComplex (y, outputSpectrum.re.data(), outputSpectrum.im.data());
            for (int i = 0; i < N; ++i)
                y[i] *= outputGain * synthesisWindow[static_cast<std::size_t> (i)];
            overlapAdd.overlapAdd (y, pendingOutput.data());
        }
        return;
    }
    // The steps' costs as even as they go: the combination of the forward halves is shared by
    // the second forward step and the first spectrum step, and the split for the inverse closes
    // the last spectrum step, whose own work is light.
    const int bins = numBins;
    if (step == 0)
        loadHalf (evenTransform, 0);
    else if (step == 1)
    {
        loadHalf (oddTransform, 1);
        combineHalves (0, bins / 2);
    }
    else if (step < 2 + spectrumSteps)
    {
        if (step == 2)
            combineHalves (bins / 2, bins);
        processSpectrumStep (step - 2, inputSpectrum, outputSpectrum, numBins);
        if (step == 1 + spectrumSteps)
            splitForInverse();
    }
    else if (step == 2 + spectrumSteps)
        unloadHalf (evenTransform, 0, y);
    else
    {
        unloadHalf (oddTransform, 1, y);
        overlapAdd.overlapAdd (y, pendingOutput.data());
    }
}

template class FrequencySpectrumProcessor<double>;

} // namespace Tavrin
