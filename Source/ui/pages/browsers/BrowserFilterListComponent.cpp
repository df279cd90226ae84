/*
 * Shows the distinct values of one column as a multi-select list and tells its listeners what is
 * picked. Values enter through addValue, which remembers its verdict on each string until
 * clearValues. Rows are positions in the sorted set, so a row number can go stale when a value is
 * inserted. A change of selection refills selectedValues and reports filterSelectionChanged; a
 * click, an arrow key, a type-ahead hit or a reset then reports filterListEdited. The header
 * carries the reset button and the resize cursor, and belongs to the list box.
 */
#include "ui/pages/browsers/BrowserFilterListComponent.h"

#include "library/KorvelResourceLoader.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{
namespace
{
KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }
} // namespace

BrowserFilterListComponent::HeaderComponent::HeaderComponent (BrowserFilterListComponent& o, const juce::String& t)
    : owner (o)
    , title (t)
{
    addChildComponent (resetButton);
    resetButton.onClick = [this] { owner.onResetClicked(); };
    resetButton.setTooltip ("Reset list selection");
    setSize (0, 20);
    resetButton.setSize ((int)(0.6 * 20), (int)(0.6 * 20));
}

void BrowserFilterListComponent::HeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (look().getOutlineColour (false));
    g.setColour (look().getBackgroundColour (false));
    g.drawLine (0.0f, (float)getHeight() - 0.5f, (float)getWidth(), (float)getHeight() - 0.5f, 1.0f);
    g.setColour (look().getTextColour (false));
    g.setFont (juce::Font (EmbeddedFonts::getInterBold()).withHeight (0.75f * (float)getHeight()));
    g.drawText (title, juce::Rectangle<int> (4, 0, std::max (getWidth() - 8, 0), getHeight()),
                juce::Justification::centredLeft, true);
}

void BrowserFilterListComponent::HeaderComponent::resized()
{
    // With a header 150 wide and 20 high the 12-pixel button lands at x = 150 - 12 - 4 = 134 and y
    // = 4, a gap of 4 above, below and to the right.
    resetButton.setTopLeftPosition ((int)(getWidth() - resetButton.getWidth() - 0.2 * getHeight()),
                                    (int)(0.2 * getHeight()));
}

void BrowserFilterListComponent::HeaderComponent::mouseMove (const juce::MouseEvent& e)
{
    // The grab zone is the last five pixels: x from 145 in a header 150 wide. Moves that began on
    // a child, such as the reset button, do not count.
    overResizeEdge = e.originalComponent == this && e.x >= getWidth() - 5;
}

juce::MouseCursor BrowserFilterListComponent::HeaderComponent::getMouseCursor()
{
    // While a resize runs the cursor stays, even when the pointer has left the edge.
    if (overResizeEdge || resizing)
        return juce::MouseCursor::LeftRightResizeCursor;
    return juce::Component::getMouseCursor();
}

