// The MIDI settings page and its binding tables on a real processor: texts and sorting, tabs
// kept between windows, learns from a row, range drags, removals, import and export.

#include <atomic>
#include <thread>

#include "MidiSettingsTestSupport.h"
#include "support/ui/HeadlessWindow.h"

namespace MidiSettingsTesting
{
namespace
{
using Korvel::MidiSettingsComponent;
using Korvel::MidiSettingsTableListBox;
using Korvel::MidiSettingsTableCommons::DataEntry;
using Korvel::MidiSettingsTableCommons::formatBinding;
using Korvel::MidiSettingsTableCommons::formatContent;
using Korvel::MidiSettingsTableCommons::MidiBindingActionButton;
using Korvel::MidiSettingsTableCommons::MidiValueSlider;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;

DataEntry entry (int type, int number, const char* name = "")
{
    DataEntry e;
    e.messageType = type;
    e.midiNumber = static_cast<uint8_t> (number);
    e.name = name;
    return e;
}

TEST (MidiTableTexts, MessagesAndContentsReadAsTheUserSeesThem)
{
    const struct
    {
        int type, number;
        const char* text;
    } messages[] = { { 0, 7, "CC # 007" },   { 1, 12, "PC # 012" },  { 2, 1, "EXP # 001" }, { 3, 5, " # 005" },
                     { 9, 5, "N.A. # 005" }, { 0, 127, "CC # 127" }, { 0, 128, "None" },    { 1, 255, "None" } };
    for (const auto& m : messages)
        EXPECT_EQ (Tavrin::juce_ext::toJuce (formatBinding (entry (m.type, m.number))), m.text)
            << m.type << " " << m.number;

    const struct
    {
        const char* json;
        const char* text;
    } contents[] = { { R"({"Bank": "default", "Preset": "Crunch"})", "User Presets 1 : Crunch" },
                     { R"({"Bank": "Amps", "Preset": "DEFAULT"})", "Amps : User Preset 1" },
                     { R"({"Bank": "Amps", "Preset": "Lead"})", "Amps : Lead" },
                     { R"({"Bank": "Amps"})", " -" },
                     { R"({"Bank": 3, "Preset": "Lead"})", " -" },
                     { R"(["Amps", "Lead"])", " -" },
                     { "null", " -" } };
    for (const auto& c : contents)
    {
        Tavrin::Variant data; // "null" stays the null value
        if (juce::String (c.json) != "null")
        {
            ASSERT_TRUE (Tavrin::JSON::parseDocument (c.json, data).wasOk()) << c.json;
        }
        EXPECT_EQ (formatContent (data), c.text) << c.json;
    }
}

TEST (MidiTableTexts, TheMessageSortPutsCCThenEXPThenNoneThenPC)
{
    Tavrin::Array<DataEntry> rows (16);
    for (const auto& e : { entry (1, 1), entry (0, 20), entry (3, 200), entry (2, 3), entry (0, 2), entry (1, 0) })
        rows.add (e);
    rows.sort (Korvel::MidiSettingsTableCommons::MidiBindingsMidiMessageComparator::getInstance(), true);
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add (Tavrin::juce_ext::toJuce (formatBinding (row)));
    EXPECT_EQ (texts, juce::StringArray ({ "CC # 002", "CC # 020", "EXP # 003", "None", "PC # 000", "PC # 001" }));

    // Names sort by their bytes: upper case before lower case.
    Tavrin::Array<DataEntry> named (16);
    for (const char* name : { "b", "B", "a", "A" })
        named.add (entry (0, 1, name));
    named.sort (Korvel::MidiSettingsTableCommons::MidiBindingsParameterNameComparator::getInstance(), false);
    juce::StringArray names;
    for (const auto& row : named)
        names.add (Tavrin::juce_ext::toJuce (row.name));
    EXPECT_EQ (names, juce::StringArray ({ "b", "a", "B", "A" }));
}

TEST_F (MidiSettingsTest, WithoutBindingsOnlyTheTwoPresetStepsShowAndCannotBeRemoved)
{
    MidiSettingsComponent page (processor);
    EXPECT_EQ (page.globalTable.getNumRows(), 0);
    EXPECT_EQ (page.presetTable.getNumRows(), 0);
    auto& special = page.specialTable;
    EXPECT_EQ (column (special, 1), juce::StringArray ({ "Preset - Next", "Preset - Previous" }));
    EXPECT_EQ (column (special, 2), juce::StringArray ({ "None", "None" }));
    EXPECT_EQ (column (special, 3), juce::StringArray ({ " -", " -" }));
    for (int row = 0; row < 2; ++row)
    {
        auto* remove = cell<MidiBindingActionButton> (special, 4, row);
        ASSERT_NE (remove, nullptr);
        EXPECT_EQ (remove->getButtonText(), "Remove");
        EXPECT_FALSE (remove->isEnabled());
        EXPECT_NEAR (remove->getAlpha(), 0.5f, 0.01f);
    }
    // The columns share the design width as the header asks.
    juce::Array<int> widths;
    for (int id = 1; id <= 4; ++id)
        widths.add (special.getHeader().getColumnWidth (id));
    EXPECT_EQ (widths, juce::Array<int> ({ 273, 182, 365, 91 }));
}

TEST_F (MidiSettingsTest, RowsShowTapsRangesActionsAndUserPresets)
{
    setBindings (false, bindingsJson ({ { 7, parameterName (3), 0.25, 0.75 },
                                        { 9, parameterName (5), 250.0, 2000.0, true },
                                        { 30, "Preset - User selected", 0, 1, false,
                                          R"({"Bank": "default", "Preset": "Crunch"})" },
                                        { 31, "Preset - Next" } },
                                      { { 4, "Tap Tempo", 250.0, 2000.0, true } }));
    MidiSettingsComponent page (processor);
    auto& global = page.globalTable;
    ASSERT_EQ (global.getNumRows(), 2);
    // Sorted by name; which parameter comes first depends on the names.
    const bool threeFirst = parameterName (3).compare (parameterName (5)) < 0;
    const int plain = threeFirst ? 0 : 1, tapped = 1 - plain;
    EXPECT_EQ (column (global, 1)[tapped], parameterName (5) + " [TAP]");
    EXPECT_EQ (column (global, 2)[plain], "CC # 007");
    EXPECT_EQ (column (global, 3), (juce::StringArray { plain == 0 ? "0.25" : "-", plain == 0 ? "-" : "0.25" }));
    EXPECT_EQ (column (global, 4)[plain], "0.75");
    EXPECT_EQ (column (global, 4)[tapped], "-");
    EXPECT_EQ (column (global, 5), juce::StringArray ({ "Remove", "Remove" }));
    EXPECT_EQ (cell<MidiBindingActionButton> (global, 2, plain)->getTooltip(),
               "Click to bind a different MIDI message");

    auto& special = page.specialTable;
    EXPECT_EQ (column (special, 1),
               juce::StringArray ({ "Preset - Next", "Preset - Previous", "Preset - User selected", "Tap Tempo" }));
    EXPECT_EQ (column (special, 2), juce::StringArray ({ "CC # 031", "None", "CC # 030", "PC # 004" }));
    EXPECT_EQ (column (special, 3)[2], "User Presets 1 : Crunch");

    // Clicking the Message header sorts by message, and again backwards.
    special.getHeader().setSortColumnId (2, true);
    pumpPendingMessages(); // the header tells its table later
    EXPECT_EQ (column (special, 2), juce::StringArray ({ "CC # 030", "CC # 031", "None", "PC # 004" }));
    special.getHeader().setSortColumnId (2, false);
    pumpPendingMessages();
    EXPECT_EQ (column (special, 2), juce::StringArray ({ "PC # 004", "None", "CC # 031", "CC # 030" }));
}

TEST_F (MidiSettingsTest, TheTabIsKeptBetweenWindowsAndShowsItsOwnParts)
{
    {
        MidiSettingsComponent page (processor);
        EXPECT_EQ (page.getBindingsScope(), 0);
        EXPECT_TRUE (page.globalTable.isVisible() && page.specialTable.isVisible() && page.importButton.isVisible());
        EXPECT_FALSE (page.presetTable.isVisible() || page.reminderLabel.isVisible());
        HeadlessWindow window (page);
        window.click (pointIn (window.root(), page.presetBindingsButton));
        EXPECT_EQ (page.getBindingsScope(), 1);
        EXPECT_TRUE (page.presetTable.isVisible() && page.reminderLabel.isVisible());
        EXPECT_FALSE (page.globalTable.isVisible() || page.exportButton.isVisible());
        EXPECT_EQ (page.presetBindingsButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x80c78bd5));
        EXPECT_EQ (page.globalBindingsButton.findColour (juce::TextButton::buttonColourId), juce::Colours::black);
        EXPECT_EQ (page.reminderLabel.getText(), "* Remember to save the current Preset to persist the MIDI Bindings");
    }
    MidiSettingsComponent next (processor);
    EXPECT_EQ (next.getBindingsScope(), 1);
    EXPECT_TRUE (next.presetTable.isVisible());

