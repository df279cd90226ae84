#include "ui/pages/manager/ProgramManagerComponent.h"

#include "core/crypto/AES128.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/programs/ProgramBankFiles.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/AlertManager.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/EmptyListHint.h"

namespace Korvel
{

using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

namespace
{
struct HeaderButton
{
    const char* name;
    const char* icon;
};
const HeaderButton headerButtonTable[] = {
    { "AddFolder", "IconAddFolder.svg" },
    { "AddProgram", "IconAddFile.svg" },
    { "SaveProgram", "IconSave.svg" },
    { "CurrentProgramOptions", "IconFile.svg" },
};

juce::String nameOf (const Tavrin::String& name) { return toJuce (name); }

// Message thread only, shared by every instance of the plug-in in the host's process.
std::unique_ptr<Tavrin::Program>& settingsClipboard()
{
    static std::unique_ptr<Tavrin::Program> clipboard;
    return clipboard;
}

Tavrin::String jsonOf (const Tavrin::Program& program)
{
    Tavrin::Variant json;
    program.toJSON (json);
    return Tavrin::JSON::toString (json);
}

bool sameIgnoringCase (const juce::String& a, const juce::String& b)
{
    return Tavrin::String (fromJuce (a)).equalsIgnoreCase (fromJuce (b));
}
} // namespace

ProgramManagerComponent::ProgramManagerComponent (Tavrin::juce_ext::AudioApplication& app,
                                                  Tavrin::ProgramBankAggregator& banks, const juce::File& root,
                                                  const juce::String& extension, const juce::String& word, bool encrypt,
                                                  const juce::String& filterText, const juce::String& componentName)
    : AudioApplicationEditor (app, componentName)
    , programBanks (banks)
    , rootFolder (root)
    , fileExtension (extension)
    , treeView (banks, *this, filterText)
    , itemWord (word)
    , encryptExports (encrypt)
{
    treeView.addActionListener (this);
    addAndMakeVisible (treeView);
    const juce::String tooltips[] = { "Create a new folder", "Save as new " + itemWord + " in current folder",
                                      "Save current " + itemWord, "View current " + itemWord + " info / options" };
    for (int i = 0; i < 4; ++i)
    {
        auto* button =
            headerButtons.add (new juce::DrawableButton (headerButtonTable[i].name, juce::DrawableButton::ImageFitted));
        button->setTooltip (tooltips[i]);
        addMakeVisibleAndListen (*button, -1);
        button->setSize (18, 18);
        button->setEdgeIndent (0);
    }
    setSize (designWidth, designHeight);
    updateTheme();
    const int bank = programBanks.getCurrentBankIndex();
    const auto* current = programBanks.getCurrentBank();
    rebuild (std::max (0, bank), current != nullptr ? current->getCurrentProgramIndex() : -1);
    onLibraryChanged();
}

ProgramManagerComponent::~ProgramManagerComponent()
{
    treeView.removeActionListener (this);
    closeNameDialog();
}

// ---- Names and files ------------------------------------------------------------------------

juce::String ProgramManagerComponent::cleanName (const juce::String& name)
{
    auto legal = toJuce (Tavrin::ProgramBankFiles::createLegalFileName (fromJuce (name)));
    // Dots and spaces at either end make names that some systems refuse or hide.
    legal = legal.trimCharactersAtStart (" .\t\r\n").trimCharactersAtEnd (" .\t\r\n");
    if (legal == "Default")
        return {};
    return legal;
}

juce::File ProgramManagerComponent::getItemFile (int bank, int program) const
{
    if (bank < 0 || bank >= programBanks.getNumBanks())
        return rootFolder;
    const auto folder = rootFolder.getChildFile (nameOf (programBanks.getBank (bank).getName()));
    if (program < 0 || program >= programBanks.getBank (bank).getNumPrograms())
        return folder;
    // The file it was read from, while that is still in its folder: a read-only program's
    // name may differ from its file's.
    const auto& item = programBanks.getBank (bank).getProgram (program);
    const auto remembered = nameOf (item.getSourceFile());
    if (juce::File::isAbsolutePath (remembered) && juce::File (remembered).getParentDirectory() == folder)
        return juce::File (remembered);
    return folder.getChildFile (nameOf (item.getName()) + "." + fileExtension);
}

juce::Array<int> ProgramManagerComponent::getSortedFolderIndices (int excludedBank) const
{
    juce::Array<int> indices;
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (b != excludedBank && ! ProgramManagerTreeView::isHidden (nameOf (programBanks.getBank (b).getName())))
            indices.add (b);
    std::sort (indices.begin(), indices.end(),
               [this] (int a, int b)
               {
                   return nameOf (programBanks.getBank (a).getName())
                              .compareNatural (nameOf (programBanks.getBank (b).getName()))
                          < 0;
               });
    return indices;
}

std::optional<std::string> ProgramManagerComponent::encodeProgramText (const std::string& text,
                                                                       const FileCoding& coding)
{
    if (! coding.encrypt)
        return text;
    if (coding.key.isEmpty())
        return std::nullopt;
    Tavrin::HeapBlock<unsigned char> key (Tavrin::AES128::keySize);
    const auto utf8 = coding.key.toUTF8();
    const auto keyBytes = std::min<size_t> (utf8.sizeInBytes() - 1, Tavrin::AES128::keySize);
    std::memcpy (key.getData(), utf8.getAddress(), keyBytes);
    Tavrin::HeapBlock<unsigned char> output;
    const auto result = Tavrin::AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (text.data()),
                                                              (int64_t)text.size(), output, key);
    if (! result.wasOk())
        return std::nullopt;
    return std::string (reinterpret_cast<const char*> (output.getData()), (size_t)output.getSize());
}

