#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "../ggml/wgpu/WgpuTestSupport.h"
#include "support/BusyCores.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/TrainingSession.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"

using namespace Tavrin;

namespace
{

// A small network and a drive through a short response it can learn in a few seconds.
nlohmann::json smallNetwork()
{
    nlohmann::json layer = { { "input_size", 1 },      { "condition_size", 1 }, { "channels", 6 },
                             { "head_size", 1 },       { "kernel_size", 3 },    { "dilations", { 1, 2, 4, 8 } },
                             { "activation", "Tanh" }, { "gated", false },      { "head_bias", true } };
    return { { "config", { { "layers", { layer } }, { "head_scale", 0.5 }, { "head", nullptr } } } };
}

TracingAudioSplit drive (std::size_t n, uint32_t seed)
{
    TracingAudioSplit s;
    std::mt19937 rng (seed);
    std::normal_distribution<float> g (0.0f, 0.4f);
    const float ir[] = { 0.55f, 0.3f, -0.15f, 0.08f };
    for (std::size_t i = 0; i < n; ++i)
        s.input.push_back (g (rng));
    for (std::size_t i = 0; i < n; ++i)
    {
        float y = 0.0f;
        for (std::size_t k = 0; k < 4 && k <= i; ++k)
            y += ir[k] * std::tanh (2.5f * s.input[i - k]);
        s.target.push_back (y);
    }
    return s;
}

// Collects what the worker hands over and lets the test wait for the end of the run.
struct Observer
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> statuses;
    std::vector<nlohmann::json> models;
    TrainingSession::RunEnd end = TrainingSession::RunEnd::stillRunning;
    int ends = 0;

    void attach (TrainingSession& s)
    {
        s.onModel = [this] (nlohmann::json m)
        {
            std::lock_guard<std::mutex> g (lock);
            models.push_back (std::move (m));
        };
        s.onStatus = [this, &s] (std::string text)
        {
            std::lock_guard<std::mutex> g (lock);
            statuses.push_back (std::move (text));
            if (s.runEnd.load() != TrainingSession::RunEnd::stillRunning)
            {
                end = s.runEnd.load();
                ++ends;
            }
            changed.notify_all();
        };
    }
    // Generous: these wait for work, not for a time goal, and ThreadSanitizer on a loaded
    // machine runs training many times slower; a hang still ends well inside the test's own limit.
    bool waitForEnd (std::chrono::seconds limit = std::chrono::seconds (600))
    {
        std::unique_lock<std::mutex> g (lock);
        return changed.wait_for (g, limit, [this] { return ends > 0; });
    }
    bool waitForStatuses (std::size_t n)
    {
        std::unique_lock<std::mutex> g (lock);
        return changed.wait_for (g, std::chrono::seconds (600), [&] { return statuses.size() >= n || ends > 0; });
    }
};

std::unique_ptr<TrainingSession> makeSession (const nlohmann::json& description, uint32_t seed,
                                              std::size_t validationSamples = 8 * 512)
{
    auto s = std::make_unique<TrainingSession>();
    s->segmentLength = 512;
    s->batchSize = 4;
    s->tracingData = std::make_unique<TracingAudioData>();
    s->tracingData->trainingSplit = drive (48 * 512, 11);
    s->tracingData->validationSplit = drive (validationSamples, 12);
    s->tracingData->analysis.sampleRate = 48000.0;
    s->trainer = std::make_unique<TrainingWrapper> (description, 512, 4, false, 2);
    s->randomState = seed;
    return s;
}

// The starting weights of a run, so that runs compare from the same point.
nlohmann::json startingPoint()
{
    TrainingWrapper t (smallNetwork(), 512, 4, false, 1);
    auto d = smallNetwork();
    d["weights"] = t.model->getWeights();
    return d;
}

} // namespace

