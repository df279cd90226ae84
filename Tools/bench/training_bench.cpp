// Trace training figures per configuration at 48 kHz (segments of 8192, batches of 16) on the
// CPU back end: one training batch, one validation batch, and from them the epoch of the
// 3-minute tracing tone (62 training batches, 3 validation batches), its validation share
// and the trainer's memory; the CPU time of an epoch, its system share, and the barriers of a
// training step (the nodes that every thread joins) and its chained nodes; 4 threads against 1
// in alternated pairs. Beside a load of 2 busy cores: the epoch, and where a step's waiting
// comes from.
//   build/Tools/bench/korvel_bench --benchmark_filter=Training
// With KORVEL_BENCH_AVX2 set, the kernels take no wider vectors than AVX2.

#include "MachineRates.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/TrainingWrapper.h"
#include "neural_tracer/training/TrainingRequest.h"
#include "neural_tracer/training/ggml/ggml-gemm.h"
#include "neural_tracer/training/ggml/ggml-impl.h"
#include "neural_tracer/training/ggml/ggml-pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// the points in one run of the graph where every thread waits for the others
int barriers (ggml_cgraph* graph, int threads)
{
    const ggml_cplan plan = ggml_graph_plan (graph, threads);
    int n = 0;
    for (int i = 0; i < graph->n_nodes; ++i)
        n += plan.n_tasks[i] > 1 && plan.chained[i] == 0 ? 1 : 0; // a chained node's tasks go straight on
    return n;
}

// the nodes of a step whose tasks go on to the next node without waiting (with one thread, the
// nodes it makes tile by tile): none would mean the tiled backward is bypassed
int tileChained (ggml_cgraph* graph, int threads)
{
    const ggml_cplan plan = ggml_graph_plan (graph, threads);
    int n = 0;
    for (int i = 0; i < graph->n_nodes; ++i)
        n += plan.chained[i] != 0 ? 1 : 0;
    return n;
}

std::unique_ptr<TrainingWrapper> makeTrainer (int index, int threads)
{
    // KORVEL_BENCH_AVX2: the kernels no wider than AVX2, to see a core without AVX-512's figures
    if (std::getenv ("KORVEL_BENCH_AVX2") != nullptr)
        ggml_gemm::limitWidth (ggml_gemm::Width::avx2);
    const nlohmann::json description = { { "config", ModelConfigurations::getConfig (index) } };
    auto trainer = std::make_unique<TrainingWrapper> (description, segment, batch, false, threads);
    fillNoise (trainer->input, 1);
    fillNoise (trainer->target, 2);
    trainer->writeAdamParameters (TrainingSchedule::adamStepSize (0.004f, 100.0f),
                                  TrainingSchedule::adamSecondMomentCorrection (100.0f));
    return trainer;
}

// one step first: the buffers' pages are touched for the first time there, by the kernel
void warmUp (TrainingWrapper& trainer)
{
    trainer.computeTrainingStep();
    benchmark::DoNotOptimize (trainer.computeValidationLoss());
}

double processSeconds (bool system)
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    const timeval& t = system ? u.ru_stime : u.ru_utime;
    return static_cast<double> (t.tv_sec) + 1e-6 * static_cast<double> (t.tv_usec);
}

// Wall and process times of training and validation batches, scaled to an epoch.
struct EpochTimes
{
    struct Part
    {
        double wall = 0.0, cpu = 0.0, system = 0.0;
    };
    Part training, validation;
    int64_t steps = 0;
    // each step's own wall time, scaled to an epoch
    std::vector<double> epochs;

    void step (TrainingWrapper& trainer)
    {
        const double trained = training.wall, validated = validation.wall;
        timed (training, [&] { trainer.computeTrainingStep(); });
        timed (validation, [&] { benchmark::DoNotOptimize (trainer.computeValidationLoss()); });
        ++steps;
        epochs.push_back ((training.wall - trained) * trainingBatches
                          + (validation.wall - validated) * validationBatches);
    }
    double perEpoch (double Part::*what) const
    {
        return (training.*what * trainingBatches + validation.*what * validationBatches) / static_cast<double> (steps);
    }
    double batch() const { return training.wall / static_cast<double> (steps); }
    double epoch() const { return perEpoch (&Part::wall); }
    double validationShare() const
    {
        return validation.wall * validationBatches / static_cast<double> (steps) / epoch();
    }
    // CPU seconds of the process, every thread's
    double cpuPerEpoch() const { return perEpoch (&Part::cpu); }
    double systemShare() const { return perEpoch (&Part::system) / std::max (1e-9, cpuPerEpoch()); }

private:
    template <typename Run>
    static void timed (Part& part, Run run)
    {
        const double u0 = processSeconds (false), s0 = processSeconds (true);
        const auto t0 = std::chrono::steady_clock::now();
        run();
        part.wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        const double system = processSeconds (true) - s0;
        part.cpu += processSeconds (false) - u0 + system;
        part.system += system;
    }
};

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element (v.begin(), v.begin() + (ptrdiff_t)v.size() / 2, v.end());
    return v[v.size() / 2];
}

