#include "support/ui/SeamRecorder.h"

#include <gtest/gtest.h>

namespace Korvel::Testing
{
namespace
{

const juce::PopupMenu::Item* findEnabledItem (const juce::PopupMenu& menu, int itemId)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == itemId && item.isEnabled && item.subMenu == nullptr && ! item.isSeparator)
            return &item;
    }
    return nullptr;
}

void collectItems (const juce::PopupMenu& menu, int depth, std::vector<SeamRecorder::MenuItem>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator,
                         item.subMenu != nullptr, depth });
        if (item.subMenu != nullptr)
            collectItems (*item.subMenu, depth + 1, out);
    }
}

// The next scripted answer, or the fallback when the script has run out.
template <typename T>
T takeNext (std::deque<T>& answers, T fallback)
{
    if (answers.empty())
        return fallback;
    T next = std::move (answers.front());
    answers.pop_front();
    return next;
}

// Calls back later on the message thread, with the answer, never inside the request.
template <typename Callback, typename... Answer>
void answerLater (Callback onResult, Answer... answer)
{
    juce::MessageManager::callAsync (
        [onResult = std::move (onResult), answer...]
        {
            if (onResult)
                onResult (answer...);
        });
}

} // namespace

std::vector<SeamRecorder::MenuItem> SeamRecorder::MenuRequest::items() const
{
    std::vector<MenuItem> out;
    collectItems (menu, 0, out);
    return out;
}

juce::StringArray SeamRecorder::MenuRequest::itemTexts() const
{
    juce::StringArray texts;
    for (const auto& item : items())
        if (item.id != 0 && ! item.separator && ! item.subMenu)
            texts.add (item.text);
    return texts;
}

SeamRecorder::SeamRecorder() : inPlace (*this) {}

SeamRecorder::~SeamRecorder() = default;

void SeamRecorder::openMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    int answer = takeNext (menuAnswers, 0);
    std::function<void()> action;
    if (answer != 0)
    {
        if (const auto* item = findEnabledItem (menu, answer))
        {
            action = item->action;
        }
        else
        {
            ADD_FAILURE() << "the scripted menu answer " << answer << " is no enabled item of the menu";
            answer = 0;
        }
    }
    menuRequests.push_back ({ menu, options, answer });
    // As JUCE does: the item's own action, then the menu's callback.
    juce::MessageManager::callAsync (
        [answer, action = std::move (action), onResult = std::move (onResult)]
        {
            if (action)
                action();
            if (onResult)
                onResult (answer);
        });
}

void SeamRecorder::openFileChooser (const FileChooserRequest& request,
                                    std::function<void (const juce::Array<juce::File>&)> onResult)
{
    chooserRequests.push_back (request);
    answerLater (std::move (onResult), takeNext (fileAnswers, juce::Array<juce::File>()));
}

void SeamRecorder::openMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed)
{
    boxRequests.push_back ({ options, false });
    answerLater (std::move (onClosed));
}

void SeamRecorder::openOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult)
{
    boxRequests.push_back ({ options, true });
    answerLater (std::move (onResult), takeNext (boxAnswers, false));
}

std::unique_ptr<juce::Component> SeamRecorder::createTooltipWindow (juce::Component*, int)
{
    ++tooltipWindows;
    return nullptr;
}

bool SeamRecorder::isShowing (const juce::Component& component)
{
    return forcedShowing.has_value() ? *forcedShowing : component.isShowing();
}

juce::String SeamRecorder::tooltipAt (juce::Component& root, juce::Point<int> position)
{
    // As juce::TooltipWindow finds it: the component under the mouse, if it is a client.
    if (auto* c = root.getComponentAt (position))
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            if (! c->isCurrentlyBlockedByAnotherModalComponent())
                return client->getTooltip();
    return {};
}

} // namespace Korvel::Testing
