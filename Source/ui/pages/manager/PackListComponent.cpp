#include "ui/pages/manager/PackListComponent.h"

#include <algorithm>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "library/PluginGlobalSettings.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/EmptyListHint.h"

namespace Korvel
{
using View = KorvelProfilerAudioProcessor::EditorView;

namespace
{
FavoritePackSettings* favouriteSettings()
{
    return dynamic_cast<FavoritePackSettings*> (
        PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::favoritePacks));
}

int readInt (const juce::var& value, int fallback) { return value.isInt() || value.isInt64() ? (int)value : fallback; }
} // namespace

const KorvelProfilesManager::ProgramBankReference& PackListComponent::allPacksReference()
{
    static const KorvelProfilesManager::ProgramBankReference reference = []
    {
        KorvelProfilesManager::ProgramBankReference r;
        r.name = allPacksName;
        r.artist = "N.A.";
        r.loadingState = 2;
        r.isArtist = 2;
        r.indexState = KorvelProfilesManager::indexRead;
        return r;
    }();
    return reference;
}

bool PackListComponent::isFavouritePack (const juce::String& packName)
{
    auto* favourites = favouriteSettings();
    return favourites != nullptr && favourites->packNames.contains (Tavrin::juce_ext::fromJuce (packName));
}

// ---- Rows ------------------------------------------------------------------------------------

PackListComponent::ListItem::ListItem (PackListComponent& list, int row, int pack, bool selected) : owner (list)
{
    favouriteButton.setEdgeIndent (0);
    favouriteButton.setWantsKeyboardFocus (false);
    favouriteButton.setMouseClickGrabsKeyboardFocus (false);
    favouriteButton.setClickingTogglesState (true);
    favouriteButton.onClick = [this]
    {
        // The owner outlives its rows; the row may be reused before the save returns.
        auto& list = owner;
        (void)list.setFavourite (getPackName(), favouriteButton.getToggleState());
    };
    addChildComponent (favouriteButton);
    update (row, pack, selected);
}

void PackListComponent::ListItem::update (int row, int pack, bool selected)
{
    const bool changed = row != rowIndex || pack != packIndex || selected != isSelected;
    rowIndex = row;
    packIndex = pack;
    isSelected = selected;
    isAllPacks = pack < 0;
    isAmpPack = getPack().isArtist == 0;
    if (changed)
        isHovered = owner.hoveredRow == row;
    updateStar();
    repaint();
}

const KorvelProfilesManager::ProgramBankReference& PackListComponent::ListItem::getPack() const
{
    if (packIndex < 0 || packIndex >= owner.manager.getNumPacks())
        return allPacksReference();
    return owner.manager.getReference (packIndex);
}

juce::String PackListComponent::ListItem::getPackName() const { return Tavrin::juce_ext::toJuce (getPack().name); }

bool PackListComponent::ListItem::isFavourite() const { return ! isAllPacks && isFavouritePack (getPackName()); }

void PackListComponent::ListItem::updateStar()
{
    owner.loadStarImages();
    if (favouriteButton.getNormalImage() == nullptr && owner.starOff != nullptr)
        favouriteButton.setImages (owner.starOff.get(), nullptr, nullptr, nullptr, owner.starOn.get());
    favouriteButton.setColour (juce::DrawableButton::backgroundOnColourId,
                               KorvelLookAndFeel::getInstance().getTransparentColour());
    const bool favourite = isFavourite();
    favouriteButton.setToggleState (favourite, juce::dontSendNotification);
    favouriteButton.setVisible (! isAllPacks && (favourite || isHovered));
}

void PackListComponent::ListItem::setHovered (bool hovered)
{
    isHovered = hovered;
    favouriteButton.setVisible (! isAllPacks && (isFavourite() || isHovered));
    repaint();
}

void PackListComponent::ListItem::resized()
{
    // The star's design point is its centre; across the row scales with its width and down
    // with its height, so the star stays inside the row (and its highlight) at any scale.
    const float across = (float)getWidth() / 160.0f, down = (float)getHeight() / 22.0f;
    const int side = juce::roundToInt (10.0f * std::min (across, down));
    const int x = juce::roundToInt (153.0f * across) - side / 2;
    const int y = juce::roundToInt ((float)(int)(22 * 0.46) * down) - side / 2;
    favouriteButton.setBounds (juce::jlimit (0, std::max (0, getWidth() - side), x),
                               juce::jlimit (0, std::max (0, getHeight() - side), y), side, side);
    updateStar();
}

