#pragma once

// The folders of a program aggregator and their programs as a tree. Items are addressed by
// (bank, program) indices; openness, selection and scroll survive a rebuild through the items'
// identifier paths (folder name, then program name).

#include <map>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/programs/ProgramBankAggregator.h"

namespace Korvel
{

class ProgramManagerTreeViewItem final : public juce::TreeViewItem
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void treeItemClicked (int bank, int program, const juce::MouseEvent& e) = 0;
        virtual void treeItemDoubleClicked (int bank, int program, const juce::MouseEvent& e) = 0;
        virtual void treeItemSelectionChanged (int bank, int program, bool isNowSelected) = 0;
    };

    ProgramManagerTreeViewItem (class ProgramManagerTreeView& tree, int bank, int program, juce::String name);

    // The items' unique names, which key the tree's openness state and its look-up paths.
    static constexpr const char* rootName = "ProgramBankAggregator";
    static constexpr const char* folderPrefix = "ProgramBank ";
    static constexpr const char* programPrefix = "Program ";

    bool mightContainSubItems() override { return program < 0; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void paintOpenCloseButton (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool) override {}
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;

    const int bank, program;
    const juce::String name;

private:
    ProgramManagerTreeView& tree;
};

// Broadcasts "Launch Background Pop-up" (a popup click below the rows) and "Load Program For
// Selected Item" (Return).
class ProgramManagerTreeView final : public juce::TreeView, public juce::ActionBroadcaster
{
public:
    static constexpr const char* backgroundPopupMessage = "Launch Background Pop-up";
    static constexpr const char* loadSelectedMessage = "Load Program For Selected Item";

    ProgramManagerTreeView (Tavrin::ProgramBankAggregator& banks, ProgramManagerTreeViewItem::Listener& listener,
                            const juce::String& filterText);
    ~ProgramManagerTreeView() override;

    // Builds the items anew from the banks. Openness, selection and scroll of the old tree are
    // kept; a bank index >= 0 selects (bank, program) or the folder, and opens the folder
    // (folderOpenness 1), closes it (0) or leaves it as it was (-1).
    void rebuild (int bankToOpen = -1, int programToSelect = -1, int folderOpenness = 1);
    void closeAllFolders();
    // Whether a folder under the root is open, explicitly or by the default openness.
    bool isAnyFolderOpen() const;
    void setFilterText (const juce::String& text);
    const juce::String& getFilterText() const noexcept { return filterText; }

    // The shown item of (bank, program), or null, found through its look-up path.
    ProgramManagerTreeViewItem* findItem (int bank, int program) const;
    // "/ProgramBankAggregator/ProgramBank <folder>[/Program <program>]", each "/" inside a name
    // escaped as JUCE's identifier strings have it; empty for a bank index of -1.
    juce::String lookUpPath (int bank, int program) const;
    // Folder indices shown, in their order, and the shown program indices of one bank.
    juce::Array<int> getShownBanks() const;
    juce::Array<int> getShownPrograms (int bank) const;
    // Whether any folder is shown: stops at the first, and sorts nothing (the page asks as it
    // paints).
    bool showsAnyBank() const;
    static bool isHidden (const juce::String& name) { return name == "Default"; }

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void refreshTheme();

    int itemHeight = 22;
    Tavrin::ProgramBankAggregator& banks;
    ProgramManagerTreeViewItem::Listener& listener;

    // The icons, recoloured for the theme once and drawn into pictures of the rows' size, so a
    // paint draws pictures, not paths.
    enum class Icon
    {
        folder,
        openFolder,
        file
    };
    const juce::Image& iconImage (Icon icon, int side);
    // The rows' plain and bold fonts for a row height, made once per height, not per paint.
    const juce::Font& rowFont (int height, bool bold);

private:
    // What getShownBanks and getShownPrograms keep, one item at a time.
    bool isBankShown (int bank) const;
    bool isProgramShown (const Tavrin::ProgramBank& bank, int program, bool folderMatches) const;

    juce::String filterText;
    std::unique_ptr<ProgramManagerTreeViewItem> root;
    std::unique_ptr<juce::Drawable> drawables[3];
    juce::Image images[3];
    juce::Font fonts[2];
    int fontHeight = -1;
};

} // namespace Korvel
