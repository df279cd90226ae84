// FFT time per forward + inverse pair for sizes 64 to 65536: the double-precision packed
// transform, the single-precision split back end and its convolution, and juce::dsp::FFT
// (real-only, float) when JUCE is available.

#include "dsp/fft/AudioFFT.h"
#include "dsp/fft/OouraFFTProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if KORVEL_BENCH_WITH_JUCE
#include <juce_dsp/juce_dsp.h>
#endif

namespace
{

// Times the transform back ends on one pattern: the transform, its input and its buffers are made
// once, then a lambda with the work of one call goes to measure, which owns the timed loop and the
// counters. Setup and allocation therefore stay out of the figures. Input comes from testSignal, a
// fixed sum of a sine and a cosine, so the back ends see the same values at the same n.
std::vector<float> testSignal (size_t n)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float> (std::sin (0.013 * double (i)) + 0.3 * std::cos (0.71 * double (i)));
    return x;
}

// Runs body once per iteration and reports the time per call and per point.
template <typename Body>
void measure (benchmark::State& state, size_t n, Body&& body)
{
    for (auto _ : state)
    {
        body();
        // Pairs with the DoNotOptimize in the lambdas: that lets the output pointer escape, and
        // this makes the compiler assume memory is read, so results must be written on every pass.
        benchmark::ClobberMemory();
    }
    // The rate is value x iterations / elapsed time, and kInvert turns it over. A value of 1 gives
    // seconds per call and a value of n seconds per point: 2 us per call at n = 1024 is about 1.95
    // ns per point.
    state.counters["time_per_pair"] =
        benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["time_per_point"] =
        benchmark::Counter (double (n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

size_t sizeOf (const benchmark::State& state) { return static_cast<size_t> (state.range (0)); }

void BM_OouraFFTProcessorPacked (benchmark::State& state)
{
    const size_t n = sizeOf (state);
    Tavrin::OouraFFTProcessor fft;
    fft.init (n);
    const auto x = testSignal (n);
    // n + 2 floats leave room for n / 2 + 1 re/im pairs: 66 at n = 64.
    std::vector<float> packed (n + 2), y (n);
    measure (state, n,
             [&]
             {
                 fft.forward (x.data(), packed.data());
                 fft.inverse (y.data(), packed.data());
                 benchmark::DoNotOptimize (y.data());
             });
}

void BM_OouraFFTProcessorComplexDouble (benchmark::State& state)
{
    const size_t n = sizeOf (state);
    Tavrin::OouraFFTProcessor fft;
    fft.init (n);
    const auto xf = testSignal (n);
    const std::vector<double> x (xf.begin(), xf.end());
    std::vector<double> re (n / 2 + 1), im (n / 2 + 1), y (n);
    measure (state, n,
             [&]
             {
                 fft.forwardComplex (x.data(), re.data(), im.data());
                 fft.inverseComplex (y.data(), re.data(), im.data());
                 benchmark::DoNotOptimize (y.data());
             });
}

void BM_PFFFTFFTSplit (benchmark::State& state)
{
    const size_t n = sizeOf (state);
    audiofft::PFFFTFFT fft;
    fft.init (n);
    const auto x = testSignal (n);
    std::vector<float> re (n / 2 + 1), im (n / 2 + 1), y (n);
    measure (state, n,
             [&]
             {
                 fft.fft (x.data(), re.data(), im.data());
                 fft.ifft (y.data(), re.data(), im.data());
                 benchmark::DoNotOptimize (y.data());
             });
}

// Two forward transforms and one inverse.
void BM_PFFFTFFTConvolve (benchmark::State& state)
{
    const size_t n = sizeOf (state);
    audiofft::PFFFTFFT fft;
    fft.init (n);
    const auto a = testSignal (n), b = testSignal (n);
    std::vector<float> out (n);
    // time_per_pair counts calls, so here it covers all three transforms of one convolution.
    measure (state, n,
             [&]
             {
                 fft.convolve (a.data(), b.data(), out.data());
                 benchmark::DoNotOptimize (out.data());
             });
}

#if KORVEL_BENCH_WITH_JUCE
void BM_JuceFFTRealOnly (benchmark::State& state)
{
    const size_t n = sizeOf (state);
    // JUCE takes the order, not the length: n = 4096 gives 12.
    juce::dsp::FFT fft (static_cast<int> (std::lround (std::log2 (double (n)))));
    const auto x = testSignal (n);
    std::vector<float> work (2 * n);
    measure (state, n,
             [&]
             {
                 // The JUCE transforms work in place, so the input has to be restored before each
                 // forward; this copy is part of the measured time.
                 std::copy (x.begin(), x.end(), work.begin());
                 fft.performRealOnlyForwardTransform (work.data(), true);
                 fft.performRealOnlyInverseTransform (work.data());
                 benchmark::DoNotOptimize (work.data());
             });
}
#endif

// Steps by powers of four: 64, 256, 1024, 4096, 16384 and 65536, all powers of two as the order
// passed to JUCE requires.
void fftSizes (benchmark::internal::Benchmark* b) { b->ArgName ("n")->RangeMultiplier (4)->Range (64, 65536); }

} // namespace

BENCHMARK (BM_OouraFFTProcessorPacked)->Apply (fftSizes);
BENCHMARK (BM_OouraFFTProcessorComplexDouble)->Apply (fftSizes);
BENCHMARK (BM_PFFFTFFTSplit)->Apply (fftSizes);
BENCHMARK (BM_PFFFTFFTConvolve)->Apply (fftSizes);
#if KORVEL_BENCH_WITH_JUCE
BENCHMARK (BM_JuceFFTRealOnly)->Apply (fftSizes);
#endif
