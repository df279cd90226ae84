#include "ui/pages/browsers/BrowserFilterComponent.h"

#include <algorithm>
#include <cmath>

#include "processor/SharedNames.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

BrowserFilterComponent::DragOverlayComp::DragOverlayComp (juce::Image snapshot) : image (std::move (snapshot))
{
    image.duplicateIfShared();
    image.multiplyAllAlphas (0.8f);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
}

void BrowserFilterComponent::DragOverlayComp::paint (juce::Graphics& g)
{
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return;
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float)getWidth() / (float)image.getWidth(),
                                                                 (float)getHeight() / (float)image.getHeight()));
}

BrowserFilterComponent::BrowserFilterComponent (const Columns& c, BrowserFilterListComponent::Listener* listener,
                                                BrowserFilterComponentSettings* defaults, Layout* instance)
    : columns (c)
    , defaultSettings (defaults)
    , instanceLayout (instance)
{
    using ListSettings = BrowserFilterComponentSettings::ListSettings;
    const int n = (int)columns.size();
    std::vector<ListSettings> entries;
    // A column the stored layout lacks follows every stored list, at the factory width.
    auto entriesFrom = [&] (Layout& layout)
    {
        for (const auto& column : columns)
            entries.push_back (layout.contains (column.first) ? layout.get (column.first)
                                                              : ListSettings { column.first, n, 150, true });
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const ListSettings& a, const ListSettings& b) { return a.index < b.index; });
    };
    if (instanceLayout != nullptr && n > 0 && instanceLayout->contains (columns.front().first))
        entriesFrom (*instanceLayout);
    else if (defaultSettings != nullptr && defaultSettings->lists.size() > 0)
        entriesFrom (defaultSettings->lists);
    else
        for (const auto& column : columns)
            entries.push_back ({ column.first, 0, 150, true });

    int sum = 0;
    for (const auto& entry : entries)
    {
        auto* list = lists.add (new BrowserFilterListComponent (entry.id, getColumnName (entry.id), {}));
        list->width = juce::jlimit (list->minimumWidth, list->maximumWidth, (int)entry.width);
        list->shown = entry.visible;
        if (listener != nullptr)
            list->listeners.add (listener);
        addChildComponent (list);
        list->setVisible (list->shown);
        if (list->shown)
            sum += list->width;
    }
    addMouseListener (this, true);
    setSize (sum, 146);
    for (auto* list : lists)
        list->refreshTheme();
}

BrowserFilterComponent::~BrowserFilterComponent()
{
    if (instanceLayout != nullptr)
        for (int i = 0; i < lists.size(); ++i)
            instanceLayout->set (lists[i]->listId, { lists[i]->listId, i, lists[i]->width, lists[i]->shown });
    masterReference.clear();
    dragOverlay.reset();
    lists.clear();
}

juce::String BrowserFilterComponent::getColumnName (int id) const
{
    for (const auto& column : columns)
        if (column.first == id)
            return column.second;
    return {};
}

void BrowserFilterComponent::resized()
{
    int x = 0;
    for (auto* list : lists)
        if (list->shown)
        {
            list->setBounds (x, 0, list->width, getHeight() - 10);
            x += list->width;
        }
    if (x != getWidth())
        setSize (x, getHeight());
}

int BrowserFilterComponent::findListIdForComponent (juce::Component* component) const
{
    for (auto* list : lists)
        if (list == component || list->isParentOf (component))
            return list->listId;
    return 0;
}

BrowserFilterListComponent* BrowserFilterComponent::findList (int id) const
{
    for (auto* list : lists)
        if (list->listId == id)
            return list;
    return nullptr;
}

BrowserFilterListComponent* BrowserFilterComponent::findShownList (int id) const
{
    if (id <= 0)
        return nullptr;
    auto* list = findList (id);
    return list != nullptr && list->shown ? list : nullptr;
}

int BrowserFilterComponent::indexOf (int id) const
{
    for (int i = 0; i < lists.size(); ++i)
        if (lists[i]->listId == id)
            return i;
    return -1;
}

void BrowserFilterComponent::moveList (int from, int to)
{
    to = juce::jlimit (0, lists.size() - 1, to);
    if (from >= 0 && from != to)
        lists.move (from, to);
}

void BrowserFilterComponent::mouseMove (const juce::MouseEvent& e)
{
    hoveredListId = findListIdForComponent (e.originalComponent);
}
void BrowserFilterComponent::mouseEnter (const juce::MouseEvent& e)
{
    hoveredListId = findListIdForComponent (e.originalComponent);
}

