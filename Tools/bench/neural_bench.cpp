// Neural runtime figures: smallGemm per shape against OpenBLAS and a naive loop, each
// activation kind per element, runNeuralBlock for the product's configurations, the runner at
// 44.1 and 96 kHz hosts, a second runner's set-up at 44.1, 48 and 96 kHz, model load time and
// memory. Every kernel benchmark runs on the x86-64-v2 baseline and on AVX2 (where the CPU has
// it).
//
// Instruction count of one second of audio on the baseline path (any configuration's name,
// NAM_NANO among them, in place of EWA_STANDARD):
//   valgrind --tool=callgrind --toggle-collect='Tavrin::runNeuralBlock*'
//       build/Tools/bench/korvel_bench --benchmark_filter='NeuralSecond/EWA_STANDARD/baseline'

#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/NamModelRunner.h"
#include "neural_tracer/player/NeuralKernels.h"
#include "neural_tracer/player/SincResampler.h"
#include "neural_tracer/player/SmallGemm.h"

#include "BenchModels.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>

namespace
{
using namespace Tavrin;
using KorvelBench::Config;
using KorvelBench::configs;
using KorvelBench::modelJson;
using KorvelBench::residentMegabytes;

bool selectIsa (benchmark::State& state, int isa)
{
    if (isa == 1 && NeuralKernels::avx2Table() == nullptr)
    {
        state.SkipWithError ("no AVX2 on this CPU");
        return false;
    }
    NeuralKernels::forceBaseline (isa == 0);
    return true;
}

const char* isaName (int isa) { return isa == 0 ? "baseline" : "avx2"; }

std::vector<double> noise (size_t n)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> u (-0.3, 0.3);
    std::vector<double> x (n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

//==============================================================================
void smallGemmBench (benchmark::State& state, int m, int k, int impl)
{
    const int n = 128;
    std::vector<float> a (size_t (m * k), 0.1f), b (size_t (k * n), 0.2f), c (size_t (m * n), 0.0f);
    if (impl < 2 && ! selectIsa (state, impl))
        return;
    for (auto _ : state)
    {
        if (impl < 2)
            smallGemm (m, n, k, a.data(), m, b.data(), 1.0f, k, c.data(), m);
        else if (impl == 2)
            cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a.data(), m, b.data(), k, 1.0f,
                         c.data(), m);
        else
            for (int j = 0; j < n; ++j)
                for (int p = 0; p < k; ++p)
                    for (int i = 0; i < m; ++i)
                        c[size_t (j * m + i)] += a[size_t (p * m + i)] * b[size_t (j * k + p)];
        benchmark::DoNotOptimize (c.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_column"] =
        benchmark::Counter (double (state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    NeuralKernels::forceBaseline (false);
}

void activationBench (benchmark::State& state, uint32_t kind, int isa)
{
    if (! selectIsa (state, isa))
        return;
    const uint64_t c = 16, n = 512;
    WaveNetLayer layer (1, int64_t (c), 1, 1);
    layer.resizeForFrames (n);
    std::vector<float> source (c * n);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> u (-3.0f, 3.0f);
    for (auto& v : source)
        v = u (rng);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), layer.z.data);
        layer.activate (kind);
        benchmark::DoNotOptimize (layer.z.data);
    }
    state.counters["ns_per_element"] = benchmark::Counter (double (state.iterations()) * double (c * n),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    NeuralKernels::forceBaseline (false);
}

void setAudioCounters (benchmark::State& state, double samples, double rate)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of one core per second of audio, in milliseconds.
    state.counters["core_ms_per_s"] =
        benchmark::Counter (samples / rate / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void blockBench (benchmark::State& state, const Config& config, int isa)
{
    if (! selectIsa (state, isa))
        return;
    const auto block = uint64_t (state.range (0));
    auto model = loadNamModel (modelJson (config));
    const auto x = noise (block);
    std::vector<double> y (block);
    for (int i = 0; i < 64; ++i)
        runNeuralBlock (*model, x.data(), y.data(), block, 0, true, 1.0f, 1.0f, -92.0f);
    for (auto _ : state)
    {
        runNeuralBlock (*model, x.data(), y.data(), block, 0, true, 1.0f, 1.0f, -92.0f);
        benchmark::DoNotOptimize (y.data());
    }
    setAudioCounters (state, double (state.iterations()) * double (block), 48000.0);
    NeuralKernels::forceBaseline (false);
}

// Exactly one second of audio per iteration, in blocks of 128: the figure callgrind counts.
void secondBench (benchmark::State& state, const Config& config, int isa)
{
    if (! selectIsa (state, isa))
        return;
    auto model = loadNamModel (modelJson (config));
    const auto x = noise (48000);
    std::vector<double> y (48000);
    for (auto _ : state)
        for (size_t at = 0; at < 48000; at += 128)
            runNeuralBlock (*model, x.data() + at, y.data() + at, std::min<size_t> (128, 48000 - at), 0, true, 1.0f,
                            1.0f, -92.0f);
    setAudioCounters (state, double (state.iterations()) * 48000.0, 48000.0);
    NeuralKernels::forceBaseline (false);
}

void runnerBench (benchmark::State& state, double hostRate, int isa)
{
    if (! selectIsa (state, isa))
        return;
    NamModelRunner runner;
    runner.prepare (hostRate, 128);
    runner.loadModel (modelJson (configs()[0]));
    auto left = noise (128), right = noise (128);
    for (int i = 0; i < 64; ++i)
        runner.process (0, left.data(), left.data(), 128);
    for (auto _ : state)
    {
        runner.process (0, left.data(), left.data(), 128);
        runner.process (1, right.data(), right.data(), 128);
        benchmark::DoNotOptimize (left.data());
    }
    // Both channels: one second of stereo audio.
    setAudioCounters (state, double (state.iterations()) * 128.0, hostRate);
    NeuralKernels::forceBaseline (false);
}

// What a host rate costs the first runner of a process: the kernel rows of both directions
// against a 48 kHz model (the filled rows, or whole tables as a reference).
void runnerKernelsBench (benchmark::State& state, int64_t hostRate, bool everyRow)
{
    for (auto _ : state)
    {
        auto up = sincKernelOfItsOwn (hostRate, 48000, everyRow);
        auto down = sincKernelOfItsOwn (48000, hostRate, everyRow);
        benchmark::DoNotOptimize (up.get());
        benchmark::DoNotOptimize (down.get());
    }
}

// What a runner's set-up (made, then prepared for the host) costs while another runner at the
// same rate lives, as every runner after a process's first does. Goal: a second runner costs
// at any host rate what one does at 44.1 kHz.
// "/rate_changed" prepares it at 44.1 kHz first, as a host that changes its rate does: what a
// runner cost while it was made with 44.1 kHz resamplers.
void runnerSetupBench (benchmark::State& state, double hostRate, bool rateChanged)
{
    NamModelRunner first;
    first.prepare (hostRate, 512);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        auto second = std::make_unique<NamModelRunner>();
        if (rateChanged)
            second->prepare (44100.0, 512);
        second->prepare (hostRate, 512);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - t0).count());
        benchmark::DoNotOptimize (second.get());
    }
    state.SetLabel ("goal: the host44100 figure at every rate");
}

void loadBench (benchmark::State& state, const Config& config)
{
    const auto text = modelJson (config).dump();
    double model = 0, resident = 0;
    for (auto _ : state)
    {
        const double before = residentMegabytes();
        auto m = loadNamModel (nlohmann::json::parse (text));
        resident = residentMegabytes() - before;
        model = double (m->getMemoryBytes()) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (m.get());
    }
    state.counters["model_MB"] = model;
    state.counters["resident_MB"] = resident;
}

int registerAll()
{
    const std::pair<int, int> shapes[] = { { 8, 1 }, { 16, 1 }, { 8, 8 }, { 1, 8 }, { 8, 16 }, { 16, 16 } };
    const char* impls[] = { "unrolled_baseline", "unrolled_avx2", "openblas", "naive" };
    for (auto [m, k] : shapes)
        for (int impl = 0; impl < 4; ++impl)
            benchmark::RegisterBenchmark (
                ("NeuralSmallGemm/" + std::to_string (m) + "x" + std::to_string (k) + "/" + impls[impl]).c_str(),
                [m = m, k = k, impl] (benchmark::State& s) { smallGemmBench (s, m, k, impl); });
    const char* kinds[] = { "FastTanh",        "XTanhDealiaser1",     "XTanhDealiaser2",
                            "XTanhDealiaser0", "FastXTanhDealiaser1", "ScalarXTanhDealiaser2" };
    for (uint32_t kind = 0; kind < 6; ++kind)
        for (int isa = 0; isa < 2; ++isa)
            benchmark::RegisterBenchmark (
                (std::string ("NeuralActivation/") + kinds[kind] + "/" + isaName (isa)).c_str(),
                [kind, isa] (benchmark::State& s) { activationBench (s, kind, isa); });
    for (const auto& c : configs())
        for (int isa = 0; isa < 2; ++isa)
        {
            benchmark::RegisterBenchmark ((std::string ("NeuralBlock/") + c.name + "/" + isaName (isa)).c_str(),
                                          [&c, isa] (benchmark::State& s) { blockBench (s, c, isa); })
                ->RangeMultiplier (2)
                ->Range (32, 2048);
            benchmark::RegisterBenchmark ((std::string ("NeuralSecond/") + c.name + "/" + isaName (isa)).c_str(),
                                          [&c, isa] (benchmark::State& s) { secondBench (s, c, isa); })
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond);
        }
    for (double rate : { 44100.0, 96000.0 })
        for (int isa = 0; isa < 2; ++isa)
            benchmark::RegisterBenchmark (
                ("NeuralRunner/host" + std::to_string (int (rate)) + "/model48000/" + isaName (isa)).c_str(),
                [rate, isa] (benchmark::State& s) { runnerBench (s, rate, isa); });
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool rateChanged : { false, true })
            benchmark::RegisterBenchmark (("NeuralRunnerSetup/host" + std::to_string (int (rate)) + "/second"
                                           + (rateChanged ? "/rate_changed" : ""))
                                              .c_str(),
                                          [rate, rateChanged] (benchmark::State& s)
                                          { runnerSetupBench (s, rate, rateChanged); })
                ->UseManualTime()
                ->Unit (benchmark::kMicrosecond);
    for (int64_t rate : { 44100, 96000 })
        for (bool everyRow : { false, true })
            benchmark::RegisterBenchmark (
                ("NeuralRunnerKernels/host" + std::to_string (rate) + (everyRow ? "/whole" : "/rows")).c_str(),
                [rate, everyRow] (benchmark::State& s) { runnerKernelsBench (s, rate, everyRow); })
                ->Unit (benchmark::kMillisecond);
    for (const auto& c : configs())
        benchmark::RegisterBenchmark ((std::string ("NeuralModelLoad/") + c.name).c_str(),
                                      [&c] (benchmark::State& s) { loadBench (s, c); })
            ->Unit (benchmark::kMillisecond)
            ->Iterations (3);
    return 0;
}

const int registered = registerAll();
} // namespace
