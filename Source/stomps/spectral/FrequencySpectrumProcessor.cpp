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
    // Quarters past halves of 4096 points, halves otherwise; the whole transform where the
    // pieces cannot be set up.
    for (const int p : { 4, 2 })
    {
        if (p == 4 && F <= 8192)
            continue;
        bool ready = F % (2 * p) == 0 && F >= 4 * p;
        for (int r = 0; r < 4; ++r)
            ready = transforms[r].init (ready && r < p ? static_cast<std::size_t> (F / p) : 0) && ready;
        ready = inverseOutput.init (ready ? static_cast<std::size_t> (F / p) : 0) && ready;
        if (ready)
        {
            pieces = p;
            break;
        }
    }
    if (pieces == 0)
    {
        fft.init (static_cast<std::size_t> (F));
        work.assign (static_cast<std::size_t> (F), T (0));
    }
    else
    {
        if (pieces == 4)
            for (auto& spectrum : halfSpectra)
                spectrum.assign (static_cast<std::size_t> (2 * (F / 4 + 1)), T (0));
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
    pieces = other.pieces;
    // The pieces' buffers carry a frame in work from step to step: copy them whole.
    for (int r = 0; r < 4; ++r)
    {
        const auto& theirs = other.transforms[r];
        auto& mine = transforms[r];
        const std::size_t n = pieces != 0 ? theirs.size() : 0;
        if (! mine.init (n))
            pieces = 0;
        else if (n > 0)
        {
            std::copy (theirs.signal(), theirs.signal() + n, mine.signal());
            std::copy (theirs.spectrum(), theirs.spectrum() + 2 * theirs.numBins(), mine.spectrum());
        }
    }
    if (pieces != 0 && ! inverseOutput.init (static_cast<std::size_t> (F / pieces)))
        pieces = 0;
    if (pieces == 0)
    {
        for (auto& t : transforms)
            t.init (0);
        inverseOutput.init (0);
    }
    halfSpectra[0] = other.halfSpectra[0];
    halfSpectra[1] = other.halfSpectra[1];
    fft.init (pieces != 0 ? 0 : static_cast<std::size_t> (F));
    // Pieces that could not be set up here leave the whole transform, which needs its buffer.
    if (pieces == 0 && work.size() != static_cast<std::size_t> (F))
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
void FrequencySpectrumProcessor<T>::loadPiece (int piece)
{
    // The windowed frame's samples r, r + P, ...; the padding beyond stays zero (the inverses
    // go to a buffer of their own).
    const T* frame = overlapAdd.getFrame();
    const T* window = analysisWindow.data();
    const int P = pieces;
    auto& transform = transforms[piece];
    T* x = transform.signal();
    for (int j = 0; piece + P * j < N; ++j)
        x[j] = frame[piece + P * j] * window[piece + P * j];
    transform.forward();
}

template <typename T>
T* FrequencySpectrumProcessor<T>::halfSpectrum (int half) noexcept
{
    return pieces == 4 ? halfSpectra[half].data() : transforms[half].spectrum();
}

template <typename T>
void FrequencySpectrumProcessor<T>::loadHalf (int half, bool combined)
{
    // A half's quarters are its own even and odd samples.
    loadPiece (half);
    if (pieces != 4)
        return;
    loadPiece (half + 2);
    if (combined)
        combineHalf (half, 0, F / 8 + 1);
}

template <typename T>
void FrequencySpectrumProcessor<T>::combineHalf (int half, int begin, int end)
{
    T* X = halfSpectrum (half);
    combine<2> (transforms[half].spectrum(), transforms[half + 2].spectrum(), F / 2, X, X + 1, begin, end);
}

template <typename T>
void FrequencySpectrumProcessor<T>::combineWithSecondHalf (int from, int to)
{
    // The second half's butterflies k and F / 4 - k give the whole spectrum's butterflies of
    // the same numbers: run both a piece at a time, while that piece of the half is in cache.
    constexpr int piece = 256;
    const int middle = F / 8 + 1, butterflies = F / 4 + 1;
    T* re = inputSpectrum.re.data();
    T* im = inputSpectrum.im.data();
    for (int begin = from; begin < std::min (to, middle); begin += piece)
    {
        const int end = std::min ({ begin + piece, to, middle });
        combineHalf (1, begin, end);
        combine<1> (halfSpectrum (0), halfSpectrum (1), F, re, im, begin, end);
        combine<1> (halfSpectrum (0), halfSpectrum (1), F, re, im, std::max (end, butterflies - end),
                    butterflies - begin);
    }
}

template <typename T>
template <int stride>
void FrequencySpectrumProcessor<T>::combine (const T* E, const T* D, int length, T* re, T* im, int begin, int end)
{
    // The spectrum of `length` = L samples from those of its even (E) and odd (D) samples, in
    // butterflies k = begin .. end - 1 of 0 .. L/4: with t = W^k D[k], X[k] = E[k] + t and
    // X[L/2 - k] = conj (E[k] - t). X[k] goes to re[stride k] and im[stride k]; the imaginary
    // parts of E and D at 0 and L/4 count as 0.
    const int quarter = length / 4;
    const int step = F / length;
    const T* wRe = twiddleRe.data();
    const T* wIm = twiddleIm.data();
    if (begin == 0 && end > 0)
    {
        re[0] = E[0] + D[0];
        im[0] = 0;
        re[stride * 2 * quarter] = E[0] - D[0];
        im[stride * 2 * quarter] = 0;
    }
    const int last = std::min (end, quarter);
    for (int k = std::max (begin, 1); k < last; ++k)
    {
        const T cr = wRe[step * k], ci = wIm[step * k];
        const T er = E[2 * k], ei = E[2 * k + 1], dr = D[2 * k], di = D[2 * k + 1];
        const T tr = cr * dr - ci * di, ti = cr * di + ci * dr;
        re[stride * k] = er + tr;
        im[stride * k] = ei + ti;
        re[stride * (2 * quarter - k)] = er - tr;
        im[stride * (2 * quarter - k)] = ti - ei;
    }
    if (begin <= quarter && quarter < end)
    {
        re[stride * quarter] = E[2 * quarter];
        im[stride * quarter] = -D[2 * quarter];
    }
}

template <typename T>
template <int stride>
void FrequencySpectrumProcessor<T>::split (const T* re, const T* im, int length, T* E, T* D)
{
    // The even samples from Y[k] + Y[k + L/2], the odd ones from (Y[k] - Y[k + L/2]) W^-k,
    // with Y[k + L/2] the conjugate of Y[L/2 - k] (L = length, Y[k] at re[stride k] and
    // im[stride k]); the imaginary parts at 0 and L/2 count as 0. Each comes out twice over.
    const int quarter = length / 4;
    const int step = F / length;
    const T* wRe = twiddleRe.data();
    const T* wIm = twiddleIm.data();
    E[0] = re[0] + re[stride * 2 * quarter];
    D[0] = re[0] - re[stride * 2 * quarter];
    for (int k = 1; k < quarter; ++k)
    {
        const int m = 2 * quarter - k;
        const T ar = re[stride * k], ai = im[stride * k];
        const T br = re[stride * m], bi = -im[stride * m];
        const T dr = ar - br, di = ai - bi;
        const T wr = wRe[step * k], wi = wIm[step * k];
        E[2 * k] = ar + br;
        E[2 * k + 1] = ai + bi;
        D[2 * k] = dr * wr + di * wi;
        D[2 * k + 1] = di * wr - dr * wi;
    }
    // At L/4 W^-k is i and Y[L/4 + L/2] is the conjugate of Y[L/4].
    E[2 * quarter] = T (2) * re[stride * quarter];
    D[2 * quarter] = T (-2) * im[stride * quarter];
    E[1] = D[1] = 0;
    E[2 * quarter + 1] = D[2 * quarter + 1] = 0;
}

template <typename T>
void FrequencySpectrumProcessor<T>::unloadPiece (int piece, T* y)
{
    // Only the frame's N samples of the F / P the inverse gives are used; the splits doubled
    // the spectrum at each level.
    T* x = inverseOutput.signal();
    transforms[piece].inverse (x);
    const int P = pieces;
    const T scale = T (1) / static_cast<T> (F / P);
    const T share = T (1) / static_cast<T> (P);
    const T* window = synthesisWindow.data();
    for (int j = 0; piece + P * j < N; ++j)
        y[piece + P * j] = (share * (x[j] * scale)) * (outputGain * window[piece + P * j]);
}

template <typename T>
void FrequencySpectrumProcessor<T>::splitHalf (int half)
{
    // A half's spectrum into its quarters' (with halves it is the piece's own already).
    if (pieces != 4)
        return;
    const T* X = halfSpectrum (half);
    split<2> (X, X + 1, F / 2, transforms[half].spectrum(), transforms[half + 2].spectrum());
}

template <typename T>
void FrequencySpectrumProcessor<T>::unloadHalf (int half, T* y)
{
    unloadPiece (half, y);
    if (pieces == 4)
        unloadPiece (half + 2, y);
}

template <typename T>
void FrequencySpectrumProcessor<T>::runStep (int step)
{
    ++stepsTaken;
    const int spectrumSteps = getSpectrumSteps();
    T* y = overlapAdd.getSynthesis();
    if (pieces == 0)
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
    // the second forward step and the first spectrum step (with quarters, so is the second
    // half's own combination, piece by piece with the whole's), and the split for
    // the inverse closes the last spectrum step, whose own work is light (with quarters, the
    // second half's split too: the last step also adds the frame up and takes the next in).
    const int butterflies = F / 4 + 1;
    const int cut = pieces == 4 ? 0 : butterflies / 2;
    if (step == 0)
        loadHalf (0);
    else if (step == 1)
    {
        loadHalf (1, false);
        if (pieces == 4)
            combineWithSecondHalf (0, F / 32);
        else
            combine<1> (halfSpectrum (0), halfSpectrum (1), F, inputSpectrum.re.data(), inputSpectrum.im.data(), 0,
                        cut);
    }
    else if (step < 2 + spectrumSteps)
    {
        if (step == 2 && pieces == 4)
            combineWithSecondHalf (F / 32, F / 8 + 1);
        else if (step == 2)
            combine<1> (halfSpectrum (0), halfSpectrum (1), F, inputSpectrum.re.data(), inputSpectrum.im.data(), cut,
                        butterflies);
        processSpectrumStep (step - 2, inputSpectrum, outputSpectrum, numBins);
        if (step == 1 + spectrumSteps)
        {
            split<1> (outputSpectrum.re.data(), outputSpectrum.im.data(), F, halfSpectrum (0), halfSpectrum (1));
            splitHalf (1);
        }
    }
    else if (step == 2 + spectrumSteps)
    {
        splitHalf (0);
        unloadHalf (0, y);
    }
    else
    {
        unloadHalf (1, y);
        overlapAdd.overlapAdd (y, pendingOutput.data());
    }
}

template class FrequencySpectrumProcessor<double>;

} // namespace Tavrin
