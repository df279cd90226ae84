#pragma once

// The page that manages programs stored as files in folders: the banks of one aggregator as
// folders, their programs as items, a header of icon buttons, and the folder and item
// operations on disk and in memory together. A concrete page says how a program is loaded.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/HeapBlock.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "ui/pages/manager/ProgramManagerTreeView.h"

namespace Korvel
{

class ProgramManagerComponent : public Tavrin::juce_ext::AudioApplicationEditor,
                                public ProgramManagerTreeViewItem::Listener,
                                public juce::ActionListener
{
public:
    static constexpr int designWidth = 182, designHeight = 341;
    // What a new item asked for with no folder chosen says: what is wrong, and what to do.
    static constexpr const char* noFolderForNewItemText =
        "No folder selected. Select a folder in the list first, or make one with the new-folder button.";

    ProgramManagerComponent (Tavrin::juce_ext::AudioApplication& app, Tavrin::ProgramBankAggregator& banks,
                             const juce::File& rootFolder, const juce::String& fileExtension,
                             const juce::String& itemWord, bool encryptExports, const juce::String& filterText,
                             const juce::String& componentName);
    ~ProgramManagerComponent() override;

    // ---- Names and files -------------------------------------------------------------------
    // A name from a user, a program or a service made fit for a file: illegal characters gone,
    // trimmed, no leading or trailing dots. Empty when nothing usable is left, and for "Default".
    static juce::String cleanName (const juce::String& name);
    juce::File getItemFile (int bank, int program) const;
    juce::Array<int> getSortedFolderIndices (int excludedBank) const;

    // How the page's files are encoded, copied out so a worker encodes without the page.
    struct FileCoding
    {
        bool encrypt = false;
        juce::String key;
        juce::String itemWord;
    };
    FileCoding fileCoding() const { return { encryptExports, exportKey, itemWord }; }
    // The bytes to store for a program's JSON text: the text itself, or a fresh 16-byte vector
    // and its AES-128-CBC ciphertext; none when encrypting without a key. Any thread.
    static std::optional<std::string> encodeProgramText (const std::string& text, const FileCoding& coding);
    std::optional<std::string> encryptProgramExportText (const std::string& text) const;
    // Replaces the file's content with the bytes through a temporary file in the same folder,
    // so a failed write leaves the old file whole. Empty on success, else the error text.
    static juce::String writeProgramFile (const juce::File& file, const Tavrin::HeapBlock<unsigned char>& bytes);
    // The program's JSON, encoded and written; empty on success, else the error text. The
    // static form runs on any thread.
    static juce::String storeProgram (const Tavrin::Program& program, const juce::File& file, const FileCoding& coding);
    juce::String storeProgram (const Tavrin::Program& program, const juce::File& file) const;

    // ---- Folder and item operations ---------------------------------------------------------
    // Each returns the failure's message (also shown as an "Error" alert by the callers that
    // ask the user); nothing is changed on disk or in memory when it fails.
    juce::Result createBank (const juce::String& name);
    juce::Result storeNewProgram (const Tavrin::Program& program, int bankIndex, const juce::String& name,
                                  bool loadAfter, bool replaceCurrent);
    // storeNewProgram in three steps, so that the slow middle one can leave the message thread:
    // beginNewProgram checks and builds the item, its write encodes it and writes its file (any
    // thread, touching nothing of the page), and listNewProgram adds it once the file is whole.
    struct NewItem
    {
        Tavrin::Program stored;
        juce::File file;
        Tavrin::String bankName;
        bool loadAfter = false, replaceCurrent = false;
        FileCoding coding;
        juce::Result write() const;
    };
    juce::Result beginNewProgram (const Tavrin::Program& program, int bankIndex, const juce::String& name,
                                  bool loadAfter, bool replaceCurrent, NewItem& item);
    juce::Result listNewProgram (const NewItem& item);
    juce::Result saveProgram (int bankIndex, int programIndex);
    juce::Result renameBank (int bankIndex, const juce::String& newName);
    juce::Result renameProgram (int bankIndex, int programIndex, const juce::String& newName);
    void switchToBank (const juce::String& name);

    // With an empty name (or askName) these open the name dialog and return at once.
    void addBank (const juce::String& name);
    void addProgram (const Tavrin::Program& program, int bankIndex, const juce::String& name, bool askName,
                     bool loadAfter, bool replaceCurrent);
    void askRenameBank (int bankIndex);
    void askRenameProgram (int bankIndex, int programIndex);

    // The first free name after `suggested` in folder: "New Folder", "New Folder(2)", ...
    juce::String firstFreeName (const juce::File& folder, const juce::String& suggested, bool forItem) const;

    // ---- The settings clipboard, one per process -------------------------------------------
    // Copy: the first copy keeps the program; later ones change only the values it names.
    static void copySettings (const Tavrin::Program& program);
    // Paste: the values both name; true when any value of program changed (then modified).
    static bool pasteSettings (Tavrin::Program& program);
    static bool hasCopiedSettings() noexcept;

    // ---- Hooks -----------------------------------------------------------------------------
    virtual void loadProgram (int bank, int program) = 0;
    virtual void prepareNewProgram (Tavrin::Program&) {}
    virtual void onProgramAdded() {}
    virtual void stampProgramMetadata (Tavrin::Program&) {}
    virtual void onSelectionChanged (int, int) {}
    virtual void onLibraryChanged() {}
    virtual void addBackgroundMenuItems (juce::PopupMenu&) {}
    virtual void addFolderMenuItems (juce::PopupMenu&) {}
    virtual void addCurrentProgramMenuItems (juce::PopupMenu&) {}
    virtual void addItemMenuItems (juce::PopupMenu&) {}
    virtual void handleExtraMenuItem (int, int, int) {}
    virtual void onCurrentProgramChanged() {}
    virtual void selectBankByName (const Tavrin::String& name, bool force);
    virtual void selectBank (int index, bool force);
    virtual void selectProgramByName (const Tavrin::String& name, bool force);
    virtual void selectProgram (int index, bool force);
    void actionListenerCallback (const juce::String& message) override;
    void treeItemClicked (int bank, int program, const juce::MouseEvent& e) override;
    void treeItemDoubleClicked (int bank, int program, const juce::MouseEvent& e) override;
    void treeItemSelectionChanged (int bank, int program, bool isNowSelected) override;

    // ---- Item menus ------------------------------------------------------------------------
    enum MenuItemIds
    {
        newFolderItem = 0x4000,
        saveToFolderItem = 0x4001,
        renameItem = 0x4002,
        deleteItem = 0x4003,
        duplicateItem = 0x4004,
        revealItem = 0x4005,
        saveItem = 0x4006,
        revertItem = 0x4007,
        copySettingsItem = 0x4008,
        pasteSettingsItem = 0x4009,
        closeAllFoldersItem = 0x400a,
        // Entries of the move and "Save To Folder..." sub-menus run their own action; the
        // ids only tell them apart, the handler does nothing more for them.
        moveEntryIds = 0x4100,
        saveToFolderEntryIds = 0x4200
    };

    // The menu of the background (-1, -1), a folder (bank, -1) or a program. Its answer acts
    // on the names the items had when it was built, looked up again when it arrives.
    juce::PopupMenu createPopupMenu (int bank, int program, bool withCurrentProgramInfo);
    virtual void showPopupMenuForItem (int bank, int program, bool withCurrentProgramInfo);
    // One answer for the item at (bank, program), then handleExtraMenuItem with it.
    void handlePopupMenuResult (int result, int bank, int program);

    // Each asks first (asynchronously) and acts on the names it was called for.
    void deleteProgram (int bank, int program);
    void deleteBank (int bank);
    void moveProgramToBank (int sourceBank, int program, int destinationBank);
    void saveCurrentProgramToBank (int bank);
    void revertCurrentProgram();
    void pasteCopiedSettings();
    void revealItemFile (int bank, int program);

    bool isCurrentProgram (int bank, int program) const;
    // Not "Default" and stored: a program the menus may rename, move, duplicate and delete.
    static bool isEditable (const Tavrin::Program& program);

    // Deleted folders go to the system's trash where it has one (tests switch it off).
    static bool& foldersGoToTrash();

    void showError (const juce::String& message);
    void updateTheme();
    void rebuild (int bankToOpen, int programToSelect, int folderOpenness = 1);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    // Drawn over a tree with no folder to show: that the search matched nothing, or with no
    // search the page's hint for an empty library (none in the base).
    virtual juce::String emptyLibraryHint() const { return {}; }
    juce::String getEmptyTreeText() const;
    void buttonClicked (juce::Button* button) override;
    void onSlowTimerTick() override;
    void onResize() override;

    juce::DrawableButton* getHeaderButton (const juce::String& name) const;

    Tavrin::ProgramBankAggregator& programBanks;
    const juce::File rootFolder;
    const juce::String fileExtension;
    ProgramManagerTreeView treeView;
    int selectedBank = -1, selectedProgram = -1;
    bool tracksCurrentProgram = true;
    bool allowNewFolder = true;
    bool allowSaveToFolder = true;
    bool allowSave = true;
    bool allowRevert = true;
    bool allowCopyPaste = true;
    juce::OwnedArray<juce::DrawableButton> headerButtons;
    const bool showHeader = true;
    const juce::String itemWord;
    std::unique_ptr<juce::AlertWindow> nameDialog;
    const bool encryptExports;
    juce::String exportKey;

private:
    // The indices of the item named so now, (-1, -1) for the background; bank -2 when gone.
    std::pair<int, int> findNamed (const juce::String& bankName, const juce::String& programName) const;
    std::pair<juce::String, juce::String> namesOf (int bank, int program) const;
    void removeProgramNow (int bank, int program);
    void removeBankNow (int bank);
    int currentFolderOpenness() const;
    juce::MessageBoxOptions boxOptions (const juce::String& title, const juce::String& message);

    void openNameDialog (const juce::String& title, const juce::String& message, const juce::String& editorName,
                         const juce::String& initialText, std::function<void (juce::AlertWindow&)> onOk);
    void closeNameDialog();
    juce::Result clashOfItem (int bankIndex, const juce::String& name, int except, bool onRename) const;
    // The current program when it is unstored and a new item replaces it, else null.
    Tavrin::Program* unstoredCurrent (bool replaceCurrent) const;
    int32_t versionNumber() const;

    int lastCurrentBank = -2, lastCurrentProgram = -2;
    bool lastModified = false;
};

} // namespace Korvel
