/*
 * Stacks the sections in a column and shares the panel's height between them. The holders and the
 * entries of currentSizes run in parallel, so an index into one is valid for the other and both
 * must change together. A header click reaches its PanelHolder, which either runs its own action
 * or calls panelHeaderClicked to close the other sections and toggle this one. setPanelSize stores
 * the wanted sizes, fittedInto matches them to the height, and applyLayout moves the holders.
 */
#include "ui/pages/manager/CustomConcertinaPanel.h"

#include <algorithm>
#include <climits>

#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

// ---- Sizes -----------------------------------------------------------------------------------

int CustomConcertinaPanel::PanelSizes::totalSize() const noexcept
{
    // Summed in 64 bits and clamped, because one section sized near INT_MAX plus another header
    // would overflow an int.
    long long total = 0;
    for (const auto& e : entries)
        total += e.size;
    return (int)std::clamp (total, (long long)INT_MIN, (long long)INT_MAX);
}

int CustomConcertinaPanel::PanelSizes::totalMinSize() const noexcept
{
    int total = 0;
    for (const auto& e : entries)
        total += e.minSize;
    return total;
}

// Works on a copy, so the stored sizes can be fitted to one height after another without wearing
// away.
CustomConcertinaPanel::PanelSizes CustomConcertinaPanel::PanelSizes::fittedInto (int total) const
{
    PanelSizes fitted (*this);
    auto& sizes = fitted.entries;
    // Headers are not squeezed: three headers of 20 in a panel 50 high are laid out at 60 and run
    // past its bottom edge.
    total = std::max (total, totalMinSize());
    long long delta = (long long)total - (long long)fitted.totalSize();

    const auto grow = [] (Entry& e, long long wanted)
    {
        // Returns what the section really took, so that the caller subtracts only that from the
        // height still to hand out.
        const long long room = (long long)e.maxSize - (long long)e.size;
        const long long taken = std::clamp (wanted, 0LL, room);
        e.size += (int)taken;
        return taken;
    };

    if (delta > 0)
    {
        // Chosen before anything grows. The pointers hold because the vector is not resized while
        // they are in use.
        std::vector<Entry*> open;
        for (auto& e : sizes)
            if (e.canExpand() && ! e.isMinimised())
                open.push_back (&e);
        // Dividing by i + 1 splits the rest among the sections still to come. Two open sections of
        // 100 fitted into 301 leave 101: the second takes 50, the first 51. Later passes offer
        // again what a full section refused.
        for (int pass = 0; pass < 4 && delta > 0; ++pass)
            for (int i = (int)open.size() - 1; i >= 0 && delta > 0; --i)
                delta -= grow (*open[(size_t)i], delta / (i + 1));
        // Whatever is left goes to the last section that has room, open or not. Three closed
        // sections of 20 fitted into 300 become 20, 20 and 260.
        for (int pass = 0; pass < 4 && delta > 0; ++pass)
            for (int i = (int)sizes.size() - 1; i >= 0 && delta > 0; --i)
                delta -= grow (sizes[(size_t)i], delta);
    }
    else if (delta < 0)
    {
        long long remaining = -delta;
        // Each section gives up height down to its header, from the end backwards. For 20, 260, 20
        // fitted into 200, the last has nothing to give and the middle one drops to 160.
        for (int i = (int)sizes.size() - 1; i >= 0 && remaining > 0; --i)
        {
            auto& e = sizes[(size_t)i];
            const long long taken = std::clamp ((long long)e.size - (long long)e.minSize, 0LL, remaining);
            e.size -= (int)taken;
            remaining -= taken;
        }
    }
    return fitted;
}

// ---- Header ----------------------------------------------------------------------------------

CustomConcertinaPanel::PanelHeader::PanelHeader (const juce::Drawable* iconToCopy, juce::Colour colourInIcon,
                                                 const juce::String& titleText)
    : icon (iconToCopy != nullptr ? iconToCopy->createCopy() : nullptr)
    , iconColour (colourInIcon)
    , title (titleText)
{
}

