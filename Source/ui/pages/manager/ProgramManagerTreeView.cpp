#include "ui/pages/manager/ProgramManagerTreeView.h"

#include <algorithm>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
juce::String nameOf (const Tavrin::String& name) { return Tavrin::juce_ext::toJuce (name); }

void sortNaturally (juce::Array<int>& indices, const std::function<juce::String (int)>& nameAt)
{
    std::sort (indices.begin(), indices.end(),
               [&] (int a, int b) { return nameAt (a).compareNatural (nameAt (b)) < 0; });
}

std::unique_ptr<juce::Drawable> recoloured (const char* entry, juce::Colour colour)
{
    auto drawable = KorvelResourceLoader::getDrawable (entry);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
} // namespace

ProgramManagerTreeViewItem::ProgramManagerTreeViewItem (ProgramManagerTreeView& t, int b, int p, juce::String n)
    : bank (b)
    , program (p)
    , name (std::move (n))
    , tree (t)
{
}

juce::String ProgramManagerTreeViewItem::getUniqueName() const
{
    if (bank < 0)
        return rootName;
    return (program < 0 ? folderPrefix : programPrefix) + name;
}

int ProgramManagerTreeViewItem::getItemHeight() const { return tree.itemHeight; }

void ProgramManagerTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto& look = KorvelLookAndFeel::getInstance();
    auto& banks = tree.banks;
    bool current = false, modified = false;
    if (bank >= 0 && bank < banks.getNumBanks())
    {
        auto& b = banks.getBank (bank);
        if (program >= 0 && program < b.getNumPrograms())
        {
            current = bank == banks.getCurrentBankIndex() && program == b.getCurrentProgramIndex();
            modified = current && b.getProgram (program).isModified();
        }
    }
    if (isSelected())
    {
        g.setColour (look.getOutlineColour().withAlpha ((juce::uint8)0x55));
        g.fillRect (0, 0, width, height);
    }
    const int iconSide = height - 6;
    const auto icon =
        program >= 0 ? ProgramManagerTreeView::Icon::file
                     : (isOpen() ? ProgramManagerTreeView::Icon::openFolder : ProgramManagerTreeView::Icon::folder);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& picture = tree.iconImage (icon, juce::roundToInt ((float)iconSide * scale));
    if (picture.isValid())
        g.drawImage (picture, juce::Rectangle<float> (2.0f, 3.0f, (float)iconSide, (float)iconSide));
    g.setColour (look.getTextColour());
    g.setFont (tree.rowFont (height, current));
    const juce::String text = modified ? name + " *" : name;
    g.drawText (text, iconSide + 6, 0, width - iconSide - 8, height, juce::Justification::centredLeft, true);
}

void ProgramManagerTreeViewItem::itemClicked (const juce::MouseEvent& e)
{
    tree.listener.treeItemClicked (bank, program, e);
}

void ProgramManagerTreeViewItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (program < 0)
        setOpen (! isOpen());
    tree.listener.treeItemDoubleClicked (bank, program, e);
}

void ProgramManagerTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    tree.listener.treeItemSelectionChanged (bank, program, isNowSelected);
}

ProgramManagerTreeView::ProgramManagerTreeView (Tavrin::ProgramBankAggregator& b,
                                                ProgramManagerTreeViewItem::Listener& l, const juce::String& filter)
    : banks (b)
    , listener (l)
    , filterText (filter)
{
    setRootItemVisible (false);
    setDefaultOpenness (false);
    setIndentSize (12);
    // The sidebar is narrow: long names are cut, never scrolled sideways.
    getViewport()->setScrollBarsShown (true, false);
    getViewport()->addMouseListener (this, true);
    refreshTheme();
}

ProgramManagerTreeView::~ProgramManagerTreeView() { setRootItem (nullptr); }

void ProgramManagerTreeView::refreshTheme()
{
    const auto colour = KorvelLookAndFeel::getInstance().getTextColour();
    const char* entries[] = { "IconFolder.svg", "IconFolderOpen.svg", "IconFile.svg" };
    for (int i = 0; i < 3; ++i)
    {
        drawables[i] = recoloured (entries[i], colour);
        images[i] = {};
    }
    repaint();
}

const juce::Image& ProgramManagerTreeView::iconImage (Icon icon, int side)
{
    const int i = (int)icon;
    if (drawables[i] != nullptr && side > 0 && images[i].getWidth() != side)
    {
        images[i] = juce::Image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
        juce::Graphics g (images[i]);
        drawables[i]->drawWithin (g, juce::Rectangle<float> ((float)side, (float)side),
                                  juce::RectanglePlacement::centred, 1.0f);
    }
    return images[i];
}

const juce::Font& ProgramManagerTreeView::rowFont (int height, bool bold)
{
    if (height != fontHeight)
    {
        fontHeight = height;
        fonts[0] = juce::Font ((float)height * 0.6f, juce::Font::plain);
        fonts[1] = juce::Font ((float)height * 0.6f, juce::Font::bold);
    }
    return fonts[bold ? 1 : 0];
}

bool ProgramManagerTreeView::isProgramShown (const Tavrin::ProgramBank& bank, int program, bool folderMatches) const
{
    const juce::String name = nameOf (bank.getProgram (program).getName());
    return ! isHidden (name) && (folderMatches || name.containsIgnoreCase (filterText));
}

