// The standard WaveNet model's part of korvel_instance_bench (InstanceCost.cpp).

#include "BenchModels.h"
#include "BenchSupport.h"
#include "InstanceCost.h"
#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/NamModelRunner.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace KorvelBench
{

namespace
{
double heapMegabytes()
{
    const auto m = mallinfo2();
    return double (m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}
} // namespace

void standardModel (double rate, int block)
{
    using namespace Tavrin;
    const auto text = KorvelBench::modelJson (KorvelBench::configs()[0]).dump();
    const auto json = nlohmann::json::parse (text);

    // Resident first, in a process that has not freed anything yet.
    {
        // The runner's own engine comes first; copying without models, it builds no
        // resamplers (and the process no resampler kernels) at equal rates.
        NamModelRunner runner (NamModelRunner::copied);
        runner.prepare (rate, block);
        const double before = residentMegabytes(), heapBefore = heapMegabytes();
        runner.loadModel (json);
        std::vector<double> audio (static_cast<size_t> (block), 0.01);
        for (int i = 0, blocks = static_cast<int> (rate) / block; i < blocks; ++i)
        {
            runner.process (0, audio.data(), audio.data(), block);
            runner.process (1, audio.data(), audio.data(), block);
        }
        const double resident = residentMegabytes() - before, heap = heapMegabytes() - heapBefore;
        std::printf ("standard model: %.2f MB resident each (a playing runner with two: %.2f MB resident, "
                     "%.2f MB of heap in use)\n",
                     resident / 2.0, resident, heap);
    }

    // Built from the parsed JSON (as the player does once per channel), and from the text.
    std::vector<double> loads, parsed;
    for (int i = 0; i < 7; ++i)
    {
        const double t0 = wallSeconds();
        auto model = loadNamModel (json);
        const double t1 = wallSeconds();
        auto fromText = loadNamModel (nlohmann::json::parse (text));
        loads.push_back (t1 - t0);
        parsed.push_back (wallSeconds() - t1);
    }
    std::sort (loads.begin(), loads.end());
    std::sort (parsed.begin(), parsed.end());
    std::printf ("standard model: load %.2f ms from parsed JSON, %.2f ms with parsing its text (medians of %zu)\n",
                 1000.0 * loads[loads.size() / 2], 1000.0 * parsed[parsed.size() / 2], loads.size());
}

} // namespace KorvelBench