std::optional<std::string> ProgramManagerComponent::encryptProgramExportText (const std::string& text) const
{
    return encodeProgramText (text, fileCoding());
}

juce::String ProgramManagerComponent::writeProgramFile (const juce::File& file,
                                                        const Tavrin::HeapBlock<unsigned char>& bytes)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            return out.getStatus().getErrorMessage();
        const bool written = bytes.getSize() == 0 || out.write (bytes.getData(), (size_t)bytes.getSize());
        out.flush();
        if (! written || out.getStatus().failed())
            return "Error writing file: " + file.getFullPathName();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "Error writing file: " + file.getFullPathName();
    return {};
}

juce::String ProgramManagerComponent::storeProgram (const Tavrin::Program& program, const juce::File& file,
                                                    const FileCoding& coding)
{
    Tavrin::Variant json;
    program.toJSON (json);
    const auto bytes = encodeProgramText (Tavrin::JSON::toString (json).toStdString(), coding);
    if (! bytes.has_value())
        return "Cannot encrypt the " + coding.itemWord + " '" + nameOf (program.getName()) + "': no key is set.";
    const Tavrin::HeapBlock<unsigned char> block (reinterpret_cast<const unsigned char*> (bytes->data()),
                                                  (int64_t)bytes->size());
    return writeProgramFile (file, block);
}

juce::String ProgramManagerComponent::storeProgram (const Tavrin::Program& program, const juce::File& file) const
{
    return storeProgram (program, file, fileCoding());
}

int32_t ProgramManagerComponent::versionNumber() const
{
    if (const auto* descriptor = programBanks.getDescriptor())
        return descriptor->getVersionNumber();
    return 0;
}

// ---- Folder and item operations ---------------------------------------------------------------

juce::Result ProgramManagerComponent::createBank (const juce::String& typed)
{
    const auto name = cleanName (typed);
    if (name.isEmpty())
        return juce::Result::fail ("Folder name cannot be empty");
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (sameIgnoringCase (nameOf (programBanks.getBank (b).getName()), name) || name.equalsIgnoreCase ("Default"))
            return juce::Result::fail ("A folder named '" + name
                                       + "' already exists, please remove it and try again or choose another name.");
    const auto folder = rootFolder.getChildFile (name);
    if (folder.getParentDirectory() != rootFolder)
        return juce::Result::fail ("Error creating folder '" + name + "'");
    const auto created = folder.createDirectory();
    if (created.failed())
        return juce::Result::fail ("Error creating folder '" + name + "': " + created.getErrorMessage());
    // The new folder is empty on disk: its "Default" program lives in memory only.
    Tavrin::Program schema ("Default", Tavrin::Program());
    if (const auto* current = programBanks.getCurrentProgram())
        schema = Tavrin::Program ("Default", *current);
    const auto* currentBank = programBanks.getCurrentBank();
    Tavrin::ProgramBank bank (fromJuce (name), schema,
                              currentBank != nullptr ? currentBank->getDescriptor() : programBanks.getDescriptor());
    programBanks.addProgramBank (bank, false);
    rebuild (programBanks.findBankIndex (fromJuce (name)), -1);
    onLibraryChanged();
    return juce::Result::ok();
}

