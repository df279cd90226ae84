// Trace training figures per configuration at 48 kHz (segments of 8192, batches of 16) on the
// CPU back end: one training batch, one validation batch, and from them the epoch of the
// 3-minute tracing tone (62 training batches, 3 validation batches), its validation share
// and the trainer's memory.
//   build/Tools/bench/korvel_bench --benchmark_filter=Training

#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/TrainingWrapper.h"
#include "neural_tracer/training/TrainingRequest.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace
{

using namespace Tavrin;

constexpr uint64_t segment = 8192, batch = 16, trainingBatches = 62, validationBatches = 3;

void fillNoise (ggml_tensor* t, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> g (0.0f, 0.3f);
    for (int k = 0; k < t->ne[2]; ++k)
        for (int i = 0; i < t->ne[0]; ++i)
            ggml_set_f32_nd (t, i, 0, k, 0, g (rng));
}

void TrainingEpoch (benchmark::State& state)
{
    const int index = static_cast<int> (state.range (0));
    const int threads = static_cast<int> (state.range (1));
    const nlohmann::json description = { { "config", ModelConfigurations::getConfig (index) } };
    TrainingWrapper trainer (description, segment, batch, false, threads);
    fillNoise (trainer.input, 1);
    fillNoise (trainer.target, 2);
    trainer.writeAdamParameters (TrainingSchedule::adamStepSize (0.004f, 100.0f),
                                 TrainingSchedule::adamSecondMomentCorrection (100.0f));
    double trainSeconds = 0.0, validationSeconds = 0.0;
    int64_t steps = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        trainer.computeTrainingStep();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (trainer.computeValidationLoss());
        const auto t2 = std::chrono::steady_clock::now();
        trainSeconds += std::chrono::duration<double> (t1 - t0).count();
        validationSeconds += std::chrono::duration<double> (t2 - t1).count();
        ++steps;
    }
    const double train = trainSeconds / static_cast<double> (steps) * trainingBatches;
    const double validation = validationSeconds / static_cast<double> (steps) * validationBatches;
    state.SetLabel (ModelConfigurations::getName (index));
    state.counters["batch_s"] = trainSeconds / static_cast<double> (steps);
    state.counters["epoch_s"] = train + validation;
    state.counters["validation_share"] = validation / (train + validation);
    state.counters["memory_MB"] = static_cast<double> (trainer.getMemoryUsed()) / 1048576.0;
}

} // namespace

BENCHMARK (TrainingEpoch)
    ->ArgsProduct ({ { 0, ModelConfigurations::standardIndex, 8 }, { 1, 4, 8 } })
    ->ArgNames ({ "config", "threads" })
    ->Unit (benchmark::kSecond)
    ->Iterations (3)
    ->UseRealTime();
