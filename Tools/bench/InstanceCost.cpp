// What an instance of the processor costs a session, measured in one fresh process (resident
// memory is the process's, so it is not part of korvel_bench):
//   - for the first and each further instance: the constructor's wall and CPU time, the
//     preparation's time, and the resident memory it adds after construction, after
//     preparation and after one second of audio;
//   - for the standard WaveNet model: its load time and the resident memory one model holds
//     once it plays in a runner (two models per runner).
// Goals: first instance at most 60 MB and 150 ms of construction at 48 kHz, each further one
// at most 25 MB and 50 ms; a standard model at most 4 MB resident and 15 ms to load.
//
//   korvel_instance_bench [--instances N] [--rate HZ] [--block N]
// The user folder is a temporary one; the installed data is build/InstalledData or
// KORVEL_INSTALLED_DATA_DIR.

#include "core/io/File.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "InstanceCost.h"

namespace KorvelBench
{
namespace
{
void instances (int count, double rate, int block)
{
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    std::vector<std::unique_ptr<Korvel::KorvelProfilerAudioProcessor>> kept;
    for (int i = 0; i < count; ++i)
    {
        const double rss0 = residentMegabytes();
        const double w0 = wallSeconds(), c0 = threadSeconds();
        auto processor = std::make_unique<Korvel::KorvelProfilerAudioProcessor>();
        const double w1 = wallSeconds(), c1 = threadSeconds();
        const double rss1 = residentMegabytes();
        processor->setBusesLayout (stereo);
        processor->prepareToPlay (rate, block);
        const double w2 = wallSeconds();
        const double rss2 = residentMegabytes();
        for (int b = 0, blocks = static_cast<int> (rate) / block; b < blocks; ++b)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            processor->processBlock (buffer, midi);
        }
        const double rss3 = residentMegabytes();
        std::printf ("instance %d: construct %.1f ms (CPU %.1f ms), prepare %.1f ms; resident +%.1f MB "
                     "(constructed +%.1f, prepared +%.1f, after 1 s of audio +%.1f)\n",
                     i + 1, 1000.0 * (w1 - w0), 1000.0 * (c1 - c0), 1000.0 * (w2 - w1), rss3 - rss0, rss1 - rss0,
                     rss2 - rss0, rss3 - rss0);
        std::fflush (stdout);
        kept.push_back (std::move (processor));
    }
    std::printf ("process: %.1f MB resident with %d instances\n", residentMegabytes(), count);
    for (auto& p : kept)
        p->releaseResources();
}
} // namespace
} // namespace KorvelBench

int main (int argc, char** argv)
{
    using namespace KorvelBench;
    int count = 4, block = 512;
    double rate = 48000.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--instances") == 0)
            count = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--rate") == 0)
            rate = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--block") == 0)
            block = std::max (1, std::atoi (argv[i + 1]));
    }
    std::printf ("%.0f Hz, blocks of %d; process at start: %.1f MB resident\n", rate, block, residentMegabytes());
    // The model first, in a process that has freed nothing yet; it builds nothing that the
    // first instance would otherwise build (no resampler kernels at equal rates).
    standardModel (rate, block);

    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-instance-bench-" + std::to_string (getpid()));
    std::printf ("process with JUCE: %.1f MB resident\n", residentMegabytes());
    instances (count, rate, block);
    return 0;
}