juce::Result ProgramManagerComponent::clashOfItem (int bankIndex, const juce::String& name, int except,
                                                   bool onRename) const
{
    const auto& bank = programBanks.getBank (bankIndex);
    for (int p = 0; p < bank.getNumPrograms(); ++p)
        if (p != except && sameIgnoringCase (nameOf (bank.getProgram (p).getName()), name))
            return juce::Result::fail (
                onRename ? "A " + itemWord + " named '" + name
                               + "' already exists.\nPlease remove it and try again or choose another name."
                         : "A " + itemWord + " named '" + name + "' already exists in '" + nameOf (bank.getName())
                               + "'. Please remove it and try again or choose another name or folder.");
    return juce::Result::ok();
}

Tavrin::Program* ProgramManagerComponent::unstoredCurrent (bool replaceCurrent) const
{
    auto* current = programBanks.getCurrentProgram();
    return replaceCurrent && current != nullptr && current->isUnsaved() ? current : nullptr;
}

juce::Result ProgramManagerComponent::beginNewProgram (const Tavrin::Program& program, int bankIndex,
                                                       const juce::String& typed, bool loadAfter, bool replaceCurrent,
                                                       NewItem& item)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks()
        || ProgramManagerTreeView::isHidden (nameOf (programBanks.getBank (bankIndex).getName())))
        return juce::Result::fail ("No folder selected");
    const auto name = cleanName (typed);
    if (name.isEmpty())
        return juce::Result::fail (itemWord + " name cannot be empty");
    // An unstored current program that this one replaces is no clash: it gives way to it.
    const int unstoredIndex =
        unstoredCurrent (replaceCurrent) != nullptr && bankIndex == programBanks.getCurrentBankIndex()
            ? programBanks.getBank (bankIndex).getCurrentProgramIndex()
            : -1;
    if (auto clash = clashOfItem (bankIndex, name, unstoredIndex, false); clash.failed())
        return clash;
    const auto& bank = programBanks.getBank (bankIndex);
    const auto folder = getItemFile (bankIndex, -1);
    const auto file = folder.getChildFile (name + "." + fileExtension);
    if (file.getParentDirectory() != folder)
        return juce::Result::fail (itemWord + " name cannot be empty");

    Tavrin::Program stored (program);
    stored.setName (fromJuce (name));
    stored.setBank (bank.getName());
    stored.setVersion (versionNumber());
    prepareNewProgram (stored);
    stampProgramMetadata (stored);
    stored.storeCurrentAsDefaults();
    stored.setModified (false);
    stored.setUnsaved (false);
    stored.setReadOnly (false);
    stored.setSourceFile (fromJuce (file.getFullPathName()));
    item = { std::move (stored), file, bank.getName(), loadAfter, replaceCurrent, fileCoding() };
    return juce::Result::ok();
}

juce::Result ProgramManagerComponent::NewItem::write() const
{
    if (storeProgram (stored, file, coding).isNotEmpty())
        return juce::Result::fail ("Error while saving the " + coding.itemWord
                                   + ".\nPlease check your user permissions for the folder:\n"
                                   + file.getParentDirectory().getFullPathName());
    return juce::Result::ok();
}

juce::Result ProgramManagerComponent::storeNewProgram (const Tavrin::Program& program, int bankIndex,
                                                       const juce::String& typed, bool loadAfter, bool replaceCurrent)
{
    NewItem item;
    if (auto begun = beginNewProgram (program, bankIndex, typed, loadAfter, replaceCurrent, item); begun.failed())
        return begun;
    if (auto written = item.write(); written.failed())
        return written;
    return listNewProgram (item);
}