void BrowserFilterComponent::mouseDown (const juce::MouseEvent& e)
{
    pressedOnHeader = false;
    auto* header = dynamic_cast<BrowserFilterListComponent::HeaderComponent*> (e.originalComponent);
    pressedHeader = header;
    if (header == nullptr)
        return;
    pressedOnHeader = true;
    resizingListId = 0;
    draggedListId = 0;
    const auto local = e.getEventRelativeTo (header);
    resizeArmed = local.x >= header->getWidth() - 5;
    header->setResizing (resizeArmed);
    hoveredListId = findListIdForComponent (header);
    if (hoveredListId == 0)
        return;
    if (auto* list = findShownList (hoveredListId))
        dragGrabOffset = e.getEventRelativeTo (this).x - list->getX();
    if (e.mods.isPopupMenu())
        showOptionsMenu();
}

void BrowserFilterComponent::showOptionsMenu()
{
    juce::PopupMenu menu;
    int shownCount = 0;
    for (auto* list : lists)
        shownCount += list->shown ? 1 : 0;
    for (auto* list : lists)
        menu.addItem (list->listId, getColumnName (list->listId), ! (list->shown && shownCount == 1), list->shown);
    menu.addSeparator();
    menu.addItem (restoreFactoryItem, "Restore factory settings");
    menu.addSeparator();
    menu.addItem (saveAsDefaultItem, "Save as default settings");
    desktopSeams().showMenu (menu, juce::PopupMenu::Options().withMousePosition(),
                             [panel = juce::WeakReference<BrowserFilterComponent> (this)] (int result)
                             { optionsMenuResult (result, panel.get()); });
}

void BrowserFilterComponent::optionsMenuResult (int result, BrowserFilterComponent* panel)
{
    if (result == 0 || panel == nullptr)
        return;
    if (result == restoreFactoryItem)
    {
        for (auto* list : panel->lists)
        {
            list->shown = true;
            list->setVisible (true);
            list->width = juce::jlimit (list->minimumWidth, list->maximumWidth, 150);
            list->setSize (list->width, list->getHeight());
        }
        for (int i = 0; i < (int)panel->columns.size(); ++i)
            panel->moveList (panel->indexOf (panel->columns[(size_t)i].first), i);
        panel->resized();
        return;
    }
    if (result == saveAsDefaultItem)
    {
        if (panel->defaultSettings == nullptr)
            return;
        for (int i = 0; i < panel->lists.size(); ++i)
        {
            const auto* list = panel->lists[i];
            panel->defaultSettings->lists.set (list->listId, { list->listId, i, list->width, list->shown });
        }
        const auto saved = PluginGlobalSettings::getInstance().save (*panel->defaultSettings);
        if (saved.failed() && panel->onSaveFailed)
            panel->onSaveFailed (saved);
        return;
    }
    if (auto* list = panel->findList (result))
    {
        list->shown = ! list->shown;
        list->setVisible (list->shown);
        panel->resized();
    }
}

void BrowserFilterComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressedOnHeader)
        return;
    if (e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu() && draggedListId == 0 && resizingListId == 0)
    {
        dragOverlay.reset();
        if (resizeArmed)
        {
            resizingListId = findListIdForComponent (e.originalComponent);
            if (auto* list = findShownList (resizingListId))
                resizeStartWidth = list->width;
        }
        else
            beginListDrag (e.originalComponent);
    }
    dragStep (e);
}

void BrowserFilterComponent::dragStep (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this);
    if (resizingListId != 0)
    {
        if (auto* list = findShownList (resizingListId))
        {
            const int width = juce::jlimit (list->minimumWidth, list->maximumWidth,
                                            resizeStartWidth + juce::roundToInt (p.position.x - p.mouseDownPosition.x));
            if (width != list->width)
            {
                list->width = width;
                resized();
                repaint();
            }
        }
        return;
    }
    if (draggedListId == 0 || dragOverlay == nullptr)
        return;
    if (p.y < -50 || p.y >= getHeight() + 50)
    {
        endListDrag (dragStartIndex);
        return;
    }
    const int overlayX = juce::jlimit (0, std::max (getWidth() - dragOverlay->getWidth(), 0), p.x - dragGrabOffset);
    dragOverlay->setBounds (overlayX, 0, dragOverlay->getWidth(), getHeight());
    dragOverlay->setVisible (true);
    const int overlayRight = dragOverlay->getRight();
    for (int step = 0; step < lists.size(); ++step)
    {
        const int h = indexOf (draggedListId);
        int t = h;
        if (h >= 1)
        {
            int prev = 0;
            for (int i = h - 1; i >= 0; --i)
                if (lists[i]->shown)
                {
                    prev = i;
                    break;
                }
            if (std::abs (overlayX - lists[prev]->getX()) < std::abs (overlayRight - lists[h]->getRight()))
                t = h - 1;
        }
        if (t < lists.size() - 1)
        {
            int next = lists.size() - 1;
            for (int i = t + 1; i < lists.size(); ++i)
                if (lists[i]->shown)
                {
                    next = i;
                    break;
                }
            if (std::abs (overlayRight - lists[next]->getRight()) < std::abs (overlayX - lists[t]->getX()))
                t = t + 1;
        }
        if (t == h)
            break;
        moveList (h, t);
        resized();
        repaint();
    }
}

