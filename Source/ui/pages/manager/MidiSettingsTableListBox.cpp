/*
 * Shows MIDI bindings as sortable rows and sends edits back to the learn handler. Data flows one
 * way into the table: refresh copies the handler's bindings into rows and sorts them, then
 * updateContent makes the list box call refreshComponentForCell, which fits buttons, sliders and
 * labels to the copies. Edits take the other way: a cell control carries its binding's target,
 * message type and number, and the listener callbacks hand these to the handler or to the
 * processor's relearn request. Rows are never edited in place, so a change shows after the next
 * refresh. Access to the handler's bindings happens under the processor's model lock.
 */
#include "ui/pages/manager/MidiSettingsTableListBox.h"

#include <cmath>

#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiLearnHandler.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

using MidiSettingsTableCommons::MidiBindingActionButton;
using MidiSettingsTableCommons::MidiValueSlider;
using Tavrin::MidiBinding;

namespace
{
constexpr juce::uint32 rowColour = 0xff171717;
constexpr int designRowHeight = 22;

// The proportion sets the width once the table is laid out; width is just the starting value given
// to the header.
struct Column
{
    int id;
    const char* header;
    int width, minimum;
    float proportion;
};

// The ids must agree with cellOf, and ids 1 and 2 with the comparators picked in sortOrderChanged.
// The proportions of each set add up to 1: 0.3 + 0.2 + 0.2 + 0.2 + 0.1 here, and 0.3 + 0.2 + 0.4 +
// 0.1 for the special table.
const Column parameterColumns[] = { { 1, "Parameter", 200, 40, 0.3f },
                                    { 2, "Message", 80, 40, 0.2f },
                                    { 3, "Min", 160, 60, 0.2f },
                                    { 4, "Max", 160, 60, 0.2f },
                                    { 5, "Action", 54, 40, 0.1f } };
const Column specialColumns[] = { { 1, "Feature", 200, 40, 0.3f },
                                  { 2, "Message", 80, 40, 0.2f },
                                  { 3, "Content", 320, 120, 0.4f },
                                  { 4, "Action", 54, 40, 0.1f } };

template <class Visit>
void forEachColumn (bool special, Visit visit)
{
    if (special)
        for (const auto& column : specialColumns)
            visit (column);
    else
        for (const auto& column : parameterColumns)
            visit (column);
}

// An unbound row for a preset step that has no binding yet.
MidiSettingsTableCommons::DataEntry placeholder (int target)
{
    // The type stays 3 and the number 255, which makes the Message button read "None" and disables
    // Remove.
    MidiSettingsTableCommons::DataEntry entry;
    entry.target = target;
    entry.name = MidiBinding::getSpecialTargetName (target);
    return entry;
}
} // namespace

// The list box base receives this as its model while the table is still being constructed; the
// model base is listed first in the class, so it already exists by then. The comparator has to be
// set before build, whose refresh may sort with it.
MidiSettingsTableListBox::MidiSettingsTableListBox (KorvelProfilerAudioProcessor& p, bool global, int height)
    : juce::TableListBox ("MidiSettingsTableListBox", this)
    , processor (p)
    , tableHeight (height)
    , isGlobal (global)
    , special (false)
    , comparator (&MidiSettingsTableCommons::MidiBindingsParameterNameComparator::getInstance())
{
    build();
}

MidiSettingsTableListBox::MidiSettingsTableListBox (KorvelProfilerAudioProcessor& p, SpecialTable)
    : juce::TableListBox ("MidiSettingsSpecialBindingsTableListBox", this)
    , processor (p)
    , tableHeight (220)
    , isGlobal (true)
    , special (true)
    , comparator (&MidiSettingsTableCommons::MidiBindingsParameterNameComparator::getInstance())
{
    build();
}

MidiSettingsTableListBox::~MidiSettingsTableListBox()
{
    // The cells go before the rows they point into.
    setModel (nullptr);
}

MidiSettingsSpecialBindingsTableListBox::MidiSettingsSpecialBindingsTableListBox (KorvelProfilerAudioProcessor& p)
    : MidiSettingsTableListBox (p, SpecialTable {})
{
}