void PackListComponent::ListItem::mouseDown (const juce::MouseEvent&) { owner.selectPackRow (rowIndex); }

void PackListComponent::ListItem::mouseEnter (const juce::MouseEvent&) { owner.rowHovered (rowIndex); }

void PackListComponent::ListItem::paint (juce::Graphics& g)
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const int w = getWidth(), h = getHeight();
    const float s = (float)w / 160.0f;
    if (isHovered)
        g.fillAll (look.getOutlineColour().darker (0.3f));

    const auto& pack = getPack();
    juce::Colour content = look.getTextColour();
    if (isSelected)
        content = look.getAccentColour();
    else if (! isAllPacks && pack.indexState.load (std::memory_order_acquire) != KorvelProfilesManager::indexRead)
        content = look.getTextColour().withAlpha ((juce::uint8)0x66);

    if (const auto* icon = owner.rowIcon (isAmpPack, content))
    {
        const float side = std::max (0.0f, (float)h - 2.0f * 0.25f * (float)h);
        icon->drawWithin (g, { 0.25f * (float)h, 0.25f * (float)h, side, side }, juce::RectanglePlacement::centred,
                          1.0f);
    }

    const bool fades = isHovered || isFavourite();
    const int x1 = fades ? (int)(138.0f * s) : w;
    const int x2 = fades ? (int)(148.0f * s) : w + 1;
    g.setGradientFill (
        juce::ColourGradient (content, (float)x1, 0.0f, juce::Colours::transparentBlack, (float)x2, 0.0f, false));
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 0.7f * (float)h));
    g.drawFittedText (getPackName(), h, 0, w, h, juce::Justification::centredLeft, 1, 1.0f);
}

// ---- List ------------------------------------------------------------------------------------

PackListComponent::PackListComponent (KorvelProfilerAudioProcessor& p, KorvelProfilesManager& m)
    : AudioApplicationEditor (p, "PackList")
    , processor (p)
    , manager (m)
    , loadingAnimation (KorvelResourceLoader::getImage ("AnimationLoading.png"), "loadingAnimation")
    , selectedPack (p.editorViewValues[View::selectedPack].toString())
    , filterMode (juce::jlimit (0, 3, readInt (p.editorViewValues[View::packFilterMode], 0)))
    , searchText (p.editorViewValues[View::searchText].toString())
{
    loadingAnimation.setSize (loadingAnimation.getWidth(), loadingAnimation.getHeight());
    loadingAnimation.setTransform (juce::AffineTransform::scale (0.5f));
    addAndMakeVisible (loadingAnimation);

    packListBox.setModel (this);
    packListBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    packListBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    packListBox.setOutlineThickness (1);
    addAndMakeVisible (packListBox);

    filterCombo.addItem ("All", 1);
    filterCombo.addItem ("Amps", 2);
    filterCombo.addItem ("Artists", 3);
    filterCombo.addItem ("Favorites", 4);
    filterCombo.setSelectedId (filterMode + 1, juce::dontSendNotification);
    filterCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    // The filter is reachable: it sits above the rows.
    addAndMakeVisible (filterCombo);
    filterCombo.addListener (this);

    addKeyListener (this);
    enableResizeHelper (designWidth, designHeight);
    refreshTheme();
}

PackListComponent::~PackListComponent()
{
    processor.editorViewValues[View::packFilterMode] = filterMode;
    processor.editorViewValues[View::selectedPack] = selectedPack;
    removeKeyListener (this);
    filterCombo.removeListener (this);
    packListBox.setModel (nullptr);
}

void PackListComponent::refreshTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    filterCombo.setColour (juce::ComboBox::textColourId, look.getTextColour());
    filterCombo.setColour (juce::ComboBox::arrowColourId, look.getTextColour());
    filterCombo.setColour (juce::ComboBox::outlineColourId, look.getOutlineColour());
    filterCombo.setColour (juce::ComboBox::focusedOutlineColourId, look.getOutlineColour());
    starOff.reset();
    starOn.reset();
    for (int row = 0; row < getNumRows(); ++row)
        if (auto* item = getRowComponent (row))
        {
            item->favouriteButton.setImages (nullptr);
            item->update (item->rowIndex, item->packIndex, item->isSelected);
        }
    packListBox.repaint();
}