juce::Result ProgramManagerComponent::listNewProgram (const NewItem& item)
{
    // The library may have changed while the file was written: the folder is found again.
    const int bankIndex = programBanks.findBankIndex (item.bankName);
    if (bankIndex < 0)
        return juce::Result::fail ("No folder selected");
    auto& bank = programBanks.getBank (bankIndex);
    const auto& stored = item.stored;
    const bool replaceCurrent = item.replaceCurrent;
    auto* current = programBanks.getCurrentProgram();
    auto* unstored = unstoredCurrent (replaceCurrent);

    // Only after the write: the in-memory library follows the disk. The lock is let go before
    // the window is told, as the window's own lock is never taken inside the model's.
    int index = -1;
    {
        const juce::ScopedLock modelLock (getApplication().getModelLock());
        if (replaceCurrent && current != nullptr && unstored == nullptr)
        {
            current->resetToDefaults (false);
            current->setModified (false);
        }
        const int unstoredBank = programBanks.getCurrentBankIndex();
        const bool replacedInPlace =
            unstored != nullptr && unstoredBank == bankIndex && unstored->getName().equalsIgnoreCase (stored.getName());
        bank.addProgram (stored, false);
        index = bank.findProgramIndex (stored.getName());
        if (replaceCurrent)
        {
            selectBank (bankIndex, true);
            selectProgram (index, true);
        }
        // The unstored program it replaces goes last, once the new one is current.
        if (unstored != nullptr && ! replacedInPlace && unstoredBank >= 0 && unstoredBank < programBanks.getNumBanks())
        {
            auto& from = programBanks.getBank (unstoredBank);
            for (int p = 0; p < from.getNumPrograms(); ++p)
                if (&from.getProgram (p) == unstored)
                {
                    from.removeProgram (p);
                    break;
                }
            index = bank.findProgramIndex (stored.getName());
        }
    }
    rebuild (bankIndex, index);
    onLibraryChanged();
    onProgramAdded();
    if (item.loadAfter)
        loadProgram (bankIndex, index);
    return juce::Result::ok();
}

juce::Result ProgramManagerComponent::saveProgram (int bankIndex, int programIndex)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks() || programIndex < 0
        || programIndex >= programBanks.getBank (bankIndex).getNumPrograms())
        return juce::Result::fail (itemWord + " not found");
    auto& bank = programBanks.getBank (bankIndex);
    auto& program = bank.getProgram (programIndex);
    if (program.isReadOnly())
        return juce::Result::fail (itemWord + " is read-only");
    if (ProgramManagerTreeView::isHidden (nameOf (program.getName()))
        || ProgramManagerTreeView::isHidden (nameOf (bank.getName())) || program.isUnsaved())
    {
        addProgram (program, bankIndex, "New " + itemWord, true, false, true);
        return juce::Result::ok();
    }
    Tavrin::Program stored (program);
    stored.setBank (bank.getName());
    stored.setVersion (versionNumber());
    stampProgramMetadata (stored);
    const auto error = storeProgram (stored, getItemFile (bankIndex, programIndex));
    if (error.isNotEmpty())
        return juce::Result::fail ("Error while saving the " + itemWord
                                   + ".\nPlease check your user permissions for the folder:\n"
                                   + getItemFile (bankIndex, -1).getFullPathName());
    stored.storeCurrentAsDefaults();
    stored.setModified (false);
    program = stored;
    treeView.repaint();
    onLibraryChanged();
    return juce::Result::ok();
}

