#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_JUCE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "StandinService.h"
#include "cabinet/model/CabinetPack.h"
#include "core/io/File.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"
#include "neural_tracer/training/ModelJson.h"
#include "sharing/SwapnelCloudTraining.h"

// A cloud run against the stand-in, every service route answering after 3 s, followed by a
// 5000 ms tick as the plug-in's timer follows it: how long the message thread is held (the
// start's hand-over and each tick) and how many status refreshes go out per minute.
namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

void writeWav (const fs::path& path, const std::vector<float>& x)
{
    const auto bytes = Tavrin::makeFloatWav (x.data(), static_cast<int> (x.size()), 48000);
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

std::string smallModel()
{
    const nlohmann::json layer = { { "input_size", 1 },      { "condition_size", 1 }, { "channels", 4 },
                                   { "head_size", 1 },       { "kernel_size", 3 },    { "dilations", { 1, 2, 4 } },
                                   { "activation", "Tanh" }, { "gated", false },      { "head_bias", true } };
    nlohmann::json model = { { "architecture", "WaveNet" },
                             { "config", { { "layers", { layer } }, { "head_scale", 0.5 } } } };
    model["weights"] = std::vector<float> (Tavrin::checkModelJson (model), 0.01f);
    return model.dump();
}

void BM_CloudRunAgainstASlowService (benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / "korvel-bench-cloud";
    fs::remove_all (root);
    fs::create_directories (root / "locations" / "home" / "Documents");
    // the service session is kept in a user folder of the benchmark's own
    Tavrin::File::setSpecialLocationRoot (Tavrin::File (Tavrin::String ((root / "locations").string())));

    // 20 s of a recording (its name is the one a cloud run accepts for the tone)
    const int n = 20 * 48000;
    std::vector<float> x (n, 0.0f), y (n, 0.0f);
    uint32_t seed = 1;
    for (int i = 24000; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.4f * (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f);
    }
    x[24000] = 0.9f;
    for (int i = 7; i < n; ++i)
        y[i] = 0.5f * std::tanh (2.0f * x[i - 7]);
    writeWav (root / "TracerTone.wav", x);
    writeWav (root / "processed.wav", y);

    KorvelStandin::StandinOptions options;
    options.store = root / "store";
    KorvelStandin::StandinService service (options);
    std::string error;
    if (! service.start (error))
    {
        state.SkipWithError (error.c_str());
        return;
    }
    KorvelStandin::Fault slow;
    slow.method = "";
    slow.path = "/v1/trace_jobs*";
    slow.kind = KorvelStandin::Fault::Kind::none;
    slow.delayMs = 3000;
    service.addFault (slow);
    SwapnelClient::setToken (service.issueToken ("korvel_demo"));
    const SwapnelClient client (SwapnelClientConfig ("korvel", service.baseUrl(), "Zelv Korvel Pell", "2.0.1"));

    const double runningMs = 60000.0;
    double longestTick = 0.0, startBlock = 0.0, refreshesPerMinute = 0.0, preparation = 0.0;
    for (auto _ : state)
    {
        SwapnelCloudTraining jobs (client);
        Tavrin::GlobalTrainingWrapper wrapper;
        Tavrin::CloudTraining& cloud = wrapper.getCloudTraining();
        cloud.jobs = &jobs;
        // the recording checked and prepared as for any run (local runs too: reported apart),
        // then the cloud start's hand-over
        const auto p0 = Clock::now();
        (void)wrapper.analyse ((root / "TracerTone.wav").string(), (root / "processed.wav").string(), 48000);
        preparation = msSince (p0);
        const auto request = Tavrin::makeTrainingRequest ((root / "TracerTone.wav").string(), 48000, "EWA_STANDARD",
                                                          Tavrin::TrainingBackend::Cloud, "ESC_SCENARIO_1");
        const auto t0 = Clock::now();
        if (const std::string started = cloud.start ((root / "processed.wav").string(), request); ! started.empty())
        {
            state.SkipWithError (started.c_str());
            break;
        }
        startBlock = msSince (t0);

        // a minute of a running job, then it succeeds and the model comes down
        auto tick = [&]
        {
            const auto t = Clock::now();
            wrapper.timerCallback();
            longestTick = std::max (longestTick, msSince (t));
        };
        const auto begun = Clock::now();
        while (msSince (begun) < runningMs)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5000));
            tick();
        }
        int refreshes = 0;
        for (const auto& r : service.requests())
            refreshes += r.method == "GET" && r.path.rfind ("/v1/trace_jobs/", 0) == 0 ? 1 : 0;
        refreshesPerMinute = refreshes * 60000.0 / msSince (begun);
        if (const auto job = cloud.getJob())
            service.setJobState (job->id, "succeeded", 100, smallModel());
        while (wrapper.getState().inProgress && msSince (begun) < runningMs + 60000.0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5000));
            tick();
        }
        if (! wrapper.getState().succeeded)
            state.SkipWithError (wrapper.getState().statusText.c_str());
    }
    state.counters["longest_tick_ms"] = longestTick;
    state.counters["start_handover_ms"] = startBlock;
    state.counters["refreshes_per_minute"] = refreshesPerMinute;
    state.counters["preparation_ms"] = preparation;
    service.stop();
    Tavrin::File::clearSpecialLocationOverrides();
    fs::remove_all (root);
}
BENCHMARK (BM_CloudRunAgainstASlowService)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

} // namespace

#endif
