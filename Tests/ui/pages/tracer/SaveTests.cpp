// The Save page: its first showing, the fields by trace type, the name rules, commits on focus
// loss (Return, Escape), the folder choice and the read-only name of the Trace Editor.

#include "TracerTestSupport.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageSaveComponent;
using Mode = Korvel::NeuralTracerComponentCommons::DisplayMode;
using Tavrin::Variant;
using F = NeuralTracerPageSaveComponent;

class SaveTest : public TracerTest
{
protected:
    // Finds the page through the step count on each call, so a test that switches the display mode
    // must take its reference afterwards.
    NeuralTracerPageSaveComponent& page()
    {
        return *dynamic_cast<NeuralTracerPageSaveComponent*> (tracer().pages[tracer().numSteps - 1]);
    }
    // Type and page index are stored before open(), so the page meets them on its first showing. A
    // failed ASSERT leaves this helper but not the calling test.
    void openSave (const char* type = "Amp")
    {
        manager().traceProgram.setMetadataValue ("TraceType", Variant (type));
        processor.editorViewValues[View::tracerPageIndex] = 4;
        ASSERT_EQ (open().currentPage, 4);
        Korvel::Testing::pumpPendingMessages();
    }
    juce::String meta (const char* key) { return page().traceMetadataText (key); }
    // Return and Escape reach the field's handlers through a posted message.
    void press (int keyCode)
    {
        window->key (juce::KeyPress (keyCode));
        Korvel::Testing::pumpPendingMessages();
    }
    // The click moves the keyboard focus, so it also commits whichever field was being edited
    // before; several tests rely on that.
    void typeInto (int field, const juce::String& text)
    {
        click (page().field (field));
        window->type (text);
    }
};

TEST_F (SaveTest, AFreshTraceShowsEmptyInputsAndANewFolder)
{
    openSave();
    auto& p = page();
    EXPECT_EQ (p.titleLabel.getText(), "Save");
    for (int f = 0; f < F::numFields; ++f)
        EXPECT_TRUE (p.field (f).getText().isEmpty()) << f;
    // Id 1 is the "Create new..." item. While it is selected the new folder's field is visible and
    // the box is narrower than the name field.
    EXPECT_EQ (p.box (F::folderComboBox).getSelectedId(), 1);
    EXPECT_TRUE (p.field (F::newFolderField).isVisible());
    EXPECT_LT (p.box (F::folderComboBox).getWidth(), p.field (F::traceNameField).getWidth());
    // In JUCE an id of 0 means that nothing is selected.
    EXPECT_EQ (p.box (F::instrumentComboBox).getSelectedId(), 0);
    EXPECT_EQ (p.box (F::gainTypeComboBox).getSelectedId(), 0);
    EXPECT_TRUE (manager().traceFolderName.empty());
    // An empty name does not block the page.
    EXPECT_TRUE (p.canProceed());
}

TEST_F (SaveTest, TheDescriptiveFieldsFollowTheTraceType)
{
    // The flags stand in the order of the page's fields from amplifierField on, because the loop
    // below picks them by position.
    struct Case
    {
        const char* type;
        bool amplifier, cabinet, microphone, stomp;
    };
    for (const Case& c :
         { Case { "Amp", true, false, false, false }, Case { "Amp + Cab", true, true, true, false },
           Case { "Stomp", false, false, false, true }, Case { "Stomp + Amp", true, false, false, true },
           Case { "Stomp + Amp + Cab", true, true, true, true }, Case { "", false, false, false, false } })
    {
        openSave (c.type);
        auto& p = page();
        const bool shown[] = { c.amplifier, c.cabinet, c.microphone, c.stomp };
        // Covers the fields from amplifierField to the last one. The offset f - amplifierField
        // indexes the four flags, so a field added to this range needs a flag of its own. The
        // labels lie two places further on in fieldLabels than their fields.
        for (int f = F::amplifierField; f < F::numFields; ++f)
        {
            EXPECT_EQ (p.field (f).isVisible(), shown[f - F::amplifierField]) << c.type << " " << f;
            EXPECT_EQ (p.fieldLabels[f + 2]->isVisible(), shown[f - F::amplifierField]) << c.type << " " << f;
        }
        // Closes the window so that the next case opens it afresh with its own trace type.
        close();
    }
}

TEST_F (SaveTest, NamesAreCleanedAsFilesHoldThem)
{
    // Outer blanks go before the trailing dots do: "Name .." has no outer blanks, loses its dots
    // and keeps the blank before them, giving "Name ". " ... " is trimmed to "..." and ends up
    // empty. Colons and slashes are dropped, and 200 letters are cut to 128.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  My:Trace/1..  ", "MyTrace1" },
        { "Name ..", "Name " },
        { juce::String::repeatedString ("a", 200), juce::String::repeatedString ("a", 128) },
        { " ... ", "" },
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ (NeuralTracerPageSaveComponent::legalName (typed), kept) << typed;

    openSave();
    typeInto (F::traceNameField, "  My:Trace/1..  ");
    EXPECT_EQ (juce::String (manager().traceProgram.getName().toRawUTF8()), "") << "typing alone writes nothing";
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (page().field (F::traceNameField).getText(), "MyTrace1");
    EXPECT_EQ (juce::String (manager().traceProgram.getName().toRawUTF8()), "MyTrace1");

    // The folder follows the same kind of rule as the name: the slash and the outer blanks go,
    // which leaves "LiveRig".
    typeInto (F::newFolderField, " Live/Rig ");
    click (page().field (F::notesField)); // the focus moves on: the folder commits
    EXPECT_EQ (manager().traceFolderName, "LiveRig");
}