TEST (TrainingSession, LearnsASyntheticTargetUntilTheStopRule)
{
    auto s = makeSession (startingPoint(), 7);
    Observer o;
    o.attach (*s);
    s->stop = { 1, 80, 0.01 };
    s->resetRunValues();
    s->start();
    ASSERT_TRUE (o.waitForEnd());
    EXPECT_EQ (o.end, TrainingSession::RunEnd::stopRule);
    EXPECT_TRUE (s->finished);
    EXPECT_EQ (s->command.load(), 0);
    EXPECT_EQ (s->progress, 1.0);
    EXPECT_LT (s->validationLoss, 0.01);
    ASSERT_FALSE (o.models.empty());
    const auto& last = o.models.back();
    EXPECT_EQ (last["epochs"], s->epochs);
    EXPECT_EQ (last["validation_loss_history"].size(), s->epochs);
    EXPECT_EQ (last["validation_loss"], last["validation_loss_history"].back());
    EXPECT_EQ (o.statuses.size(), s->epochs);
    EXPECT_NE (o.statuses.back().find ("seconds for step, validation loss: "), std::string::npos);
    // the losses fall from where an untrained network starts
    EXPECT_GT (last["validation_loss_history"].front().get<double>(), last["validation_loss"].get<double>());
}

TEST (TrainingSession, SameSeedSameRunAndAnotherSeedAnotherRun)
{
    const auto start = startingPoint();
    auto runTwoEpochs = [&] (uint32_t seed)
    {
        auto s = makeSession (start, seed);
        Observer o;
        o.attach (*s);
        s->resetRunValues();
        s->start (2);
        EXPECT_TRUE (o.waitForEnd());
        EXPECT_FALSE (s->finished);
        EXPECT_EQ (s->epochs, 2u);
        return o.models.back()["weights"];
    };
    const auto a = runTwoEpochs (5), b = runTwoEpochs (5), c = runTwoEpochs (6);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (TrainingSession, CancelEndsTheRunAfterTheEpochItIsIn)
{
    auto s = makeSession (smallNetwork(), 3);
    Observer o;
    o.attach (*s);
    s->stop = { 1000, 1000, 0.0 };
    s->resetRunValues();
    s->start();
    ASSERT_TRUE (o.waitForStatuses (1));
    s->cancel();
    ASSERT_TRUE (o.waitForEnd());
    EXPECT_EQ (o.end, TrainingSession::RunEnd::cancelled);
    EXPECT_FALSE (s->finished);
    EXPECT_FALSE (s->cancelRequested);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    std::lock_guard<std::mutex> g (o.lock);
    EXPECT_EQ (o.ends, 1);
    EXPECT_EQ (o.models.size(), s->epochs); // every counted epoch delivered its model
}

TEST (TrainingSession, ErrorsAndExceptionsEndTheRun)
{
    {
        // no trainer
        TrainingSession s;
        Observer o;
        o.attach (s);
        s.start();
        ASSERT_TRUE (o.waitForEnd());
        EXPECT_EQ (o.end, TrainingSession::RunEnd::error);
        EXPECT_EQ (s.statusText, "ERROR OCCURED");
        EXPECT_EQ (s.epochs, 0u);
        EXPECT_EQ (s.command.load(), 0);
    }
    {
        // a trainer built for another batch throws inside the epoch: the run ends with its text
        auto s = makeSession (smallNetwork(), 3);
        s->trainer = std::make_unique<TrainingWrapper> (smallNetwork(), 256, 4, false, 1);
        Observer o;
        o.attach (*s);
        s->start();
        ASSERT_TRUE (o.waitForEnd());
        EXPECT_EQ (o.end, TrainingSession::RunEnd::error);
        EXPECT_EQ (s->statusText.rfind ("Tracing stopped: ", 0), 0u) << s->statusText;
        EXPECT_EQ (s->command.load(), 0);
    }
    {
        // fewer validation segments than a batch: not a number
        auto s = makeSession (smallNetwork(), 3, 2 * 512);
        Observer o;
        o.attach (*s);
        s->start();
        ASSERT_TRUE (o.waitForEnd());
        EXPECT_EQ (o.end, TrainingSession::RunEnd::numericalError);
        EXPECT_EQ (s->statusText, "Numerical error occurred during tracing");
        EXPECT_EQ (s->epochs, 1u);
        EXPECT_TRUE (o.models.empty());
    }
}

TEST (TrainingSession, DestroyingARunningSessionDoesNotWaitForTheEpoch)
{
    auto description = smallNetwork();
    auto s = makeSession (description, 3);
    s->tracingData->trainingSplit = drive (4000 * 512, 1); // an epoch of many seconds
    s->stop = { 1000, 1000, 0.0 };
    s->start();
    // Once the epoch's batches run, one batch's time sets the scale: leaving may finish the
    // batch under way, never the thousands after it (a loaded or instrumented machine is slow).
    using Clock = std::chrono::steady_clock;
    auto waitForNextBatch = [&]
    {
        const double seen = s->batchProgress.load();
        const auto limit = Clock::now() + std::chrono::minutes (2);
        while (s->batchProgress.load() == seen && Clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return s->batchProgress.load() != seen;
    };
    ASSERT_TRUE (waitForNextBatch());
    const auto b0 = Clock::now();
    ASSERT_TRUE (waitForNextBatch());
    const auto batch = Clock::now() - b0;
    const auto t0 = Clock::now();
    s.reset();
    EXPECT_LT (Clock::now() - t0, std::chrono::milliseconds (500) + 5 * batch);
}

namespace
{

// One commanded epoch; the model it hands over.
nlohmann::json trainOneEpoch (TrainingSession& s)
{
    Observer o;
    o.attach (s);
    s.resetRunValues();
    s.start (1);
    EXPECT_TRUE (o.waitForEnd());
    EXPECT_EQ (o.end, TrainingSession::RunEnd::cancelled) << s.statusText;
    return o.models.empty() ? nlohmann::json() : o.models.back();
}

// A "GPU" that is the CPU back end refusing the Adam step, and counts how often it is freed.
int fakeGpuFrees = 0;
void (*cpuFree) (ggml_backend*) = nullptr;
ggml_backend* refusingGpu (std::string*)
{
    ggml_backend* b = ggml_backend_cpu_init (1);
    cpuFree = b->iface.free;
    b->iface.supports_op = [] (ggml_backend*, const ggml_tensor* op) { return op->op != GGML_OP_SPECIAL_ADAM_STEP; };
    b->iface.free = [] (ggml_backend* self)
    {
        ++fakeGpuFrees;
        cpuFree (self);
    };
    return b;
}

// A trainer of 512 x 4 asked for a GPU that source gives; null when it could not be built.
std::unique_ptr<TrainingWrapper> trainerOnGpu (ggml_backend* (*source) (std::string*), const nlohmann::json& start,
                                               int cpuThreads)
{
    TrainingWrapper::gpuBackendSource = source;
    std::unique_ptr<TrainingWrapper> t;
    try
    {
        t = std::make_unique<TrainingWrapper> (start, 512, 4, true, cpuThreads);
    }
    catch (...)
    {
    }
    TrainingWrapper::gpuBackendSource = &TrainingWrapper::makeGpuBackend;
    return t;
}

} // namespace

TEST (TrainingSession, TrainsOnTheGpuAsOnTheCpu)
{
    prepare_runtime();
    // A user's run never lands on a software adapter such as lavapipe...
    {
        std::string why;
        if (ggml_backend* b = TrainingWrapper::makeGpuBackend (&why))
        {
            EXPECT_FALSE (ggml_backend_wgpu_device (b) != nullptr && ggml_backend_wgpu_device (b)->software_adapter);
            ggml_backend_free (b);
        }
    }
    // ...but this test compares the GPU road on it.
    TrainingWrapper::acceptSoftwareGpu = true;
    struct Restore
    {
        ~Restore() { TrainingWrapper::acceptSoftwareGpu = false; }
    } restore;
    const auto start = startingPoint();
    auto cpu = makeSession (start, 5), gpu = makeSession (start, 5);
    gpu->trainer = std::make_unique<TrainingWrapper> (start, 512, 4, true, 2);
    if (! gpu->trainer->isUsingGpu())
    {
        std::string why;
        if (ggml_backend* again = TrainingWrapper::makeGpuBackend (&why))
            ggml_backend_free (again);
        KORVEL_WGPU_NO_DEVICE (why);
    }
    EXPECT_STREQ (gpu->trainer->getBackendName(), "WebGPU");
    EXPECT_NE (gpu->trainer->backend, gpu->trainer->cpuBackend);

    const auto want = trainOneEpoch (*cpu), got = trainOneEpoch (*gpu);
    ASSERT_TRUE (want.contains ("weights") && got.contains ("weights"));
    ASSERT_EQ (want["weights"].size(), got["weights"].size());
    ASSERT_NE (want["weights"], start["weights"]); // the epoch moved them
    for (std::size_t i = 0; i < want["weights"].size(); ++i)
    {
        const double w = want["weights"][i], g = got["weights"][i];
        ASSERT_LE (std::fabs (g - w), 1e-4 * std::fabs (w) + 1e-7) << "weight " << i;
    }
    const double lw = want["validation_loss"], lg = got["validation_loss"];
    EXPECT_NEAR (lg, lw, 1e-4 * lw);

    // a device lost in the middle of a run ends it with the device's words
    ggml_wgpu_device* dev = ggml_backend_wgpu_device (gpu->trainer->backend);
    dev->api.DeviceDestroy (dev->device);
    Observer o;
    o.attach (*gpu);
    gpu->start (1);
    ASSERT_TRUE (o.waitForEnd());
    EXPECT_EQ (o.end, TrainingSession::RunEnd::error);
    EXPECT_EQ (gpu->statusText.rfind ("Tracing stopped: WebGPU", 0), 0u) << gpu->statusText;
}

TEST (TrainingSession, AGpuThatRefusesANodeLeavesTheRunToTheCpu)
{
    const auto start = startingPoint();
    fakeGpuFrees = 0;
    auto refused = trainerOnGpu (refusingGpu, start, 2);
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (fakeGpuFrees, 1);
    EXPECT_FALSE (refused->isUsingGpu());
    EXPECT_EQ (refused->backend, refused->cpuBackend);

    auto cpu = makeSession (start, 5), fallback = makeSession (start, 5);
    fallback->trainer = std::move (refused);
    EXPECT_EQ (trainOneEpoch (*fallback)["weights"], trainOneEpoch (*cpu)["weights"]);
}

namespace
{

// The batched graph as a GPU back end computes it, on a CPU back end that accepts every node.
ggml_backend* batchedCpu (std::string*) { return ggml_backend_cpu_init (1); }

struct StepsResult
{
    std::vector<float> weights;
    std::vector<float> losses; // the validation loss before each step and after the last
};

// A few steps on noise batches from the same start, validation loss between them.
StepsResult trainSteps (TrainingWrapper& t, int steps, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> g (0.0f, 0.4f);
    auto fill = [&]
    {
        for (ggml_tensor* x : { t.input, t.target })
            for (int k = 0; k < x->ne[2]; ++k)
                for (int i = 0; i < x->ne[0]; ++i)
                    ggml_set_f32_nd (x, i, 0, k, 0, g (rng));
    };
    StepsResult r;
    for (int s = 1; s <= steps; ++s)
    {
        fill();
        r.losses.push_back (t.computeValidationLoss());
        t.writeAdamParameters (TrainingSchedule::adamStepSize (0.004f, static_cast<float> (s)),
                               TrainingSchedule::adamSecondMomentCorrection (static_cast<float> (s)));
        t.computeTrainingStep();
    }
    r.losses.push_back (t.computeValidationLoss());
    t.readBackParameters();
    r.weights = t.model->getWeights();
    return r;
}

} // namespace

// The CPU trains item by item: the items' gradients summed make the batch's, so its steps follow
// the batched graph's up to the order of the sums.
TEST (TrainingWrapper, ItemByItemStepsFollowTheBatchedGraph)
{
    const auto start = startingPoint();
    constexpr int steps = 4;
    auto batched = trainerOnGpu (batchedCpu, start, 1);
    ASSERT_NE (batched, nullptr);
    ASSERT_TRUE (batched->isUsingGpu());
    TrainingWrapper byItem (start, 512, 4, false, 3);
    EXPECT_FALSE (byItem.isUsingGpu());

    const auto want = trainSteps (*batched, steps, 9), got = trainSteps (byItem, steps, 9);
    ASSERT_EQ (want.weights.size(), got.weights.size());
    const auto first = start["weights"].get<std::vector<float>>();
    float moved = 0.0f;
    for (std::size_t i = 0; i < want.weights.size(); ++i)
    {
        moved = std::max (moved, std::fabs (want.weights[i] - first[i]));
        // Adam's step is at most about its step size, whatever the gradient's size: a sum in
        // another order moves it by a small share of that
        const float step = TrainingSchedule::adamStepSize (0.004f, 1.0f);
        EXPECT_NEAR (got.weights[i], want.weights[i], 1e-3f * step * steps + 8e-7f * std::fabs (want.weights[i]))
            << "weight " << i;
    }
    EXPECT_GT (moved, 0.0f);
    for (std::size_t s = 0; s < want.losses.size(); ++s)
        EXPECT_NEAR (got.losses[s], want.losses[s], 1e-5 * want.losses[s]) << "validation before step " << s + 1;
}

// Every thread count sums the same items in the same order: the same run to the bit.
TEST (TrainingWrapper, ItemByItemStepsAreTheSameAtAnyThreadCount)
{
    const auto start = startingPoint();
    StepsResult one;
    for (int threads : { 1, 3, 4, 8 })
    {
        TrainingWrapper t (start, 256, 8, false, threads);
        const auto r = trainSteps (t, 3, 4);
        if (threads == 1)
            one = r;
        EXPECT_EQ (r.weights, one.weights) << threads << " threads";
        EXPECT_EQ (r.losses, one.losses) << threads << " threads";
    }
    EXPECT_NE (one.weights, start["weights"].get<std::vector<float>>());
}

#if defined(__linux__)
// Another process's load on one of the trainer's two cores: whether or not a thread is moved to
// the other core in the middle of an item, the run is still the one thread's to the bit.
TEST (TrainingWrapper, ItemByItemStepsBesideABusyCoreAreTheOneThreadsSteps)
{
    const auto cores = KorvelTest::allowedCores (2);
    if (cores.size() < 2)
        GTEST_SKIP() << "needs 2 cores";
    const auto start = startingPoint();
    constexpr uint64_t segment = 16384, items = 8;
    TrainingWrapper one (start, segment, items, false, 1);
    const auto want = trainSteps (one, 3, 4);
    const KorvelTest::PinnedThread onTwo (KorvelTest::coreSet ({ cores[0], cores[1] }));
    const KorvelTest::BusyCores load ({ cores[0] });
    TrainingWrapper two (start, segment, items, false, 2);
    const auto got = trainSteps (two, 3, 4);
    EXPECT_EQ (got.weights, want.weights);
    EXPECT_EQ (got.losses, want.losses);
}
#endif

// Each tracing instance has a trainer of its own: its copies of the net do not use up the
// process's tensor contexts (64), however many threads each trainer has.
TEST (TrainingWrapper, ManyTrainersOfManyThreadsLiveAtOnce)
{
    const auto start = startingPoint();
    std::vector<std::unique_ptr<TrainingWrapper>> trainers;
    for (int i = 0; i < 16; ++i)
        ASSERT_NO_THROW (trainers.push_back (std::make_unique<TrainingWrapper> (start, 256, 8, false, 8)))
            << "trainer " << i + 1;
    const auto r = trainSteps (*trainers.back(), 1, 4);
    EXPECT_NE (r.weights, start["weights"].get<std::vector<float>>());
}