CustomConcertinaPanel::PanelHeader::~PanelHeader() = default;

void CustomConcertinaPanel::PanelHeader::paint (juce::Graphics& g)
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const int w = getWidth(), h = getHeight();
    g.setColour (look.getOutlineColour());
    g.fillRect (0, 1, w, h - 2);

    if (icon != nullptr)
    {
        // Tint a copy: replaceColour alters the drawable, and after a theme change iconColour
        // would no longer be found in it.
        auto tinted = icon->createCopy();
        tinted->replaceColour (iconColour, look.getTextColour());
        tinted->drawWithin (g, { (float)w * 0.03f, (float)h * 0.25f, (float)h * 0.5f, (float)h * 0.5f },
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }

    g.setColour (look.getTextColour());
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), (float)h * 0.5f));
    // The left edge scales with the width: 30 at a width of 196, 60 at 392.
    g.drawSingleLineText (title, (int)((double)w / 196.0 * 30.0), (int)((float)h * 0.65f), juce::Justification::left);
}

// ---- Holder ----------------------------------------------------------------------------------

CustomConcertinaPanel::PanelHolder::PanelHolder (juce::Component* content, bool ownsContent, bool isAction,
                                                 std::function<void()> clickAction)
    : component (content, ownsContent)
    , actsAsButton (isAction)
    , onClick (clickAction ? std::move (clickAction) : [] {})
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (content);
}

CustomConcertinaPanel::PanelHolder::~PanelHolder()
{
    // A header owned elsewhere may be gone already; it left our children as it went.
    if (customHeaderComponent != nullptr && getIndexOfChildComponent (customHeaderComponent.get()) >= 0)
        customHeaderComponent->removeMouseListener (this);
}

void CustomConcertinaPanel::PanelHolder::setCustomHeader (juce::Component* header, bool takeOwnership)
{
    // The child test only compares pointers, so it also works when a header owned elsewhere has
    // been deleted. Detaching comes before set, which may delete the old header.
    if (customHeaderComponent != nullptr && getIndexOfChildComponent (customHeaderComponent.get()) >= 0)
    {
        customHeaderComponent->removeMouseListener (this);
        removeChildComponent (customHeaderComponent.get());
    }
    customHeaderComponent.set (header, takeOwnership);
    if (header != nullptr)
    {
        addAndMakeVisible (header);
        // The header covers this holder's own top strip, so its clicks arrive through the
        // listener. False leaves out the header's children: a button inside it does not toggle the
        // section.
        header->addMouseListener (this, false);
    }
    // The holder's bounds have not changed, so nothing else would place the new header.
    resized();
    repaint();
}

// Null while the holder is outside a panel. The pointer goes into a vector that inserting a
// section may move, so use it at once and do not keep it.
const CustomConcertinaPanel::PanelSizes::Entry* CustomConcertinaPanel::PanelHolder::sizeEntry() const
{
    auto* panel = dynamic_cast<CustomConcertinaPanel*> (getParentComponent());
    if (panel == nullptr)
        return nullptr;
    const int index = panel->holders.indexOf (this);
    if (index < 0 || index >= (int)panel->currentSizes.entries.size())
        return nullptr;
    return &panel->currentSizes.entries[(size_t)index];
}

bool CustomConcertinaPanel::PanelHolder::isFirstSection() const
{
    auto* panel = dynamic_cast<CustomConcertinaPanel*> (getParentComponent());
    return panel != nullptr && panel->holders.indexOf (this) == 0;
}

void CustomConcertinaPanel::PanelHolder::mouseUp (const juce::MouseEvent&)
{
    if (actsAsButton)
    {
        // The action may change what holds this section; run a copy.
        auto action = onClick;
        action();
        return;
    }
    if (auto* panel = dynamic_cast<CustomConcertinaPanel*> (getParentComponent()))
        panel->panelHeaderClicked (component.get(), true);
}

