// The cabinet engine's convolver against direct convolution (accuracy), against the
// FFT-bound minimum (two FFTs of 2B and the spectral multiply-adds per block) and, with
// JUCE, against juce::dsp::Convolution (zero latency, no trimming or normalising, same IR,
// same block, its FFT on the same FFTW) measured in the same run.

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/model/BuiltInCabinet.h"
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "cabinet/stages/KorvelIRPostProcessorV2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#if KORVEL_BENCH_WITH_JUCE
#include <juce_dsp/juce_dsp.h>
#endif

namespace
{
using Convolver = Tavrin::FFTConvolver<float, Tavrin::InstructionSet::Vector128>;

std::vector<float> testIR (int n)
{
    std::vector<float> h (static_cast<std::size_t> (n));
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        const float r = static_cast<float> (s >> 8) / 16777216.0f - 0.5f;
        h[i] = r * std::exp (-5.0f * static_cast<float> (i) / static_cast<float> (n));
    }
    return h;
}

std::vector<float> testSignal (int n)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float> (0.5 * std::sin (0.013 * i) + 0.3 * std::cos (0.71 * i));
    return x;
}

// Seconds per call of fn, over about 40 ms.
template <typename Fn>
double secondsPerCall (Fn&& fn)
{
    using Clock = std::chrono::steady_clock;
    int calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do
    {
        for (int i = 0; i < 16; ++i)
            fn();
        calls += 16;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds (40));
    return std::chrono::duration<double> (now - start).count() / calls;
}

// RMS(error) / RMS(output) of the convolver against direct convolution in double.
double relativeError (int block, int partition, const std::vector<float>& h)
{
    const int n = std::max (4 * block, static_cast<int> (h.size()) + 2 * block);
    const auto x = testSignal (n);
    Convolver c (h.data(), static_cast<int> (h.size()), partition);
    std::vector<float> y (static_cast<std::size_t> (n));
    for (int i = 0; i < n; i += block)
        c.process (x.data() + i, y.data() + i, std::min (block, n - i));
    double e = 0.0, r = 0.0;
    for (int t = 0; t < n; ++t)
    {
        double acc = 0.0;
        for (int k = 0; k <= t && k < static_cast<int> (h.size()); ++k)
            acc += static_cast<double> (h[k]) * x[t - k];
        e += (y[t] - acc) * (y[t] - acc);
        r += acc * acc;
    }
    return std::sqrt (e / r);
}

// The work no uniformly partitioned zero-latency convolver with partitions of L can avoid
// per call of B samples: a forward and an inverse real FFT of 2L, and per L samples the
// P complex multiply-adds of L + 1 bins (so B / L of them per call).
double floorSecondsPerCall (int block, int partition, int irLength)
{
    const int P = (irLength + partition - 1) / partition;
    const int K = partition + 1;
    Tavrin::FFTWRealTransform<float> fft;
    fft.init (static_cast<std::size_t> (2 * partition));
    const double ffts = secondsPerCall (
        [&]
        {
            fft.forward();
            fft.inverse();
            benchmark::DoNotOptimize (fft.signal());
        });
    std::vector<float> a (static_cast<std::size_t> (P) * K * 2, 0.001f), b (a.size(), 0.002f), acc (2 * K, 0.0f);
    const double macs = secondsPerCall (
        [&]
        {
            for (int p = 0; p < P; ++p)
            {
                const float* x = a.data() + static_cast<std::size_t> (p) * K * 2;
                const float* y = b.data() + static_cast<std::size_t> (p) * K * 2;
                for (int k = 0; k < K; ++k)
                {
                    acc[k] += x[k] * y[k] - x[K + k] * y[K + k];
                    acc[K + k] += x[k] * y[K + k] + x[K + k] * y[k];
                }
            }
            benchmark::DoNotOptimize (acc.data());
        });
    return ffts + macs * block / partition;
}

