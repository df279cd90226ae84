#include "processor/SharedNames.h"

namespace Korvel
{

const juce::StringArray& tempoNoteValueNames()
{
    static const juce::StringArray names { "1/32 T", "1/32",  "1/32 D", "1/16 T", "1/16",  "1/16 D", "1/8 T",
                                           "1/8",    "1/8 D", "1/4 T",  "1/4",    "1/4 D", "1/2 T",  "1/2",
                                           "1/2 D",  "1 T",   "1",      "1 D",    "2 T",   "2",      "2 D" };
    return names;
}

const std::array<std::string, numPredefinedConfigs>& predefinedConfigNames()
{
    static const std::array<std::string, numPredefinedConfigs> names { "EWA_FEATHER",
                                                                       "EWA_LIGHT",
                                                                       "EWA_STANDARD",
                                                                       "EWA_STANDARD_WITH_IR",
                                                                       "EWA_STANDARD_WITH_LONG_IR",
                                                                       "EWA_LONG",
                                                                       "EWA_HEAVY",
                                                                       "EWA_LONGANDHEAVY",
                                                                       "EWA_DEEP",
                                                                       "EWA_STANDARD_WITH_PRE_IR",
                                                                       "EWA_STANDARD_WITH_PRE_AND_POST_IR" };
    return names;
}

const std::array<std::string, numPredefinedConfigs>& predefinedConfigDisplayNames()
{
    static const std::array<std::string, numPredefinedConfigs> names {
        "Feather", "Light",          "Standard", "Standard with IR",     "Standard with Long IR",        "Long",
        "Heavy",   "Long and Heavy", "Deep",     "Standard with Pre IR", "Standard with Pre and Post IR"
    };
    return names;
}

int findPredefinedConfig (const std::string& identifier)
{
    const auto& names = predefinedConfigNames();
    for (int i = 0; i < numPredefinedConfigs; ++i)
        if (names[(size_t)i] == identifier)
            return i;
    return defaultPredefinedConfig;
}

const juce::StringArray& tracerPageNames()
{
    static const juce::StringArray names { "Welcome", "Setup", "Tracing", "Settings", "Save" };
    return names;
}

const juce::StringArray& traceEditorPageNames()
{
    static const juce::StringArray names { "Type", "Settings", "Info" };
    return names;
}

const juce::StringArray& presetBrowserColumnNames()
{
    static const juce::StringArray names { "Preset",     "Pack",       "Artist", "Amplifier", "Cabinet",
                                           "Microphone", "Guitar",     "Pickup", "Notes",     "Instrument",
                                           "Gain Type",  "Gain Level", "Stomp",  "My Rating" };
    return names;
}

const juce::StringArray& traceBrowserColumnNames()
{
    static const juce::StringArray names { "Trace Name", "Folder",     "User",  "Trace Type", "Instrument", "Amplifier",
                                           "Cabinet",    "Microphone", "Stomp", "Gain Type",  "Notes" };
    return names;
}

} // namespace Korvel