void CustomConcertinaPanel::PanelHolder::paint (juce::Graphics& g)
{
    if (customHeaderComponent != nullptr)
        return;
    const auto* entry = sizeEntry();
    // Without an entry the whole height counts as header here, while resized gives it all to the
    // content.
    const int headerHeight = std::min (getHeight(), entry != nullptr ? entry->minSize : getHeight());
    const float w = (float)getWidth(), h = (float)headerHeight;
    g.reduceClipRegion (0, 0, getWidth(), headerHeight);

    const bool first = isFirstSection();
    juce::Path path;
    path.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 4.0f, first, first, false, false);
    // True also counts the mouse over a child, so the header stays bright while the pointer is on
    // the content.
    const auto top = juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver (true) ? 0x66 : 0x33));
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, juce::Colour (0x1a555555), 0.0f, h, false));
    g.fillPath (path);
}

void CustomConcertinaPanel::PanelHolder::resized()
{
    const auto* entry = sizeEntry();
    // The cap keeps the content's height from going below zero when the holder is shorter than its
    // header.
    const int headerHeight = std::min (getHeight(), entry != nullptr ? entry->minSize : 0);
    if (customHeaderComponent != nullptr)
        customHeaderComponent->setBounds (0, 0, getWidth(), headerHeight);
    if (component != nullptr)
        component->setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
}

// ---- Panel -----------------------------------------------------------------------------------

CustomConcertinaPanel::CustomConcertinaPanel() = default;

CustomConcertinaPanel::~CustomConcertinaPanel()
{
    // False leaves the holders where they are instead of jumping them to their targets.
    for (auto* holder : holders)
        animator.cancelAnimation (holder, false);
}

int CustomConcertinaPanel::indexOf (const juce::Component* panelComponent) const noexcept
{
    for (int i = 0; i < holders.size(); ++i)
        if (panelComponent != nullptr && holders[i]->getContent() == panelComponent)
            return i;
    return -1;
}

juce::Component* CustomConcertinaPanel::getPanel (int index) const noexcept
{
    return index >= 0 && index < holders.size() ? holders[index]->getContent() : nullptr;
}

void CustomConcertinaPanel::insertHolder (int insertIndex, PanelHolder* holder)
{
    // An index out of range, such as -1, means the end. It is settled once so that both lists
    // insert at the same place.
    if (insertIndex < 0 || insertIndex >= holders.size())
        insertIndex = holders.size();
    holders.insert (insertIndex, holder);
    currentSizes.entries.insert (currentSizes.entries.begin() + insertIndex,
                                 PanelSizes::Entry { headerHeight, headerHeight, INT_MAX });
    // Comes after both inserts, so that the holder finds its entry when it is laid out.
    addAndMakeVisible (holder);
    resized();
}

void CustomConcertinaPanel::addPanel (int insertIndex, juce::Component* component, bool takeOwnership)
{
    if (component == nullptr)
        return;
    insertHolder (insertIndex, new PanelHolder (component, takeOwnership, false, {}));
}

void CustomConcertinaPanel::addActionPanel (int insertIndex, std::function<void()> onClick)
{
    // The empty component stands in as content, because panelHeaderClicked asks every holder's
    // content for its height without a null check.
    insertHolder (insertIndex, new PanelHolder (new juce::Component(), true, true, std::move (onClick)));
}

void CustomConcertinaPanel::setCustomPanelHeader (juce::Component* panelComponent, juce::Component* header,
                                                  bool takeOwnership)
{
    const int index = indexOf (panelComponent);
    if (index < 0)
    {
        // The caller has given the header away even though no section matches, so it is deleted
        // here.
        if (takeOwnership)
            delete header;
        return;
    }
    holders[index]->setCustomHeader (header, takeOwnership);
}

