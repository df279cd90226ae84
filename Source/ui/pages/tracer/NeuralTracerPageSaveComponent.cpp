/*
 * Fills the trace manager's name, folder and metadata from text fields and combo boxes, and
 * refills those inputs from it whenever the page becomes visible. A text field is written through
 * onFieldFocusLost, which Return and Escape reach by giving up the focus and commitPendingFields
 * calls directly; a combo box writes as soon as its choice changes. The trace type in the metadata
 * decides which gear fields are shown and where. setFieldText records each text it shows in
 * committedTexts, and that record is what tells an edited field from an untouched one.
 */
#include "ui/pages/tracer/NeuralTracerPageSaveComponent.h"

#include "library/KorvelResourceLoader.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;

namespace
{
// The first four captions belong to the trace name, the folder and the two combo boxes beside
// them. From the fifth on they follow the order of Field, two places later, which is what
// captionOf relies on: notesField is 2 and its caption is number 4.
const char* const captionTexts[] = { "Trace Name:", "Folder:",  "Instrument:", "Gain Type:", "Notes:",
                                     "Amplifer:",   "Cabinet:", "Microphone:", "Stomp:" };
// The metadata key of each text field from notesField on.
const char* const fieldKeys[] = { nullptr, nullptr, "Notes", "Amplifier", "Cabinet", "Microphone", "Stomp" };
// The caption of each descriptive field.
constexpr int captionOf (int field) noexcept { return field + 2; }

// One field of a descriptive row, with the horizontal centre it gets in the 980 wide design. Its
// caption shares that centre.
struct Row
{
    int field, x;
};
// The descriptive rows by trace type: first row, then second.
std::vector<std::vector<Row>> rowsFor (const juce::String& type)
{
    using F = NeuralTracerPageSaveComponent;
    // The type is compared with the exact metadata text, so a renamed type needs a change here
    // too.
    if (type == "Amp")
        return { { { F::amplifierField, 490 } } };
    // A lone field sits at 490, the middle of the page; a pair sits 147 to either side of it, at
    // 343 and 637, under the columns of the upper controls.
    if (type == "Amp + Cab")
        return { { { F::amplifierField, 490 } }, { { F::cabinetField, 343 }, { F::microphoneField, 637 } } };
    if (type == "Stomp")
        return { { { F::stompField, 490 } } };
    if (type == "Stomp + Amp")
        return { { { F::amplifierField, 490 } }, { { F::stompField, 490 } } };
    if (type == "Stomp + Amp + Cab")
        return { { { F::amplifierField, 343 }, { F::cabinetField, 637 } },
                 { { F::microphoneField, 343 }, { F::stompField, 637 } } };
    // An unknown or empty type has no rows, and the page then shows no gear fields.
    return {};
}

// The equal item selected; another text shown with no item selected.
void takeText (juce::ComboBox& box, const juce::String& text) { box.setText (text, juce::dontSendNotification); }
} // namespace

