#pragma once

// The row model both browsers share: rows are "item" children of a "data" element, one
// attribute a column. Filtering, sorting, type-ahead and stepping work on any column table.

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace Korvel::BrowserRows
{

// A column's selected filter values: a row passes when one of its cell's values equals one
// of them exactly.
struct ColumnFilter
{
    juce::String attribute;
    juce::StringArray selected;
};

// The text of a row's attribute, empty when the row lacks it.
juce::String cellText (const juce::XmlElement& row, const juce::String& attribute);

// True when some attribute of `attributes` contains the search text, ignoring case.
bool matchesSearch (const juce::XmlElement& row, const juce::StringArray& attributes, const juce::String& searchText);
bool passesFilters (const juce::XmlElement& row, const std::vector<ColumnFilter>& filters);

// The rows of `table` that pass the search (when not empty) and every filter, copied in order.
std::unique_ptr<juce::XmlElement> filterRows (const juce::XmlElement& table, const juce::StringArray& attributes,
                                              const juce::String& searchText, const std::vector<ColumnFilter>& filters);

// Natural order of the attribute's texts (digit runs by value, letters ignoring case).
void sortRows (juce::XmlElement& rows, const juce::String& attribute, bool forwards);

// The first row whose text starts with c, else with c + 1 and so on up to '~'; -1 when none.
int findTypeAheadRow (const juce::XmlElement& rows, const juce::String& attribute, juce::juce_wchar typed);

// Adds the rows in order after any children the parent has none of yet; adding one by one walks
// the whole child list each time.
void adoptRows (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& rows);

// The row a next or previous step lands on from `from` among `count` rows, wrapping around.
int stepRow (int from, int count, bool next) noexcept;

} // namespace Korvel::BrowserRows