    // A bound preset binding shows as soon as its tab is chosen again.
    next.setBindingsScope (0);
    setBindings (true, bindingsJson ({ { 11, parameterName (2) } }));
    EXPECT_EQ (next.presetTable.getNumRows(), 0);
    next.setBindingsScope (1);
    EXPECT_EQ (column (next.presetTable, 2), juce::StringArray ({ "CC # 011" }));
}

TEST_F (MidiSettingsTest, ALearnFromARowIsCompletedByACCThroughTheProcessor)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    setBindings (false, bindingsJson ({ { 7, parameterName (4), 0.2, 0.8 } }));
    MidiSettingsComponent page (processor);
    HeadlessWindow window (page);
    auto* message = cell<MidiBindingActionButton> (page.globalTable, 2, 0);
    ASSERT_NE (message, nullptr);
    window.click (pointIn (window.root(), *message));
    EXPECT_TRUE (processor.isMidiLearning());
    pumpPendingMessages();
    EXPECT_EQ (column (page.globalTable, 2), juce::StringArray ({ "CC # 007" })); // until the learn completes
    // Another row's Bind while armed leaves the request as it was.
    window.click (pointIn (window.root(), *cell<MidiBindingActionButton> (page.specialTable, 2, 0)));
    pumpPendingMessages();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    processor.processBlock (buffer, midi);
    processor.handlePendingAudioThreadWork();
    EXPECT_FALSE (processor.isMidiLearning());
    page.refreshTables(); // as the window does when its learn alert sees the learn done