// Both constructors end here, after the members that choose columns, rows and sorting are set. The
// columns are added before setSize, because the resized call it causes gives them their widths.
void MidiSettingsTableListBox::build()
{
    setHeaderHeight (designRowHeight);
    getHeader().setPopupMenuActive (false);
    getVerticalScrollBar().setAutoHide (true);
    // The vertical bar may show and the horizontal one may not, since the columns are fitted to
    // the table's width.
    getViewport()->setScrollBarsShown (true, false, true, false);

    // The dark palette whatever the theme: the page is always black.
    const auto& look = KorvelLookAndFeel::getInstance();
    setColour (juce::ListBox::backgroundColourId, juce::Colour (rowColour));
    getHeader().setColour (juce::TableHeaderComponent::textColourId, look.getTextColour (true));
    getHeader().setColour (juce::TableHeaderComponent::backgroundColourId, look.getOutlineColour (true));
    getHeader().setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::black);
    getHeader().setColour (juce::TableHeaderComponent::highlightColourId, look.getHighlightColour (true));
    getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, look.getSecondaryColour (true));
    getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, look.getSecondaryColour (true));

    forEachColumn (special,
                   [this] (const Column& column)
                   {
                       // Just the first two columns have a comparator, so the others are not
                       // sortable. Without the resizable and draggable flags the user can neither
                       // widen nor move a column, which leaves the widths to resized.
                       const int flags = juce::TableHeaderComponent::visible
                                         | (column.id <= 2 ? juce::TableHeaderComponent::sortable : 0);
                       getHeader().addColumn (column.header, column.id, column.width, column.minimum, -1, flags);
                   });

    refresh();
    setOpaque (true);
    setSize (tableWidth, tableHeight);
    updateContent();
}

// Rebuilds the rows from nothing, so bindings that went away need no tracking. Without a handler
// the table is left empty.
void MidiSettingsTableListBox::refresh()
{
    // A direct refresh also settles a queued one: the waiting message finds the flag cleared and
    // does nothing.
    refreshPending = false;
    rows.clear();
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr)
        return;

    {
        // A learn completes under the same lock, wherever the owner drains it.
        const juce::ScopedLock lock (processor.getModelLock());
        bool seenNext = false, seenPrevious = false;
        for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
        {
            // The first argument selects the preset's map, hence the negated isGlobal. The key is
            // the MIDI number and the value a list, as one message can drive several targets; each
            // becomes a row of its own.
            for (const auto& entry : handler->getBindingMap (! isGlobal, type))
            {
                for (int i = 0; i < entry.value.size(); ++i)
                {
                    const auto& binding = entry.value[i];
                    // Splits a scope between the two kinds of table: the special table keeps
                    // special bindings, the parameter tables keep the rest.
                    if (binding.isSpecial() != special)
                        continue;
                    DataEntry row;
                    row.target = binding.target;
                    row.name = handler->getTargetName (binding.target);
                    row.messageType = type;
                    row.midiNumber = static_cast<uint8_t> (entry.key);
                    row.min = binding.minimum;
                    row.max = binding.maximum;
                    row.tap = binding.tap;
                    if (special)
                        row.data = binding.data;
                    // Noted across both message types, so a step bound by a CC or a PC gets no
                    // placeholder. With just PresetNext bound, the table shows that row plus one
                    // placeholder for PresetPrevious.
                    seenNext = seenNext || binding.target == MidiBinding::PresetNext;
                    seenPrevious = seenPrevious || binding.target == MidiBinding::PresetPrevious;
                    rows.add (row);
                }
            }
        }
        if (special && ! seenNext)
            rows.add (placeholder (MidiBinding::PresetNext));
        if (special && ! seenPrevious)
            rows.add (placeholder (MidiBinding::PresetPrevious));
    }

    // The rows are copies, so the sort needs no lock. The size check also keeps an empty table
    // from passing -1 as the last index.
    if (rows.size() > 1)
        rows.sort (*comparator, 0, rows.size() - 1, sortForwards);
}

