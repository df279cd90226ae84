#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace Korvel
{

// Lists that several parts of the plug-in address by position. Each is built once, on first
// use, and never changed.

// The 21 tempo note values of the delay's tempo division, index 0 to 20.
const juce::StringArray& tempoNoteValueNames();

// Training configurations: the identifiers the training code compares byte for byte and,
// at the same positions, the names shown for them. Position 2 is the default.
inline constexpr int numPredefinedConfigs = 11;
inline constexpr int defaultPredefinedConfig = 2;
const std::array<std::string, numPredefinedConfigs>& predefinedConfigNames();
const std::array<std::string, numPredefinedConfigs>& predefinedConfigDisplayNames();
// The position of an identifier, or the default for an unknown or missing one.
int findPredefinedConfig (const std::string& identifier);

// Step labels of the tracer wizard: a new trace, and the trace editor.
const juce::StringArray& tracerPageNames();
const juce::StringArray& traceEditorPageNames();

// Column names of the preset browser and of the trace browser; a column's identifier is its
// position plus 1.
const juce::StringArray& presetBrowserColumnNames();
const juce::StringArray& traceBrowserColumnNames();

// The attribute under which a browser row keeps the value of column `columnId` of `columns`:
// the column name when it is a valid XML name, else the name without its blanks; empty for
// an identifier outside the table.
juce::String columnAttributeName (const juce::StringArray& columns, int columnId);

// Where a browser cell holding several values is split.
inline const juce::String filterValueSeparator { "," };
// The values of a cell: split at the separator, each trimmed, empty pieces dropped.
juce::StringArray splitFilterValues (const juce::String& cell);

} // namespace Korvel