bool ProgramManagerTreeView::isBankShown (int bankIndex) const
{
    const auto& bank = banks.getBank (bankIndex);
    const juce::String name = nameOf (bank.getName());
    if (isHidden (name))
        return false;
    if (filterText.isEmpty() || name.containsIgnoreCase (filterText))
        return true;
    for (int p = 0; p < bank.getNumPrograms(); ++p)
        if (isProgramShown (bank, p, false))
            return true;
    return false;
}

bool ProgramManagerTreeView::showsAnyBank() const
{
    for (int b = 0; b < banks.getNumBanks(); ++b)
        if (isBankShown (b))
            return true;
    return false;
}

juce::Array<int> ProgramManagerTreeView::getShownPrograms (int bankIndex) const
{
    juce::Array<int> shown;
    auto& bank = banks.getBank (bankIndex);
    const bool folderMatches = filterText.isEmpty() || nameOf (bank.getName()).containsIgnoreCase (filterText);
    for (int p = 0; p < bank.getNumPrograms(); ++p)
        if (isProgramShown (bank, p, folderMatches))
            shown.add (p);
    sortNaturally (shown, [&] (int p) { return nameOf (bank.getProgram (p).getName()); });
    return shown;
}

juce::Array<int> ProgramManagerTreeView::getShownBanks() const
{
    juce::Array<int> shown;
    for (int b = 0; b < banks.getNumBanks(); ++b)
        if (isBankShown (b))
            shown.add (b);
    sortNaturally (shown, [&] (int b) { return nameOf (banks.getBank (b).getName()); });
    return shown;
}

void ProgramManagerTreeView::rebuild (int bankToOpen, int programToSelect, int folderOpenness)
{
    std::unique_ptr<juce::XmlElement> state (root != nullptr ? getOpennessState (true) : nullptr);
    auto newRoot = std::make_unique<ProgramManagerTreeViewItem> (*this, -1, -1, "root");
    for (int b : getShownBanks())
    {
        auto* folder = new ProgramManagerTreeViewItem (*this, b, -1, nameOf (banks.getBank (b).getName()));
        newRoot->addSubItem (folder);
        for (int p : getShownPrograms (b))
            folder->addSubItem (
                new ProgramManagerTreeViewItem (*this, b, p, nameOf (banks.getBank (b).getProgram (p).getName())));
    }
    setRootItem (newRoot.get());
    root = std::move (newRoot);
    root->setOpen (true);
    if (state != nullptr)
        restoreOpennessState (*state, true);
    if (filterText.isNotEmpty())
        for (int i = 0; i < root->getNumSubItems(); ++i)
            root->getSubItem (i)->setOpen (true);
    if (bankToOpen >= 0)
    {
        auto* folder = findItem (bankToOpen, -1);
        if (folder == nullptr && root->getNumSubItems() > 0)
            folder = dynamic_cast<ProgramManagerTreeViewItem*> (root->getSubItem (0));
        if (folder != nullptr)
        {
            if (folderOpenness >= 0)
                folder->setOpen (folderOpenness > 0);
            juce::TreeViewItem* target = folder;
            if (auto* item = findItem (folder->bank, programToSelect))
                target = item;
            target->setSelected (true, true);
            scrollToKeepItemVisible (target);
        }
    }
}

void ProgramManagerTreeView::closeAllFolders()
{
    if (root == nullptr)
        return;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        root->getSubItem (i)->setOpen (false);
}

bool ProgramManagerTreeView::isAnyFolderOpen() const
{
    if (root == nullptr)
        return false;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (root->getSubItem (i)->isOpen())
            return true;
    return false;
}

void ProgramManagerTreeView::setFilterText (const juce::String& text)
{
    if (text == filterText)
        return;
    filterText = text;
    rebuild();
}

juce::String ProgramManagerTreeView::lookUpPath (int bank, int program) const
{
    if (bank < 0 || bank >= banks.getNumBanks())
        return {};
    auto escaped = [] (const juce::String& unique) { return "/" + unique.replaceCharacter ('/', '\\'); };
    auto path = escaped (ProgramManagerTreeViewItem::rootName)
                + escaped (ProgramManagerTreeViewItem::folderPrefix + nameOf (banks.getBank (bank).getName()));
    if (program >= 0 && program < banks.getBank (bank).getNumPrograms())
        path += escaped (ProgramManagerTreeViewItem::programPrefix
                         + nameOf (banks.getBank (bank).getProgram (program).getName()));
    else if (program >= 0)
        return {};
    return path;
}

ProgramManagerTreeViewItem* ProgramManagerTreeView::findItem (int bank, int program) const
{
    const auto path = lookUpPath (bank, program);
    if (root == nullptr || path.isEmpty())
        return nullptr;
    return dynamic_cast<ProgramManagerTreeViewItem*> (findItemFromIdentifierString (path));
}

bool ProgramManagerTreeView::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        sendActionMessage (loadSelectedMessage);
        return true;
    }
    return juce::TreeView::keyPressed (key);
}

void ProgramManagerTreeView::mouseDown (const juce::MouseEvent& e)
{
    // Heard from the viewport's children too: only a click below the rows is the background's.
    if (e.mods.isPopupMenu() && getItemAt (e.getEventRelativeTo (this).y) == nullptr)
        sendActionMessage (backgroundPopupMessage);
}

} // namespace Korvel
