#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/widgets/DialogWindowHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace
{
using Korvel::DialogWindowHolder;
using Korvel::Testing::pumpPendingMessages;

// A plug-in window with the footer's listener content; the dialogs are real desktop windows
// made modal without a modal loop.
class DialogWindowHolderTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    juce::Component editor, content, other;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;

    void SetUp() override
    {
        editor.setSize (600, 400);
        content.setSize (200, 100);
        other.setSize (120, 80);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (editor);
    }

    void show (DialogWindowHolder& holder, juce::Component& what)
    {
        holder.showDialog ("Input Level Listener", &what, &editor, juce::Colours::black, true, false, false);
    }

    static void pressEscape (juce::DialogWindow& dialog)
    {
        static_cast<juce::Component&> (dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }
};

TEST_F (DialogWindowHolderTest, ShowsOneModalDialogAndEmptiesWhenItIsDismissed)
{
    DialogWindowHolder holder;
    show (holder, content);
    juce::Component::SafePointer<juce::DialogWindow> dialog = holder.getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getName(), "Input Level Listener");
    EXPECT_EQ (dialog->getContentComponent(), &content);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());

    pressEscape (*dialog);
    pumpPendingMessages();
    EXPECT_FALSE (holder.isHoldingDialog());
    EXPECT_EQ (dialog, nullptr);                       // deleted itself
    EXPECT_EQ (content.getParentComponent(), nullptr); // the content stays the caller's
}

TEST_F (DialogWindowHolderTest, ADialogDeletedWhileModalIsNeitherDeletedTwiceNorWrittenBack)
{
    // Deleted by someone else while modal: the holder lets go at once and deletes nothing later.
    {
        DialogWindowHolder holder;
        show (holder, content);
        delete holder.getDialog();
        EXPECT_FALSE (holder.isHoldingDialog());
        pumpPendingMessages(); // the modal manager's callback runs now
        EXPECT_FALSE (holder.isHoldingDialog());
    }

    // The holder goes with its dialog still open (the footer closing): the dialog goes with it,
    // and the callback that runs afterwards does not write into the freed holder.
    {
        alignas (DialogWindowHolder) std::array<unsigned char, sizeof (DialogWindowHolder)> storage {};
        auto* holder = new (storage.data()) DialogWindowHolder();
        show (*holder, content);
        juce::Component::SafePointer<juce::DialogWindow> dialog = holder->getDialog();
        holder->~DialogWindowHolder();
        EXPECT_EQ (dialog, nullptr);
        std::fill (storage.begin(), storage.end(), (unsigned char)0xA5);
        pumpPendingMessages();
        EXPECT_TRUE (std::all_of (storage.begin(), storage.end(), [] (unsigned char b) { return b == 0xA5; }));
        EXPECT_EQ (content.getParentComponent(), nullptr);
    }

    // A second dialog replaces the first: the first one's late callback leaves the second held.
    {
        DialogWindowHolder holder;
        show (holder, content);
        juce::Component::SafePointer<juce::DialogWindow> first = holder.getDialog();
        show (holder, other);
        EXPECT_EQ (first, nullptr);
        pumpPendingMessages();
        ASSERT_TRUE (holder.isHoldingDialog());
        EXPECT_EQ (holder.getDialog()->getContentComponent(), &other);
        EXPECT_TRUE (holder.getDialog()->isCurrentlyModal());
        pressEscape (*holder.getDialog());
        pumpPendingMessages();
        EXPECT_FALSE (holder.isHoldingDialog());
    }
}

} // namespace