TEST_F (SaveTest, NotesCommitTrimmedAndEscapeEmptiesThem)
{
    openSave ("Stomp + Amp");
    // Notes are trimmed but not cleaned like names, so the colon and the slash survive.
    typeInto (F::notesField, "  Bright: on/off  ");
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (meta ("Notes"), "Bright: on/off");
    typeInto (F::amplifierField, " Vox AC30 ");
    typeInto (F::stompField, "Ibanez TS9"); // the click there commits the amplifier
    EXPECT_EQ (meta ("Amplifier"), "Vox AC30");
    // Clicking into the notes commits the stomp field. Escape then stores empty notes; it does not
    // bring back the earlier "Bright: on/off".
    typeInto (F::notesField, "more");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (meta ("Notes"), "");
    EXPECT_EQ (page().field (F::notesField).getText(), "");
    EXPECT_EQ (meta ("Stomp"), "Ibanez TS9");
}

TEST_F (SaveTest, InstrumentAndGainTypeStoreTheirText)
{
    openSave();
    auto& p = page();
    // The synchronous notification runs the page's handler before the call returns, so the stored
    // text can be checked without pumping messages.
    p.box (F::instrumentComboBox).setSelectedId (2, juce::sendNotificationSync);
    p.box (F::gainTypeComboBox).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (meta ("InstrumentType"), "Bass");
    EXPECT_EQ (meta ("GainType"), "Mid Gain");
    // Resetting clears what the boxes show, while the trace keeps its stored values.
    p.resetPage();
    EXPECT_EQ (p.box (F::instrumentComboBox).getSelectedId(), 0);
    EXPECT_EQ (meta ("InstrumentType"), "Bass");

    // a stored value that is no item shows as text with nothing selected
    manager().traceProgram.setMetadataValue ("GainType", Variant ("Fuzz"));
    // Hiding and showing the page makes it read the stored value again.
    p.setVisible (false);
    p.setVisible (true);
    EXPECT_EQ (p.box (F::gainTypeComboBox).getText(), "Fuzz");
    EXPECT_EQ (p.box (F::gainTypeComboBox).getSelectedId(), 0);
}

TEST_F (SaveTest, TheTraceEditorShowsTheNameReadOnly)
{
    // Name and notes are stored before the page opens, so the test can see them arrive in the
    // fields.
    manager().traceProgram.setName ("Stored Trace");
    manager().traceProgram.setMetadataValue ("Notes", Variant ("kept"));
    openSave();
    // In this mode the page is reached at index 2, where the other tests open it at index 4, and
    // its title changes from "Save" to "Info".
    tracer().setDisplayMode (Mode::TraceEditor, false);
    tracer().pages[2]->setVisible (true);
    auto& p = page();
    EXPECT_EQ (p.titleLabel.getText(), "Info");
    EXPECT_FALSE (p.field (F::traceNameField).isEnabled());
    EXPECT_EQ (p.field (F::traceNameField).getText(), "Stored Trace");
    // White at alpha 0x33, which is 51 of 255 or 20 percent, marks the name as disabled. The
    // folder is locked too, but the notes stay editable.
    EXPECT_EQ (p.field (F::traceNameField).findColour (juce::TextEditor::textColourId), juce::Colour (0x33ffffff));
    EXPECT_FALSE (p.box (F::folderComboBox).isEnabled());
    EXPECT_TRUE (p.field (F::notesField).isEnabled());
    EXPECT_EQ (p.field (F::notesField).getText(), "kept");
}
} // namespace

namespace
{
TEST_F (SaveTest, TheFolderListIsNaturalAndAChoiceSetsTheFolder)
{
    // The banks are added out of order and with mixed case. The list must leave out "Default" and
    // put "live 2" before "Live 10", comparing the numbers as numbers and ignoring case; a plain
    // text sort would put "Live 10" first.
    auto& banks = manager().traceBanks;
    banks.removeAllProgramBanks();
    for (const char* name : { "Live 10", "Default", "live 2" })
        banks.addProgramBank (Tavrin::ProgramBank (name, manager().getSchemaProgram(), nullptr), false);
    openSave();
    auto& p = page();
    auto& folders = p.box (F::folderComboBox);
    ASSERT_EQ (folders.getNumItems(), 3);
    EXPECT_EQ (folders.getItemText (0), "Create new...");
    EXPECT_EQ (folders.getItemText (1), "live 2");
    EXPECT_EQ (folders.getItemText (2), "Live 10");

    // The new name is committed by the focus change, then hidden by choosing item 3. Going back to
    // item 1 must bring "Fresh" back as the folder, so the field keeps its text while it is
    // hidden.
    typeInto (F::newFolderField, "Fresh");
    click (p.field (F::notesField));
    folders.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (manager().traceFolderName, "Live 10");
    EXPECT_FALSE (p.field (F::newFolderField).isVisible());
    // With the new folder's field hidden, the box takes the full width of the name field.
    EXPECT_EQ (folders.getWidth(), p.field (F::traceNameField).getWidth());
    folders.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager().traceFolderName, "Fresh");
    EXPECT_TRUE (p.field (F::newFolderField).isVisible());

    // a stored folder shows as its item; one matching none exactly as a new folder
    for (const auto& [stored, id] : { std::pair { "live 2", 2 }, std::pair { "LIVE 2", 1 } })
    {
        // Matching a stored folder respects case, unlike the sorting: "live 2" selects its item
        // with id 2, while "LIVE 2" matches none and falls back to id 1.
        manager().traceFolderName = stored;
        p.setVisible (false);
        p.setVisible (true);
        Korvel::Testing::pumpPendingMessages();
        EXPECT_EQ (folders.getSelectedId(), id) << stored;
    }
    banks.removeAllProgramBanks();
}
} // namespace
