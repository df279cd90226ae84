// The manager page: tree order and filter, the name dialogs, renames on disk and in memory,
// keys and clicks through a headless window.

#include "ManagerTestSupport.h"
#include "support/ui/HeadlessWindow.h"

#include <unistd.h>

namespace ManagerTesting
{

TEST_F (ManagerTest, TheTreeSortsNaturallyHidesDefaultAndFilters)
{
    addBank ("folder 10", { "x" });
    const int amps = addBank ("Amps", { "Lead 10", "lead 2", "Default", "Lead 1", "Clean" });
    addBank ("folder 2", { "y" });
    addBank ("Default", { "z" });
    TestManager manager (processor, banks, root);
    juce::StringArray folders;
    for (int b : manager.treeView.getShownBanks())
        folders.add (Tavrin::juce_ext::toJuce (banks.getBank (b).getName()));
    EXPECT_EQ (folders, juce::StringArray ({ "Amps", "folder 2", "folder 10" }));
    EXPECT_EQ (shownNames (manager, amps), juce::StringArray ({ "Clean", "Lead 1", "lead 2", "Lead 10" }));
    manager.treeView.setFilterText ("LEAD");
    EXPECT_EQ (shownNames (manager, amps), juce::StringArray ({ "Lead 1", "lead 2", "Lead 10" }));
    EXPECT_EQ (manager.treeView.getShownBanks().size(), 1);
}

TEST_F (ManagerTest, OpennessAndSelectionSurviveARebuild)
{
    const int amps = addBank ("Amps", { "A", "B" });
    const int bass = addBank ("Bass", { "C" });
    TestManager manager (processor, banks, root);
    manager.setSize (182, 341);
    manager.treeView.findItem (bass, -1)->setOpen (true);
    manager.treeView.findItem (amps, -1)->setOpen (false);
    const int c = banks.getBank (bass).findProgramIndex ("C");
    ASSERT_NE (manager.treeView.findItem (bass, c), nullptr);
    manager.treeView.findItem (bass, c)->setSelected (true, true);
    EXPECT_EQ (manager.selectedBank, bass);
    EXPECT_EQ (manager.selectedProgram, c);
    manager.rebuild (-1, -1);
    EXPECT_TRUE (manager.treeView.findItem (bass, -1)->isOpen());
    EXPECT_FALSE (manager.treeView.findItem (amps, -1)->isOpen());
    ASSERT_NE (manager.treeView.findItem (bass, c), nullptr);
    EXPECT_TRUE (manager.treeView.findItem (bass, c)->isSelected());
}

TEST_F (ManagerTest, NewFoldersTakeTheFirstFreeNameFromTheDialog)
{
    addBank ("Amps", { "A" });
    TestManager manager (processor, banks, root);
    Korvel::Testing::HeadlessWindow window (manager);
    for (const char* expected : { "New Folder", "New Folder(2)", "New Folder(3)" })
    {
        manager.getHeaderButton ("AddFolder")->triggerClick();
        Korvel::Testing::pumpPendingMessages();
        ASSERT_NE (manager.nameDialog, nullptr);
        EXPECT_EQ (manager.nameDialog->getTextEditorContents ("BankName"), juce::String (expected));
        pressOk (manager);
        EXPECT_TRUE (root.getChildFile (expected).isDirectory()) << expected;
        EXPECT_GE (banks.findBankIndex (Tavrin::juce_ext::fromJuce (expected)), 0);
    }
    EXPECT_TRUE (seams.boxes().empty());

    // A typed name that is taken is told in an "Error" box and makes nothing.
    manager.addBank ({});
    pressOk (manager, "BankName", "amps");
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Error");
    EXPECT_TRUE (seams.boxes()[0].options.getMessage().startsWith ("A folder named 'amps' already exists"));
}

// A new item asked for with no folder chosen says what to do, not only what is wrong.
TEST_F (ManagerTest, ANewItemWithNoFolderSaysWhatToDo)
{
    addBank ("Amps", { "A" });
    TestManager manager (processor, banks, root);
    Korvel::Testing::HeadlessWindow window (manager);
    manager.addProgram (Tavrin::Program ("Lead", schema()), -1, "Lead", true, false, false);
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Error");
    EXPECT_EQ (seams.boxes()[0].options.getMessage(),
               "No folder selected. Select a folder in the list first, or make one with the new-folder button.");
}

TEST_F (ManagerTest, SavingAndAddingWriteTheFileBeforeMemoryChanges)
{
    const int amps = addBank ("Amps", { "Lead" });
    TestManager manager (processor, banks, root);
    auto& lead = banks.getBank (amps).getProgram (banks.getBank (amps).findProgramIndex ("Lead"));
    lead.setParameterValue (0, 0.75f);
    lead.setModified (true);
    ASSERT_TRUE (manager.saveProgram (amps, banks.getBank (amps).findProgramIndex ("Lead")).wasOk());
    EXPECT_FALSE (lead.isModified());
    EXPECT_TRUE (root.getChildFile ("Amps/Lead.kvup").loadFileAsString().contains ("0.75"));

    // Adding with the dialog: the proposal is the first free name, the file is written.
    manager.addProgram (lead, amps, "Lead", true, false, false);
    ASSERT_NE (manager.nameDialog, nullptr);
    EXPECT_EQ (manager.nameDialog->getTextEditorContents ("ProgramName"), "Lead(2)");
    pressOk (manager);
    EXPECT_TRUE (root.getChildFile ("Amps/Lead(2).kvup").existsAsFile());
    EXPECT_GE (banks.getBank (amps).findProgramIndex ("Lead(2)"), 0);

    // A folder that cannot be written to keeps memory as it was.
    root.getChildFile ("Amps").setReadOnly (true);
    if (::geteuid() != 0)
    {
        const auto result = manager.storeNewProgram (lead, amps, "Crunch", false, false);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Error while saving the Preset."));
        EXPECT_EQ (banks.getBank (amps).findProgramIndex ("Crunch"), -1);
    }
    root.getChildFile ("Amps").setReadOnly (false);
}

TEST_F (ManagerTest, RenamesMoveFilesAndNamesTogether)
{
    const int amps = addBank ("Amps", { "Lead", "Clean" });
    TestManager manager (processor, banks, root);
    const int lead = banks.getBank (amps).findProgramIndex ("Lead");
    ASSERT_TRUE (manager.renameProgram (amps, lead, "Solo").wasOk());
    EXPECT_FALSE (root.getChildFile ("Amps/Lead.kvup").exists());
    EXPECT_TRUE (root.getChildFile ("Amps/Solo.kvup").existsAsFile());
    EXPECT_EQ (banks.getBank (amps).getProgram (lead).getName(), Tavrin::String ("Solo"));

    // A change of letter case only renames too.
    ASSERT_TRUE (manager.renameProgram (amps, lead, "SOLO").wasOk());
    juce::StringArray files;
    for (const auto& f : root.getChildFile ("Amps").findChildFiles (juce::File::findFiles, false, "*"))
        files.add (f.getFileName());
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "Clean.kvup", "SOLO.kvup" }));

    // A folder rename moves the folder and writes its items with their new "Bank".
    ASSERT_TRUE (manager.renameBank (amps, "Guitars").wasOk());
    EXPECT_FALSE (root.getChildFile ("Amps").exists());
    EXPECT_TRUE (root.getChildFile ("Guitars/SOLO.kvup").loadFileAsString().contains ("Guitars"));
    EXPECT_EQ (banks.getBank (amps).getName(), Tavrin::String ("Guitars"));
}