// Merges requests: several calls before the message arrives lead to one rebuild.
void MidiSettingsTableListBox::refreshLater()
{
    if (refreshPending)
        return;
    refreshPending = true;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<MidiSettingsTableListBox> (this)]
        {
            // The table may have been deleted while the message waited, which turns the safe
            // pointer null.
            if (safe != nullptr && safe->refreshPending)
            {
                safe->refresh();
                safe->updateContent();
            }
        });
}

int MidiSettingsTableListBox::getNumRows() { return rows.size(); }

void MidiSettingsTableListBox::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (juce::Colour (rowColour));
}

// The same id means different things in the two layouts: column 3 is Content in the special table
// and Min in the others, and column 4 is Action or Max. An unknown id gives none, which leaves the
// cell without a component.
MidiSettingsTableListBox::Cell MidiSettingsTableListBox::cellOf (int columnId) const noexcept
{
    if (special)
    {
        switch (columnId)
        {
            case 1: return Cell::name;
            case 2: return Cell::message;
            case 3: return Cell::content;
            case 4: return Cell::action;
            default: return Cell::none;
        }
    }
    switch (columnId)
    {
        case 1: return Cell::name;
        case 2: return Cell::message;
        case 3: return Cell::minimum;
        case 4: return Cell::maximum;
        case 5: return Cell::action;
        default: return Cell::none;
    }
}

// Text follows the row height: 13.2 for rows of 22.
float MidiSettingsTableListBox::fontHeight() const noexcept { return 0.6f * (float)getRowHeight(); }

// Like the other cell builders, takes over the existing component: it is either updated and
// returned or deleted and replaced. A Min or Max cell can change kind when sorting puts a tap row
// where a slider was.
juce::Component* MidiSettingsTableListBox::labelCell (juce::Component* existing, const juce::String& text)
{
    auto* label = dynamic_cast<juce::Label*> (existing);
    if (label == nullptr || dynamic_cast<juce::Slider*> (existing) != nullptr)
    {
        delete existing;
        label = new juce::Label();
        label->setColour (juce::Label::textColourId, KorvelLookAndFeel::getInstance().getTextColour (true));
        // Clicks pass through the label to the row behind it.
        label->setInterceptsMouseClicks (false, false);
    }
    label->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), fontHeight()));
    label->setText (text, juce::dontSendNotification);
    return label;
}

// Copies the binding's identity into the button, so a click acts on the binding the user saw even
// if the handler has changed since. These fields must be rewritten on reuse, because a sort can
// put another binding in the same cell.
juce::Component* MidiSettingsTableListBox::buttonCell (juce::Component* existing, int row, const DataEntry& entry,
                                                       int action)
{
    auto* button = dynamic_cast<MidiBindingActionButton*> (existing);
    if (button == nullptr)
    {
        delete existing;
        button = new MidiBindingActionButton();
        // Registered at creation only; a reused button already has this listener.
        button->addListener (this);
    }
    button->row = row;
    button->target = entry.target;
    button->messageType = entry.messageType;
    button->midiNumber = entry.midiNumber;
    button->action = action;
    button->data = entry.data;
    button->tap = entry.tap;
    if (action == 0)
    {
        button->setButtonText (Tavrin::juce_ext::toJuce (MidiSettingsTableCommons::formatBinding (entry)));
        button->setTooltip ("Click to bind a different MIDI message");
        button->setEnabled (true);
        button->setAlpha (1.0f);
    }
    else
    {
        // Placeholders carry 255 and have nothing to remove, so their button is dimmed and
        // disabled.
        const bool bound = entry.midiNumber < 128;
        button->setButtonText ("Remove");
        button->setTooltip ({});
        button->setEnabled (bound);
        button->setAlpha (bound ? 1.0f : 0.5f);
    }
    return button;
}

