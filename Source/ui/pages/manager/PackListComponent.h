#pragma once

// The installed packs in the sidebar's "Packs" section: one row per pack of the library, in
// its order, filtered by a mode (all, amp packs, artist packs, favourites) and the sidebar's
// search text, with an "All packs" row first while nothing filters. Choosing a row starts the
// pack loading in the background and tells the window. Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/text/Result.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "library/KorvelProfilesManager.h"
#include "ui/editor/widgets/FilmStripAnimation.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class PackListComponent final : public Tavrin::juce_ext::AudioApplicationEditor,
                                public juce::ListBoxModel,
                                public juce::KeyListener
{
public:
    static constexpr int designWidth = 182, designHeight = 341;
    static constexpr const char* allPacksName = "All packs";
    static constexpr const char* corePackName = "Korvel Pell Core";

    enum FilterMode
    {
        allMode = 0,
        ampsMode = 1,
        artistsMode = 2,
        favouritesMode = 3
    };

    // The row that stands for every pack: artist "N.A.", kind 2, its index counted as read.
    static const KorvelProfilesManager::ProgramBankReference& allPacksReference();

    class ListItem final : public juce::Component
    {
    public:
        ListItem (PackListComponent& owner, int row, int packIndex, bool isSelected);

        // Takes another row in place, so a row never goes while its own handler runs.
        void update (int row, int packIndex, bool isSelected);
        void setHovered (bool hovered);
        bool isFavourite() const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override;

        const KorvelProfilesManager::ProgramBankReference& getPack() const;
        juce::String getPackName() const;

        PackListComponent& owner;
        int rowIndex = -1;
        int packIndex = -1; // -1 for "All packs"
        juce::DrawableButton favouriteButton { "buttonFavorite", juce::DrawableButton::ImageFitted };
        bool isSelected = false;
        bool isHovered = false;
        bool isAllPacks = false;
        bool isAmpPack = false;

    private:
        void updateStar();
    };

    PackListComponent (KorvelProfilerAudioProcessor& processor, KorvelProfilesManager& manager);
    ~PackListComponent() override;

    std::function<void (const juce::String& packName, bool showBrowser)> onPackSelected;

    void rebuildList();
    void selectPackRow (int row);
    // Favourites: the pack's name added once or removed, then "Favorite Packs" saved; a failed
    // save is shown. In the favourites mode the rows follow on the next message.
    Tavrin::Result setFavourite (const juce::String& packName, bool favourite);
    static bool isFavouritePack (const juce::String& packName);
    // The theme's colours on the filter box and the rows' icons.
    void refreshTheme();

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void returnKeyPressed (int lastRowSelected) override { selectPackRow (lastRowSelected); }

    // juce::KeyListener: type-ahead on the first letter.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    using juce::Component::keyPressed;

    void comboBoxChanged (juce::ComboBox* box) override;
    void onSlowTimerTick() override;
    void onResize() override;
    // Nothing but the "no match" line of a search that kept no pack.
    void paint (juce::Graphics& g) override;

    juce::String getRowPackName (int row) const;
    int getRowPackIndex (int row) const;
    ListItem* getRowComponent (int row) const;
    void rowHovered (int row);
    // The row icon in the colour asked for, decoded once per colour.
    const juce::Drawable* rowIcon (bool ampPack, juce::Colour colour);

    KorvelProfilerAudioProcessor& processor;
    KorvelProfilesManager& manager;
    FilmStripAnimation loadingAnimation;
    juce::ListBox packListBox { "PackListBox", nullptr };
    juce::ComboBox filterCombo { "PackFilter" };
    std::unique_ptr<juce::XmlElement> rows;
    juce::String selectedPack;
    bool isSelectionRestored = false;
    int filterMode = allMode;
    bool isPopulated = false;
    int hoveredRow = -1;
    juce::String searchText;

private:
    struct TintedIcon
    {
        std::unique_ptr<juce::Drawable> drawable;
        juce::Colour colour;
        bool loaded = false;
    };
    TintedIcon speakerIcon, artistIcon;
    std::unique_ptr<juce::Drawable> starOff, starOn;
    juce::Colour starColour;
    // The rows' names and library indices (-1 for "All packs"), read without walking the XML.
    std::vector<juce::String> rowNames;
    std::vector<int> rowPacks;

    friend class ListItem;
    void loadStarImages();
    void selectFirstRowNamed (const juce::String& name);
};

} // namespace Korvel
