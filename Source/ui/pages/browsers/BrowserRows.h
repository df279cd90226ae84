#pragma once

// The row model both browsers share: rows are "item" children of a "data" element, one
// attribute a column. The shown rows point into that table, so a filter pass or a sort copies
// no row. Filtering, sorting, type-ahead and stepping work on any column table.

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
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

// The rows a browser shows, in display order: children of its table, valid until the table is
// replaced.
using Rows = std::vector<const juce::XmlElement*>;

// A browser's columns: column id n (from 1) is the n-th name of its column table, its attribute
// that name without spaces where the name is no valid XML name. The filter panel offers the
// listed columns in their order.
class ColumnTable
{
public:
    using FilterColumns = std::vector<std::pair<int, juce::String>>;

    ColumnTable (const juce::StringArray& names, std::initializer_list<int> filterIds);

    const juce::StringArray& attributes() const noexcept { return attributeNames; }
    // Empty for an id outside the table.
    const juce::String& attributeOf (int id) const noexcept;
    const FilterColumns& filterColumns() const noexcept { return filters; }
    // The filters of the lists that have a selection, each on its column's attribute.
    template <typename Lists>
    std::vector<ColumnFilter> selectedFilters (const Lists& lists) const
    {
        std::vector<ColumnFilter> selected;
        for (const auto* list : lists)
            if (! list->selectedValues.isEmpty())
                selected.push_back ({ attributeOf (list->listId), list->selectedValues });
        return selected;
    }

private:
    juce::StringArray attributeNames;
    FilterColumns filters;
};

// The text of a row's attribute, empty when the row lacks it.
juce::String cellText (const juce::XmlElement& row, const juce::String& attribute);

// True when some attribute of `attributes` contains the search text, ignoring case.
bool matchesSearch (const juce::XmlElement& row, const juce::StringArray& attributes, const juce::String& searchText);
bool passesFilters (const juce::XmlElement& row, const std::vector<ColumnFilter>& filters);

// The rows of `table` that `offered` accepts (every row when it is empty) and that pass the
// search (when not empty) and every filter, in order.
Rows filterRows (const juce::XmlElement& table, const juce::StringArray& attributes, const juce::String& searchText,
                 const std::vector<ColumnFilter>& filters,
                 const std::function<bool (const juce::XmlElement&)>& offered = {});

// The shown row `row`, null outside the rows.
inline const juce::XmlElement* rowAt (const Rows& rows, int row) noexcept
{
    return row >= 0 && (size_t)row < rows.size() ? rows[(size_t)row] : nullptr;
}

// Natural order of the attribute's texts (digit runs by value, letters ignoring case).
void sortRows (Rows& rows, const juce::String& attribute, bool forwards);

// The first of the texts' first characters that is the typed one in upper case, else that
// plus one and so on up to '~'; -1 when none is (an empty text has none).
int findTypeAhead (const std::vector<juce::juce_wchar>& firstCharacters, juce::juce_wchar typed);
// The same over the rows' texts of the attribute.
int findTypeAheadRow (const Rows& rows, const juce::String& attribute, juce::juce_wchar typed);

// Adds the rows in order after any children the parent has none of yet; adding one by one walks
// the whole child list each time.
void adoptRows (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& rows);

// The row a next or previous step lands on from `from` among `count` rows, wrapping around.
int stepRow (int from, int count, bool next) noexcept;

} // namespace Korvel::BrowserRows