// the median over the steps taken in turn of a's epoch over b's: one step that the machine
// slowed moves it less than it moves the sums
double medianRatio (const EpochTimes& a, const EpochTimes& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < std::min (a.epochs.size(), b.epochs.size()); ++i)
        r.push_back (a.epochs[i] / b.epochs[i]);
    return median (std::move (r));
}

void TrainingEpoch (benchmark::State& state)
{
    const int index = static_cast<int> (state.range (0));
    const int threads = static_cast<int> (state.range (1));
    auto trainer = makeTrainer (index, threads);
    warmUp (*trainer);
    EpochTimes times;
    for (auto _ : state)
        times.step (*trainer);
    state.SetLabel (ModelConfigurations::getName (index));
    state.counters["batch_s"] = times.batch();
    state.counters["epoch_s"] = times.epoch();
    state.counters["validation_share"] = times.validationShare();
    state.counters["cpu_per_epoch_s"] = times.cpuPerEpoch();
    state.counters["system_share"] = times.systemShare();
    // item by item, each item's graph runs on one thread and the threads meet once a step
    const bool byItem = trainer->computesItemByItem();
    state.counters["barriers_per_step"] =
        byItem ? std::min (threads - 1, 1) : barriers (trainer->trainingGraph.get(), threads);
    state.counters["chained_nodes"] = tileChained (trainer->trainingGraph.get(), byItem ? 1 : threads);
    state.counters["memory_MB"] = static_cast<double> (trainer->getMemoryUsed()) / 1048576.0;
    // where the steps left the net: its validation loss against the target's energy (the same
    // steps from the same start give the same figure, so two trees' kernels compare by it; a net's
    // first weights are the process's next unseeded draws, so compare runs that each train alone)
    double energy = 0.0;
    for (int k = 0; k < trainer->target->ne[2]; ++k)
        for (int i = 0; i < trainer->target->ne[0]; ++i)
            energy += std::pow (ggml_get_f32_nd (trainer->target, i, 0, k, 0), 2.0);
    energy /= static_cast<double> (ggml_nelements (trainer->target));
    state.counters["esr_after_steps"] = trainer->computeValidationLoss() / energy;
}

#if defined(__linux__)
// Processes that keep one core each busy while they run, as another program beside a trainer in
// a DAW would. They are forked small, before the trainer's buffers exist: a fork of a process
// that holds them would make every later write to them a copy-on-write fault. They start
// stopped and run between start() and stop().
class CoreLoad
{
public:
    explicit CoreLoad (const std::vector<int>& cores)
    {
        for (const int core : cores)
        {
            const pid_t pid = fork();
            if (pid == 0)
            {
                cpu_set_t one;
                CPU_ZERO (&one);
                CPU_SET (core, &one);
                sched_setaffinity (0, sizeof (one), &one);
                // never outlives the benchmark, however that ends
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() == 1)
                    _exit (0);
                raise (SIGSTOP);
                for (;;)
                    asm volatile("" ::: "memory");
            }
            if (pid < 0)
                continue;
            children.push_back (pid);
            int status = 0;
            waitpid (pid, &status, WUNTRACED);
        }
    }
    ~CoreLoad()
    {
        for (const pid_t pid : children)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
    CoreLoad (const CoreLoad&) = delete;
    CoreLoad& operator= (const CoreLoad&) = delete;
    bool ready (size_t wanted) const { return children.size() == wanted; }
    void start() const { signal (SIGCONT); }
    void stop() const { signal (SIGSTOP); }

private:
    void signal (int which) const
    {
        for (const pid_t pid : children)
            kill (pid, which);
    }
    std::vector<pid_t> children;
};

// the calling thread (and the threads it starts from then on) on these cores
void pinTo (std::vector<int>::const_iterator from, std::vector<int>::const_iterator to)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    for (auto c = from; c != to; ++c)
        CPU_SET (*c, &set);
    sched_setaffinity (0, sizeof (set), &set);
}

