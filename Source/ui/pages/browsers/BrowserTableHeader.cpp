/*
 * Gives the header's sort cycle a third, unsorted state, shows its menu through the desktop seams,
 * and moves column layouts between a live header and stored records. A right click builds the menu
 * in mouseDown; the choice comes back through a callback to reactToMenuItem, which has the owner
 * restore its columns, saves the layout as defaults, or leaves the result to JUCE. storeLayout and
 * restoreLayout are opposites: one writes a record under each column's id, the other adds columns
 * from such records in index order.
 */
#include "ui/pages/browsers/BrowserTableHeader.h"

#include <algorithm>
#include <vector>

#include "framework/juce_ext/JuceConversions.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

BrowserTableHeader::BrowserTableHeader (Owner& o, TableSettings* defaults) : owner (o), defaultSettings (defaults)
{
    // The menu goes through the desktop seams, never a menu of its own.
    setPopupMenuActive (false);
}

// Clicking column 3 again and again: the base class sorts it forwards, then backwards; the third
// click finds it sorted backwards and sets sort column 0, which means no sorting.
void BrowserTableHeader::columnClicked (int columnId, const juce::ModifierKeys& mods)
{
    if (columnId != 0 && columnId == getSortColumnId() && ! isSortedForwards())
    {
        if (! mods.isPopupMenu())
            setSortColumnId (0, true);
        return;
    }
    juce::TableHeaderComponent::columnClicked (columnId, mods);
}

// The base class lists the columns under their own ids, so no column id may equal one of the two
// extra item ids. A click that hits no column gives id 0 and disables both extra items.
void BrowserTableHeader::addMenuItems (juce::PopupMenu& menu, int columnIdClicked)
{
    juce::TableHeaderComponent::addMenuItems (menu, columnIdClicked);
    menu.addSeparator();
    menu.addItem (restoreFactoryItem, "Restore factory settings", columnIdClicked != 0, false);
    menu.addSeparator();
    menu.addItem (saveAsDefaultItem, "Save as default settings", columnIdClicked != 0, false);
}

void BrowserTableHeader::reactToMenuItem (int result, int columnIdClicked)
{
    if (result == restoreFactoryItem)
    {
        owner.restoreFactoryColumns();
        setSortColumnId (0, true);
        return;
    }
    if (result == saveAsDefaultItem)
    {
        if (defaultSettings == nullptr)
            return;
        storeLayout (defaultSettings->columns);
        const auto saved = PluginGlobalSettings::getInstance().save (*defaultSettings);
        if (saved.failed() && onSaveFailed)
            onSaveFailed (saved);
        return;
    }
    juce::TableHeaderComponent::reactToMenuItem (result, columnIdClicked);
}

void BrowserTableHeader::mouseDown (const juce::MouseEvent& e)
{
    juce::TableHeaderComponent::mouseDown (e);
    if (! e.mods.isPopupMenu())
        return;
    const int columnId = getColumnIdAtX (e.x);
    juce::PopupMenu menu;
    addMenuItems (menu, columnId);
    // The callback may run after the header is deleted, hence the SafePointer. Result 0 means the
    // menu was dismissed without a choice.
    desktopSeams().showMenu (menu, juce::PopupMenu::Options().withMousePosition(),
                             [header = juce::Component::SafePointer<BrowserTableHeader> (this), columnId] (int result)
                             {
                                 if (header != nullptr && result != 0)
                                     header->reactToMenuItem (result, columnId);
                             });
}

TableSettings::ColumnSettings BrowserTableHeader::getColumnSettings (int index) const
{
    auto& self = const_cast<BrowserTableHeader&> (*this);
    const int id = self.getColumnIdOfIndex (index, false);
    TableSettings::ColumnSettings settings;
    settings.id = id;
    settings.index = index;
    settings.name = Tavrin::juce_ext::fromJuce (self.getColumnName (id));
    settings.width = self.getColumnWidth (id);
    settings.visible = id != 0 && self.isColumnVisible (id);
    // Id 0 also stands for "no sort column", so without the id check an index outside the header
    // would read as sorted.
    settings.sorting = id != 0 && self.getSortColumnId() == id ? (self.isSortedForwards() ? 1 : -1) : 0;
    return settings;
}

void BrowserTableHeader::storeLayout (Layout& layout) const
{
    auto& self = const_cast<BrowserTableHeader&> (*this);
    for (int i = 0; i < self.getNumColumns (false); ++i)
    {
        const auto settings = getColumnSettings (i);
        layout.set (settings.id, settings);
    }
}

void BrowserTableHeader::restoreLayout (juce::TableHeaderComponent& header, const juce::StringArray& names,
                                        Layout* instance, TableSettings* defaults, int baseWidth,
                                        const AddColumn& addColumn, const std::function<void()>& restoreFactory)
{
    const int n = names.size();
    Layout* source = nullptr;
    // An instance layout counts only when it holds column 1; an empty one falls through to the
    // saved defaults.
    if (instance != nullptr && instance->contains (1))
        source = instance;
    else if (defaults != nullptr && defaults->columns.size() > 0)
        source = &defaults->columns;
    if (source == nullptr)
    {
        restoreFactory();
        return;
    }
    std::vector<TableSettings::ColumnSettings> records;
    for (int id = 1; id <= n; ++id)
    {
        TableSettings::ColumnSettings record;
        if (source->contains (id))
            record = source->get (id);
        else
        {
            record.index = n - 1;
            record.width = baseWidth;
            record.visible = true;
            record.sorting = 0;
        }
        record.id = id;
        records.push_back (record);
    }
    // Equal indices keep id order: with 5 names and no records for ids 4 and 5, both get index 4,
    // and column 4 still goes before column 5.
    std::stable_sort (records.begin(), records.end(), [] (const auto& a, const auto& b) { return a.index < b.index; });
    for (const auto& record : records)
    {
        addColumn (names[record.id - 1], record.id, std::max (1, (int)record.width));
        // Visibility and sorting are looked up by id, so addColumn must have put the column into
        // the header first.
        header.setColumnVisible (record.id, record.visible);
        if (record.sorting != 0)
            header.setSortColumnId (record.id, record.sorting == 1);
    }
}

} // namespace Korvel