void BrowserFilterComponent::beginListDrag (juce::Component* component)
{
    if (draggedListId != 0)
        return;
    const int id = findListIdForComponent (component);
    auto* list = findShownList (id);
    if (list == nullptr)
        return;
    draggedListId = id;
    dragStartIndex = indexOf (id);
    auto snapshot = createComponentSnapshot (list->getBounds(), false, 2.0f);
    dragOverlay = std::make_unique<DragOverlayComp> (snapshot);
    addAndMakeVisible (*dragOverlay);
    dragOverlay->setBounds (list->getBounds());
    list->setVisible (false);
}

void BrowserFilterComponent::endListDrag (int targetIndex)
{
    if (draggedListId == 0)
        return;
    moveList (indexOf (draggedListId), std::min (targetIndex, lists.size() - 1));
    draggedListId = 0;
    dragOverlay.reset();
    if (auto* list = lists[juce::jlimit (0, lists.size() - 1, targetIndex)])
        list->setVisible (list->shown);
    resized();
    repaint();
}

void BrowserFilterComponent::mouseUp (const juce::MouseEvent& e)
{
    if (pressedOnHeader)
        dragStep (e);
    resizingListId = 0;
    if (resizeArmed && pressedHeader != nullptr)
        pressedHeader->setResizing (false);
    resizeArmed = false;
    pressedHeader = nullptr;
    resized();
    repaint();
    if (draggedListId != 0)
        endListDrag (indexOf (draggedListId));
    hoveredListId = findListIdForComponent (e.originalComponent);
    pressedOnHeader = false;
}

bool BrowserFilterComponent::isSkipped (const BrowserFilterListComponent& list, int flags) const
{
    return list.lastEdited && (flags & includeLastEditedList) == 0 && list.listBox.getNumSelectedRows() > 0;
}

void BrowserFilterComponent::beginValueUpdate (int flags)
{
    for (auto* list : lists)
    {
        if (isSkipped (*list, flags))
            continue;
        list->selectionToRestore.clear();
        if ((flags & discardSelections) == 0)
            list->selectionToRestore = list->selectedValues;
        list->clearValues();
        list->lastAddedCell.clear();
        list->listBox.updateContent();
        if (list->listBox.getNumSelectedRows() > 0)
            list->listBox.deselectAllRows();
    }
}

void BrowserFilterComponent::addValue (int listId, const juce::String& cell, int flags)
{
    auto* list = findList (listId);
    if (list == nullptr || isSkipped (*list, flags))
        return;
    // Most cells hold one value, and neighbouring rows often the same one.
    if (cell == list->lastAddedCell)
        return;
    list->lastAddedCell = cell;
    if (! cell.contains (filterValueSeparator) && cell.isNotEmpty()
        && ! juce::CharacterFunctions::isWhitespace (cell[0])
        && ! juce::CharacterFunctions::isWhitespace (cell.getLastCharacter()))
    {
        list->addValue (cell);
        return;
    }
    for (const auto& value : splitFilterValues (cell))
        list->addValue (value);
}

void BrowserFilterComponent::endValueUpdate (int flags)
{
    for (auto* list : lists)
    {
        if (isSkipped (*list, flags))
            continue;
        if ((flags & discardSelections) != 0)
        {
            list->listBox.updateContent();
            continue;
        }
        for (const auto& value : list->selectionToRestore)
            list->values.insert (value);
        list->listBox.updateContent();
        if (list->selectionToRestore.isEmpty())
            continue;
        // Selected values come back with the same case rule the values use.
        juce::SparseSet<int> rows;
        int row = 0;
        for (const auto& value : list->values)
        {
            if (list->selectionToRestore.contains (value, false))
                rows.addRange ({ row, row + 1 });
            ++row;
        }
        list->listBox.setSelectedRows (rows, juce::sendNotification);
    }
}

bool BrowserFilterComponent::hasSelection() const
{
    for (auto* list : lists)
        if (! list->selectedValues.isEmpty())
            return true;
    return false;
}

void BrowserFilterComponent::clearSelections()
{
    for (auto* list : lists)
        list->clearSelection();
}

void BrowserFilterViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The viewport's own single step.
    constexpr double horizontalStep = 16.0;
    if (e.eventComponent != this)
        return;
    if (e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown() || wheel.deltaX == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    double d = (double)wheel.deltaX * horizontalStep * 14.0;
    if (std::abs (d) < 1.0)
        d = d < 0.0 ? -1.0 : 1.0;
    const int maxX =
        std::max (0, getViewedComponent() != nullptr ? getViewedComponent()->getWidth() - getViewWidth() : 0);
    setViewPosition (juce::jlimit (0, maxX, getViewPositionX() - (int)std::lround (d)), getViewPositionY());
}

} // namespace Korvel
