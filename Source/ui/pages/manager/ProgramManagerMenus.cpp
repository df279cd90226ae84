// The item menus of the program manager: what each holds, and the delete, move, revert,
// paste and reveal they lead to.

#include "core/text/JSON.h"
#include "framework/juce_ext/FileManagerName.h"
#include "framework/juce_ext/JuceConversions.h"
#include "ui/look/DesktopSeams.h"
#include "ui/pages/manager/ProgramManagerComponent.h"

namespace Korvel
{

using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::revealInFileManagerText;
using Tavrin::juce_ext::toJuce;

namespace
{
juce::String nameOf (const Tavrin::String& name) { return toJuce (name); }

} // namespace

bool& ProgramManagerComponent::foldersGoToTrash()
{
    static bool toTrash = true;
    return toTrash;
}

bool ProgramManagerComponent::isEditable (const Tavrin::Program& program)
{
    return ! (nameOf (program.getName()) == "Default") && ! program.isUnsaved();
}

bool ProgramManagerComponent::isCurrentProgram (int bank, int program) const
{
    const auto* current = programBanks.getCurrentBank();
    return bank >= 0 && bank == programBanks.getCurrentBankIndex() && current != nullptr
           && program == current->getCurrentProgramIndex();
}

std::pair<juce::String, juce::String> ProgramManagerComponent::namesOf (int bank, int program) const
{
    if (bank < 0 || bank >= programBanks.getNumBanks())
        return {};
    const auto& b = programBanks.getBank (bank);
    if (program < 0 || program >= b.getNumPrograms())
        return { nameOf (b.getName()), {} };
    return { nameOf (b.getName()), nameOf (b.getProgram (program).getName()) };
}

std::pair<int, int> ProgramManagerComponent::findNamed (const juce::String& bankName,
                                                        const juce::String& programName) const
{
    if (bankName.isEmpty())
        return { -1, -1 };
    const int bank = programBanks.findBankIndex (fromJuce (bankName));
    if (bank < 0)
        return { -2, -2 };
    if (programName.isEmpty())
        return { bank, -1 };
    const int program = programBanks.getBank (bank).findProgramIndex (fromJuce (programName));
    return program < 0 ? std::make_pair (-2, -2) : std::make_pair (bank, program);
}

juce::MessageBoxOptions ProgramManagerComponent::boxOptions (const juce::String& title, const juce::String& message)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::NoIcon)
        .withTitle (title)
        .withMessage (message)
        .withButton ("OK")
        .withButton ("Cancel")
        .withAssociatedComponent (getTopLevelComponent());
}

// ---- Building ---------------------------------------------------------------------------------