juce::Component* MidiSettingsTableListBox::sliderCell (juce::Component* existing, int row, const DataEntry& entry,
                                                       bool isMax)
{
    // Tap bindings and special actions have no range to edit, so a dash stands in for the slider.
    if (entry.tap || MidiBinding::isSpecialTarget (entry.target))
        return labelCell (existing, "-");

    auto* slider = dynamic_cast<MidiValueSlider*> (existing);
    if (slider == nullptr)
    {
        delete existing;
        slider = new MidiValueSlider();
        slider->addListener (this);
    }
    slider->row = row;
    slider->target = entry.target;
    slider->isMax = isMax;
    slider->messageType = entry.messageType;
    slider->midiNumber = entry.midiNumber;
    // A refresh during a drag must not pull the thumb from under the mouse. Sending no
    // notification keeps a refresh from writing the value back through sliderValueChanged.
    if (! slider->dragging)
        slider->setValue (isMax ? entry.max : entry.min, juce::dontSendNotification);
    // The text box scales with the row: 40 by 16 at a height of 22, and 60 by 27 at 33.
    const int scaled = juce::roundToInt (40.0f * (float)getRowHeight() / (float)designRowHeight);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, scaled, juce::jmax (1, getRowHeight() - 6));
    return slider;
}

// The list box hands over the old component and keeps whatever is returned, so each path must
// return the old one or delete it. A row past the end gets no component.
juce::Component* MidiSettingsTableListBox::refreshComponentForCell (int row, int columnId, bool,
                                                                    juce::Component* existing)
{
    const Cell cell = cellOf (columnId);
    if (row < 0 || row >= rows.size() || cell == Cell::none)
    {
        delete existing;
        return nullptr;
    }
    const DataEntry& entry = rows[row];
    switch (cell)
    {
        case Cell::name:
            return labelCell (existing,
                              Tavrin::juce_ext::toJuce (entry.name) + (entry.tap && ! special ? " [TAP]" : ""));
        case Cell::message: return buttonCell (existing, row, entry, 0);
        case Cell::minimum: return sliderCell (existing, row, entry, false);
        case Cell::maximum: return sliderCell (existing, row, entry, true);
        case Cell::content: return labelCell (existing, MidiSettingsTableCommons::formatContent (entry.data));
        case Cell::action: return buttonCell (existing, row, entry, 1);
        case Cell::none: break;
    }
    delete existing;
    return nullptr;
}

// Another column id keeps the current comparator and changes the direction alone. The rows are
// read again from the handler, not just reordered.
void MidiSettingsTableListBox::sortOrderChanged (int columnId, bool forwards)
{
    if (columnId == 2)
        comparator = &MidiSettingsTableCommons::MidiBindingsMidiMessageComparator::getInstance();
    else if (columnId == 1)
        comparator = &MidiSettingsTableCommons::MidiBindingsParameterNameComparator::getInstance();
    sortForwards = forwards;
    refresh();
    updateContent();
}

// At the full width of 921, 913 pixels are shared out: a proportion of 0.3 gives 273.9, cut to
// 273. Rounding down keeps the columns from adding up to more than the share. An unknown id gives
// 0.
int MidiSettingsTableListBox::getColumnAutoSizeWidth (int columnId)
{
    float proportion = 0.0f;
    forEachColumn (special,
                   [&] (const Column& column)
                   {
                       if (column.id == columnId)
                           proportion = column.proportion;
                   });
    return (int)((float)(getWidth() - 8) * proportion);
}

void MidiSettingsTableListBox::resized()
{
    // Rows and header follow the page's scale, as the table's width does.
    const int rowHeight =
        juce::jmax (8, juce::roundToInt ((float)designRowHeight * (float)getWidth() / (float)tableWidth));
    // build sets the header height while the width is still 0, and that call lands here too; the
    // width check skips it. At a width of 1382 the rows become 33 high.
    if (getWidth() > 0 && rowHeight != getRowHeight())
    {
        setRowHeight (rowHeight);
        // Setting the header height runs resized again. The row height is already the new one by
        // then, so the nested pass skips this block and the recursion ends.
        setHeaderHeight (rowHeight);
    }
    juce::TableListBox::resized();
    forEachColumn (special, [this] (const Column& column)
                   { getHeader().setColumnWidth (column.id, getColumnAutoSizeWidth (column.id)); });
}

