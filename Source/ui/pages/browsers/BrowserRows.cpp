/*
 * Turns the children of an XML table into the list of rows to show, then orders and navigates that
 * list. A ColumnTable maps column ids to the attribute names by which cells are read; filterRows
 * collects pointers to the rows that pass, and sortRows reorders those pointers while the XML
 * stays as it is. The rows remain owned by their parent element, so a list must not outlive it.
 * Type-ahead and stepping work on positions in the list and return -1 when there is no row to go
 * to.
 */
#include "ui/pages/browsers/BrowserRows.h"

#include "processor/SharedNames.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Korvel::BrowserRows
{

ColumnTable::ColumnTable (const juce::StringArray& names, std::initializer_list<int> filterIds)
{
    // Column ids count from 1, so the name of id 3 is stored at index 2; attributeOf relies on
    // this order.
    for (int id = 1; id <= names.size(); ++id)
        attributeNames.add (columnAttributeName (names, id));
    for (int id : filterIds)
        filters.emplace_back (id, names[id - 1]);
}

const juce::String& ColumnTable::attributeOf (int id) const noexcept
{
    // Static because a reference is returned: an id outside the table, such as 0, gets this empty
    // string.
    static const juce::String none;
    return id >= 1 && id <= attributeNames.size() ? attributeNames.getReference (id - 1) : none;
}

juce::String cellText (const juce::XmlElement& row, const juce::String& attribute)
{
    return row.getStringAttribute (attribute);
}

namespace
{
// Whether the text contains the needle (already lower-case), ignoring case: ASCII texts are
// compared byte by byte, others as juce::String does.
bool containsLowered (const juce::String& text, const std::string& loweredNeedle, const juce::String& needle)
{
    const char* t = text.toRawUTF8();
    const size_t n = loweredNeedle.size();
    size_t length = 0;
    // One pass both measures the text and looks for a non-ASCII byte, which hands the whole
    // comparison to JUCE, since byte-wise lowering is right for ASCII alone.
    for (const char* c = t; *c != 0; ++c, ++length)
        if ((unsigned char)*c >= 0x80)
            return text.containsIgnoreCase (needle);
    if (n == 0)
        return true;
    // Written as i + n <= length because length - n would wrap around, both being unsigned, when
    // the needle is longer than the text.
    for (size_t i = 0; i + n <= length; ++i)
    {
        size_t k = 0;
        while (k < n && (char)std::tolower ((unsigned char)t[i + k]) == loweredNeedle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool isAscii (const juce::String& text)
{
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
        if ((unsigned char)*c >= 0x80)
            return false;
    return true;
}

// Holds the search text prepared once, so that filterRows doesn't lower it again for every row.
struct Search
{
    explicit Search (const juce::String& t) : text (t), ascii (isAscii (t)), lowered (t.toStdString())
    {
        for (auto& c : lowered)
            c = (char)std::tolower ((unsigned char)c);
    }
    bool matches (const juce::XmlElement& row, const juce::StringArray& attributes) const
    {
        for (const auto& attribute : attributes)
        {
            const auto cell = cellText (row, attribute);
            if (ascii ? containsLowered (cell, lowered, text) : cell.containsIgnoreCase (text))
                return true;
        }
        return false;
    }
    juce::String text;
    bool ascii;
    std::string lowered;
};
} // namespace

bool matchesSearch (const juce::XmlElement& row, const juce::StringArray& attributes, const juce::String& searchText)
{
    return Search (searchText).matches (row, attributes);
}

bool passesFilters (const juce::XmlElement& row, const std::vector<ColumnFilter>& filters)
{
    for (const auto& filter : filters)
    {
        // A column with nothing selected doesn't restrict. The others must all pass, and one
        // matching value is enough for a column; case counts here, unlike in the search.
        if (filter.selected.isEmpty())
            continue;
        const auto values = splitFilterValues (cellText (row, filter.attribute));
        bool any = false;
        for (const auto& value : values)
            if (filter.selected.contains (value, false))
            {
                any = true;
                break;
            }
        if (! any)
            return false;
    }
    return true;
}

Rows filterRows (const juce::XmlElement& table, const juce::StringArray& attributes, const juce::String& searchText,
                 const std::vector<ColumnFilter>& filters, const std::function<bool (const juce::XmlElement&)>& offered)
{
    bool filtering = false;
    for (const auto& filter : filters)
        filtering = filtering || ! filter.selected.isEmpty();
    Rows shown;
    shown.reserve ((size_t)table.getNumChildElements());
    const Search search (searchText);
    // The filters come last because they split cell texts; the cheaper conditions spare rejected
    // rows that work.
    for (const auto* row : table.getChildIterator())
        if ((! offered || offered (*row)) && (searchText.isEmpty() || search.matches (*row, attributes))
            && (! filtering || passesFilters (*row, filters)))
            shown.push_back (row);
    return shown;
}

namespace
{
struct NaturalComparator
{
    juce::String attribute;
    int direction;
    bool operator() (const juce::XmlElement* a, const juce::XmlElement* b) const
    {
        // Natural order puts "Pad 2" before "Pad 10". Backwards flips the sign, and equal texts
        // still give false both ways, as std::sort requires.
        return direction * a->getStringAttribute (attribute).compareNatural (b->getStringAttribute (attribute)) < 0;
    }
};
} // namespace

void sortRows (Rows& rows, const juce::String& attribute, bool forwards)
{
    // The same unstable sort the table's own child sort used, so equal rows keep its order.
    std::sort (rows.begin(), rows.end(), NaturalComparator { attribute, forwards ? 1 : -1 });
}

int findTypeAhead (const std::vector<juce::juce_wchar>& firstCharacters, juce::juce_wchar typed)
{
    const int count = (int)firstCharacters.size();
    // Without a row for the typed character, the next higher one is tried: typing c over rows
    // starting with A, E and K finds E. From code 127 up nothing is searched.
    for (juce::juce_wchar c = juce::CharacterFunctions::toUpperCase (typed); c < 127; ++c)
        for (int r = 0; r < count; ++r)
            if (firstCharacters[(size_t)r] == c)
                return r;
    return -1;
}

int findTypeAheadRow (const Rows& rows, const juce::String& attribute, juce::juce_wchar typed)
{
    // One pass gives each row's first character; the search then walks the characters.
    std::vector<juce::juce_wchar> first;
    first.reserve (rows.size());
    // An empty cell gives character 0, which no printable key matches.
    for (const auto* row : rows)
        first.push_back (row->getStringAttribute (attribute)[0]);
    return findTypeAhead (first, typed);
}

void adoptRows (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& rows)
{
    jassert (parent.getNumChildElements() == 0);
    // Prepending from last to first keeps the order and avoids walking the child list to its end
    // for each row. The parent takes ownership through release.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        parent.prependChildElement (it->release());
    rows.clear();
}

int stepRow (int from, int count, bool next) noexcept
{
    if (count <= 0)
        return -1;
    // Of 5 rows, next from 4 gives 0 and previous from 0 gives 4. With no selection (-1), next
    // gives the first row and previous the last.
    if (next)
        return from < count - 1 ? from + 1 : 0;
    return from > 0 ? from - 1 : count - 1;
}

} // namespace Korvel::BrowserRows