// the first `wanted` cores the process may run on (fewer where it has fewer), and in `allowed`
// all of them, to be given back after
std::vector<int> firstCores (int wanted, cpu_set_t& allowed)
{
    sched_getaffinity (0, sizeof (allowed), &allowed);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && (int)cores.size() < wanted; ++c)
        if (CPU_ISSET (c, &allowed))
            cores.push_back (c);
    return cores;
}

// body (load, cores) with the first 4 cores the process may run on and a load ready for the
// first 2 of them; the process gets its cores back after
template <typename Body>
void besideLoad (benchmark::State& state, Body&& body)
{
    constexpr int threads = 4, loaded = 2;
    cpu_set_t before;
    const std::vector<int> cores = firstCores (threads, before);
    if ((int)cores.size() < threads)
    {
        state.SkipWithError ("needs 4 cores");
        return;
    }
    {
        const CoreLoad load ({ cores.begin(), cores.begin() + loaded });
        if (load.ready (loaded))
            body (load, cores);
        else
            state.SkipWithError ("could not start the load");
    }
    sched_setaffinity (0, sizeof (before), &before);
}

// An epoch on 4 cores, first alone and then with 2 of the 4 kept busy by another process: the
// trainer's threads are pinned to the 4 (its workers start pinned, from this thread). Beside the
// loaded epoch, in the same run, a trainer of 2 threads on the 2 free cores, which the loaded
// 4 threads should never be slower than. The three take their steps in turn, and each ratio
// has beside it its median over those turns.
//   build/Tools/bench/korvel_bench --benchmark_filter=TrainingEpochBesideLoad
void TrainingEpochBesideLoad (benchmark::State& state)
{
    const int index = static_cast<int> (state.range (0)), threads = 4, loaded = 2;
    besideLoad (state,
                [&] (const CoreLoad& load, const std::vector<int>& cores)
                {
                    // the 2-thread trainer's workers start on the free cores, as the caller's thread runs there
                    pinTo (cores.begin() + loaded, cores.end());
                    auto pair = makeTrainer (index, threads - loaded);
                    warmUp (*pair);
                    pinTo (cores.begin(), cores.end());
                    auto trainer = makeTrainer (index, threads);
                    warmUp (*trainer);
                    EpochTimes quiet, busy, twoFree;
                    for (auto _ : state)
                    {
                        quiet.step (*trainer);
                        load.start();
                        busy.step (*trainer);
                        pinTo (cores.begin() + loaded, cores.end());
                        twoFree.step (*pair);
                        pinTo (cores.begin(), cores.end());
                        load.stop();
                    }
                    state.SetLabel (ModelConfigurations::getName (index));
                    if (quiet.steps > 0 && busy.steps > 0)
                    {
                        state.counters["epoch_s"] = quiet.epoch();
                        state.counters["loaded_epoch_s"] = busy.epoch();
                        state.counters["loaded_ratio"] = busy.epoch() / quiet.epoch();
                        state.counters["two_free_cores_epoch_s"] = twoFree.epoch();
                        state.counters["loaded_against_two_free"] = busy.epoch() / twoFree.epoch();
                        state.counters["median_step_loaded_ratio"] = medianRatio (busy, quiet);
                        state.counters["median_step_against_two_free"] = medianRatio (busy, twoFree);
                        state.counters["system_share"] = quiet.systemShare();
                        state.counters["loaded_system_share"] = busy.systemShare();
                        // the cores' worth the threads ran on, of the 4: with the load's fair
                        // share, 3 of them at best, so a loaded ratio of 4/3
                        state.counters["cores_used"] = quiet.cpuPerEpoch() / quiet.epoch();
                        state.counters["loaded_cores_used"] = busy.cpuPerEpoch() / busy.epoch();
                    }
                });
}

