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
    juce::String preset; // "PACK/PRESET", loaded after any --load-state
    bool showHelp = false;
    bool listProcessors = false;
    bool listPresets = false;
};

// What a successful run did, for the host to tell the user.
struct JobReport
{
    juce::String processorName;
    double sampleRate = 0.0;
    int outputChannels = 0;
    juce::int64 outputSamples = 0;
    int latencySamples = 0;
    double tailSeconds = 0.0;
    double startupSeconds = 0.0;    // instance, preparation, state and preset
    double processingSeconds = 0.0; // the blocks alone, file reading and writing included
    float peak = 0.0f;              // of the output, before it is written
    juce::int64 samplesAtFullScale = 0;
    juce::StringArray warnings; // what the processor could not use of its state or preset
};

// The lines the command prints after a successful run: what was rendered, the processor's
// latency and tail, the time against real time, a warning for each part of the state or preset
// the processor could not use, and one when the output clipped.
juce::String describeRun (const JobOptions& options, const JobReport& report);

juce::String commandLineHelp();

// args excludes the program name. Relative paths are taken from the current directory.
juce::Result parseCommandLine (const juce::StringArray& args, JobOptions& out);

// Reads the input, runs the processor and writes the output (and state, when asked).
// Nothing is written unless the whole run succeeds.
juce::Result runJob (const JobOptions& options, const ProcessorRegistry& registry = ProcessorRegistry::global());
juce::Result runJob (const JobOptions& options, JobReport& report,
                     const ProcessorRegistry& registry = ProcessorRegistry::global());

} // namespace Korvel::Host