juce::PopupMenu ProgramManagerComponent::createPopupMenu (int bank, int program, bool withCurrentProgramInfo)
{
    juce::PopupMenu menu;
    const bool anyOpen = treeView.isAnyFolderOpen();
    auto* currentBank = programBanks.getCurrentBank();
    auto* current = programBanks.getCurrentProgram();

    if (withCurrentProgramInfo && current != nullptr && currentBank != nullptr
        && ! (nameOf (current->getName()) == "Default") && ! current->isUnsaved())
    {
        menu.addItem ("Current " + itemWord + " Info", false, false, nullptr);
        menu.addItem ("Folder: " + nameOf (currentBank->getName()), false, false, nullptr);
        menu.addItem (itemWord + ": " + nameOf (current->getName()), false, false, nullptr);
        menu.addSeparator();
    }

    juce::Component::SafePointer<ProgramManagerComponent> safe (this);
    // A sub-menu of folders whose entries act on the folder's name, looked up when chosen.
    auto folderMenu = [&] (int excluded, int firstId, std::function<void (ProgramManagerComponent&, int)> act)
    {
        juce::PopupMenu folders;
        int id = firstId;
        for (int f : getSortedFolderIndices (excluded))
        {
            const auto folderName = nameOf (programBanks.getBank (f).getName());
            juce::PopupMenu::Item entry (folderName);
            entry.itemID = id++;
            entry.action = [safe, folderName, act]
            {
                if (safe == nullptr)
                    return;
                const auto found = safe->findNamed (folderName, {});
                if (found.first >= 0)
                    act (*safe, found.first);
            };
            folders.addItem (std::move (entry));
        }
        return folders;
    };

    if (bank < 0)
    {
        if (allowNewFolder)
            menu.addItem (newFolderItem, "New Folder");
        menu.addItem (revealItem, revealInFileManagerText(), rootFolder.exists());
        menu.addSeparator();
        addBackgroundMenuItems (menu);
    }
    else if (program < 0)
    {
        if (tracksCurrentProgram && allowSaveToFolder)
            menu.addItem (saveToFolderItem, "Save To Folder");
        menu.addSeparator();
        menu.addItem (renameItem, "Rename");
        menu.addItem (deleteItem, "Delete");
        menu.addItem (revealItem, revealInFileManagerText(), getItemFile (bank, -1).exists());
        menu.addSeparator();
        addFolderMenuItems (menu);
    }
    else
    {
        const auto& item = programBanks.getBank (bank).getProgram (program);
        const bool editable = isEditable (item);
        const auto [bankName, programName] = namesOf (bank, program);
        menu.addItem (renameItem, "Rename", editable);
        menu.addSubMenu ("Move " + itemWord + " To...",
                         folderMenu (bank, moveEntryIds,
                                     [bankName = bankName, programName = programName] (ProgramManagerComponent& page,
                                                                                       int destination)
                                     {
                                         const auto source = page.findNamed (bankName, programName);
                                         if (source.first >= 0)
                                             page.moveProgramToBank (source.first, source.second, destination);
                                     }),
                         editable);
        menu.addItem (duplicateItem, "Duplicate", editable);
        menu.addItem (deleteItem, "Delete", editable);
        menu.addItem (revealItem, revealInFileManagerText(), getItemFile (bank, program).existsAsFile());
        if (tracksCurrentProgram && isCurrentProgram (bank, program))
        {
            menu.addSeparator();
            if (allowSave)
                menu.addItem (saveItem, "Save", (item.isModified() || item.isUnsaved()) && ! item.isReadOnly());
            if (allowSaveToFolder)
                menu.addSubMenu ("Save To Folder...", folderMenu (-1, saveToFolderEntryIds,
                                                                  [] (ProgramManagerComponent& page, int folder)
                                                                  { page.saveCurrentProgramToBank (folder); }));
            menu.addSeparator();
            if (allowRevert)
                menu.addItem (revertItem, "Revert", item.isModified());
            if (allowCopyPaste)
            {
                menu.addItem (copySettingsItem, "Copy Settings");
                menu.addItem (pasteSettingsItem, "Paste Settings", hasCopiedSettings());
            }
            menu.addSeparator();
            addCurrentProgramMenuItems (menu);
        }
        menu.addSeparator();
        addItemMenuItems (menu);
    }
    menu.addSeparator();
    menu.addItem (closeAllFoldersItem, "Close All Folders", anyOpen);
    return menu;
}

void ProgramManagerComponent::showPopupMenuForItem (int bank, int program, bool withCurrentProgramInfo)
{
    if (bank >= programBanks.getNumBanks() || (bank >= 0 && program >= programBanks.getBank (bank).getNumPrograms()))
        return;
    auto menu = createPopupMenu (bank, program, withCurrentProgramInfo);
    const auto [bankName, programName] = namesOf (bank, program);
    const int itemHeight = (int)(22.0f * (float)getWidth() / (float)designWidth);
    juce::Component::SafePointer<ProgramManagerComponent> safe (this);
    desktopSeams().showMenu (menu,
                             juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (itemHeight),
                             [safe, bankName = bankName, programName = programName] (int result)
                             {
                                 if (safe == nullptr)
                                     return;
                                 // A rebuild may have come between: the names find the item again.
                                 const auto found = safe->findNamed (bankName, programName);
                                 if (found.first == -2)
                                 {
                                     if (result == 0)
                                         safe->handleExtraMenuItem (0, -1, -1);
                                     return;
                                 }
                                 safe->handlePopupMenuResult (result, found.first, found.second);
                             });
}

// ---- Answers ----------------------------------------------------------------------------------

void ProgramManagerComponent::handlePopupMenuResult (int result, int bank, int program)
{
    auto* current = programBanks.getCurrentProgram();
    auto* currentBank = programBanks.getCurrentBank();
    const int currentBankIndex = programBanks.getCurrentBankIndex();
    switch (result)
    {
        case newFolderItem: addBank ({}); break;
        case saveToFolderItem:
            if (current != nullptr && bank >= 0)
                addProgram (*current, bank, nameOf (current->getName()), true, false, true);
            break;
        case renameItem:
            if (program >= 0)
                askRenameProgram (bank, program);
            else if (bank >= 0)
                askRenameBank (bank);
            break;
        case deleteItem:
            if (program >= 0)
                deleteProgram (bank, program);
            else if (bank >= 0)
                deleteBank (bank);
            break;
        case duplicateItem:
            if (program >= 0)
            {
                const auto& item = programBanks.getBank (bank).getProgram (program);
                addProgram (item, bank, nameOf (item.getName()), true, false, false);
            }
            break;
        case revealItem: revealItemFile (bank, program); break;
        case saveItem:
            if (current != nullptr)
                if (auto saved = saveProgram (currentBankIndex, currentBank->getCurrentProgramIndex()); saved.failed())
                    showError (saved.getErrorMessage());
            break;
        case revertItem: revertCurrentProgram(); break;
        case copySettingsItem:
            if (current != nullptr)
                copySettings (*current);
            break;
        case pasteSettingsItem: pasteCopiedSettings(); break;
        case closeAllFoldersItem: treeView.closeAllFolders(); break;
        default: break;
    }
    handleExtraMenuItem (result, bank, program);
}