    // The new message took the old one's place and kept its range; the file has it too.
    EXPECT_EQ (column (page.globalTable, 2), juce::StringArray ({ "CC # 021" }));
    EXPECT_EQ (column (page.globalTable, 3), juce::StringArray ({ "0.20" }));
    EXPECT_EQ (column (page.globalTable, 4), juce::StringArray ({ "0.80" }));
    EXPECT_EQ (column (page.specialTable, 2), juce::StringArray ({ "None", "None" }));
    EXPECT_EQ (globalFile().loadFileAsString(), globalJson());
    EXPECT_TRUE (globalFile().loadFileAsString().contains ("\"21\""));

    // A special row learns in the global scope and drops what the action held before.
    auto* next = cell<MidiBindingActionButton> (page.specialTable, 2, 0);
    ASSERT_NE (next, nullptr);
    window.click (pointIn (window.root(), *next));
    ASSERT_TRUE (processor.isMidiLearning());
    midi.clear();
    midi.addEvent (juce::MidiMessage::programChange (1, 9), 0);
    processor.processBlock (buffer, midi);
    processor.handlePendingAudioThreadWork();
    page.refreshTables();
    EXPECT_EQ (column (page.specialTable, 2), juce::StringArray ({ "PC # 009", "None" }));
}

TEST_F (MidiSettingsTest, ARangeDragWritesTheGlobalFileOnceAtItsEndAndThePresetNever)
{
    setBindings (false, bindingsJson ({ { 7, parameterName (4), 0.5, 0.9 } }));
    setBindings (true, bindingsJson ({ { 8, parameterName (6), 0.5, 0.9 } }));
    MidiSettingsComponent page (processor);
    HeadlessWindow window (page);

    for (const bool global : { true, false })
    {
        SCOPED_TRACE (global ? "global" : "preset");
        page.setBindingsScope (global ? 0 : 1);
        auto& table = global ? page.globalTable : page.presetTable;
        auto* min = cell<MidiValueSlider> (table, 3, 0);
        ASSERT_NE (min, nullptr);
        globalFile().deleteFile();
        // The track is the slider less its text box on the right.
        const float track = (float)(min->getWidth() - 40) / (float)min->getWidth();
        window.down (pointIn (window.root(), *min, 0.5f * track));
        window.drag (pointIn (window.root(), *min, 0.3f * track));
        window.drag (pointIn (window.root(), *min, 0.1f * track));
        EXPECT_FALSE (globalFile().exists()); // nothing while it moves
        window.up (pointIn (window.root(), *min, 0.1f * track));
        const float value = (float)min->getValue();
        EXPECT_LT (value, 0.3f);
        const auto* binding = handler().findBinding (global ? 1 : 0, 0, global ? 4 : 6, global ? 7 : 8);
        ASSERT_NE (binding, nullptr);
        EXPECT_FLOAT_EQ (binding->minimum, value);
        EXPECT_FLOAT_EQ (binding->maximum, 0.9f);
        EXPECT_EQ (globalFile().exists(), global);
        if (global)
        {
            EXPECT_EQ (globalFile().loadFileAsString(), globalJson());
        }
    }

    // A typed Max is a change of its own.
    page.setBindingsScope (0);
    auto* max = cell<MidiValueSlider> (page.globalTable, 4, 0);
    ASSERT_NE (max, nullptr);
    max->setValue (0.42, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (handler().findBinding (1, 0, 4, 7)->maximum, 0.42f);

    // A parameter bound by a CC and a PC has a range for each row.
    setBindings (false, bindingsJson ({ { 7, parameterName (4), 0.5, 0.9 } }, { { 3, parameterName (4), 0.5, 0.9 } }));
    page.refreshTables();
    const int pcRow = column (page.globalTable, 2).indexOf ("PC # 003");
    ASSERT_GE (pcRow, 0);
    cell<MidiValueSlider> (page.globalTable, 4, pcRow)->setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (handler().findBinding (1, 1, 4, 3)->maximum, 0.3f);
    EXPECT_FLOAT_EQ (handler().findBinding (1, 0, 4, 7)->maximum, 0.9f);
}

TEST_F (MidiSettingsTest, RemoveUpdatesTheRowsInPlaceAndNeverDeletesTheClickedButton)
{
    setBindings (true, bindingsJson ({ { 7, parameterName (1) }, { 8, parameterName (2) } }));
    MidiSettingsComponent page (processor);
    page.setBindingsScope (1);
    HeadlessWindow window (page);
    auto& table = page.presetTable;
    ASSERT_EQ (table.getNumRows(), 2);
    const juce::String kept = column (table, 1)[1];

    juce::Component::SafePointer<juce::Component> first (table.getCellComponent (5, 0));
    juce::Component::SafePointer<juce::Component> name (table.getCellComponent (1, 0));
    window.click (pointIn (window.root(), *first));
    pumpPendingMessages();
    ASSERT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.getCellComponent (5, 0), first.getComponent()); // the same button, the next binding
    EXPECT_EQ (table.getCellComponent (1, 0), name.getComponent());
    EXPECT_EQ (column (table, 1), juce::StringArray ({ kept }));
    EXPECT_FALSE (globalFile().exists()); // a preset removal writes no file

    // The last row's button goes only after its click has returned.
    window.click (pointIn (window.root(), *first));
    EXPECT_NE (first.getComponent(), nullptr);
    pumpPendingMessages();
    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (handler().findBinding (0, 0, 1, 7), nullptr);
}

