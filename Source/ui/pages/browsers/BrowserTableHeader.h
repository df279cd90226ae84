#pragma once

// The header of a browser table: header clicks cycle ascending, descending, unsorted; its
// menu adds "Restore factory settings" and "Save as default settings". Around it, the column
// layout of a browser, kept per plug-in instance and, when saved, in the settings file.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/LinkedHashMap.h"
#include "library/PluginGlobalSettings.h"

namespace Korvel
{

class BrowserTableHeader : public juce::TableHeaderComponent
{
public:
    using Layout = Tavrin::LinkedHashMap<int, TableSettings::ColumnSettings>;

    enum MenuItems
    {
        saveAsDefaultItem = 1001,
        restoreFactoryItem = 1002
    };
    enum Flags
    {
        resizableColumn = 31,
        fixedColumn = 29
    };

    // What the header asks of its browser.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual void restoreFactoryColumns() = 0;
    };

    BrowserTableHeader (Owner& owner, TableSettings* defaults);

    void columnClicked (int columnId, const juce::ModifierKeys& mods) override;
    void addMenuItems (juce::PopupMenu& menu, int columnIdClicked) override;
    void reactToMenuItem (int result, int columnIdClicked) override;
    void mouseDown (const juce::MouseEvent& e) override;

    TableSettings::ColumnSettings getColumnSettings (int index) const;
    // Every column's record into the layout, hidden columns included.
    void storeLayout (Layout& layout) const;
    // Where a failed save of the defaults is told; the columns stay as they are either way.
    std::function<void (const Tavrin::Result&)> onSaveFailed;

    // Adds one column as the browser wants it (width and flags may be fixed by the browser).
    using AddColumn = std::function<void (const juce::String& name, int id, int storedWidth)>;
    // The columns from the instance layout, else the saved defaults, else the factory layout
    // (`restoreFactory`). Ids 1 to names.size() are read; a column a stored layout lacks goes
    // last at baseWidth, shown.
    static void restoreLayout (juce::TableHeaderComponent& header, const juce::StringArray& names, Layout* instance,
                               TableSettings* defaults, int baseWidth, const AddColumn& addColumn,
                               const std::function<void()>& restoreFactory);

    Owner& owner;
    TableSettings* defaultSettings;
};

} // namespace Korvel
