#pragma once

// The content of the pop-ups that list users (a user's followers or followees): a title, a
// close button and a scrolling column of rows, one per record in the order received. A click
// on a row (not on its follow button) opens that user's page and closes the list pop-ups
// stacked over it in this window, nothing else. Design size 384 x 456; rows 60 high at a pitch
// of 70. Message thread.

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/widgets/CloseButtonX.h"
#include "ui/pages/sharing/UserProfileBase.h"

namespace Korvel
{

class UserProfileListItem final : public UserProfileBase
{
public:
    UserProfileListItem (SwapnelUserInfo userInfo, SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    ~UserProfileListItem() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Row-wide clicks: the follow button keeps its own.
    class ThisMouseListener final : public juce::MouseListener
    {
    public:
        explicit ThisMouseListener (UserProfileListItem& row) : row (&row) {}
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        UserProfileListItem* row;
    };

    static constexpr int designWidth = 376;

private:
    friend class UserProfilesList;
    ThisMouseListener listener;
};

class UserProfilesList final : public juce::Component
{
public:
    static constexpr int designWidth = 384;
    static constexpr int designHeight = 456;

    UserProfilesList (juce::String title, juce::Array<SwapnelUserInfo> users, SwapnelMainComponent& mainComponent,
                      SwapnelManager& manager);
    ~UserProfilesList() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Closes the list pop-ups over the window that holds `from`: each modal component, most
    // recent first, that is an alert holding a user list, then an "Edit Profile" pop-up beneath
    // them whose editor holds no unsaved change. Modal components of other windows, and an
    // editor with edits, stay. Returns how many it closed.
    static int closeListPopups (juce::Component& from);

    juce::Label titleLabel;
    std::vector<std::unique_ptr<UserProfileListItem>> items;
    std::unique_ptr<CloseButtonX> closeButton;
    juce::Component content;
    juce::Viewport viewport;
};

} // namespace Korvel
