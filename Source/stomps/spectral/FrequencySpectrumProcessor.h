#pragma once

#include <cstdint>

#include "dsp/fft/FFTWRealTransform.h"
#include "dsp/fft/OouraFFTProcessor.h"
#include "stomps/spectral/SpectralBuffers.h"

namespace Tavrin
{

// A short-time Fourier transform engine: the stream is cut into hops of H samples, each hop
// moves a frame of N samples on, the windowed frame (zero-padded to F = Z N) is transformed,
// a subclass works on its spectrum, and the windowed inverse is overlap-added back into the
// stream. A frame's work is spread over the hop after it: its steps (transform, the spectrum
// operation's steps, inverse) run as the next chunk fills, so that no block carries a whole
// frame at high rates and small blocks, and its output leaves when that chunk is in. The
// output is the processed input N + H - 1 samples later for every block size (N - H for the
// frame, H - 1 for the hop queue, H for the frame's work).
//
// The sizes scale with the rate: e = trunc(fs / 44100) (at least 1) multiplies N and H, and so
// F, whose resolution in Hz then stays the same.
template <typename T>
class FrequencySpectrumProcessor
{
public:
    struct Spectrum
    {
        SampleVector<T> re, im;
        int length = 0;
        void resize (int bins)
        {
            re.assign (static_cast<std::size_t> (bins), T (0));
            im.assign (static_cast<std::size_t> (bins), T (0));
            length = bins;
        }
    };

    FrequencySpectrumProcessor (int frameSize, int hopSize, int padding, float sampleRate);
    virtual ~FrequencySpectrumProcessor() = default;

    // Copies every setting, array and stream state (allocates as needed; not on the audio thread).
    FrequencySpectrumProcessor& operator= (const FrequencySpectrumProcessor& other);
    FrequencySpectrumProcessor (const FrequencySpectrumProcessor&) = delete;

    // The stream operation; in and out may be the same buffer. Allocates nothing.
    void processBlock (const T* in, T* out, int n);
    // Clears the stream: hop queue, frame, synthesis buffer, accumulator, then onReset.
    void reset();
    // The stream works in place whatever the block size; subclasses may size their own buffers.
    void setMaximumBlockSize (int n) { onBlockSizeChanged (n); }

    int getFrameSize() const noexcept { return N; }
    int getHopSize() const noexcept { return H; }
    int getPadding() const noexcept { return Z; }
    int getTransformSize() const noexcept { return F; }
    int getNumBins() const noexcept { return numBins; }
    int getOverlap() const noexcept { return O; }
    int getRateMultiplier() const noexcept { return rateMultiplier; }
    float getSampleRate() const noexcept { return sampleRate; }
    // In samples: what processBlock adds between input and output.
    int getLatency() const noexcept { return N + converter.getLatency(); }
    // The steps of one frame's work (two per transform, the spectrum operation's between), and
    // how many have run since construction (for tests).
    int getFrameSteps() const { return 4 + getSpectrumSteps(); }
    std::uint64_t getStepsTaken() const noexcept { return stepsTaken; }
    const T* getAnalysisWindow() const noexcept { return analysisWindow.data(); }
    const T* getSynthesisWindow() const noexcept { return synthesisWindow.data(); }

protected:
    virtual void onInputChunk (T* chunk, int size) {}
    virtual void processSpectrum (Spectrum& input, Spectrum& output, int bins) = 0;
    // The spectrum operation in steps run in order, one frame's between its transforms; an
    // operation that does not split runs whole in its one step.
    virtual int getSpectrumSteps() const { return 1; }
    virtual void processSpectrumStep (int step, Spectrum& input, Spectrum& output, int bins)
    {
        if (step == 0)
            processSpectrum (input, output, bins);
    }
    virtual void onOutputChunk (T* chunk, int size) {}
    virtual void onBlockSizeChanged (int blockSize) {}
    virtual void onReset() {}
    virtual void prepare() {}

    void processChunk (T* chunk);
    void advanceFrame (int filled);
    void runStep (int step);
    void loadPiece (int piece);
    void loadHalf (int half, bool combined = true);
    void combineHalf (int half, int begin, int end);
    void combineWithSecondHalf (int from, int to);
    T* halfSpectrum (int half) noexcept;
    template <int stride>
    void combine (const T* E, const T* D, int length, T* re, T* im, int begin, int end);
    template <int stride>
    void split (const T* re, const T* im, int length, T* E, T* D);
    void unloadPiece (int piece, T* y);
    void splitHalf (int half);
    void unloadHalf (int half, T* y);

    FixedSizeBufferConverter<T> converter;
    OverlapAddBuffer<T> overlapAdd;
    OouraFFTProcessor fft;
    float sampleRate;
    int rateMultiplier = 1;
    int N, H, Z, F, O, numBins;
    bool normalise = true;
    SampleVector<T> work;
    SampleVector<T> analysisWindow, synthesisWindow;
    Spectrum inputSpectrum, outputSpectrum;
    int analysisKind = 10, synthesisKind = 10;
    float analysisScale = 1.0f, synthesisScale = 1.0f;
    T outputGain = 1;
    // Each transform of F points runs as P = 2 or 4 of F / P (piece r the samples r, r + P, ...;
    // going back, from the spectrum's split into the pieces' spectra), each half of them (the
    // even or the odd samples) in a step of its own; for F a multiple of 2 P. Quarters where a
    // half would be past 4096 points: there a half costs more than its two quarters and the
    // extra combination. The pieces are worked in the transforms' own buffers: the frame is
    // windowed straight into them and their spectra are read and written in place.
    int pieces = 0; // 0: one transform of F points, undivided
    FFTWRealTransform<T> transforms[4];
    // The pieces' inverses land in its signal, one after the other, so that theirs keep the
    // zero padding the forward transforms read.
    FFTWRealTransform<T> inverseOutput;
    SampleVector<T> halfSpectra[2];       // with quarters: the even and odd samples' spectra, interleaved
    SampleVector<T> twiddleRe, twiddleIm; // e^(-2 pi i k / F), k = 0 .. F / 2
    SampleVector<T> pendingOutput;        // the last frame's H output samples, due when the next chunk is in
    int stepsDone = 0;                    // of the frame in work
    bool framePending = false;
    std::uint64_t stepsTaken = 0;
};

extern template class FrequencySpectrumProcessor<double>;

} // namespace Tavrin