void ProgramManagerComponent::revertCurrentProgram()
{
    auto* current = programBanks.getCurrentProgram();
    if (current == nullptr)
        return;
    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        current->resetToDefaults (true);
        current->setModified (false);
    }
    selectProgram (programBanks.getCurrentBank()->getCurrentProgramIndex(), true);
    treeView.repaint();
    onCurrentProgramChanged();
}

void ProgramManagerComponent::pasteCopiedSettings()
{
    auto* current = programBanks.getCurrentProgram();
    if (current == nullptr || ! hasCopiedSettings())
        return;
    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        pasteSettings (*current);
    }
    selectProgram (programBanks.getCurrentBank()->getCurrentProgramIndex(), true);
    treeView.repaint();
    onCurrentProgramChanged();
}

void ProgramManagerComponent::saveCurrentProgramToBank (int bank)
{
    if (auto* current = programBanks.getCurrentProgram())
        addProgram (*current, bank, nameOf (current->getName()), true, false, true);
}

void ProgramManagerComponent::revealItemFile (int bank, int program)
{
    // Through the seams: started with the path as one argument, never through a shell.
    desktopSeams().showInFileManager (getItemFile (bank, program), this);
}

int ProgramManagerComponent::currentFolderOpenness() const
{
    const auto* folder = treeView.findItem (programBanks.getCurrentBankIndex(), -1);
    return folder != nullptr && folder->isOpen() ? 1 : 0;
}

// ---- Delete -----------------------------------------------------------------------------------

void ProgramManagerComponent::deleteProgram (int bank, int program)
{
    if (bank < 0 || bank >= programBanks.getNumBanks() || program < 0
        || program >= programBanks.getBank (bank).getNumPrograms())
        return;
    const auto& item = programBanks.getBank (bank).getProgram (program);
    if (item.isReadOnly())
    {
        showError (itemWord + " is read-only");
        return;
    }
    const auto [bankName, programName] = namesOf (bank, program);
    juce::Component::SafePointer<ProgramManagerComponent> safe (this);
    desktopSeams().showOkCancelBox (
        boxOptions ("Delete " + itemWord, "Are you sure you want to delete '" + programName + "'?"),
        [safe, bankName = bankName, programName = programName] (bool ok)
        {
            if (! ok || safe == nullptr)
                return;
            const auto found = safe->findNamed (bankName, programName);
            if (found.second >= 0)
                safe->removeProgramNow (found.first, found.second);
        });
}

void ProgramManagerComponent::removeProgramNow (int bank, int program)
{
    const auto file = getItemFile (bank, program);
    if (file.existsAsFile() && ! file.deleteFile())
    {
        showError ("Error deleting the " + itemWord + ".\nPlease check your user permissions for the folder:\n"
                   + file.getParentDirectory().getFullPathName());
        return;
    }
    if (isCurrentProgram (bank, program))
    {
        selectProgram (program > 0 ? program - 1 : 1, false);
        treeView.repaint();
    }
    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        programBanks.getBank (bank).removeProgram (program);
    }
    rebuild (programBanks.getCurrentBankIndex(), -1, currentFolderOpenness());
    onLibraryChanged();
    onCurrentProgramChanged();
}

void ProgramManagerComponent::deleteBank (int bank)
{
    if (bank < 0 || bank >= programBanks.getNumBanks())
        return;
    if (programBanks.getBank (bank).isReadOnly())
    {
        showError ("Bank is read-only");
        return;
    }
    const auto bankName = nameOf (programBanks.getBank (bank).getName());
    juce::Component::SafePointer<ProgramManagerComponent> safe (this);
    auto removeIfStillThere = [safe, bankName]
    {
        if (safe == nullptr)
            return;
        const auto found = safe->findNamed (bankName, {});
        if (found.first >= 0)
            safe->removeBankNow (found.first);
    };
    desktopSeams().showOkCancelBox (boxOptions ("Delete Folder", "Are you sure you want to delete '" + bankName + "'?"),
                                    [safe, bankName, removeIfStillThere] (bool ok)
                                    {
                                        if (! ok || safe == nullptr)
                                            return;
                                        const auto found = safe->findNamed (bankName, {});
                                        if (found.first < 0)
                                            return;
                                        const auto* own = safe->programBanks.getBank (found.first).getCurrentProgram();
                                        if (own == nullptr || ! own->isUnsaved())
                                        {
                                            removeIfStillThere();
                                            return;
                                        }
                                        desktopSeams().showOkCancelBox (
                                            safe->boxOptions ("Warning", "Current " + safe->itemWord
                                                                             + " is not saved and will be "
                                                                               "discarded, do you wish to continue?"),
                                            [removeIfStillThere] (bool sure)
                                            {
                                                if (sure)
                                                    removeIfStillThere();
                                            });
                                    });
}