juce::Result ProgramManagerComponent::renameBank (int bankIndex, const juce::String& typed)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks())
        return juce::Result::fail ("No folder selected");
    auto& bank = programBanks.getBank (bankIndex);
    const auto newName = cleanName (typed);
    if (newName.isEmpty())
        return juce::Result::fail ("Folder name cannot be empty");
    if (bank.isReadOnly())
        return juce::Result::fail ("Bank is read-only");
    const auto oldName = nameOf (bank.getName());
    if (newName == oldName)
        return juce::Result::ok();
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (b != bankIndex && sameIgnoringCase (nameOf (programBanks.getBank (b).getName()), newName))
            return juce::Result::fail ("A folder named '" + newName
                                       + "' already exists.\nPlease remove it and try again or choose another name.");
    const auto oldFolder = getItemFile (bankIndex, -1);
    const auto newFolder = rootFolder.getChildFile (newName);
    if (oldFolder.isDirectory() && ! oldFolder.moveFileTo (newFolder))
        return juce::Result::fail ("Error renaming folder");
    if (! oldFolder.isDirectory() && ! newFolder.isDirectory() && newFolder.createDirectory().failed())
        return juce::Result::fail ("Error renaming folder");

    auto* folderItem = treeView.findItem (bankIndex, -1);
    const bool wasOpen = folderItem != nullptr && folderItem->isOpen();
    bank.setName (fromJuce (newName));
    for (int p = 0; p < bank.getNumPrograms(); ++p)
    {
        auto& item = bank.getProgram (p);
        const auto remembered = nameOf (item.getSourceFile());
        if (juce::File::isAbsolutePath (remembered) && juce::File (remembered).getParentDirectory() == oldFolder)
            item.setSourceFile (
                fromJuce (newFolder.getChildFile (juce::File (remembered).getFileName()).getFullPathName()));
    }
    juce::String firstError;
    for (int p = 0; p < bank.getNumPrograms(); ++p)
    {
        Tavrin::Program copy (bank.getProgram (p));
        if (ProgramManagerTreeView::isHidden (nameOf (copy.getName())) || copy.isUnsaved())
            continue;
        // Unsaved edits of the current program are not written with the folder's new name.
        if (bankIndex == programBanks.getCurrentBankIndex() && p == bank.getCurrentProgramIndex())
        {
            copy.resetToDefaults (false);
            copy.setModified (false);
        }
        if (storeProgram (copy, getItemFile (bankIndex, p)).isNotEmpty() && firstError.isEmpty())
            firstError = "Error while saving the " + itemWord
                         + ".\nPlease check your user permissions for the folder:\n" + newFolder.getFullPathName();
    }
    rebuild (-1, -1);
    if (auto* item = treeView.findItem (bankIndex, -1))
        item->setOpen (wasOpen);
    onLibraryChanged();
    return firstError.isEmpty() ? juce::Result::ok() : juce::Result::fail (firstError);
}

juce::Result ProgramManagerComponent::renameProgram (int bankIndex, int programIndex, const juce::String& typed)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks() || programIndex < 0
        || programIndex >= programBanks.getBank (bankIndex).getNumPrograms())
        return juce::Result::fail (itemWord + " not found");
    auto& program = programBanks.getBank (bankIndex).getProgram (programIndex);
    const auto newName = cleanName (typed);
    if (newName.isEmpty())
        return juce::Result::fail (itemWord + " name cannot be empty");
    if (program.isReadOnly())
        return juce::Result::fail (itemWord + " is read-only");
    const auto oldName = nameOf (program.getName());
    if (newName == oldName)
        return juce::Result::ok();
    if (auto clash = clashOfItem (bankIndex, newName, programIndex, true); clash.failed())
        return clash;
    const auto oldFile = getItemFile (bankIndex, programIndex);
    const auto newFile = oldFile.getSiblingFile (newName + "." + fileExtension);
    const auto failure = juce::Result::fail ("Error while renaming the " + itemWord
                                             + ".\nPlease check your user permissions for the folder:\n"
                                             + newFile.getParentDirectory().getFullPathName());
    Tavrin::Program copy (program);
    copy.setName (fromJuce (newName));
    if (! program.isUnsaved())
    {
        // A change of letter case only: on a case-blind disk both names are one file, so the
        // old one is moved aside first and put back if the new one cannot be written.
        const bool caseOnly = newName.equalsIgnoreCase (oldName);
        const auto aside = oldFile.getNonexistentSibling (true).withFileExtension ("renaming");
        if (caseOnly && oldFile.existsAsFile() && ! oldFile.moveFileTo (aside))
            return failure;
        if (storeProgram (copy, newFile).isNotEmpty())
        {
            if (caseOnly)
                aside.moveFileTo (oldFile);
            return failure;
        }
        if (caseOnly)
            aside.deleteFile();
        else
            oldFile.deleteFile();
    }
    program.setName (fromJuce (newName));
    if (! program.isUnsaved())
        program.setSourceFile (fromJuce (newFile.getFullPathName()));
    rebuild (bankIndex, programIndex);
    onLibraryChanged();
    return juce::Result::ok();
}

void ProgramManagerComponent::switchToBank (const juce::String& name)
{
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (nameOf (programBanks.getBank (b).getName()) == name)
        {
            selectBank (b, false);
            return;
        }
}

juce::String ProgramManagerComponent::firstFreeName (const juce::File& folder, const juce::String& suggested,
                                                     bool forItem) const
{
    const auto name = cleanName (suggested);
    const auto base = name.isEmpty() ? juce::String ("New ") + (forItem ? itemWord : juce::String ("Folder")) : name;
    return folder.getNonexistentChildFile (base, forItem ? "." + fileExtension : juce::String(), true)
        .getFileNameWithoutExtension();
}