// Children are added to the arrays in the order of Field and Box, because field() and box() use
// those enumerators as plain indices.
NeuralTracerPageSaveComponent::NeuralTracerPageSaveComponent (KorvelProfilerAudioProcessor& p,
                                                              DisplayMode::Value displayMode)
    : NeuralTracerPageBase (p, displayMode)
{
    const auto centred = juce::Justification::centred;
    Commons::setUpLabel (*this, titleLabel, {}, 400, 30, true, 24.0f / 30.0f, centred);
    Commons::setUpLabel (*this, infoLabel,
                         "For the metadata below:\n\n1. Please include the brand name followed by the product "
                         "name,\ncorrectly capitalized and formatted as per the product's website.\n2. If entering "
                         "multiple products, please separate each product with a comma.\n\nThis ensures that your "
                         "Trace will be optimally integrated into the Korvel Trace Browser.",
                         600, 100, false, 14.0f / 100.0f, juce::Justification::centredTop);
    for (const char* caption : captionTexts)
        Commons::setUpLabel (*this, *fieldLabels.add (new AutoResizableLabel()), caption, 200, 30, true, 18.0f / 30.0f,
                             centred);

    auto reset = KorvelResourceLoader::getDrawable ("IconReset.svg");
    const auto highlight = Commons::outlineColour().brighter (0.4f);
    for (int f = 0; f < numFields; ++f)
    {
        auto* editor = textFields.add (new IconTextEditor());
        addAndMakeVisible (*editor);
        editor->setSize (250, 25);
        editor->setFontProportion (0.6f);
        editor->setSelectAllWhenFocused (true);
        editor->setFont (Commons::regularFont (15.0f));
        editor->setClearButton (reset.get(), juce::Colour (0xff000000));
        editor->setClearButtonShownWithoutFocus (false);
        editor->setExtraIndents (2, 0);
        // The index is captured by value, so each editor reports its own field number long after
        // the loop has ended.
        editor->onReturnKey = [this, f] { onFieldReturnKey (f); };
        editor->onEscapeKey = [this, f] { onFieldEscapeKey (f); };
        editor->onFocusLost = [this, f] { onFieldFocusLost (f); };
        editor->setColour (juce::TextEditor::backgroundColourId, Commons::backgroundColour());
        editor->setColour (juce::TextEditor::textColourId, Commons::textColour());
        editor->applyColourToAllText (Commons::textColour());
        editor->setColour (juce::TextEditor::highlightedTextColourId, Commons::textColour());
        editor->setColour (juce::TextEditor::highlightColourId, highlight);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, highlight);
        editor->setColour (juce::CaretComponent::caretColourId, Commons::accentColour().withAlpha ((juce::uint8)0x80));
        editor->setColour (IconTextEditor::clearButtonColourId, Commons::textColour());
    }
    // One entry per field has to exist before setFieldText runs: StringArray::set appends when the
    // index is past the end, which would put texts under the wrong field.
    for (int f = 0; f < numFields; ++f)
        committedTexts.add ({});
    // These two leave the common width of 250. The new folder's field shares a column with the
    // narrowed folder box, and the notes span both columns, from 220 to 760.
    field (newFolderField).setSize (120, 25);
    field (notesField).setSize (540, 25);

    for (int b = 0; b < 3; ++b)
        comboBoxes.add (new juce::ComboBox());
    box (folderComboBox).onChange = [this] { onFolderChanged(); };
    // Item ids start at 1 since ComboBox keeps 0 for "nothing selected".
    box (instrumentComboBox).addItemList ({ "Guitar", "Bass" }, 1);
    box (instrumentComboBox).onChange = [this]
    {
        // The visible text is stored, not the item id, and takeText later finds the item again by
        // that text. Rewording an item would leave older traces with no item selected.
        traceManager.traceProgram.setMetadataValue ("InstrumentType",
                                                    Tavrin::Variant (box (instrumentComboBox).getText().toRawUTF8()));
    };
    box (gainTypeComboBox).addItemList ({ "Clean", "Low Gain", "Mid Gain", "High Gain" }, 1);
    box (gainTypeComboBox).onChange = [this]
    {
        traceManager.traceProgram.setMetadataValue ("GainType",
                                                    Tavrin::Variant (box (gainTypeComboBox).getText().toRawUTF8()));
    };
    for (auto* combo : comboBoxes)
    {
        addAndMakeVisible (*combo);
        combo->setSize (250, 25);
        combo->setColour (juce::ComboBox::backgroundColourId, Commons::backgroundColour());
        combo->setColour (juce::ComboBox::textColourId, Commons::textColour());
        combo->setColour (juce::ComboBox::arrowColourId, Commons::textColour());
        combo->setColour (juce::ComboBox::outlineColourId, Commons::transparentColour());
        combo->setColour (juce::ComboBox::focusedOutlineColourId, Commons::textColour());
    }

    setOpaque (true);
    // The coordinates in onResize and rowsFor refer to this design size.
    enableResizeHelper (980, 517);
}

// The dots go last because removing illegal characters can expose one: "Lead.?" becomes "Lead."
// and then "Lead". A text of nothing but dots ends up empty.
juce::String NeuralTracerPageSaveComponent::legalName (const juce::String& text)
{
    auto name = juce::File::createLegalFileName (text.trim());
    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1);
    return name;
}

void NeuralTracerPageSaveComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    helper->placeCentred (titleLabel, 490, 20);
    helper->placeCentred (*fieldLabels[0], 343, 60);
    helper->placeCentred (field (traceNameField), 343, 90);
    helper->placeCentred (*fieldLabels[1], 637, 60);
    // Id 1 is "Create new...". The folder box then shrinks to 120 around 574, covering 514 to 634,
    // and the name field covers 640 to 760, so both together fill the column that the box
    // otherwise has to itself.
    const bool creating = box (folderComboBox).getSelectedId() == 1;
    helper->setDesignBounds (box (folderComboBox), 90, creating ? 120 : 250, 25);
    helper->placeCentred (box (folderComboBox), creating ? 574 : 637, 90);
    field (newFolderField).setVisible (creating);
    helper->placeCentred (field (newFolderField), 700, 90);
    helper->placeCentred (*fieldLabels[2], 343, 130);
    helper->placeCentred (box (instrumentComboBox), 343, 160);
    helper->placeCentred (*fieldLabels[3], 637, 130);
    helper->placeCentred (box (gainTypeComboBox), 637, 160);
    helper->placeCentred (*fieldLabels[4], 490, 200);
    helper->placeCentred (field (notesField), 490, 230);
    helper->placeCentred (infoLabel, 490, 310);
    // A caption stands 30 above its field and rows are 70 apart: the first row uses 390 and 420,
    // the second 460 and 490.
    int y = 390;
    for (const auto& row : rowsFor (traceMetadataText ("TraceType")))
    {
        for (const auto& [f, x] : row)
        {
            helper->placeCentred (*fieldLabels[captionOf (f)], x, y);
            helper->placeCentred (field (f), x, y + 30);
        }
        y += 70;
    }
}

// Runs its refill only on becoming visible, so changes made to the trace while the page was hidden
// are picked up here.
void NeuralTracerPageSaveComponent::onVisibilityChanged()
{
    if (! isVisible())
        return;
    // The trace type may have changed since the last showing, so the gear fields are all hidden
    // before the rows of the current type are shown. The notes come earlier in Field and stay
    // visible.
    for (int f = amplifierField; f < numFields; ++f)
    {
        field (f).setVisible (false);
        fieldLabels[captionOf (f)]->setVisible (false);
    }
    for (const auto& row : rowsFor (traceMetadataText ("TraceType")))
        for (const auto& [f, x] : row)
        {
            field (f).setVisible (true);
            fieldLabels[captionOf (f)]->setVisible (true);
        }
    resized();

    // Copied before the list is cleared. The asynchronous notification lets onFolderChanged run
    // only after this method, when the selection has been restored.
    const auto folder = juce::String::fromUTF8 (traceManager.traceFolderName.c_str());
    auto& folders = box (folderComboBox);
    folders.clear (juce::sendNotificationAsync);
    folders.addItem ("Create new...", 1);
    folders.addSeparator();
    // Ids from 2 on mean existing folders, as onFolderChanged expects. A nameless folder is
    // skipped but still uses up its id: for an empty name followed by "Rock", "Rock" gets 3.
    int id = 2;
    for (const auto& name : traceManager.getTraceFolderNames())
    {
        if (! name.isEmpty())
            folders.addItem (juce::String::fromUTF8 (name.toRawUTF8()), id);
        ++id;
    }
    takeText (folders, folder);
    // Id 0 means that no listed folder has this name, so the page falls back to typing a new one.
    if (folders.getSelectedId() == 0)
        folders.setSelectedId (1, juce::dontSendNotification);
    // Needed a second time: the selection made above decides the width of the folder box and
    // whether the new folder's field shows.
    resized();

    // In the trace editor the name and folder are shown but locked, while instrument, gain type,
    // notes and gear stay editable.
    const bool tracer = mode == DisplayMode::Tracer;
    titleLabel.setText (tracer ? "Save" : "Info", juce::dontSendNotification);
    auto& name = field (traceNameField);
    name.setEnabled (tracer);
    name.setInterceptsMouseClicks (tracer, tracer);
    const auto nameColour = tracer ? Commons::textColour() : Commons::textColour().withAlpha ((juce::uint8)0x33);
    name.setColour (juce::TextEditor::textColourId, nameColour);
    for (juce::Component* c : { (juce::Component*)&field (newFolderField), (juce::Component*)&folders,
                                (juce::Component*)fieldLabels[0], (juce::Component*)fieldLabels[1] })
        c->setEnabled (tracer);

    setFieldText (traceNameField, juce::String::fromUTF8 (traceManager.traceProgram.getName().toRawUTF8()));
    // Setting the colour id does not recolour text already in the editor, so the colour is applied
    // once the name is in place.
    name.applyColourToAllText (nameColour);
    setFieldText (newFolderField, juce::String::fromUTF8 (traceManager.newTraceFolderName.c_str()));
    for (int f = notesField; f < numFields; ++f)
        setFieldText (f, traceMetadataText (fieldKeys[f]));
    takeText (box (instrumentComboBox), traceMetadataText ("InstrumentType"));
    takeText (box (gainTypeComboBox), traceMetadataText ("GainType"));
    // Clearing the selection and moving the caret to the start makes a long text show its
    // beginning.
    for (auto* editor : textFields)
        editor->setHighlightedRegion ({});
    for (auto* editor : textFields)
        editor->setCaretPosition (0);
}

