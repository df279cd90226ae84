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

// The pack library over 200 generated packs: the scan (listing, pictures, info texts) with the
// index pass, and one pack's load. Each pack: a 64x64 PNG, an info text, a 20-row index and a bank
// of 20 presets.
namespace
{
std::string makeLibrary (int packs)
{
    const std::string root = (std::filesystem::temp_directory_path() / "korvel-bench-packs").string();
    std::filesystem::remove_all (root);
    std::filesystem::create_directories (root);

    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::Graphics (image).fillAll (juce::Colours::darkgrey);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);

    std::string programs;
    for (int p = 0; p < 20; ++p)
    {
        programs += std::string (p > 0 ? "," : "") + "{\"Name\":\"Preset " + std::to_string (p) + "\",\"Parameters\":[";
        for (int i = 0; i < 160; ++i)
            programs += std::string (i > 0 ? "," : "") + "{\"Parameter " + std::to_string (i) + "\":0.5}";
        programs += "]}";
    }
    for (int n = 0; n < packs; ++n)
    {
        const std::string name = root + "/Pack " + std::to_string (n);
        std::ofstream (name + ".kvp", std::ios::binary)
            .write (static_cast<const char*> (png.getData()), static_cast<std::streamsize> (png.getDataSize()));
        std::ofstream (name + ".kvi") << "Artist " << n << ";;artist";
        std::ofstream index (name + ".kvidx");
        index << "Preset;Pack;Artist;Amplifier;Cabinet;Microphone;Guitar;Pickup;Notes;Instrument;Gain Type;Gain "
                 "Level;Stomp\n";
        for (int r = 0; r < 20; ++r)
            index << "Preset " << r << ";Pack " << n << ";A;Amp;Cab;Mic;Gtr;Pick;Notes;Guitar;Crunch;5;None\n";
        std::ofstream (name + ".kvt")
            << "{\"Name\":\"Pack " << n
            << "\",\"Application\":{\"Name\":\"Korvel - Tracer\"},\"Attributes\":{\"Version\":"
               "910},\"Programs\":["
            << programs << "],\"Default Program\":0}";
    }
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