// ---- Settings clipboard ---------------------------------------------------------------------

void ProgramManagerComponent::copySettings (const Tavrin::Program& program)
{
    auto& clipboard = settingsClipboard();
    if (clipboard == nullptr)
    {
        clipboard = std::make_unique<Tavrin::Program> (program);
        clipboard->setModified (false);
    }
    else
        clipboard->copyValuesFrom (program);
}

bool ProgramManagerComponent::pasteSettings (Tavrin::Program& program)
{
    auto& clipboard = settingsClipboard();
    if (clipboard == nullptr)
        return false;
    const auto before = jsonOf (program);
    program.copyValuesFrom (*clipboard);
    const bool changed = ! (jsonOf (program) == before);
    if (changed)
        program.setModified (true);
    return changed;
}

bool ProgramManagerComponent::hasCopiedSettings() noexcept { return settingsClipboard() != nullptr; }

// ---- Name dialogs -----------------------------------------------------------------------------

void ProgramManagerComponent::openNameDialog (const juce::String& title, const juce::String& message,
                                              const juce::String& editorName, const juce::String& initialText,
                                              std::function<void (juce::AlertWindow&)> onOk)
{
    closeNameDialog();
    auto* parent = getTopLevelComponent() != nullptr ? getTopLevelComponent() : this;
    nameDialog.reset (
        AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, title, message, parent, nullptr));
    nameDialog->addTextEditor (editorName, initialText, {});
    nameDialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    nameDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<ProgramManagerComponent> safe (this);
    AlertManager::showAlert (nameDialog.get(),
                             juce::ModalCallbackFunction::create (
                                 [safe, onOk] (int result)
                                 {
                                     if (safe == nullptr || safe->nameDialog == nullptr)
                                         return;
                                     if (result == 1)
                                         onOk (*safe->nameDialog);
                                     if (safe != nullptr)
                                         safe->closeNameDialog();
                                 }),
                             true, nullptr, 0);
}

void ProgramManagerComponent::closeNameDialog()
{
    if (nameDialog == nullptr)
        return;
    // Released from the message loop: the dialog may be the one whose callback runs now.
    auto* dialog = nameDialog.release();
    dialog->exitModalState (0);
    dialog->setVisible (false);
    if (auto* parent = dialog->getParentComponent())
        parent->removeChildComponent (dialog);
    juce::MessageManager::callAsync ([dialog] { delete dialog; });
}

void ProgramManagerComponent::addBank (const juce::String& name)
{
    if (name.isNotEmpty())
    {
        if (auto result = createBank (name); result.failed())
            showError (result.getErrorMessage());
        return;
    }
    openNameDialog ("Create New Folder", "Enter the new folder name:", "BankName",
                    firstFreeName (rootFolder, "New Folder", false),
                    [this] (juce::AlertWindow& dialog)
                    {
                        if (auto result = createBank (dialog.getTextEditorContents ("BankName")); result.failed())
                            showError (result.getErrorMessage());
                    });
}

void ProgramManagerComponent::addProgram (const Tavrin::Program& program, int bankIndex, const juce::String& name,
                                          bool askName, bool loadAfter, bool replaceCurrent)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks()
        || ProgramManagerTreeView::isHidden (nameOf (programBanks.getBank (bankIndex).getName())))
    {
        showError (noFolderForNewItemText);
        return;
    }
    if (! askName)
    {
        if (auto result = storeNewProgram (program, bankIndex, name, loadAfter, replaceCurrent); result.failed())
            showError (result.getErrorMessage());
        return;
    }
    auto copy = std::make_shared<Tavrin::Program> (program);
    const auto folders = getSortedFolderIndices (-1);
    openNameDialog ("Add New " + itemWord, "Enter the new " + itemWord + " name:", "ProgramName",
                    firstFreeName (getItemFile (bankIndex, -1), name, true),
                    [this, copy, folders, loadAfter, replaceCurrent] (juce::AlertWindow& dialog)
                    {
                        int target = -1;
                        if (auto* box = dialog.getComboBoxComponent ("BankIndex"))
                            target = folders[box->getSelectedItemIndex()];
                        auto result = storeNewProgram (*copy, target, dialog.getTextEditorContents ("ProgramName"),
                                                       loadAfter, replaceCurrent);
                        if (result.failed())
                            showError (result.getErrorMessage());
                    });
    juce::StringArray names;
    for (int b : folders)
        names.add (nameOf (programBanks.getBank (b).getName()));
    nameDialog->addComboBox ("BankIndex", names, {});
    nameDialog->getComboBoxComponent ("BankIndex")->setSelectedItemIndex (folders.indexOf (bankIndex));
}