void NeuralTracerPageSaveComponent::paint (juce::Graphics& g) { Commons::paintPanels (g, *this, { { 0.0f, 1.0f } }); }

// Clears only what is shown. No notification goes out and the committed texts are emptied as well,
// so nothing is written to the trace manager here.
void NeuralTracerPageSaveComponent::resetPage()
{
    for (int f = 0; f < numFields; ++f)
        setFieldText (f, {});
    for (auto* combo : comboBoxes)
        combo->setText ({}, juce::dontSendNotification);
}

void NeuralTracerPageSaveComponent::onFieldFocusLost (int f)
{
    auto& editor = field (f);
    // Fields up to newFolderField become file or folder names; the others are free text and are
    // only trimmed.
    const auto text = f <= newFolderField ? legalName (editor.getText()) : editor.getText().trim();
    setFieldText (f, text);
    if (f == traceNameField)
        traceManager.traceProgram.setName (text.toRawUTF8());
    else if (f == newFolderField)
    {
        // The first is the folder in use, the second remembers what was typed, so the field can be
        // refilled after an existing folder has been chosen.
        traceManager.traceFolderName = text.toStdString();
        traceManager.newTraceFolderName = text.toStdString();
    }
    else
        traceManager.traceProgram.setMetadataValue (fieldKeys[f], Tavrin::Variant (text.toRawUTF8()));
    editor.setHighlightedRegion ({});
}

// Every programmatic change of a field's text that counts as committed goes through here; setting
// the editor alone would make the field look edited.
void NeuralTracerPageSaveComponent::setFieldText (int f, const juce::String& text)
{
    field (f).setText (text, false);
    committedTexts.set (f, text);
}

// Disabled fields are skipped, which keeps the locked name and folder of the trace editor from
// being rewritten.
void NeuralTracerPageSaveComponent::commitPendingFields()
{
    for (int f = 0; f < numFields; ++f)
        // a hidden new-folder field is not the folder: an existing one is chosen
        if (field (f).getText() != committedTexts[f] && field (f).isEnabled()
            && (f != newFolderField || field (f).isVisible()))
            onFieldFocusLost (f);
}

void NeuralTracerPageSaveComponent::onFieldReturnKey (int f) { field (f).giveAwayKeyboardFocus(); }

// Empties the field instead of restoring the earlier text; losing the focus then commits the empty
// value.
void NeuralTracerPageSaveComponent::onFieldEscapeKey (int f)
{
    field (f).setText ({}, true);
    field (f).giveAwayKeyboardFocus();
}

// The layout comes first because the selection decides whether the name field shows. Returning to
// "Create new..." makes the typed name the folder again.
void NeuralTracerPageSaveComponent::onFolderChanged()
{
    resized();
    auto& folders = box (folderComboBox);
    traceManager.traceFolderName =
        (folders.getSelectedId() >= 2 ? folders.getText() : field (newFolderField).getText()).toStdString();
}

} // namespace Korvel