void CustomConcertinaPanel::setPanelHeaderSize (juce::Component* panelComponent, int headerSize)
{
    const int index = indexOf (panelComponent);
    if (index < 0)
        return;
    auto& entry = currentSizes.entries[(size_t)index];
    // Size and header grow by the same amount, which keeps the content's height and the open or
    // closed state. Going from 20 to 30, a closed 20 becomes 30 and an open 120 becomes 130.
    entry.size += headerSize - entry.minSize;
    entry.minSize = headerSize;
    resized();
    // Its bounds may stay as they were; the header and content still move.
    holders[index]->resized();
}

// Closing the last section while the others are closed has no lasting effect, since fittedInto
// gives it the spare height straight back.
void CustomConcertinaPanel::panelHeaderClicked (juce::Component* panelComponent, bool animate)
{
    const int index = indexOf (panelComponent);
    if (index < 0)
        return;
    // Runs before any size changes, so the callback still sees the old layout.
    if (onPanelHeaderClicked)
        onPanelHeaderClicked (panelComponent);

    // Goes by the content's real height, not the stored size: a last section that was only filled
    // up by the layout is open on screen but stored as closed.
    for (auto* holder : holders)
        if (holder->getContent() != panelComponent && holder->getContent()->getHeight() != 0)
            setPanelSize (holder->getContent(), 0, animate);

    // Read after the others have closed. Asking for the whole panel height is too much on purpose,
    // and the fit cuts it back. At height 300 with three headers of 20 and the first clicked, the
    // sizes go from 20, 20, 260 to 320, 20, 260, and shrinking from the end leaves 260, 20, 20.
    const auto& entry = currentSizes.entries[(size_t)index];
    setPanelSize (panelComponent, entry.size > entry.minSize ? 0 : getHeight(), animate);
}

void CustomConcertinaPanel::setPanelSize (juce::Component* panelComponent, int contentHeight, bool animate)
{
    const int index = indexOf (panelComponent);
    if (index < 0)
        return;
    PanelSizes sizes (currentSizes);
    auto& entry = sizes.entries[(size_t)index];
    const long long requested = (long long)contentHeight + entry.minSize;
    if (getHeight() <= 0)
    {
        // Before the panel has a height there is nothing to fit into, so the request is kept as it
        // is until a later layout.
        entry.size = (int)std::clamp (requested, (long long)INT_MIN, (long long)INT_MAX);
    }
    else
    {
        entry.size = (int)std::clamp (requested, (long long)entry.minSize, (long long)entry.maxSize);
        sizes = sizes.fittedInto (std::max (getHeight(), sizes.totalMinSize()));
    }
    currentSizes = sizes;
    applyLayout (currentSizes.fittedInto (getHeight()), animate);
}

void CustomConcertinaPanel::applyLayout (const PanelSizes& sizes, bool animate)
{
    animate = animate && ! animationsFrozen();
    int y = 0;
    for (int i = 0; i < holders.size(); ++i)
    {
        const int size = sizes.entries[(size_t)i].size;
        const juce::Rectangle<int> bounds (0, y, getWidth(), size);
        if (animate)
        {
            // No proxy image is used, so the real holder changes size at each step and its content
            // is laid out along the way.
            animator.animateComponent (holders[i], bounds, 1.0f, animationMs, false, 1.0, 1.0);
        }
        else
        {
            // A running animation would otherwise carry on and pull the holder back towards its
            // old target.
            animator.cancelAnimation (holders[i], false);
            holders[i]->setBounds (bounds);
        }
        y += size;
    }
}

// The fitted sizes are not stored, so shrinking is undone by growing: 20, 260, 20 shows as 20,
// 160, 20 at height 200 and returns to 260 at 300.
void CustomConcertinaPanel::resized() { applyLayout (currentSizes.fittedInto (getHeight()), false); }

std::unique_ptr<juce::AccessibilityHandler> CustomConcertinaPanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

} // namespace Korvel
