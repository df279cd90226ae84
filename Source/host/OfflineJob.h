#pragma once

#include "host/OfflineHost.h"

namespace Korvel::Host
{

// One run of the command-line host.
struct JobOptions
{
    juce::String processorName;
    juce::File input, output, script, saveState, loadState;
    double sampleRate = 0.0; // 0: the input file's rate
    int blockSize = 256;
    HostLayout layout = HostLayout::stereo;
    bool layoutGiven = false; // else mono for a mono file, stereo otherwise
    int bitsPerSample = 32;
    juce::int64 tailSamples = 0;
    bool realtime = false;
    bool showHelp = false;
    bool listProcessors = false;
};

juce::String commandLineHelp();

// args excludes the program name. Relative paths are taken from the current directory.
juce::Result parseCommandLine (const juce::StringArray& args, JobOptions& out);

// Reads the input, runs the processor and writes the output (and state, when asked).
// Nothing is written unless the whole run succeeds.
juce::Result runJob (const JobOptions& options, const ProcessorRegistry& registry = ProcessorRegistry::global());

} // namespace Korvel::Host