// 4 threads against 1 on the same 4 cores, their steps alternated in one run so that the
// machine's own swings fall on both: the one-thread trainer runs on the first of the cores.
// The speedup is the one-thread epoch over the 4 threads'; its median over the alternated
// pairs is beside it, as one slow pair moves the sums, and the CPU time of both. Between the
// pairs, what the same cores give work held in registers (fused products on 1 thread against
// 4): a core that runs faster alone than beside three others caps both alike.
//   build/Tools/bench/korvel_bench --benchmark_filter=TrainingThreadsAgainstOne
void TrainingThreadsAgainstOne (benchmark::State& state)
{
    const int index = static_cast<int> (state.range (0)), threads = 4;
    cpu_set_t before;
    const std::vector<int> cores = firstCores (threads, before);
    if ((int)cores.size() < threads)
    {
        state.SkipWithError ("needs 4 cores");
        return;
    }
    {
        auto one = makeTrainer (index, 1);
        warmUp (*one);
        pinTo (cores.begin(), cores.end());
        auto four = makeTrainer (index, threads);
        warmUp (*four);
        const bool machine = hasFusedProducts();
        constexpr int64_t rounds = 20'000'000;
        EpochTimes single, all;
        double registersOne = 0.0, registersFour = 0.0;
        std::vector<double> registerRatios;
        for (auto _ : state)
        {
            pinTo (cores.begin(), cores.begin() + 1);
            single.step (*one);
            const double r1 = machine ? fusedProductSeconds (1, rounds) : 0.0;
            pinTo (cores.begin(), cores.end());
            all.step (*four);
            const double r4 = machine ? fusedProductSeconds (threads, rounds) : 0.0;
            if (machine)
            {
                registersOne += r1;
                registersFour += r4;
                registerRatios.push_back (threads * r1 / r4);
            }
        }
        state.SetLabel (ModelConfigurations::getName (index));
        if (single.steps > 0)
        {
            state.counters["one_thread_epoch_s"] = single.epoch();
            state.counters["epoch_s"] = all.epoch();
            state.counters["speedup"] = single.epoch() / all.epoch();
            state.counters["median_pair_speedup"] = medianRatio (single, all);
            // over 1, the 4 threads do more than the one thread's work; at 1 with a speedup short
            // of 4, the cores run slower together than one alone does
            state.counters["cpu_four_over_one"] = all.cpuPerEpoch() / single.cpuPerEpoch();
        }
        if (! registerRatios.empty())
        {
            state.counters["registers_speedup"] = threads * registersOne / registersFour;
            state.counters["median_pair_registers_speedup"] = median (std::move (registerRatios));
        }
    }
    sched_setaffinity (0, sizeof (before), &before);
}

// A step's meetings from its threads' turns. In each meeting the last thread to arrive holds the
// others: they wait (the mean over them is counted), while the last one either had more to do
// (more CPU than the others' mean) or lost its core during its turn (wall minus CPU time).
struct MeetingFigures
{
    double wall = 0.0, meetings = 0.0, wait = 0.0, lateOffCore = 0.0, lateExtraCpu = 0.0, preempted = 0.0;
    int64_t steps = 0;
    // by the kind of a meeting's first node: the forward layers, the input gradients, the filter
    // gradients, the rest (meetings, waiting and the last thread's time off its core)
    static constexpr const char* kinds[] = { "forward layers", "input gradients", "filter gradients", "other" };
    double byKind[4][3] = {};

    static int kindOf (const ggml_tensor* t)
    {
        switch (t->op)
        {
            case GGML_OP_CONV_1D_SMALL_KERN: return 0;
            case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT: return 1;
            case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER: return 2;
            default: return 3;
        }
    }

    void add (const ggml_phase_log& log, const ggml_cgraph* graph, int threads, double seconds)
    {
        int turns = log.capacity;
        for (int t = 0; t < threads; ++t)
            turns = std::min (turns, log.counts[t]);
        auto at = [&] (int t, int k) -> const ggml_phase_time&
        { return log.turns[(size_t)t * (size_t)log.capacity + (size_t)k]; };
        for (int k = 0; k < turns; ++k)
        {
            int late = 0;
            for (int t = 1; t < threads; ++t)
                late = at (t, k).wall1 > at (late, k).wall1 ? t : late;
            const ggml_phase_time& l = at (late, k);
            double waited = 0.0, cpu = 0.0;
            for (int t = 0; t < threads; ++t)
                if (t != late)
                {
                    waited += l.wall1 - at (t, k).wall1;
                    cpu += at (t, k).cpu1 - at (t, k).cpu0;
                }
            const double others = std::max (1, threads - 1), off = (l.wall1 - l.wall0) - (l.cpu1 - l.cpu0);
            wait += waited / others;
            lateExtraCpu += (l.cpu1 - l.cpu0) - cpu / others;
            lateOffCore += off;
            preempted += off > 1e-3 ? 1.0 : 0.0;
            double* kind = byKind[kindOf (graph->nodes[l.node])];
            kind[0] += 1.0;
            kind[1] += waited / others;
            kind[2] += off;
        }
        meetings += turns;
        wall += seconds;
        ++steps;
    }
    void report (benchmark::State& state, const std::string& prefix) const
    {
        const double n = (double)std::max<int64_t> (1, steps);
        state.counters[prefix + "step_ms"] = 1e3 * wall / n;
        state.counters[prefix + "meetings"] = meetings / n;
        state.counters[prefix + "wait_ms"] = 1e3 * wait / n;
        state.counters[prefix + "late_off_core_ms"] = 1e3 * lateOffCore / n;
        state.counters[prefix + "late_extra_cpu_ms"] = 1e3 * lateExtraCpu / n;
        state.counters[prefix + "meetings_late_preempted"] = preempted / n;
    }
    void print (const char* title) const
    {
        const double n = (double)std::max<int64_t> (1, steps);
        std::printf ("\n%s, per step: %.1f ms\n", title, 1e3 * wall / n);
        for (int k = 0; k < 4; ++k)
            std::printf ("  %-17s %5.1f meetings  %7.2f ms waited  %7.2f ms the last thread was off its core\n",
                         kinds[k], byKind[k][0] / n, 1e3 * byKind[k][1] / n, 1e3 * byKind[k][2] / n);
    }
};