void ProgramManagerComponent::removeBankNow (int bank)
{
    const auto folder = getItemFile (bank, -1);
    const auto name = nameOf (programBanks.getBank (bank).getName());
    const auto failed =
        "Error deleting the folder.\nPlease check your user permissions for the folder:\n" + folder.getFullPathName();
    // Only a direct child of the library's folder with a legal name of its own is removed:
    // never the library itself nor anything outside it.
    if (name.isEmpty() || cleanName (name) != name || folder == rootFolder || folder.getParentDirectory() != rootFolder)
    {
        showError (failed);
        return;
    }
    if (folder.exists())
    {
        const bool trashed = foldersGoToTrash() && folder.moveToTrash() && ! folder.exists();
        if (! trashed && ! folder.deleteRecursively())
        {
            showError (failed);
            return;
        }
    }
    if (bank == programBanks.getCurrentBankIndex())
    {
        selectBank (bank > 0 ? bank - 1 : 1, true);
        treeView.repaint();
    }
    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        programBanks.removeProgramBank (bank);
    }
    rebuild (programBanks.getCurrentBankIndex(), -1, currentFolderOpenness());
    onLibraryChanged();
    onCurrentProgramChanged();
}

// ---- Move -------------------------------------------------------------------------------------

void ProgramManagerComponent::moveProgramToBank (int source, int program, int destination)
{
    if (source < 0 || source >= programBanks.getNumBanks() || destination < 0
        || destination >= programBanks.getNumBanks() || source == destination || program < 0
        || program >= programBanks.getBank (source).getNumPrograms())
        return;
    auto& from = programBanks.getBank (source);
    auto& to = programBanks.getBank (destination);
    auto& item = from.getProgram (program);
    const auto name = nameOf (item.getName());
    if (to.findProgramIndex (item.getName()) >= 0)
    {
        showError ("A " + itemWord + " named '" + name
                   + "' already exists in the destination folder.\nPlease rename it and try again.");
        return;
    }
    if (item.isReadOnly())
    {
        showError (itemWord + " is read-only");
        return;
    }
    const auto oldFile = getItemFile (source, program);
    const bool wasCurrent = isCurrentProgram (source, program);
    const bool wasModified = item.isModified();
    const auto folder = getItemFile (destination, -1);
    folder.createDirectory();

    // The file holds the stored values; the program in memory keeps its edits.
    Tavrin::Program stored (item);
    if (wasCurrent)
    {
        stored.resetToDefaults (false);
        stored.setModified (false);
    }
    stored.setBank (to.getName());
    stored.setVersion (versionNumber());
    const auto file = folder.getChildFile (name + "." + fileExtension);
    Tavrin::Variant json;
    stored.toJSON (json);
    const auto bytes = encryptProgramExportText (Tavrin::JSON::toString (json).toStdString());
    if (! bytes.has_value())
    {
        showError ("The " + itemWord + " '" + name + "' was not moved: it could not be encoded for saving.");
        return;
    }
    const Tavrin::HeapBlock<unsigned char> block (reinterpret_cast<const unsigned char*> (bytes->data()),
                                                  (int64_t)bytes->size());
    if (file.getParentDirectory() != folder || writeProgramFile (file, block).isNotEmpty())
    {
        showError ("Error while moving the " + itemWord + ".\nPlease check your user permissions for the folder:\n"
                   + folder.getFullPathName());
        return;
    }

    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        Tavrin::Program moved (item);
        moved.setSourceFile (fromJuce (file.getFullPathName()));
        to.addProgram (moved, false);
        if (wasCurrent)
        {
            switchToBank (nameOf (to.getName()));
            selectProgramByName (fromJuce (name), true);
            if (wasModified)
                if (auto* now = programBanks.getCurrentProgram())
                    now->setModified (true);
        }
        from.removeProgram (program);
    }
    if (oldFile.existsAsFile() && ! oldFile.deleteFile())
        showError ("The " + itemWord + " was moved, but its old file could not be removed:\n"
                   + oldFile.getFullPathName());
    rebuild (destination, to.findProgramIndex (fromJuce (name)), 1);
    onLibraryChanged();
}

} // namespace Korvel