void PackListComponent::loadStarImages()
{
    const juce::Colour text = KorvelLookAndFeel::getInstance().getTextColour();
    if (starOff != nullptr && starColour == text)
        return;
    starColour = text;
    starOff = KorvelResourceLoader::getDrawable ("IconFavouriteOff.svg");
    starOn = KorvelResourceLoader::getDrawable ("IconFavouriteOn.svg");
    for (auto* d : { starOff.get(), starOn.get() })
        if (d != nullptr)
            d->replaceColour (juce::Colours::black, text);
}

const juce::Drawable* PackListComponent::rowIcon (bool ampPack, juce::Colour colour)
{
    auto& icon = ampPack ? speakerIcon : artistIcon;
    if (! icon.loaded)
    {
        icon.drawable = KorvelResourceLoader::getDrawable (ampPack ? "IconSpeaker.svg" : "IconArtist.svg");
        icon.colour = juce::Colours::black;
        icon.loaded = true;
    }
    if (icon.drawable != nullptr && icon.colour != colour)
    {
        icon.drawable->replaceColour (icon.colour, colour);
        icon.colour = colour;
    }
    return icon.drawable.get();
}

void PackListComponent::rebuildList()
{
    const int numPacks = manager.getNumPacks();
    if (numPacks == 0)
        return;
    rows = std::make_unique<juce::XmlElement> ("data");
    rowNames.clear();
    rowPacks.clear();
    const auto addRow = [this] (const juce::String& name, int index)
    {
        rows->createNewChildElement ("item")->setAttribute ("Pack", name);
        rowNames.push_back (name);
        rowPacks.push_back (index);
    };
    if (filterMode == allMode && searchText.isEmpty())
        addRow (allPacksName, -1);

    auto* favourites = filterMode == favouritesMode ? favouriteSettings() : nullptr;
    for (int i = 0; i < numPacks; ++i)
    {
        const auto& pack = manager.getReference (i);
        bool passes = true;
        switch (filterMode)
        {
            case ampsMode: passes = pack.isArtist != 1; break;
            case artistsMode: passes = pack.isArtist != 0; break;
            case favouritesMode: passes = favourites != nullptr && favourites->packNames.contains (pack.name); break;
            default: break;
        }
        if (passes && ! searchText.isEmpty())
        {
            const juce::String name = Tavrin::juce_ext::toJuce (pack.name);
            passes = name.containsIgnoreCase (searchText)
                     || Tavrin::juce_ext::toJuce (pack.artist).containsIgnoreCase (searchText);
        }
        if (passes)
            addRow (Tavrin::juce_ext::toJuce (pack.name), i);
    }

    packListBox.updateContent();
    packListBox.deselectAllRows();
    selectFirstRowNamed (selectedPack);
    repaint(); // the "no match" line comes and goes with the rows
}

void PackListComponent::selectFirstRowNamed (const juce::String& name)
{
    for (size_t row = 0; row < rowNames.size(); ++row)
        if (rowNames[row] == name)
        {
            packListBox.selectRow ((int)row, true, true);
            return;
        }
}

juce::String PackListComponent::getRowPackName (int row) const
{
    return row >= 0 && row < (int)rowNames.size() ? rowNames[(size_t)row] : juce::String();
}

int PackListComponent::getRowPackIndex (int row) const
{
    return row >= 0 && row < (int)rowPacks.size() ? rowPacks[(size_t)row] : -1;
}

void PackListComponent::selectPackRow (int row)
{
    if (rows == nullptr)
        return;
    if (row < 0)
        row = 0;
    const juce::String name = getRowPackName (row);
    if (name != allPacksName)
    {
        const int pack = getRowPackIndex (row);
        if (pack >= 0)
            manager.startPackLoading (pack);
    }
    selectedPack = name;
    if (onPackSelected)
        onPackSelected (name, true);
    packListBox.selectRow (row, true, true);
    packListBox.repaint();
}

Tavrin::Result PackListComponent::setFavourite (const juce::String& packName, bool favourite)
{
    auto* favourites = favouriteSettings();
    if (favourites == nullptr)
        return Tavrin::Result::fail ("No favourite packs settings");
    const Tavrin::String name = Tavrin::juce_ext::fromJuce (packName);
    Tavrin::Result result;
    bool changed = false;
    if (favourite && ! favourites->packNames.contains (name))
        changed = favourites->packNames.add (name);
    else if (! favourite && favourites->packNames.contains (name))
        changed = favourites->packNames.removeAllInstancesOf (name);
    if (changed)
        result = PluginGlobalSettings::getInstance().save (*favourites);

    if (result.failed())
    {
        // The change stays in memory; the user learns the file did not take it.
        desktopSeams().showMessageBox (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle ("Error")
                                           .withMessage ("The favourite packs could not be saved:\n"
                                                         + Tavrin::juce_ext::toJuce (result.getMessage()))
                                           .withButton ("OK")
                                           .withAssociatedComponent (this),
                                       {});
    }

    if (! favourite && filterMode == favouritesMode)
    {
        // Not now: the star whose click runs this belongs to a row the rebuild may drop.
        juce::Component::SafePointer<PackListComponent> safe (this);
        juce::MessageManager::callAsync (
            [safe]
            {
                if (safe != nullptr)
                    safe->rebuildList();
            });
    }
    return result;
}

