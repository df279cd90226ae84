// Writes one processor state per pack preset, loaded by the processor's own pack preset
// loading, so that the offline host can render each preset with --load-state.
//
//     korvel-core-states TRACES_FOLDER PACK OUT_FOLDER PRESET...

#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: korvel-core-states TRACES_FOLDER PACK OUT_FOLDER PRESET...\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilesManager library (Tavrin::File (argv[1]), 20001);
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    if (! out.createDirectory())
    {
        std::fprintf (stderr, "cannot make the folder %s\n", argv[3]);
        return 1;
    }
    int failures = 0;
    for (int i = 4; i < argc; ++i)
    {
        Korvel::KorvelProfilerAudioProcessor processor;
        processor.setProfilesManager (&library);
        const auto result = processor.loadPackPreset (argv[2], argv[i], false, true);
        if (result.failed())
        {
            std::fprintf (stderr, "%s: %s\n", argv[i], result.getMessage().toStdString().c_str());
            ++failures;
            continue;
        }
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto file = out.getChildFile (juce::String (argv[i]) + ".state");
        if (! file.replaceWithData (state.getData(), state.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return failures == 0 ? 0 : 1;
}
