#pragma once

// The desktop seams of a test: records every menu, file chooser, box and tooltip window the
// code under test asks for and answers each from a script, later on the message thread (pump
// it with Korvel::Testing::pumpPendingMessages). With nothing scripted a menu is dismissed
// (0), a chooser cancelled, an OK/Cancel box refused. In place for the recorder's lifetime.
//
//     SeamRecorder seams;
//     seams.answerMenuWith (2);
//     window.click ({ 10, 10 }, juce::ModifierKeys (32));
//     pumpPendingMessages();
//     EXPECT_EQ (seams.menus().at (0).itemTexts(), (juce::StringArray { "MIDI Learn - Preset", ... }));

#include <deque>
#include <optional>
#include <vector>

#include "ui/look/DesktopSeams.h"

namespace Korvel::Testing
{

class SeamRecorder final : public DesktopSeams
{
public:
    SeamRecorder();
    ~SeamRecorder() override;

    struct MenuItem
    {
        int id = 0;
        juce::String text;
        bool enabled = false, ticked = false, separator = false, subMenu = false;
        int depth = 0; // 0 for the menu's own items, 1 inside a sub-menu, ...
    };

    struct MenuRequest
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        int answer = 0;

        std::vector<MenuItem> items() const;
        juce::StringArray itemTexts() const; // items with an id, in order, sub-menus included
    };

    struct BoxRequest
    {
        juce::MessageBoxOptions options;
        bool okCancel = false;
    };

    // Scripted answers, taken in order.
    void answerMenuWith (int itemId) { menuAnswers.push_back (itemId); }
    void answerFileChooserWith (juce::Array<juce::File> files) { fileAnswers.push_back (std::move (files)); }
    void answerOkCancelWith (bool accept) { boxAnswers.push_back (accept); }

    // What the code asked for, in order.
    const std::vector<MenuRequest>& menus() const noexcept { return menuRequests; }
    const std::vector<FileChooserRequest>& fileChoosers() const noexcept { return chooserRequests; }
    const std::vector<BoxRequest>& boxes() const noexcept { return boxRequests; }
    int tooltipWindowsAskedFor() const noexcept { return tooltipWindows; }
    const juce::Array<juce::File>& revealedFiles() const noexcept { return revealed; }
    const juce::StringArray& openedAddresses() const noexcept { return opened; }

    // The showing test answers this when set, else the component's own isShowing().
    void setShowing (std::optional<bool> showing) noexcept { forcedShowing = showing; }

    // The text a tooltip window would show for the mouse at `position` in `root`.
    static juce::String tooltipAt (juce::Component& root, juce::Point<int> position);

    // Whether the desktop has a program that opens files and addresses (it has, unless told),
    // and whether that program, once started, fails (a desktop with no viewer for the file).
    void setOpenerAvailable (bool available) noexcept { openerAvailable = available; }
    void setOpenerFails (bool fails) noexcept { openerFails = fails; }

    std::unique_ptr<juce::Component> createTooltipWindow (juce::Component* parent, int delayMs) override;
    bool isShowing (const juce::Component& component) override;
    bool revealInFileManager (const juce::File& fileOrFolder, std::function<void()> onFailed) override
    {
        revealed.add (fileOrFolder);
        return started (std::move (onFailed));
    }
    bool openAddress (const juce::URL& address, std::function<void()> onFailed) override
    {
        opened.add (address.toString (true));
        return started (std::move (onFailed));
    }

protected:
    void openMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override;
    void openFileChooser (const FileChooserRequest& request,
                          std::function<void (const juce::Array<juce::File>&)> onResult) override;
    void openMessageBox (const juce::MessageBoxOptions& options, std::function<void()> onClosed) override;
    void openOkCancelBox (const juce::MessageBoxOptions& options, std::function<void (bool)> onResult) override;

private:
    bool started (std::function<void()> onFailed)
    {
        if (openerAvailable && openerFails && onFailed)
            juce::MessageManager::callAsync (std::move (onFailed));
        return openerAvailable;
    }

    bool openerAvailable = true;
    bool openerFails = false;
    juce::Array<juce::File> revealed;
    juce::StringArray opened;
    std::deque<int> menuAnswers;
    std::deque<juce::Array<juce::File>> fileAnswers;
    std::deque<bool> boxAnswers;
    std::vector<MenuRequest> menuRequests;
    std::vector<FileChooserRequest> chooserRequests;
    std::vector<BoxRequest> boxRequests;
    int tooltipWindows = 0;
    std::optional<bool> forcedShowing;
    ScopedDesktopSeams inPlace;
};

} // namespace Korvel::Testing