int PackListComponent::getNumRows() { return rows != nullptr ? (int)rowNames.size() : 0; }

PackListComponent::ListItem* PackListComponent::getRowComponent (int row) const
{
    return dynamic_cast<ListItem*> (packListBox.getComponentForRowNumber (row));
}

juce::Component* PackListComponent::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    const int packIndex = getRowPackIndex (row);
    if (auto* item = dynamic_cast<ListItem*> (existing))
    {
        item->update (row, packIndex, isRowSelected);
        return item;
    }
    delete existing;
    return new ListItem (*this, row, packIndex, isRowSelected);
}

bool PackListComponent::keyPressed (const juce::KeyPress& key, juce::Component* originator)
{
    if (originator != this && originator != &packListBox)
        return false;
    const juce::juce_wchar typed = key.getTextCharacter();
    if (typed == ' ' || typed < 33 || typed > 126)
        return false;
    const int wanted = (int)juce::CharacterFunctions::toUpperCase (typed);
    int bestRow = -1, bestCode = 127;
    for (size_t row = 0; row < rowNames.size(); ++row)
    {
        const auto& name = rowNames[row];
        if (name.isEmpty() || name == allPacksName || name == corePackName)
            continue;
        const int code = (int)juce::CharacterFunctions::toUpperCase (name[0]);
        if (code >= wanted && code <= 126 && code < bestCode)
        {
            bestCode = code;
            bestRow = (int)row;
        }
    }
    if (bestRow >= 0)
        packListBox.selectRow (bestRow, true, true);
    return true;
}

void PackListComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &filterCombo)
        return;
    filterMode = juce::jlimit (0, 3, filterCombo.getSelectedId() - 1);
    rebuildList();
}

void PackListComponent::rowHovered (int row)
{
    if (hoveredRow != row)
        if (auto* previous = getRowComponent (hoveredRow))
            previous->setHovered (false);
    hoveredRow = row;
    if (auto* item = getRowComponent (row))
        item->setHovered (true);
}

void PackListComponent::paint (juce::Graphics& g)
{
    if (isPopulated && getNumRows() == 0 && searchText.isNotEmpty())
        paintEmptyListHint (g, packListBox.getBounds(), noMatchText (searchText), (float)getWidth() / designWidth);
}

void PackListComponent::onSlowTimerTick()
{
    if (! isPopulated)
    {
        loadingAnimation.advance();
        if (manager.getScanResult().failed())
            return;
        rebuildList();
        loadingAnimation.setVisible (false);
        isPopulated = true;
    }

    if (rows != nullptr && (! isSelectionRestored || selectedPack.isEmpty()))
    {
        isSelectionRestored = true;
        auto& stored = processor.editorViewValues[View::selectedPack];
        if (stored.toString().isNotEmpty())
        {
            selectedPack = stored.toString();
            stored = juce::String();
        }
        else
        {
            selectedPack = Tavrin::juce_ext::toJuce (processor.getMetadataValue ("ProfilePack").toString());
        }
        packListBox.deselectAllRows();
        selectFirstRowNamed (selectedPack);
        if (onPackSelected)
            onPackSelected (selectedPack, false);
    }

    if (hoveredRow != -1 && ! packListBox.isMouseOver (true))
    {
        if (auto* item = getRowComponent (hoveredRow))
            item->setHovered (false);
        hoveredRow = -1;
    }
}

void PackListComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    helper->placeCentred (loadingAnimation, 91, 170);
    filterCombo.setSize (designWidth, 22);
    helper->placeStretched (filterCombo, 0, 0);
    packListBox.setSize (designWidth, designHeight - 22);
    helper->placeStretched (packListBox, 0, 22);
    const int rowHeight = std::max (1, (int)(22.0 * (double)getWidth() / designWidth));
    packListBox.setRowHeight (rowHeight);
    packListBox.getViewport()->setSingleStepSizes (20, rowHeight);
}

} // namespace Korvel