void ProgramManagerComponent::askRenameBank (int bankIndex)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks())
        return;
    openNameDialog (
        "Rename Folder", "Enter the new folder name:", "BankName", nameOf (programBanks.getBank (bankIndex).getName()),
        [this, bankIndex] (juce::AlertWindow& dialog)
        {
            if (auto result = renameBank (bankIndex, dialog.getTextEditorContents ("BankName")); result.failed())
                showError (result.getErrorMessage());
        });
}

void ProgramManagerComponent::askRenameProgram (int bankIndex, int programIndex)
{
    if (bankIndex < 0 || bankIndex >= programBanks.getNumBanks() || programIndex < 0
        || programIndex >= programBanks.getBank (bankIndex).getNumPrograms())
        return;
    openNameDialog ("Rename " + itemWord, "Enter the new " + itemWord + " name:", "ProgramName",
                    nameOf (programBanks.getBank (bankIndex).getProgram (programIndex).getName()),
                    [this, bankIndex, programIndex] (juce::AlertWindow& dialog)
                    {
                        auto result =
                            renameProgram (bankIndex, programIndex, dialog.getTextEditorContents ("ProgramName"));
                        if (result.failed())
                            showError (result.getErrorMessage());
                    });
}

void ProgramManagerComponent::showError (const juce::String& message)
{
    desktopSeams().showMessageBox (juce::MessageBoxOptions()
                                       .withIconType (juce::MessageBoxIconType::NoIcon)
                                       .withTitle ("Error")
                                       .withMessage (message)
                                       .withButton ("OK")
                                       .withAssociatedComponent (getTopLevelComponent()),
                                   {});
}

// ---- Selection and events ---------------------------------------------------------------------

void ProgramManagerComponent::selectBankByName (const Tavrin::String& name, bool force)
{
    if (name.isEmpty())
        return;
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (programBanks.getBank (b).getName().equalsIgnoreCase (name))
        {
            selectBank (b, force);
            return;
        }
}

void ProgramManagerComponent::selectBank (int index, bool) { programBanks.setCurrentBankIndex (index); }

void ProgramManagerComponent::selectProgramByName (const Tavrin::String& name, bool force)
{
    auto* bank = programBanks.getCurrentBank();
    if (name.isEmpty() || bank == nullptr)
        return;
    for (int p = 0; p < bank->getNumPrograms(); ++p)
        if (bank->getProgram (p).getName().equalsIgnoreCase (name))
        {
            selectProgram (p, force);
            return;
        }
}

void ProgramManagerComponent::selectProgram (int index, bool)
{
    if (auto* bank = programBanks.getCurrentBank())
        bank->setCurrentProgramIndex (index);
}

void ProgramManagerComponent::actionListenerCallback (const juce::String& message)
{
    if (message == ProgramManagerTreeView::backgroundPopupMessage)
        showPopupMenuForItem (-1, -1, false);
    else if (message == ProgramManagerTreeView::loadSelectedMessage)
        if (auto* item = dynamic_cast<ProgramManagerTreeViewItem*> (treeView.getSelectedItem (0)))
            if (item->program >= 0)
                loadProgram (item->bank, item->program);
}

void ProgramManagerComponent::treeItemClicked (int bank, int program, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showPopupMenuForItem (bank, program, false);
}

void ProgramManagerComponent::treeItemDoubleClicked (int bank, int program, const juce::MouseEvent&)
{
    if (program != -1)
        loadProgram (bank, program);
}

void ProgramManagerComponent::treeItemSelectionChanged (int bank, int program, bool isNowSelected)
{
    if (isNowSelected)
    {
        selectedBank = bank;
        selectedProgram = program;
        onSelectionChanged (bank, program);
    }
    else if (selectedBank == bank && selectedProgram == program)
    {
        selectedBank = -1;
        selectedProgram = -1;
    }
}

void ProgramManagerComponent::rebuild (int bankToOpen, int programToSelect, int folderOpenness)
{
    treeView.rebuild (bankToOpen, programToSelect, folderOpenness);
}

