#include "ui/pages/sharing/PageNavigator.h"

namespace Korvel
{

PageNavigator::PageNavigator (std::function<void (int)> onPage) : onPageSelected (std::move (onPage))
{
    setName ("PageNavigator");
}

PageNavigator::~PageNavigator() { cancelPendingUpdate(); }

std::vector<PageNavigator::Entry> PageNavigator::entriesFor (int cur, int total)
{
    std::vector<Entry> out;
    out.push_back ({ "<", cur >= 2 ? cur - 1 : 0, false });
    int lastShown = 0;
    bool inGap = false;
    for (int i = 1; i <= total; ++i)
    {
        const bool shown = i <= 3 || i == cur - 1 || i == cur || i == cur + 1 || i > total - 3;
        if (! shown)
        {
            if (! inGap)
                out.push_back ({ "...", 0, false });
            inGap = true;
            continue;
        }
        if (inGap)
            out.back().page = (lastShown + i) / 2;
        inGap = false;
        lastShown = i;
        out.push_back ({ juce::String (i), i == cur ? 0 : i, i == cur });
    }
    out.push_back ({ ">", cur < total ? cur + 1 : 0, false });
    return out;
}

void PageNavigator::setNewPageValues (int currentPage, int totalPages)
{
    if (inClick)
    {
        // A click of ours led here: its button must outlive its handler.
        deferredCurrent = currentPage;
        deferredTotal = totalPages;
        triggerAsyncUpdate();
        return;
    }
    rebuild (currentPage, totalPages);
}

void PageNavigator::handleAsyncUpdate() { rebuild (deferredCurrent, deferredTotal); }

void PageNavigator::rebuild (int currentPage, int totalPages)
{
    cancelPendingUpdate();
    // The same set again (most scroll steps): the buttons it has are those.
    if (! pageButtons.empty() && currentPage == shownCurrent && totalPages == shownTotal)
        return;
    shownCurrent = currentPage;
    shownTotal = totalPages;
    pageButtons.clear();
    for (const Entry& entry : entriesFor (currentPage, totalPages))
    {
        auto button = std::make_unique<juce::TextButton> (entry.text);
        if (entry.current)
            button->setToggleState (true, juce::dontSendNotification);
        if (entry.page > 0)
            button->onClick = [this, page = entry.page] { choose (page); };
        button->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff242323));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff424243));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        addAndMakeVisible (*button);
        pageButtons.push_back (std::move (button));
    }
    resized();
}

void PageNavigator::choose (int page)
{
    if (! onPageSelected)
        return;
    const juce::ScopedValueSetter<bool> clicking (inClick, true);
    onPageSelected (page);
}

void PageNavigator::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.justifyContent = juce::FlexBox::JustifyContent::center;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    const int minWidth = getWidth() / juce::jmax ((int)pageButtons.size(), 25);
    for (auto& button : pageButtons)
        box.items.add (juce::FlexItem (*button)
                           .withMinWidth ((float)minWidth)
                           .withMinHeight (20.0f)
                           .withFlex (0.0f, 1.0f, 0.0f)
                           .withMargin (juce::FlexItem::Margin (0.0f, 3.0f, 10.0f, 3.0f)));
    box.performLayout (getLocalBounds());
}

} // namespace Korvel
