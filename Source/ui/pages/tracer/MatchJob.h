#pragma once

// The tone match of the trace under work: the preview player fits the trace's compensation to
// the recording with the installed white noise and tracing tone, on a worker behind a progress
// alert over the window; the results reach the trace program on the message thread afterwards.

#include <functional>
#include <string>

#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel
{

class MatchJob
{
public:
    // What a match reads, fixed on the message thread before the worker starts.
    struct Files
    {
        std::string whiteNoise, processed, unprocessed;
    };
    // The installed "WhiteNoise.wav" beside the tracing tone; the recording under work, or, for
    // a stored trace being edited, the one its "ProcessedTracerAudioFilePath" names.
    static Files filesFor (KorvelProfilerAudioProcessor& processor);

    // Worker thread: the match itself.
    static Tavrin::Result run (KorvelProfilerAudioProcessor& processor, const Files& files);

    // Message thread, after a successful run: the player's "CompensationSpectrum" and
    // "ProcessedTracerAudioFileSpectrum" into the trace program, each only when it differs.
    // The player holds both already, so nothing is published. Returns how many changed.
    static int copyResults (KorvelProfilerAudioProcessor& processor);

    // Starts a job titled `title` over `parent`'s window; `onEnd` (message thread, maybe never
    // when the window has gone) gets the result after the results were copied.
    static void launch (KorvelProfilerAudioProcessor& processor, const juce::String& title, juce::Component& parent,
                        std::function<void (const Tavrin::Result&)> onEnd);
};

} // namespace Korvel