void ProgramManagerComponent::updateTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour();
    for (int i = 0; i < headerButtons.size(); ++i)
    {
        auto normal = KorvelResourceLoader::getDrawable (headerButtonTable[i].icon);
        if (normal == nullptr)
            continue;
        auto disabled = normal->createCopy();
        normal->replaceColour (juce::Colours::black, text);
        disabled->replaceColour (juce::Colours::black, text.withAlpha ((juce::uint8)0x33));
        if (i == 2)
            headerButtons[i]->setImages (normal.get(), nullptr, nullptr, disabled.get());
        else
            headerButtons[i]->setImages (normal.get());
    }
    treeView.refreshTheme();
    repaint();
}

void ProgramManagerComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && e.mods.isPopupMenu())
        showPopupMenuForItem (-1, -1, false);
}

juce::String ProgramManagerComponent::getEmptyTreeText() const
{
    if (treeView.showsAnyBank())
        return {};
    const auto& search = treeView.getFilterText();
    return search.isNotEmpty() ? noMatchText (search) : emptyLibraryHint();
}

void ProgramManagerComponent::paint (juce::Graphics& g)
{
    const float s = (float)getWidth() / (float)designWidth;
    if (showHeader)
    {
        g.setColour (KorvelLookAndFeel::getInstance().getOutlineColour().withAlpha ((juce::uint8)0x33));
        g.fillRect (0, 0, getWidth(), (int)(30.0f * s));
    }
    paintEmptyListHint (g, treeView.getBounds(), getEmptyTreeText(), s);
}

juce::DrawableButton* ProgramManagerComponent::getHeaderButton (const juce::String& name) const
{
    for (auto* button : headerButtons)
        if (button->getName() == name)
            return button;
    return nullptr;
}

void ProgramManagerComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    auto* current = programBanks.getCurrentProgram();
    const int currentBank = programBanks.getCurrentBankIndex();
    if (name == "AddFolder")
        addBank ({});
    else if (name == "AddProgram" && current != nullptr)
        addProgram (*current, selectedBank, "New " + itemWord, true, false, true);
    else if (name == "SaveProgram" && current != nullptr)
    {
        if (auto result = saveProgram (currentBank, programBanks.getCurrentBank()->getCurrentProgramIndex());
            result.failed())
            showError (result.getErrorMessage());
    }
    else if (name == "CurrentProgramOptions" && current != nullptr)
        showPopupMenuForItem (currentBank, programBanks.getCurrentBank()->getCurrentProgramIndex(), true);
}

void ProgramManagerComponent::onSlowTimerTick()
{
    const int bank = programBanks.getCurrentBankIndex();
    const auto* currentBank = programBanks.getCurrentBank();
    const int program = currentBank != nullptr ? currentBank->getCurrentProgramIndex() : -1;
    const auto* current = programBanks.getCurrentProgram();
    const bool modified = current != nullptr && current->isModified();
    if (bank == lastCurrentBank && program == lastCurrentProgram && modified == lastModified)
        return;
    lastCurrentBank = bank;
    lastCurrentProgram = program;
    lastModified = modified;
    if (auto* save = getHeaderButton ("SaveProgram"))
        save->setEnabled (current != nullptr && ! current->isReadOnly());
    treeView.repaint();
    onCurrentProgramChanged();
}

void ProgramManagerComponent::onResize()
{
    const float s = (float)getWidth() / (float)designWidth;
    const float sy = (float)getHeight() / (float)designHeight;
    int header = 0;
    if (showHeader)
    {
        juce::Array<juce::DrawableButton*> visible;
        for (auto* button : headerButtons)
            if (button->isVisible())
                visible.add (button);
        const int step = designWidth / (visible.size() + 1);
        const int side = juce::roundToInt (18.0f * s);
        for (int k = 1; k <= visible.size(); ++k)
            visible[k - 1]->setBounds (juce::roundToInt ((float)(step * k) * s) - side / 2,
                                       juce::roundToInt (15.0f * s) - side / 2, side, side);
        header = 31;
    }
    const int h = (int)(22.0f * s);
    if (h != treeView.itemHeight)
    {
        treeView.itemHeight = h;
        if (auto* root = treeView.getRootItem())
            root->treeHasChanged();
    }
    treeView.setBounds (0, juce::roundToInt ((float)header * sy), getWidth(),
                        juce::roundToInt ((float)(designHeight - header) * sy));
}

} // namespace Korvel