void BrowserFilterListComponent::HeaderComponent::setResizing (bool isResizing)
{
    resizing = isResizing;
    // Without this the cursor would keep its old shape until the mouse next moved.
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

void BrowserFilterListComponent::HeaderComponent::refreshIcon()
{
    const juce::Colour colour = look().isDarkMode() ? juce::Colour (0xffc78bd5) : look().getAccentColour (false);
    if (auto drawable = KorvelResourceLoader::getDrawable ("IconReset.svg"))
    {
        // The swap looks for black, so it needs a newly loaded icon: one already recoloured has no
        // black left to replace.
        drawable->replaceColour (juce::Colours::black, colour);
        resetButton.setImages (drawable.get());
    }
}

BrowserFilterListComponent::BrowserFilterListComponent (int id, const juce::String& title,
                                                        const juce::String& componentName)
    : listBox (componentName + "ListBox" + title, this)
    , listId (id)
{
    auto headerComponent = std::make_unique<HeaderComponent> (*this, title);
    // The raw pointer is taken before ownership moves to the list box, and is good for as long as
    // the list box keeps this header.
    header = headerComponent.get();
    header->refreshIcon();
    listBox.setHeaderComponent (std::move (headerComponent));
    listBox.setMultipleSelectionEnabled (true);
    listBox.addKeyListener (this);
    addAndMakeVisible (listBox);
    refreshTheme();
}

BrowserFilterListComponent::~BrowserFilterListComponent() { listBox.removeKeyListener (this); }

void BrowserFilterListComponent::refreshTheme()
{
    listBox.setColour (juce::ListBox::backgroundColourId, look().getOutlineColour (false).contrasting (0.05f));
    header->refreshIcon();
    header->repaint();
    listBox.repaint();
}

juce::String BrowserFilterListComponent::getValue (int row) const
{
    if (row < 0 || row >= (int)values.size())
        return {};
    // The set has no random access, so this walks from the first value and costs more the further
    // down the row is.
    return *std::next (values.begin(), row);
}

bool BrowserFilterListComponent::addValue (const juce::String& value)
{
    // A repeat gets the earlier verdict. A change to excludedValues therefore has no effect on
    // strings already offered until clearValues forgets them.
    if (const auto offered = offeredValues.find (value); offered != offeredValues.end())
        return offered->second;
    // The exclusion ignores case, so "n/a" is refused like "N/A", though kept values are told
    // apart by case.
    const bool kept = value.isNotEmpty() && ! excludedValues.contains (value, true);
    if (kept)
        values.insert (value);
    offeredValues.emplace (value, kept);
    return kept;
}

void BrowserFilterListComponent::clearValues()
{
    // Both go together: a remembered verdict without its value would make addValue answer true and
    // insert nothing.
    values.clear();
    offeredValues.clear();
}

void BrowserFilterListComponent::clearSelection()
{
    // deselectAllRows calls selectedRowsChanged just when a row was selected, so the strings are
    // emptied here as well. Unlike onResetClicked, this does not report an edit.
    selectedValues.clear();
    listBox.deselectAllRows();
}

int BrowserFilterListComponent::getNumRows() { return (int)values.size(); }

void BrowserFilterListComponent::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (selected)
        g.fillAll (look().getHighlightColour (false));
    // A list box may ask for rows past the end to fill its area.
    if (row < 0 || row >= (int)values.size())
        return;
    g.setColour (look().getTextColour (false));
    g.setFont (juce::Font (14.0f));
    g.drawText (getValue (row), juce::Rectangle<int> (4, 0, w - 4, h), juce::Justification::centredLeft, true);
}

void BrowserFilterListComponent::listBoxItemClicked (int, const juce::MouseEvent&) { notifyEdited(); }

void BrowserFilterListComponent::selectedRowsChanged (int)
{
    selectedValues.clear();
    const auto rows = listBox.getSelectedRows();
    // One walk over the set for all selected rows, which come in ascending order.
    auto it = values.begin();
    int at = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        if (row >= (int)values.size())
            break;
        // For selected rows 2 and 5 the iterator moves 2 steps, then 3, instead of starting over
        // for each row.
        std::advance (it, row - at);
        at = row;
        selectedValues.add (*it);
    }
    // A copy of the listeners: one may go while being told.
    const auto targets = listeners.getListeners();
    for (auto* listener : targets)
        listener->filterSelectionChanged (listId, selectedValues);
    header->resetButton.setVisible (! selectedValues.isEmpty());
}

bool BrowserFilterListComponent::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != &listBox)
        return false;
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        // The list box moves the selection first, so listeners told of the edit find the new
        // selectedValues. Returning true keeps the list box from handling the same key again.
        listBox.keyPressed (key);
        notifyEdited();
        return true;
    }
    if (key == juce::KeyPress::spaceKey)
        return false;
    const juce::juce_wchar typed = key.getTextCharacter();
    if (! juce::CharacterFunctions::isPrintable (typed))
        return false;
    if (values.empty())
        return true;
    std::vector<juce::juce_wchar> first;
    first.reserve (values.size());
    // Entry i is the first character of row i, as the set is walked in display order. Taking
    // value[0] relies on addValue refusing empty strings.
    for (const auto& value : values)
        first.push_back (value[0]);
    const int row = BrowserRows::findTypeAhead (first, typed);
    if (row >= 0)
    {
        listBox.selectRow (row);
        notifyEdited();
    }
    return true;
}

void BrowserFilterListComponent::paintOverChildren (juce::Graphics& g)
{
    g.setColour (look().getBackgroundColour (false));
    // Drawn over the children because the list box fills the whole component and would cover it.
    // Half of the 3-pixel line falls outside the left edge, so 1.5 pixels show.
    g.drawLine (0.0f, 0.0f, 0.0f, (float)getHeight() - 1.0f, 3.0f);
}

void BrowserFilterListComponent::resized() { listBox.setBounds (getLocalBounds()); }

void BrowserFilterListComponent::notifyEdited()
{
    const auto targets = listeners.getListeners();
    for (auto* listener : targets)
        listener->filterListEdited (listId);
}

void BrowserFilterListComponent::onResetClicked()
{
    // The selection is emptied before the edit is reported, so a listener that filters on it sees
    // no picked values.
    selectedValues.clear();
    listBox.deselectAllRows();
    notifyEdited();
}

} // namespace Korvel
