#pragma once

// What the two browser pages do alike over the members they both hold by the same names (the
// table and its header, the filter panel and its viewport, the search box, the shown rows):
// one body each, called from both pages.

#include <memory>
#include <optional>

#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/pages/browsers/BrowserBar.h"
#include "ui/pages/browsers/BrowserFilterComponent.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/BrowserTableHeader.h"

namespace Korvel::BrowserPageParts
{

// The table owns its header; the page keeps the pointer returned. The filter panel scrolls
// sideways.
template <typename Page>
typename Page::TableHeader* setUpTableAndPanel (Page& page)
{
    auto ownedHeader = std::make_unique<typename Page::TableHeader> (page);
    auto* header = ownedHeader.get();
    page.table.setHeader (std::move (ownedHeader));
    page.table.addKeyListener (&page);

    page.filterViewport.setViewedComponent (&page.filterPanel, false);
    page.filterViewport.setScrollBarsShown (false, true);
    page.addChildComponent (page.filterViewport);
    page.filterViewport.setVisible (page.filterPanelShown);
    return header;
}

// The message shown in place of the table (hidden until needed), then the table itself.
template <typename Page>
void addMessageLabelAndTable (Page& page)
{
    page.addChildComponent (page.messageLabel);
    page.addAndMakeVisible (page.table);
    page.messageLabel.setSize (800, 280);
    page.messageLabel.setJustificationType (juce::Justification::centred);
    page.messageLabel.setFont (juce::Font (EmbeddedFonts::getInterRegular()), 16.0f / 280.0f);
    BrowserBar::setUpTable (page.table);
}

// The columns as the user left them (or the factory ones), an alert for a layout that was not
// saved, then the page's layout.
template <typename Page, typename AddColumn>
void restoreColumns (Page& page, BrowserTableHeader& header, const juce::StringArray& names,
                     BrowserTableHeader::Layout* settings, AddColumn addColumn)
{
    const int baseWidth = (int)(page.getWidth() * 0.125);
    BrowserTableHeader::restoreLayout (header, names, settings, header.defaultSettings, baseWidth, addColumn,
                                       [&page] { page.restoreFactoryColumns(); });
    page.filterPanel.onSaveFailed =
        header.onSaveFailed = [] (const Tavrin::Result& result) { BrowserBar::reportSaveFailure (result); };
    page.onResize();
    page.setOpaque (true);
}

// The bar's theme, the message's colour, the rows and the filter lists.
template <typename Page>
void refreshTheme (Page& page, const BrowserBar::Controls& controls, juce::Colour text)
{
    BrowserBar::refreshTheme (controls, page.rowColours);
    page.messageLabel.setColour (juce::Label::textColourId, text);
    page.table.updateContent();
    for (auto* list : page.filterPanel.lists)
        list->refreshTheme();
    page.repaint();
}

// The filter lists follow the shown rows while the panel shows, and after a filter change
// that rebuilt and dropped the selections of a panel that had some.
template <typename Page>
void refreshFilterListsAfterFiltering (Page& page, int flags)
{
    constexpr int rebuilt = BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections;
    if (desktopSeams().isShowing (page) && page.filterPanelShown)
        page.rebuildFilterLists (flags);
    else if ((flags & rebuilt) == rebuilt && page.filterPanel.hasSelection())
        page.rebuildFilterLists (flags);
}

template <typename Page>
void refreshFilterListsIfShown (Page& page)
{
    if (desktopSeams().isShowing (page) && page.filterPanelShown)
        page.rebuildFilterLists (BrowserFilterComponent::includeLastEditedList);
}

template <typename Page>
void toggleFilterPanel (Page& page)
{
    page.filterPanelShown = ! page.filterPanelShown;
    page.filterViewport.setVisible (page.filterPanelShown);
    page.onResize();
    refreshFilterListsIfShown (page);
}

template <typename Page>
void resetFilters (Page& page)
{
    page.filterPanel.clearSelections();
    page.applyFilters (0);
}

template <typename Page>
void filterListEdited (Page& page, int listId)
{
    for (auto* list : page.filterPanel.lists)
        list->lastEdited = list->listId == listId;
    page.applyFilters (0);
}

inline void selectRowAlone (juce::TableListBox& table, int row)
{
    table.selectRow (row);
    table.scrollToEnsureRowIsOnscreen (row);
}

// A printable key selects the first row whose sort column (or the fallback column) starts
// with it; true when the key was the table's.
template <typename Page, typename AttributeOf>
bool typeAhead (Page& page, const juce::KeyPress& key, const std::optional<BrowserRows::Rows>& shown,
                int fallbackColumn, AttributeOf attributeOf)
{
    const juce::juce_wchar typed = key.getTextCharacter();
    if (! juce::CharacterFunctions::isPrintable (typed))
        return false;
    if (! shown || shown->empty())
        return true;
    const int sorted = page.getHeader().getSortColumnId();
    const int row = BrowserRows::findTypeAheadRow (*shown, attributeOf (sorted != 0 ? sorted : fallbackColumn), typed);
    if (row >= 0)
        selectRowAlone (page.table, row);
    return true;
}

} // namespace Korvel::BrowserPageParts