void MidiSettingsTableListBox::visibilityChanged()
{
    juce::TableListBox::visibilityChanged();
    // Bindings can change while the table is hidden, so the rows are read again when it shows.
    if (isVisible())
    {
        refresh();
        updateContent();
    }
}

// Names the binding by target, type and number, so the range of the same target under another
// message is left alone.
void MidiSettingsTableListBox::writeRange (const MidiValueSlider& slider)
{
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    const juce::ScopedLock lock (processor.getModelLock());
    handler->setBindingRange (slider.target, ! isGlobal, slider.isMax, (float)slider.getValue(), slider.messageType,
                              slider.midiNumber);
}

void MidiSettingsTableListBox::sliderValueChanged (juce::Slider* slider)
{
    // A typed or stepped value is one change of its own; a drag writes once, at its end.
    if (auto* value = dynamic_cast<MidiValueSlider*> (slider); value != nullptr && ! value->dragging)
        writeRange (*value);
}

void MidiSettingsTableListBox::sliderDragStarted (juce::Slider* slider)
{
    if (auto* value = dynamic_cast<MidiValueSlider*> (slider))
        value->dragging = true;
}

// A drag from 0.20 to 0.55 reports many values on the way but writes 0.55 once, here.
void MidiSettingsTableListBox::sliderDragEnded (juce::Slider* slider)
{
    if (auto* value = dynamic_cast<MidiValueSlider*> (slider))
    {
        value->dragging = false;
        writeRange (*value);
    }
}

// Arms a relearn that carries over the binding's settings and names the binding to be replaced. It
// changes no binding itself.
void MidiSettingsTableListBox::bind (const MidiBindingActionButton& button)
{
    // An armed request stays as it was asked for until it completes or is cancelled.
    auto* handler = processor.getMidiLearnHandler();
    if (handler == nullptr || processor.isMidiLearning())
        return;
    const int scope = isGlobal ? 1 : 0;
    Tavrin::MidiLearnRequest request;
    MidiBinding replaced;
    if (special)
    {
        // Taken from the button and not looked up, because a placeholder has no binding to find.
        // Its number 255 becomes -1 in the replaced binding.
        request = { 1, button.target, 0.0f, 1.0f, button.data, button.tap };
        replaced.target = button.target;
        replaced.messageType = button.messageType;
        replaced.number = button.midiNumber < 128 ? button.midiNumber : -1;
    }
    else
    {
        const juce::ScopedLock lock (processor.getModelLock());
        // The pointer leads into the handler's own bindings, so whatever is needed from it is
        // copied before the lock is released.
        const auto* found = handler->findBinding (scope, button.messageType, button.target, button.midiNumber);
        if (found == nullptr)
            return; // the bindings changed since the last refresh; the refresh shows them
        // The range moves to the new message: a parameter limited to 0.2 to 0.8 keeps those
        // limits.
        request = { scope, found->target, found->minimum, found->maximum, found->data, found->tap };
        replaced.target = found->target;
        replaced.messageType = button.messageType;
        replaced.number = found->number;
    }
    // Tap tempo is requested as a tap whatever the row says.
    request.tap = request.tap || request.target == MidiBinding::TapTempo;
    processor.requestMidiRelearn (request, replaced);
}

void MidiSettingsTableListBox::buttonClicked (juce::Button* clicked)
{
    auto* button = dynamic_cast<MidiBindingActionButton*> (clicked);
    if (button == nullptr)
        return;
    if (button->action == 1)
    {
        if (auto* handler = processor.getMidiLearnHandler())
        {
            const juce::ScopedLock lock (processor.getModelLock());
            // Type and number go along with the target, so a parameter bound by both a CC and a PC
            // loses just the binding of this row.
            if (isGlobal)
                handler->removeGlobalBinding (button->messageType, button->target, button->midiNumber);
            else
                handler->removePresetBinding (button->messageType, button->target, button->midiNumber);
        }
    }
    else
    {
        bind (*button);
    }
    // Also runs when bind gave up, which is how a row whose binding has vanished leaves the table.
    refreshLater();
}

} // namespace Korvel
