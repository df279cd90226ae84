#pragma once

// Reads the user's trace folders into the trace library once per processor: every folder of
// "User Traces" a bank, every readable ".zelvtrc" in it a trace. The files are read into an
// aggregator of the job's own on a worker behind an in-window progress alert ("Loading
// Traces..."); the message thread swaps it in whole when the worker is done, so nothing sees
// the trace banks half-built.

#include <functional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/programs/ProgramBankAggregator.h"

namespace Tavrin
{
class NeuralTraceManager;
}

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class RegisterUserTracesJob
{
public:
    static constexpr const char* title = "Loading Traces...";

    // What one registration read, and where its time went (milliseconds).
    struct Report
    {
        int registered = 0;
        std::vector<std::string> skipped; // one line per file left out, with the reason
        double readMs = 0.0, decryptMs = 0.0, parseMs = 0.0, buildMs = 0.0;
    };

    // The registration itself, on any thread: reads folder into banks (emptied first) using
    // the trace manager's template, descriptor and decryption, which it only reads.
    static void readUserTraces (const Tavrin::NeuralTraceManager& manager, const juce::File& folder,
                                Tavrin::ProgramBankAggregator& banks, Report& report);

    // Message thread. Once per processor (its userTracesPending flag): launches the job over
    // parent and calls onDone on the message thread after the banks were swapped in.
    static bool start (KorvelProfilerAudioProcessor& processor, juce::Component& parent,
                       std::function<void (const Report&)> onDone);
};

} // namespace Korvel