TEST_F (ManagerTest, ReturnLoadsTheSelectedItemAndARightClickBelowTheRowsOpensTheBackgroundMenu)
{
    const int amps = addBank ("Amps", { "A", "B" });
    TestManager manager (processor, banks, root);
    Korvel::Testing::HeadlessWindow window (manager);
    manager.treeView.findItem (amps, -1)->setOpen (true);
    auto* b = manager.treeView.findItem (amps, banks.getBank (amps).findProgramIndex ("B"));
    ASSERT_NE (b, nullptr);
    b->setSelected (true, true);
    manager.treeView.grabKeyboardFocus();
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    Korvel::Testing::pumpPendingMessages(); // the tree's broadcast arrives later
    ASSERT_EQ (manager.loads.size(), 1u);
    EXPECT_EQ (manager.loads[0], std::make_pair (amps, b->program));

    window.click ({ 90.0f, 320.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    Korvel::Testing::pumpPendingMessages();
    ASSERT_FALSE (seams.menus().empty());
    EXPECT_TRUE (seams.menus().back().itemTexts().contains ("New Folder"));
}

} // namespace ManagerTesting

namespace ManagerTesting
{

TEST_F (ManagerTest, ItemsAreNamedAndFoundThroughTheirLookUpPaths)
{
    const int amps = addBank ("Amps", { "Lead" });
    Tavrin::ProgramBank slashed ("A/B", schema(), nullptr);
    slashed.addProgram (Tavrin::Program ("C/D", schema()), false);
    banks.addProgramBank (slashed, false);
    const int ab = banks.findBankIndex ("A/B");
    TestManager manager (processor, banks, root);
    const int lead = banks.getBank (amps).findProgramIndex ("Lead");
    EXPECT_EQ (manager.treeView.getRootItem()->getUniqueName(), "ProgramBankAggregator");
    EXPECT_EQ (manager.treeView.findItem (amps, -1)->getUniqueName(), "ProgramBank Amps");
    EXPECT_EQ (manager.treeView.findItem (amps, lead)->getUniqueName(), "Program Lead");
    EXPECT_EQ (manager.treeView.lookUpPath (amps, lead), "/ProgramBankAggregator/ProgramBank Amps/Program Lead");
    EXPECT_EQ (manager.treeView.findItem (-1, lead), nullptr);
    const int cd = banks.getBank (ab).findProgramIndex ("C/D");
    ASSERT_NE (manager.treeView.findItem (ab, cd), nullptr);
    EXPECT_EQ (manager.treeView.findItem (ab, cd)->name, "C/D");
}

TEST_F (ManagerTest, CopiedSettingsPasteIntoAnotherInstanceByName)
{
    Korvel::KorvelProfilerAudioProcessor second;
    Tavrin::ProgramBankAggregator otherBanks;
    TestManager first (processor, banks, root), other (second, otherBanks, root);
    Tavrin::Program source ("Source", schema());
    source.setParameterValue (0, 0.9f);
    first.copySettings (source);
    ASSERT_TRUE (ProgramManagerComponent::hasCopiedSettings());

    // A second copy from a program with other names changes only the names of the first.
    Tavrin::Program other3 ("Three", 3, "KorvelTest");
    other3.setParameterValue (0, 0.1f);
    other3.setParameterValue (2, 0.7f);
    first.copySettings (other3);

    Tavrin::Program target ("Target", schema());
    EXPECT_TRUE (other.pasteSettings (target));
    EXPECT_FLOAT_EQ (target.getParameter (0).value, 0.1f);
    EXPECT_FLOAT_EQ (target.getParameter (1).value, 0.5f);
    EXPECT_TRUE (target.isModified());
    EXPECT_EQ (target.getName(), Tavrin::String ("Target"));
    EXPECT_FALSE (other.pasteSettings (target)); // twice is once
}

} // namespace ManagerTesting

namespace ManagerTesting
{

TEST_F (ManagerTest, TheAddDialogListsFoldersButDefaultAndStoresInTheChosenOne)
{
    const int amps = addBank ("Amps", { "Lead" });
    addBank ("Default", {});
    const int bass = addBank ("Bass", {});
    TestManager manager (processor, banks, root);
    manager.addProgram (Tavrin::Program ("Lead", schema()), amps, "Lead", true, false, false);
    ASSERT_NE (manager.nameDialog, nullptr);
    auto* folders = manager.nameDialog->getComboBoxComponent ("BankIndex");
    ASSERT_NE (folders, nullptr);
    juce::StringArray names;
    for (int i = 0; i < folders->getNumItems(); ++i)
        names.add (folders->getItemText (i));
    EXPECT_EQ (names, juce::StringArray ({ "Amps", "Bass" }));
    EXPECT_EQ (folders->getText(), "Amps");
    folders->setSelectedItemIndex (1);
    pressOk (manager);
    EXPECT_TRUE (root.getChildFile ("Bass/Lead(2).kvup").existsAsFile());
    EXPECT_GE (banks.getBank (bass).findProgramIndex ("Lead(2)"), 0);
}

} // namespace ManagerTesting
