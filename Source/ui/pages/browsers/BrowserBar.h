#pragma once

// What both browser pages build alike: the bar above the table (close, random, reset filters,
// filter toggle, search), its theme, the page's layout, and the table's plain cells.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/text/Result.h"
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "ui/editor/widgets/IconTextEditor.h"

namespace Korvel::BrowserBar
{

struct Controls
{
    juce::Component& page;
    juce::DrawableButton& closeButton;
    juce::DrawableButton& randomButton;
    juce::DrawableButton& filterToggleButton;
    juce::DrawableButton& resetFiltersButton;
    IconTextEditor& searchBox;
    juce::Viewport& filterViewport;
    juce::Component& filterPanel;
    juce::TableListBox& table;
};

// The toggled filter icon, the reset icon and the search text: 0xffc78bd5 in the dark theme,
// the look's accent otherwise.
juce::Colour activeColour();
// An archive icon with its black replaced; null when the archive lacks it.
std::unique_ptr<juce::Drawable> icon (const char* name, juce::Colour colour);
// The layout on screen stays as it is; the user hears why it was not kept.
void reportSaveFailure (const Tavrin::Result& result);

// Adds the four buttons (18 x 18, the reset one hidden) and the search box with its icons and
// proportions. A changed search text, trimmed,
// goes to searchText and calls refilter; the empty box offers the stashed text again when it
// gains the focus.
void addControls (const Controls& c, const char* randomTooltip, std::function<void()> onClose,
                  std::function<void()> onRandom, std::function<void()> onToggle, std::function<void()> onReset,
                  juce::String& searchText, juce::String& stashedSearchText, std::function<void()> refilter);
// The table's transparent background, outline, row and header heights.
void setUpTable (juce::TableListBox& table);
// Icons and colours of the current theme, the header's outline and the two row colours.
void refreshTheme (const Controls& c, juce::Colour (&rowColours)[2]);
// The bar, the filter panel and the table in the page's 980 x 318 design units.
void layOut (const Controls& c, Tavrin::juce_ext::ComponentResizeHelper& helper, bool filterPanelShown);
// A row's background: the highlight when selected, else the even or odd row colour.
void paintRowBackground (juce::Graphics& g, int row, bool selected, const juce::Colour (&rowColours)[2]);
// A cell's text (none for a missing row) and its right separator.
void paintTextCell (juce::Graphics& g, const juce::String* text, int width, int height,
                    const juce::Colour (&rowColours)[2]);

} // namespace Korvel::BrowserBar