// Training steps of 4 threads on 4 cores, alone and beside the load of 2 busy cores, alternated:
// per step, how long the threads that arrive first at a barrier wait for the last, and whether
// the last one had more work or lost its core meanwhile (a preempted thread holds every other
// thread until it gets a core back, however the work is handed out). The trainer itself hands
// the CPU's threads whole items; this splits its first copy's graph (one item and the Adam
// steps) node by node, as the tensor engine's multi-threaded runs do.
//   build/Tools/bench/korvel_bench --benchmark_filter=TrainingStepMeetingsBesideLoad
void TrainingStepMeetingsBesideLoad (benchmark::State& state)
{
    const int index = static_cast<int> (state.range (0)), threads = 4;
    besideLoad (state,
                [&] (const CoreLoad& load, const std::vector<int>& cores)
                {
                    pinTo (cores.begin(), cores.end());
                    auto trainer = makeTrainer (index, threads);
                    warmUp (*trainer);
                    ggml_cgraph* graph = trainer->trainingGraph.get();
                    ggml_cplan plan = ggml_graph_plan (graph, threads);
                    std::vector<uint8_t> work (plan.work_size + 1);
                    plan.work_data = work.data();
                    ggml_compute_pool pool (threads);
                    plan.pool = &pool;
                    const int capacity = 4 * graph->n_nodes;
                    std::vector<ggml_phase_time> turns ((size_t)threads * (size_t)capacity);
                    std::vector<int> counts ((size_t)threads);
                    ggml_phase_log log { turns.data(), counts.data(), capacity };
                    auto step = [&] (MeetingFigures& figures)
                    {
                        const auto t0 = std::chrono::steady_clock::now();
                        ggml_graph_compute_logged (graph, &plan, &log);
                        figures.add (log, graph, threads,
                                     std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
                    };
                    MeetingFigures first, quiet, busy;
                    step (first); // the work buffer's pages touched first
                    for (auto _ : state)
                    {
                        step (quiet);
                        load.start();
                        step (busy);
                        load.stop();
                    }
                    state.SetLabel (ModelConfigurations::getName (index));
                    quiet.report (state, "");
                    busy.report (state, "loaded_");
                    quiet.print ("alone");
                    busy.print ("beside the load");
                });
}
#endif

} // namespace

BENCHMARK (TrainingEpoch)
    ->ArgsProduct ({ { 0, ModelConfigurations::standardIndex, 8 }, { 1, 3, 4, 8 } })
    ->ArgNames ({ "config", "threads" })
    ->Unit (benchmark::kSecond)
    ->Iterations (3)
    ->UseRealTime();

#if defined(__linux__)
BENCHMARK (TrainingEpochBesideLoad)
    ->Arg (ModelConfigurations::standardIndex)
    ->ArgName ("config")
    ->Unit (benchmark::kSecond)
    ->Iterations (8)
    ->UseRealTime();

BENCHMARK (TrainingThreadsAgainstOne)
    ->Arg (ModelConfigurations::standardIndex)
    ->ArgName ("config")
    ->Unit (benchmark::kSecond)
    ->Iterations (12)
    ->UseRealTime();

BENCHMARK (TrainingStepMeetingsBesideLoad)
    ->Arg (ModelConfigurations::standardIndex)
    ->ArgName ("config")
    ->Unit (benchmark::kSecond)
    ->Iterations (8)
    ->UseRealTime();
#endif
