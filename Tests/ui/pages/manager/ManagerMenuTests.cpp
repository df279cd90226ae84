// The item menus: what each kind of item offers, and the delete, move, revert, paste and
// reveal they lead to, with the index fix-ups of the banks.

#include "ManagerTestSupport.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/FileManagerName.h"
#include "framework/programs/ProgramBankFiles.h"
#include "support/ui/HeadlessWindow.h"

namespace ManagerTesting
{
using Korvel::Testing::pumpPendingMessages;
using Ids = ProgramManagerComponent::MenuItemIds;

namespace
{
juce::String text (const Tavrin::String& s) { return Tavrin::juce_ext::toJuce (s); }

// Indices shift when programs are added, removed or moved, so the tests ask for them by name right
// where they need one. A name not in the bank gives -1.
int indexOf (Tavrin::ProgramBankAggregator& banks, int bank, const char* name)
{
    return banks.getBank (bank).findProgramIndex (name);
}

// The bank's programs without its in-memory "Default", so indices are the test's own.
void dropDefault (Tavrin::ProgramBankAggregator& banks, int bank)
{
    banks.getBank (bank).removeProgram (indexOf (banks, bank, "Default"));
}
} // namespace

// The expected lines read as follows: a leading "-" marks an entry that is greyed out, "--" alone
// is a separator, and ">" heads a sub-menu whose entries are indented below it.
TEST_F (ManagerTest, EachKindOfItemHasItsMenu)
{
    const int live = addBank ("Live", { "Clean", "Lead" });
    const int amps = addBank ("Amps", { "Crunch" });
    addBank ("Folder 10", {});
    addBank ("Folder 2", {});
    addBank ("Default", {});
    banks.setCurrentBankIndex (live);
    banks.getBank (live).setCurrentProgramIndex (indexOf (banks, live, "Clean"));
    // Something must have been copied for "Paste Settings" to be offered in the last case.
    ProgramManagerComponent::copySettings (banks.getBank (live).getProgram (0));
    TestManager manager (processor, banks, root);
    // The first case expects "Close All Folders" greyed out, which needs every folder closed. The
    // folder case then opens "Amps", and the later ones rely on it being open, so the cases can't
    // be reordered freely.
    manager.treeView.closeAllFolders();

    const juce::String reveal = Tavrin::juce_ext::revealInFileManagerText();
    EXPECT_EQ (reveal, "Show in File Manager");
    struct Case
    {
        int bank, program;
        bool info;
        juce::StringArray lines;
    };
    // The folder lists sort numbers by value, "Folder 2" before "Folder 10", and leave "Default"
    // out. The move list also omits the program's own folder, while "Save To Folder..." keeps it.
    // The in-memory "Default" program gets the same entries as its neighbours, but greyed out.
    const Case cases[] = {
        { -1, -1, false, { "New Folder", reveal, "--", "-Close All Folders" } },
        { amps, -1, false, { "Save To Folder", "--", "Rename", "Delete", reveal, "--", "Close All Folders" } },
        { amps,
          indexOf (banks, amps, "Crunch"),
          false,
          { "Rename", "> Move Preset To...", "  Folder 2", "  Folder 10", "  Live", "Duplicate", "Delete", reveal, "--",
            "Close All Folders" } },
        { amps,
          indexOf (banks, amps, "Default"),
          false,
          { "-Rename", "-> Move Preset To...", "  Folder 2", "  Folder 10", "  Live", "-Duplicate", "-Delete",
            "-" + reveal, "--", "Close All Folders" } },
        { live,
          indexOf (banks, live, "Clean"),
          true,
          { "-Current Preset Info",
            "-Folder: Live",
            "-Preset: Clean",
            "--",
            "Rename",
            "> Move Preset To...",
            "  Amps",
            "  Folder 2",
            "  Folder 10",
            "Duplicate",
            "Delete",
            reveal,
            "--",
            "-Save",
            "> Save To Folder...",
            "  Amps",
            "  Folder 2",
            "  Folder 10",
            "  Live",
            "--",
            "-Revert",
            "Copy Settings",
            "Paste Settings",
            "--",
            "Close All Folders" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bank) + " " + juce::String (c.program));
        if (c.bank == amps && c.program < 0)
            manager.treeView.findItem (amps, -1)->setOpen (true);
        manager.showPopupMenuForItem (c.bank, c.program, c.info);
        // The menu opens through the message queue, so it can be read only after a pump.
        pumpPendingMessages();
        ASSERT_FALSE (seams.menus().empty());
        EXPECT_EQ (describe (seams.menus().back()), c.lines);
    }
    // Dismissed menus still reach the page, with the item they were for.
    ASSERT_FALSE (manager.extras.empty());
    EXPECT_EQ (manager.extras.back(), (std::array<int, 3> { 0, live, indexOf (banks, live, "Clean") }));

    // Modified: Save and Revert offered; a right click on a row opens that row's menu.
    banks.getBank (live).getProgram (indexOf (banks, live, "Clean")).setParameterValue (0, 0.9f);
    Korvel::Testing::HeadlessWindow window (manager);
    // The tree is rebuilt after the edit and the row looked up after that, so the click goes to an
    // item of the present tree.
    manager.rebuild (live, -1);
    pumpPendingMessages();
    auto* row = manager.treeView.findItem (live, indexOf (banks, live, "Clean"));
    ASSERT_NE (row, nullptr);
    // The item's position is relative to the tree view; adding the tree's own position gives the
    // point in the window.
    const auto centre = row->getItemPosition (true).getCentre().toFloat() + manager.treeView.getPosition().toFloat();
    window.click (centre, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    pumpPendingMessages();
    const auto lines = describe (seams.menus().back());
    EXPECT_TRUE (lines.contains ("Save") && lines.contains ("Revert")) << lines.joinIntoString (", ");
    auto* folderRow = manager.treeView.findItem (live, -1);
    // An open folder's area takes in its rows: its own row is the first.
    const auto folderCentre =
        folderRow->getItemPosition (true).withHeight (folderRow->getItemHeight()).getCentre().toFloat()
        + manager.treeView.getPosition().toFloat();
    window.click (folderCentre, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    pumpPendingMessages();
    // This entry heads the folder's menu and no row's, so it tells that the click reached the
    // folder.
    EXPECT_EQ (describe (seams.menus().back())[0], "Save To Folder");
}

TEST_F (ManagerTest, DeletingAProgramKeepsTheCurrentOneAndItsFileInStep)
{
    struct Case
    {
        juce::StringArray programs;
        const char* current;
        const char* deleted;
        const char* currentAfter; // null: none
    };
    // When the current program goes, the next one takes its place (A to B); when it was the last,
    // the one before does (D to C). When another goes, the current one stays, even if its index
    // drops: C moves from 2 to 1 as A leaves. Deleting the only program leaves none.
    const Case cases[] = {
        { { "A", "B", "C" }, "A", "A", "B" }, { { "A", "B", "C", "D" }, "D", "D", "C" },
        { { "A", "B", "C" }, "C", "A", "C" }, { { "A", "B", "C" }, "A", "C", "A" },
        { { "A" }, "A", "A", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + c.deleted + " of " + c.programs.joinIntoString (","));
        // Each case starts from an empty library in memory and on disk, or files and programs of
        // the case before would mix in.
        banks.removeAllProgramBanks();
        root.deleteRecursively();
        const int bank = addBank ("Live", c.programs);
        // With "Default" left in the bank, it could take over as current, and the case that ends
        // with no current program would not arise.
        dropDefault (banks, bank);
        banks.setCurrentBankIndex (bank);
        banks.getBank (bank).setCurrentProgramIndex (indexOf (banks, bank, c.current));
        TestManager manager (processor, banks, root);
        // The answer is queued before the delete is asked for, since the box takes it once the
        // messages are pumped.
        seams.answerOkCancelWith (true);
        manager.handlePopupMenuResult (Ids::deleteItem, bank, indexOf (banks, bank, c.deleted));
        pumpPendingMessages();
        ASSERT_FALSE (seams.boxes().empty());
        EXPECT_EQ (seams.boxes().back().options.getTitle(), "Delete Preset");
        EXPECT_EQ (seams.boxes().back().options.getMessage(),
                   juce::String ("Are you sure you want to delete '") + c.deleted + "'?");
        EXPECT_FALSE (root.getChildFile ("Live").getChildFile (juce::String (c.deleted) + ".kvup").exists());
        EXPECT_EQ (banks.getBank (bank).findProgramIndex (c.deleted), -1);
        auto* current = banks.getCurrentProgram();
        if (c.currentAfter == nullptr)
            EXPECT_EQ (current, nullptr);
        else
        {
            ASSERT_NE (current, nullptr);
            EXPECT_EQ (text (current->getName()), c.currentAfter);
        }
        // One notice for each delete, also where the same program stays current, as when A goes
        // and C remains.
        EXPECT_EQ (manager.currentChanges, 1);
        // Every reader of the current program copes with none.
        manager.onSlowTimerTick();
        manager.showPopupMenuForItem (bank, -1, true);
        manager.handlePopupMenuResult (Ids::revertItem, bank, -1);
        manager.handlePopupMenuResult (Ids::pasteSettingsItem, bank, -1);
        pumpPendingMessages();
    }

    // Cancel, or a read-only program: nothing changes.
    const int bank = banks.findBankIndex ("Live");
    // The last case left "Live" empty but in place, so the index just taken still stands for the
    // bank that now gets "Kept".
    addBank ("Live", { "Kept" });
    TestManager manager (processor, banks, root);
    seams.answerOkCancelWith (false);
    manager.deleteProgram (bank, indexOf (banks, bank, "Kept"));
    pumpPendingMessages();
    EXPECT_TRUE (root.getChildFile ("Live/Kept.kvup").existsAsFile());
    banks.getBank (bank).getProgram (indexOf (banks, bank, "Kept")).setReadOnly (true);
    // No answer is queued for the read-only program: it brings up a plain message without OK and
    // Cancel, and exactly one box.
    const auto asked = seams.boxes().size();
    manager.deleteProgram (bank, indexOf (banks, bank, "Kept"));
    pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), asked + 1);
    EXPECT_FALSE (seams.boxes().back().okCancel);
    EXPECT_EQ (seams.boxes().back().options.getMessage(), "Preset is read-only");
    EXPECT_GE (indexOf (banks, bank, "Kept"), 0);
}

TEST_F (ManagerTest, DeletingAFolderAsksTwiceForAnUnstoredProgramAndRemovesOnlyItsOwnFolder)
{
    // Banks follow the same rule as programs: if the current one goes, the next takes over; if one
    // before it goes, the current bank stays, though its index drops from 2 to 1.
    for (const auto& [current, deleted, after] : { std::tuple { "A", "A", "B" }, std::tuple { "C", "A", "C" } })
    {
        banks.removeAllProgramBanks();
        root.deleteRecursively();
        for (const char* name : { "A", "B", "C" })
            addBank (name, { "P" });
        banks.setCurrentBankIndex (banks.findBankIndex (current));
        TestManager manager (processor, banks, root);
        seams.answerOkCancelWith (true);
        manager.handlePopupMenuResult (Ids::deleteItem, banks.findBankIndex (deleted), -1);
        pumpPendingMessages();
        EXPECT_EQ (seams.boxes().back().options.getTitle(), "Delete Folder");
        EXPECT_FALSE (root.getChildFile (deleted).exists());
        EXPECT_EQ (banks.findBankIndex (deleted), -1);
        ASSERT_NE (banks.getCurrentBank(), nullptr);
        EXPECT_EQ (text (banks.getCurrentBank()->getName()), after);
    }

    // An unstored current program: Delete Folder, then Warning; Cancel at either leaves all.
    const int b = banks.findBankIndex ("B");
    Tavrin::Program unstored ("Pack Preset", schema());
    // This flag brings up the second question, because no file holds the program and deleting the
    // folder would lose it.
    unstored.setUnsaved (true);
    banks.getBank (b).addProgram (unstored, true);
    TestManager manager (processor, banks, root);
    // The first round cancels "Delete Folder", the second accepts it and cancels "Warning". Each
    // must raise exactly as many boxes as it has answers, so a Cancel at the first question must
    // keep the second from being asked.
    for (const auto& answers : { std::vector<bool> { false }, std::vector<bool> { true, false } })
    {
        const auto before = seams.boxes().size();
        for (bool a : answers)
            seams.answerOkCancelWith (a);
        manager.deleteBank (b);
        pumpPendingMessages();
        ASSERT_EQ (seams.boxes().size(), before + answers.size());
        EXPECT_EQ (seams.boxes().back().options.getTitle(), answers.size() == 1 ? "Delete Folder" : "Warning");
        EXPECT_TRUE (root.getChildFile ("B").isDirectory());
        EXPECT_EQ (banks.findBankIndex ("B"), b);
    }
    EXPECT_EQ (seams.boxes().back().options.getMessage(),
               "Current Preset is not saved and will be discarded, do you wish to continue?");
    // Two answers, one for each question; both must be OK before folder and bank go.
    seams.answerOkCancelWith (true);
    seams.answerOkCancelWith (true);
    manager.deleteBank (b);
    pumpPendingMessages();
    EXPECT_FALSE (root.getChildFile ("B").exists());
    EXPECT_EQ (banks.findBankIndex ("B"), -1);

    // A bank whose name leads outside the library is never removed from disk.
    banks.addProgramBank (Tavrin::ProgramBank ("..", schema(), nullptr), false);
    manager.rebuild (-1, -1);
    seams.answerOkCancelWith (true);
    manager.deleteBank (banks.findBankIndex (".."));
    pumpPendingMessages();
    // Under the root, ".." is the folder that holds the library, so deleting it would take the
    // whole library along. The delete must report an error instead, and the bank stays in the
    // list.
    EXPECT_TRUE (root.isDirectory());
    EXPECT_TRUE (seams.boxes().back().options.getMessage().startsWith ("Error deleting the folder."));
    EXPECT_GE (banks.findBankIndex (".."), 0);
}

TEST_F (ManagerTest, MovingWritesTheStoredValuesAndKeepsTheEditsInMemory)
{
    const int live = addBank ("Live", { "Clean", "lead" });
    const int amps = addBank ("Amps", { "LEAD" });
    banks.setCurrentBankIndex (live);
    banks.getBank (live).setCurrentProgramIndex (indexOf (banks, live, "Clean"));
    TestManager manager (processor, banks, root);

    // "lead" and "LEAD" differ only in case and still clash. Nothing is moved, and the file stays
    // where it was.
    manager.moveProgramToBank (live, indexOf (banks, live, "lead"), amps);
    pumpPendingMessages();
    EXPECT_EQ (seams.boxes().back().options.getMessage(),
               "A Preset named 'lead' already exists in the destination folder.\nPlease rename it and try again.");
    EXPECT_TRUE (root.getChildFile ("Live/lead.kvup").existsAsFile());

    // The current, edited program, moved through its sub-menu entry.
    banks.getCurrentProgram()->setParameterValue (0, 0.9f);
    // Opened once just to learn the id of the "Amps" entry; with no answer queued, this menu is
    // dismissed. The second opening gets that id as its answer.
    manager.showPopupMenuForItem (live, indexOf (banks, live, "Clean"), false);
    pumpPendingMessages();
    const auto menu = seams.menus().back();
    int ampsEntry = 0;
    for (const auto& item : menu.items())
        if (item.depth == 1 && item.text == "Amps" && ampsEntry == 0)
            ampsEntry = item.id; // the move sub-menu's, before "Save To Folder..."'s
    ASSERT_NE (ampsEntry, 0);
    seams.answerMenuWith (ampsEntry);
    manager.showPopupMenuForItem (live, indexOf (banks, live, "Clean"), false);
    pumpPendingMessages();

    EXPECT_FALSE (root.getChildFile ("Live/Clean.kvup").exists());
    const auto file = root.getChildFile ("Amps/Clean.kvup");
    ASSERT_TRUE (file.existsAsFile());
    Tavrin::Variant json;
    ASSERT_TRUE (Tavrin::JSON::parse (Tavrin::juce_ext::fromJuce (file.loadFileAsString()), json).wasOk());
    // The file is read back into a fresh program, so the check sees what was written and not what
    // is in memory.
    Tavrin::Program written (schema());
    ASSERT_TRUE (written.fromJSON (json).wasOk());
    // The two places differ on purpose of the rule under test: the file keeps the stored 0.25,
    // while the program in memory keeps the edited 0.9 and stays modified.
    EXPECT_FLOAT_EQ (written.getParameter (0).value, 0.25f);
    EXPECT_EQ (indexOf (banks, live, "Clean"), -1);
    // The current program was the one moved, so the current bank has to follow it to "Amps", and
    // the tree's selection with it.
    ASSERT_EQ (banks.getCurrentBankIndex(), amps);
    auto* current = banks.getCurrentProgram();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (text (current->getName()), "Clean");
    EXPECT_FLOAT_EQ (current->getParameter (0).value, 0.9f);
    EXPECT_TRUE (current->isModified());
    // The program's file must be the new one; a path still leading to "Live" would point at a file
    // that is gone.
    EXPECT_EQ (manager.getItemFile (amps, indexOf (banks, amps, "Clean")), file);
    ASSERT_NE (manager.treeView.getSelectedItem (0), nullptr);
    EXPECT_EQ (manager.treeView.getSelectedItem (0)->getUniqueName(), "Program Clean");
}

TEST_F (ManagerTest, AnswersActOnTheItemNamedWhenTheMenuOpened)
{
    const int live = addBank ("Live", { "A", "B", "C" });
    TestManager manager (processor, banks, root);
    // Both answers are queued, for the menu and for the question after it, but neither is taken
    // before the pump. That leaves room to change the library in between.
    seams.answerMenuWith (Ids::deleteItem);
    seams.answerOkCancelWith (true);
    manager.showPopupMenuForItem (live, indexOf (banks, live, "B"), false);
    // A change of the library before the answer arrives moves B to another index.
    banks.getBank (live).removeProgram (indexOf (banks, live, "A"));
    manager.rebuild (-1, -1);
    pumpPendingMessages();
    EXPECT_FALSE (root.getChildFile ("Live/B.kvup").exists());
    // An answer that went by the old index could hit C instead of B, so C's file and program are
    // checked too.
    EXPECT_TRUE (root.getChildFile ("Live/C.kvup").existsAsFile());
    EXPECT_GE (indexOf (banks, live, "C"), 0);
    EXPECT_EQ (indexOf (banks, live, "B"), -1);
}

TEST_F (ManagerTest, RevertPasteRevealAndCloseAllFolders)
{
    const int live = addBank ("Live", { "Clean", "Lead" });
    banks.setCurrentBankIndex (live);
    banks.getBank (live).setCurrentProgramIndex (indexOf (banks, live, "Clean"));
    TestManager manager (processor, banks, root);
    // The pointer is kept across revert and paste, which must change the program in place; the
    // checks below read through it.
    auto* current = banks.getCurrentProgram();

    current->setParameterValue (0, 0.9f);
    // Revert brings back the stored 0.25 for the edited 0.9, clears the modified flag and gives
    // one notice.
    manager.handlePopupMenuResult (Ids::revertItem, live, indexOf (banks, live, "Clean"));
    EXPECT_FLOAT_EQ (current->getParameter (0).value, 0.25f);
    EXPECT_FALSE (current->isModified());
    EXPECT_EQ (manager.currentChanges, 1);

    Tavrin::Program source ("Source", schema());
    source.setParameterValue (1, 0.75f);
    ProgramManagerComponent::copySettings (source);
    ProgramManagerComponent::copySettings (source); // the first copy may be an earlier test's
    manager.handlePopupMenuResult (Ids::pasteSettingsItem, live, indexOf (banks, live, "Clean"));
    Tavrin::Variant once;
    current->toJSON (once);
    // Pasting a second time must leave the program as the first paste did, so both states are
    // compared as text. The values come over, but the name stays "Clean" and does not become
    // "Source".
    manager.handlePopupMenuResult (Ids::pasteSettingsItem, live, indexOf (banks, live, "Clean"));
    Tavrin::Variant twice;
    current->toJSON (twice);
    EXPECT_FLOAT_EQ (current->getParameter (1).value, 0.75f);
    EXPECT_TRUE (current->isModified());
    EXPECT_EQ (Tavrin::JSON::toString (once), Tavrin::JSON::toString (twice));
    EXPECT_EQ (text (current->getName()), "Clean");
    // One notice from the revert and one from each paste, though the second paste changed no
    // value.
    EXPECT_EQ (manager.currentChanges, 3);

    // The two indices choose what is revealed: the program's file, the folder when the program is
    // -1, and the library root when both are -1.
    manager.handlePopupMenuResult (Ids::revealItem, live, indexOf (banks, live, "Lead"));
    manager.handlePopupMenuResult (Ids::revealItem, live, -1);
    manager.handlePopupMenuResult (Ids::revealItem, -1, -1);
    const juce::Array<juce::File> revealed { root.getChildFile ("Live/Lead.kvup"), root.getChildFile ("Live"), root };
    EXPECT_EQ (seams.revealedFiles(), revealed);

    ASSERT_TRUE (manager.treeView.isAnyFolderOpen());
    manager.handlePopupMenuResult (Ids::closeAllFoldersItem, -1, -1);
    EXPECT_FALSE (manager.treeView.isAnyFolderOpen());
    // Each result handled is passed on to the page, whatever its kind: one revert, two pastes,
    // three reveals and one close make seven.
    EXPECT_EQ (manager.extras.size(), 7u);
}

TEST_F (ManagerTest, ProgramsUseTheFileTheyWereReadFrom)
{
    // A read-only program keeps the name stored in it; its file is another.
    const int amps = addBank ("Amps", {});
    root.getChildFile ("Amps/on-disk.kvup").replaceWithText ("{}");
    Tavrin::Program shown ("Shown Name", schema());
    shown.setReadOnly (true);
    // Ties the program to a file whose name differs from its own; a path built from "Shown Name"
    // would lead to no file.
    shown.setSourceFile (Tavrin::juce_ext::fromJuce (root.getChildFile ("Amps/on-disk.kvup").getFullPathName()));
    banks.getBank (amps).addProgram (shown, false);
    TestManager manager (processor, banks, root);
    const int p = indexOf (banks, amps, "Shown Name");
    EXPECT_EQ (manager.getItemFile (amps, p), root.getChildFile ("Amps/on-disk.kvup"));
    ASSERT_TRUE (manager.renameBank (amps, "Stacks").wasOk());
    // Renaming the folder must carry the remembered path along, from "Amps" to "Stacks", or the
    // program would point into a folder that no longer exists.
    EXPECT_EQ (manager.getItemFile (amps, p), root.getChildFile ("Stacks/on-disk.kvup"));
    EXPECT_TRUE (manager.getItemFile (amps, p).existsAsFile());

    // The loader remembers each program's file.
    Tavrin::ProgramBankAggregator loaded;
    Tavrin::ProgramBankFiles::loadProgramFiles (loaded, Tavrin::juce_ext::fromJuce (root.getFullPathName()), "kvup",
                                                "Default", schema());
    TestManager reader (processor, banks, root);
    const int stacks = loaded.findBankIndex ("Stacks");
    ASSERT_GE (stacks, 0);
    // The in-memory "Default" was read from no file and is passed over. The folder holds one file,
    // so whatever else was loaded must name that one.
    for (int i = 0; i < loaded.getBank (stacks).getNumPrograms(); ++i)
        if (! (loaded.getBank (stacks).getProgram (i).getName() == Tavrin::String ("Default")))
        {
            EXPECT_EQ (text (loaded.getBank (stacks).getProgram (i).getSourceFile()),
                       root.getChildFile ("Stacks/on-disk.kvup").getFullPathName());
        }
}

TEST_F (ManagerTest, AnUnstoredCurrentProgramGivesWayToTheStoredOne)
{
    struct Case
    {
        const char* unstored;
        const char* typed;
    };
    // The program is saved once under the name it already has and once under a new one. In both
    // cases the stored program must replace the unstored one and not stand beside it.
    for (const auto& c : { Case { "Crunch", "Crunch" }, Case { "Temp", "Kept" } })
    {
        SCOPED_TRACE (c.typed);
        banks.removeAllProgramBanks();
        root.deleteRecursively();
        const int live = addBank ("Live", { "Clean" });
        Tavrin::Program unstored (c.unstored, schema());
        unstored.setUnsaved (true);
        banks.getBank (live).addProgram (unstored, true);
        // Edited before saving, so that the stored program can be seen to take over the values as
        // they are now, 0.8, and not the initial ones.
        banks.getCurrentProgram()->setParameterValue (0, 0.8f);
        TestManager manager (processor, banks, root);
        manager.handlePopupMenuResult (Ids::saveItem, live, banks.getBank (live).getCurrentProgramIndex());
        pressOk (manager, "ProgramName", c.typed);
        EXPECT_TRUE (root.getChildFile (juce::String ("Live/") + c.typed + ".kvup").existsAsFile());
        auto* current = banks.getCurrentProgram();
        ASSERT_NE (current, nullptr);
        EXPECT_EQ (text (current->getName()), c.typed);
        EXPECT_FALSE (current->isUnsaved());
        EXPECT_FLOAT_EQ (current->getParameter (0).value, 0.8f);
        // Counted over the whole bank, since an unstored copy could remain even when the current
        // program is the stored one.
        int unstoredLeft = 0;
        for (int p = 0; p < banks.getBank (live).getNumPrograms(); ++p)
            unstoredLeft += banks.getBank (live).getProgram (p).isUnsaved() ? 1 : 0;
        EXPECT_EQ (unstoredLeft, 0);
        EXPECT_EQ (banks.getBank (live).getNumPrograms(), 3); // "Default", "Clean" and the stored one
    }
}

} // namespace ManagerTesting
