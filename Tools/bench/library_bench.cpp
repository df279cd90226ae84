#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_JUCE

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "library/KorvelProfilesManager.h"
#include "support/GeneratedPacks.h"

// The pack library over 200 generated packs: the scan (listing, pictures, info texts) with the
// index pass, and one pack's load. Each pack: a picture, an info text, a 20-row index and a bank
// of 20 presets.
namespace
{
std::string makeLibrary (int packs)
{
    const std::string root = (std::filesystem::temp_directory_path() / "korvel-bench-packs").string();
    std::filesystem::remove_all (root);
    KorvelTest::writeGeneratedPacks (root, KorvelTest::numberedPacks (packs, 20));
    return root;
}
// The process's peak resident memory so far (a fresh peak needs a fresh process: run one
// benchmark at a time, with --benchmark_filter).
long peakResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}
long residentKiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}
} // namespace

static void Library_Scan200PacksWithIndexes (benchmark::State& state)
{
    const std::string root = makeLibrary (200);
    long held = 0;
    for (auto _ : state)
    {
        const long before = residentKiB();
        Korvel::KorvelProfilesManager manager (Tavrin::File (root.c_str()), 20001);
        while (manager.getIndexesState() < 2)
            std::this_thread::yield();
        benchmark::DoNotOptimize (manager.getNumPacks());
        held = std::max (held, residentKiB() - before);
    }
    state.counters["held KiB"] = static_cast<double> (held);
    std::filesystem::remove_all (root);
}
BENCHMARK (Library_Scan200PacksWithIndexes)->Unit (benchmark::kMillisecond)->Iterations (5);

static void Library_LoadOnePack (benchmark::State& state)
{
    const std::string root = makeLibrary (1);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<Korvel::KorvelProfilesManager> (Tavrin::File (root.c_str()), 20001);
        state.ResumeTiming();
        benchmark::DoNotOptimize (manager->getPackBank (0).getNumPrograms());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all (root);
}
BENCHMARK (Library_LoadOnePack)->Unit (benchmark::kMillisecond)->Iterations (10);

// One pack of each extreme, loaded once: its time and what the process held at its peak. "bank
// of numbers": a bank holding zeros in one member up to the file cap, which the tree bound
// refuses; "largest honest": maxPackPrograms presets of the schema, which load.
static void Library_LoadExtremePack (benchmark::State& state)
{
    const std::string root = (std::filesystem::temp_directory_path() / "korvel-bench-extreme").string();
    std::filesystem::remove_all (root);
    KorvelTest::writeGeneratedPacks (
        root, { { "Pack", state.range (0) == 0 ? 1 : Korvel::KorvelProfilesManager::maxPackPrograms } });
    if (state.range (0) == 0)
    {
        std::ofstream out (root + "/Pack.kvt", std::ios::binary | std::ios::trunc);
        const std::string head = R"({"Name":"Pack","Application":{"Name":"Korvel - Tracer"},"Metadata":{"x":[)";
        std::string zeros;
        for (int i = 0; i < (1 << 20); ++i)
            zeros += "0,";
        out << head;
        for (int64_t written = 0;
             written + int64_t (zeros.size()) < Korvel::KorvelProfilesManager::maxPackFileSize - 64;
             written += int64_t (zeros.size()))
            out << zeros;
        out << R"(0]},"Programs":[]})";
    }
    int state0 = -1;
    long peak = 0;
    for (auto _ : state)
    {
        const long before = peakResidentKiB();
        Korvel::KorvelProfilesManager manager (Tavrin::File (root.c_str()), 20001);
        benchmark::DoNotOptimize (manager.getPackBank (0).getNumPrograms());
        state0 = manager.getReference (0).loadingState.load();
        peak = peakResidentKiB() - before;
    }
    state.SetLabel (state.range (0) == 0 ? "bank of numbers" : "largest honest");
    state.counters["loading state"] = state0;
    state.counters["peak MiB"] = static_cast<double> (peak) / 1024.0;
    std::filesystem::remove_all (root);
}
BENCHMARK (Library_LoadExtremePack)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);

#endif