#if KORVEL_BENCH_WITH_JUCE
double juceSecondsPerBlock (int block, const std::vector<float>& h)
{
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    convolution.prepare ({ 48000.0, static_cast<juce::uint32> (block), 1 });
    juce::AudioBuffer<float> ir (1, static_cast<int> (h.size()));
    ir.copyFrom (0, 0, h.data(), static_cast<int> (h.size()));
    convolution.loadImpulseResponse (std::move (ir), 48000.0, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> buffer (1, block);
    auto x = testSignal (block);
    auto run = [&]
    {
        buffer.copyFrom (0, 0, x.data(), block);
        juce::dsp::AudioBlock<float> audio (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };
    // The IR is installed by JUCE's background thread and then crossfaded in: wait for
    // the new engine and play past the fade before measuring.
    for (int i = 0; i < 200 && convolution.getCurrentIRSize() != static_cast<int> (h.size()); ++i)
    {
        run();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    for (int i = 0; i < 48000 / block + 8; ++i)
        run();
    return secondsPerCall (run);
}
#endif

void BM_FFTConvolver (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const int irLength = static_cast<int> (state.range (1));
    const auto h = testIR (irLength);
    // Partitions as the cabinet owners choose them for this host block.
    const int partition = Tavrin::ConvolverDoubleBuffer::partitionSizeFor (block, irLength);
    Convolver c (h.data(), irLength, partition);
    auto x = testSignal (block);
    for (auto _ : state)
    {
        c.process (x.data(), x.data(), block);
        benchmark::DoNotOptimize (x.data());
        benchmark::ClobberMemory();
    }

    const double ours = secondsPerCall ([&] { c.process (x.data(), x.data(), block); });
    const double floor = floorSecondsPerCall (block, partition, irLength);
    state.counters["partition"] = partition;
    state.counters["ns_per_sample"] = ours * 1e9 / block;
    state.counters["floor_ns_per_sample"] = floor * 1e9 / block;
    state.counters["floor_share"] = floor / ours;
    state.counters["core_share_48k"] = ours * 48000.0 / block;
    state.counters["rel_error"] = irLength <= 8192 ? relativeError (block, partition, h) : 0.0;
#if KORVEL_BENCH_WITH_JUCE
    const double juce = juceSecondsPerBlock (block, h);
    state.counters["juce_ns_per_sample"] = juce * 1e9 / block;
    state.counters["speedup_vs_juce"] = juce / ours;
#endif
}

void convolverArguments (benchmark::internal::Benchmark* b)
{
    for (int block : { 16, 32, 64, 128, 256, 512, 1024, 2048 })
        for (int ir : { 64, 2048, 4096, 8192, 20000 })
            b->Args ({ block, ir });
}

// A 4-axis grid of model IRs, like a pack's, for the stage benchmarks.
struct PackLikeGrid
{
    PackLikeGrid() : grid (std::make_shared<Tavrin::RadialIR4DCabinetProcessor::IRHandler> (4, 2, 4, 3, 2048, 48000.0f))
    {
        const auto& cabinet = Tavrin::BuiltInCabinet::get();
        for (std::size_t i = 0; i < grid->table.size(); ++i)
            grid->table[i] = cabinet.table.data() + (i % 50) * 2048;
    }
    std::shared_ptr<Tavrin::RadialIR4DCabinetProcessor::IRHandler> grid;
};

// Both cabinet slots of the second stage playing internal cabinets at 48 kHz; with
// range(1) = 1 a microphone move every 100 ms keeps a crossfade running most of the time.
void BM_CabinetStageV2 (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const bool moving = state.range (1) != 0;
    PackLikeGrid pack;
    Tavrin::KorvelIRPostProcessorV2<float> stage;
    stage.setSampleRate (48000.0f);
    stage.setMaximumBlockSize (block);
    (void)stage.setCabinetHandler (0, pack.grid);
    (void)stage.setCabinetHandler (1, pack.grid);
    std::vector<float> x = testSignal (block), y (static_cast<std::size_t> (block));
    const int blocksPerMove = std::max (1, 4800 / block);
    int count = 0, fadingBlocks = 0;
    for (auto _ : state)
    {
        if (moving && count % blocksPerMove == 0)
            for (int slot = 0; slot < 2; ++slot)
                stage.getInternalCabinet (slot).getCrossfade().publishMic (
                    2, static_cast<float> ((count / blocksPerMove) % 4) / 3.0f);
        stage.processFloatMono (x.data(), y.data(), block);
        fadingBlocks += stage.getInternalCabinet (0).getCrossfade().isFading() ? 1 : 0;
        ++count;
        benchmark::DoNotOptimize (y.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter (
        static_cast<double> (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fading_share"] = count > 0 ? static_cast<double> (fadingBlocks) / count : 0.0;
}

// The first stage (Quorel on the built-in grid with the angle filter) at 48 kHz.
void BM_CabinetStage (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    Tavrin::KorvelIRPostProcessor<float> stage;
    stage.setSampleRate (48000.0f);
    stage.setMaximumBlockSize (block);
    stage.setAngleBlend (0.5f);
    std::vector<float> x = testSignal (block), y (static_cast<std::size_t> (block));
    for (auto _ : state)
    {
        stage.processFloatMono (x.data(), y.data(), block);
        benchmark::DoNotOptimize (y.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter (
        static_cast<double> (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One microphone rebuild as the worker runs it: the 16-corner blend, the filter IR, the
// conversion from 48 kHz to the processor's rate and the convolver set-up.
void BM_CabinetRebuild (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    PackLikeGrid pack;
    Tavrin::RadialIR4DCabinetProcessor grid (pack.grid);
    grid.setSampleRate (rate);
    grid.setMaximumBlockSize (64);
    float z = 0.0f;
    for (auto _ : state)
    {
        z = z > 0.9f ? 0.0f : z + 0.1f;
        grid.setZ (z);
        grid.updateMicPosition(); // no worker: the rebuild runs here
    }
}

} // namespace

BENCHMARK (BM_CabinetStageV2)->ArgsProduct ({ { 64, 256 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CabinetStage)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CabinetRebuild)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FFTConvolver)->Apply (convolverArguments)->Unit (benchmark::kMicrosecond);
