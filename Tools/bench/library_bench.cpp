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
        KorvelProfilesManager manager (Tavrin::File (root.c_str()), 20001);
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
        auto manager = std::make_unique<KorvelProfilesManager> (Tavrin::File (root.c_str()), 20001);
        state.ResumeTiming();
        benchmark::DoNotOptimize (manager->getPackBank (0).getNumPrograms());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all (root);
}
BENCHMARK (Library_LoadOnePack)->Unit (benchmark::kMillisecond)->Iterations (10);

#endif