TEST_F (MidiSettingsTest, ExportWritesTheGlobalBindingsWholeOrSaysWhyNot)
{
    setBindings (false, bindingsJson ({ { 7, parameterName (4) } }, { { 2, "Preset - Next" } }));
    MidiSettingsComponent page (processor);
    HeadlessWindow window (page);
    const auto folder = juce::File::createTempFile ("midi-export");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Mine.kvmb");
    ASSERT_TRUE (target.replaceWithText ("old content that is longer than the bindings ever are ......."));

    seams.answerFileChooserWith ({ target });
    window.click (pointIn (window.root(), page.exportButton));
    pumpPendingMessages();
    ASSERT_EQ (seams.fileChoosers().size(), 1u);
    const auto& request = seams.fileChoosers()[0];
    EXPECT_EQ (request.title, "Save Global MIDI Bindings to file...");
    EXPECT_EQ (request.patterns, "*.kvmb");
    EXPECT_EQ (request.initialLocation, globalFile().getParentDirectory());
    EXPECT_NE (request.flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_NE (request.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_EQ (target.loadFileAsString(), globalJson());
    EXPECT_TRUE (seams.boxes().empty());

    // A folder that cannot be made: the box says so and the bindings stay.
    const auto blocked = target.getChildFile ("Inside.kvmb"); // below a file
    seams.answerFileChooserWith ({ blocked });
    window.click (pointIn (window.root(), page.exportButton));
    pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Error");
    EXPECT_EQ (seams.boxes()[0].options.getMessage(),
               "Error writing file: " + blocked.getFullPathName()
                   + "\nCheck your user permission for the selected folder and the available drive space.");
    EXPECT_EQ (target.loadFileAsString(), globalJson());

    // A cancelled chooser does nothing.
    window.click (pointIn (window.root(), page.exportButton));
    pumpPendingMessages();
    EXPECT_EQ (seams.boxes().size(), 1u);
    folder.deleteRecursively();
}

TEST_F (MidiSettingsTest, ImportReplacesAndSavesTheGlobalBindingsOrChangesNothing)
{
    setBindings (false, bindingsJson ({ { 7, parameterName (4) } }));
    ASSERT_TRUE (handler().saveBindings().wasOk());
    const juce::String before = globalFile().loadFileAsString();
    MidiSettingsComponent page (processor);
    HeadlessWindow window (page);
    const auto folder = juce::File::createTempFile ("midi-import");
    ASSERT_TRUE (folder.createDirectory());

    const auto import = [&] (const juce::File& file)
    {
        seams.answerFileChooserWith ({ file });
        window.click (pointIn (window.root(), page.importButton));
        pumpPendingMessages();
    };
    const juce::String invalid = "The selected file doesn't contain valid MIDI bindings data";
    const struct
    {
        const char* name;
        juce::String content;
        juce::String message;
    } refused[] = {
        { "text.kvmb", "not JSON at all", invalid },
        { "array.kvmb", "[1, 2, 3]", invalid },
        { "nothing.kvmb", "{\"Other\": []}", invalid },
        { "range.kvmb", bindingsJson ({ { 3, parameterName (1) }, { 200, parameterName (2) } }), invalid },
        { "target.kvmb", bindingsJson ({ { 3, "No Such Parameter" } }), invalid },
    };
    int boxes = 0;
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        const auto file = folder.getChildFile (r.name);
        ASSERT_TRUE (file.replaceWithText (r.content));
        import (file);
        ASSERT_EQ ((int)seams.boxes().size(), ++boxes);
        EXPECT_EQ (seams.boxes().back().options.getTitle(), "Error");
        EXPECT_EQ (seams.boxes().back().options.getMessage(), r.message);
        EXPECT_EQ (column (page.globalTable, 2), juce::StringArray ({ "CC # 007" }));
        EXPECT_EQ (globalFile().loadFileAsString(), before);
    }
    const auto missing = folder.getChildFile ("missing.kvmb");
    import (missing);
    ASSERT_EQ ((int)seams.boxes().size(), ++boxes);
    EXPECT_EQ (seams.boxes().back().options.getMessage(), "File does not exist: " + missing.getFullPathName());
    EXPECT_EQ (seams.fileChoosers().back().title, "Select a Global MIDI Bindings file to import...");
    EXPECT_NE (seams.fileChoosers().back().flags & juce::FileBrowserComponent::openMode, 0);

    // A good file is in force, shown and saved at once.
    const auto good = folder.getChildFile ("good.kvmb");
    ASSERT_TRUE (good.replaceWithText (bindingsJson ({ { 12, parameterName (9) } }, { { 3, "Tuner - Show/Hide" } })));
    import (good);
    EXPECT_EQ ((int)seams.boxes().size(), boxes);
    EXPECT_EQ (column (page.globalTable, 2), juce::StringArray ({ "CC # 012" }));
    EXPECT_EQ (column (page.specialTable, 1),
               juce::StringArray ({ "Preset - Next", "Preset - Previous", "Tuner - Show/Hide" }));
    EXPECT_EQ (globalFile().loadFileAsString(), globalJson());
    EXPECT_TRUE (globalJson().contains ("\"12\""));

    // When the global file cannot be written, the bindings before the import stay in force.
    const juce::String saved = globalJson();
    ASSERT_TRUE (globalFile().deleteFile());
    ASSERT_TRUE (globalFile().createDirectory()); // a folder where the file should be
    const auto other = folder.getChildFile ("other.kvmb");
    ASSERT_TRUE (other.replaceWithText (bindingsJson ({ { 40, parameterName (2) } })));
    import (other);
    ASSERT_EQ ((int)seams.boxes().size(), ++boxes);
    EXPECT_TRUE (
        seams.boxes().back().options.getMessage().startsWith ("Error writing file: " + globalFile().getFullPathName()));
    EXPECT_EQ (globalJson(), saved);
    EXPECT_EQ (column (page.globalTable, 2), juce::StringArray ({ "CC # 012" }));
    globalFile().deleteRecursively();
    folder.deleteRecursively();
}

// The host's threads play blocks with control changes and move parameters while the message
// thread arms learns from the rows, completes them from what the audio thread queued and
// refreshes the tables.
TEST_F (MidiSettingsTest, LearnsCompleteWhileTheTablesRefresh)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    setBindings (false, bindingsJson ({ { 7, parameterName (4) } }));
    setBindings (true, bindingsJson ({ { 8, parameterName (6) } }));
    MidiSettingsComponent page (processor);
    std::atomic<bool> stop { false };
    std::thread host (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            for (int i = 0; ! stop.load(); ++i)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i % 8, i % 128), 0);
                processor.processBlock (buffer, midi);
                if (auto* parameter = processor.getHostParameter (i % 16))
                    parameter->setValueNotifyingHost ((float)(i % 100) / 100.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    int learned = 0;
    for (int round = 0; round < 40; ++round)
    {
        page.setBindingsScope (round % 3 == 0 ? 1 : 0);
        auto& table = round % 3 == 0
                          ? page.presetTable
                          : (round % 3 == 1 ? page.globalTable : (MidiSettingsTableListBox&)page.specialTable);
        if (auto* bind = cell<MidiBindingActionButton> (table, 2, 0))
            table.buttonClicked (bind);
        for (int spin = 0; spin < 500 && processor.isMidiLearning(); ++spin)
        {
            processor.handlePendingAudioThreadWork();
            page.refreshTables();
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        learned += processor.isMidiLearning() ? 0 : 1;
        processor.cancelMidiLearn();
    }
    stop = true;
    host.join();
    pumpPendingMessages();
    EXPECT_GT (learned, 0);
}

} // namespace
} // namespace MidiSettingsTesting
