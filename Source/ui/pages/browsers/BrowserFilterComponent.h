#pragma once

// The filter panel above a browser's table: one filter list per filterable column, side by
// side, reordered by dragging a header, resized by dragging a header's right edge, shown or
// hidden and its layout saved or restored from a header's menu. The layout is kept per
// plug-in instance and, when saved, in the settings file.

#include <memory>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/LinkedHashMap.h"
#include "library/PluginGlobalSettings.h"
#include "ui/pages/browsers/BrowserFilterListComponent.h"

namespace Korvel
{

class BrowserFilterComponent : public juce::Component
{
public:
    using Columns = std::vector<std::pair<int, juce::String>>;
    using Layout = Tavrin::LinkedHashMap<int, BrowserFilterComponentSettings::ListSettings>;

    enum ValueUpdateFlags
    {
        includeLastEditedList = 1,
        discardSelections = 256
    };
    enum MenuItems
    {
        saveAsDefaultItem = 1001,
        restoreFactoryItem = 1002
    };

    class DragOverlayComp : public juce::Component
    {
    public:
        explicit DragOverlayComp (juce::Image snapshot);
        void paint (juce::Graphics&) override;
        juce::Image image;
    };

    BrowserFilterComponent (const Columns& columns, BrowserFilterListComponent::Listener* listener,
                            BrowserFilterComponentSettings* defaults, Layout* instanceLayout);
    ~BrowserFilterComponent() override;

    void beginValueUpdate (int flags);
    void addValue (int listId, const juce::String& cell, int flags);
    void endValueUpdate (int flags);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static void optionsMenuResult (int result, BrowserFilterComponent* panel);
    int findListIdForComponent (juce::Component* component) const;
    BrowserFilterListComponent* findShownList (int id) const;
    BrowserFilterListComponent* findList (int id) const;
    void beginListDrag (juce::Component* component);
    void endListDrag (int targetIndex);
    void showOptionsMenu();
    // Whether some list has a selected value.
    bool hasSelection() const;
    void clearSelections();
    juce::String getColumnName (int id) const;
    // Where a failed save of the defaults is told; the panel keeps its layout either way.
    std::function<void (const Tavrin::Result&)> onSaveFailed;

    Columns columns;
    juce::OwnedArray<BrowserFilterListComponent> lists;
    int hoveredListId = 0;
    bool pressedOnHeader = false;
    int draggedListId = 0;
    int dragGrabOffset = 0;
    int dragStartIndex = 0;
    std::unique_ptr<DragOverlayComp> dragOverlay;
    int resizingListId = 0;
    int resizeStartWidth = 0;
    bool resizeArmed = false;
    BrowserFilterListComponent::HeaderComponent* pressedHeader = nullptr;
    BrowserFilterComponentSettings* defaultSettings = nullptr;
    Layout* instanceLayout = nullptr;

private:
    bool isSkipped (const BrowserFilterListComponent& list, int flags) const;
    void dragStep (const juce::MouseEvent& e);
    void moveList (int from, int to);
    int indexOf (int id) const;
    juce::WeakReference<BrowserFilterComponent>::Master masterReference;
    friend class juce::WeakReference<BrowserFilterComponent>;
};

// Scrolls the filter panel sideways with a horizontal wheel; everything else goes on.
class BrowserFilterViewport : public juce::Viewport
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
};

} // namespace Korvel
