/*
 * Supplies the lists of names that several parts of the program share, each built on first use as
 * a function-local static and returned by reference, so it stays valid for the rest of the run.
 * Two small helpers turn column titles into XML attribute names and split a filter cell into its
 * values.
 */
#include "processor/SharedNames.h"

#include "library/PluginGlobalSettings.h"
#include "neural_tracer/training/ModelConfigurations.h"

namespace Korvel
{

const juce::StringArray& tempoNoteValueNames()
{
    // Seven note lengths with three entries each, in the order T, plain, D. The position is 3 *
    // length + variant: "1/4" is length 3, variant 1, so index 10.
    static const juce::StringArray names { "1/32 T", "1/32",  "1/32 D", "1/16 T", "1/16",  "1/16 D", "1/8 T",
                                           "1/8",    "1/8 D", "1/4 T",  "1/4",    "1/4 D", "1/2 T",  "1/2",
                                           "1/2 D",  "1 T",   "1",      "1 D",    "2 T",   "2",      "2 D" };
    return names;
}

namespace
{
// The arrays are sized by numPredefinedConfigs and filled by index from the trainer's table, so a
// differing count must fail the build.
static_assert (numPredefinedConfigs == Tavrin::ModelConfigurations::count);
static_assert (defaultPredefinedConfig == Tavrin::ModelConfigurations::standardIndex);

// The trainer's table is the one source of the configurations' names.
std::array<std::string, numPredefinedConfigs> configTexts (const char* (*text) (int))
{
    std::array<std::string, numPredefinedConfigs> texts;
    // Copies each text into a std::string, at the same index as in the trainer's table.
    for (int i = 0; i < numPredefinedConfigs; ++i)
        texts[(size_t)i] = text (i);
    return texts;
}

juce::StringArray columnTitles (const Tavrin::String* titles, int count)
{
    juce::StringArray names;
    // The titles are read as UTF-8, so characters outside ASCII survive the conversion.
    for (int i = 0; i < count; ++i)
        names.add (juce::String::fromUTF8 (titles[i].toRawUTF8()));
    return names;
}
} // namespace

const std::array<std::string, numPredefinedConfigs>& predefinedConfigNames()
{
    static const auto names = configTexts (&Tavrin::ModelConfigurations::getName);
    return names;
}

const std::array<std::string, numPredefinedConfigs>& predefinedConfigDisplayNames()
{
    // Shares its indices with predefinedConfigNames, so one index finds both texts.
    static const auto names = configTexts (&Tavrin::ModelConfigurations::getDisplayName);
    return names;
}

int findPredefinedConfig (const std::string& identifier) { return Tavrin::ModelConfigurations::findIndex (identifier); }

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

// The library's table settings keep the same titles: one table serves both.
const juce::StringArray& presetBrowserColumnNames()
{
    static const juce::StringArray names =
        columnTitles (TableSettings::presetColumnTitles, (int)std::size (TableSettings::presetColumnTitles));
    return names;
}

const juce::StringArray& traceBrowserColumnNames()
{
    static const juce::StringArray names =
        columnTitles (TableSettings::traceColumnTitles, (int)std::size (TableSettings::traceColumnTitles));
    return names;
}

juce::String columnAttributeName (const juce::StringArray& columns, int columnId)
{
    // Column ids start at 1, so id 3 reads columns[2]. An id out of range gives an empty string,
    // which is returned as it is.
    const juce::String name = columns[columnId - 1];
    // Only spaces are removed: "Last Used" would become "LastUsed", while other characters that
    // XML forbids stay in.
    return juce::XmlElement::isValidXmlName (name) ? name : name.removeCharacters (" ");
}

juce::StringArray splitFilterValues (const juce::String& cell)
{
    juce::StringArray values;
    // The empty last argument means quotation marks do not hold text together: a separator between
    // them still splits.
    values.addTokens (cell, filterValueSeparator, {});
    // Trimming comes first, so that a value of nothing but spaces becomes empty and is dropped by
    // the next step. Duplicates are kept.
    values.trim();
    values.removeEmptyStrings();
    return values;
}

} // namespace Korvel
