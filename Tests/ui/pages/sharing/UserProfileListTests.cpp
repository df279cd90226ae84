// The user lists and their pop-ups: layout, the two routes and their failures, and what a
// click on a row opens and closes.

#include "UserProfileTestSupport.h"
#include "ui/pages/sharing/UserProfileComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"
#include "ui/pages/sharing/UserProfilesList.h"

namespace ProfileTesting
{
namespace
{
using Korvel::UserProfileComponent;
using Korvel::UserProfilesList;

// Lists are opened here from a profile header or from an editor, through the same count buttons a
// user clicks.
class ListTest : public ProfileTest
{
protected:
    // Replaces the header of an earlier call, so a reference to that one is dead afterwards. The
    // new one stays in view, where a test can go on using it.
    UserProfileComponent& header (const std::string& name)
    {
        view = std::make_unique<UserProfileComponent> (record (name), *mainPage, *manager);
        view->setBounds (0, 0, 600, 200);
        frame.addAndMakeVisible (*view);
        return *view;
    }
    // Matches only the end of the name, so the text in front of it does not matter. It takes a
    // plain Component because both the header and the editor have these buttons. A missing button
    // throws, which GoogleTest reports as a failure of the test.
    static juce::TextButton& countButton (juce::Component& v, const juce::String& ending)
    {
        for (auto* child : v.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getName().endsWith (ending))
                return *b;
        throw std::runtime_error ("no button");
    }
    // Only a list in the foremost modal alert counts, since isCurrentlyModal() without an argument
    // asks for just that. A list covered by another alert, or one already dismissed, is not found.
    UserProfilesList* shownList()
    {
        for (auto* a : alerts())
            for (auto* child : a->getChildren())
                if (auto* list = dynamic_cast<UserProfilesList*> (child); list != nullptr && a->isCurrentlyModal())
                    return list;
        return nullptr;
    }
    // Gives null if no list shows up within 15 seconds, so callers check the result before using
    // it.
    UserProfilesList* openList (juce::Component& v, const juce::String& ending)
    {
        click (countButton (v, ending));
        Korvel::Testing::pumpMessagesUntil ([&] { return shownList() != nullptr; }, 15000);
        return shownList();
    }
    std::unique_ptr<UserProfileComponent> view;
};

TEST_F (ListTest, RowsAreSixtyHighAtAPitchOfSeventyInTheirViewport)
{
    const auto fans = followersOf ("dozen");
    // Rows of 60 with gaps of 10 between them: 12 rows take 12 * 60 + 11 * 10 = 830. One row has
    // no gap and takes 60, and an empty list takes 0, not -10.
    for (const auto& [count, contentHeight] : std::vector<std::pair<int, int>> { { 12, 830 }, { 1, 60 }, { 0, 0 } })
    {
        SCOPED_TRACE (count);
        juce::Array<Korvel::SwapnelUserInfo> users;
        for (int i = 0; i < count; ++i)
            users.add (fans[(size_t)i]);
        UserProfilesList list ("Followers", users, *mainPage, *manager);
        // The list is in no window here, so the layout is run by hand before it is measured.
        list.resized();
        EXPECT_EQ (list.getWidth(), 384);
        EXPECT_EQ (list.getHeight(), 456);
        // The viewport ends at 46 + 380 = 426, which leaves 30 free at the bottom of the 456.
        EXPECT_EQ (list.viewport.getBounds(), juce::Rectangle<int> (0, 46, 384, 380));
        EXPECT_EQ (list.content.getHeight(), contentHeight);
        EXPECT_EQ (list.content.getWidth(), 376);
        // The button ends at the right edge, 361 + 23 = 384. The title below leaves the same 23 on
        // its left, so it is centred over the whole width.
        EXPECT_EQ (list.closeButton->getBounds(), juce::Rectangle<int> (361, 0, 23, 23));
        EXPECT_EQ (list.titleLabel.getBounds(), juce::Rectangle<int> (23, 0, 338, 23));
        ASSERT_EQ ((int)list.items.size(), count);
        if (count > 1)
        {
            // The last row starts at 11 * 70 = 770 and ends at 830, exactly the height of the
            // content.
            EXPECT_EQ (list.items[11]->getBounds(), juce::Rectangle<int> (0, 770, 376, 60));
        }
    }
}

TEST_F (ListTest, TheCountButtonsOpenTheirListsOrSayWhyNot)
{
    auto* followers = openList (header ("dozen"), " Followers");
    ASSERT_NE (followers, nullptr);
    EXPECT_EQ (followers->titleLabel.getText(), "Followers");
    EXPECT_EQ (followers->items.size(), 12u);
    // A name with a space, a slash and a two-byte UTF-8 letter, which has to arrive unchanged from
    // the service.
    EXPECT_EQ (followers->items[0]->getUserInfo().name, "a b/\xc3\xbc");
    click (*followers->closeButton);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (shownList(), nullptr);

    // A user who follows nobody still gets a list, an empty one, and no error.
    auto* none = openList (header ("quiet_one"), " Following");
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->titleLabel.getText(), "Following");
    EXPECT_TRUE (none->items.empty());
    click (*none->closeButton);
    Korvel::Testing::pumpPendingMessages();

    // The message depends on how the request fails: a 200 that cannot be read as a list gives the
    // parsing error, a 404 passes on the service's own detail, and a 500 gives the client's fixed
    // text.
    struct Case
    {
        KorvelStandin::Fault::Kind kind;
        int status;
        const char* detail;
        juce::String message;
    } cases[] = {
        { KorvelStandin::Fault::Kind::status, 200, "", "Failed parsing response" },
        { KorvelStandin::Fault::Kind::status, 404, "User not found", "User not found" },
        { KorvelStandin::Fault::Kind::status, 500, "", Korvel::SwapnelClient::serverErrorText },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // Faults of the previous case are removed first, so that only this one can answer.
        service->clearFaults();
        service->addFault (fault ("GET", "/v1/user_following/followers/*", c.kind, c.status, c.detail));
        // The view is still the header of quiet_one; the wildcard in the fault's path covers any
        // user.
        click (countButton (*view, " Followers"));
        ASSERT_TRUE (waitForAlert (Korvel::UserProfileBase::listFailedTitle));
        EXPECT_EQ (messageOf (*alertTitled (Korvel::UserProfileBase::listFailedTitle)), c.message);
        EXPECT_EQ (shownList(), nullptr);
        // The alert has to go before the next case, which would otherwise find it and take it for
        // its own.
        window->key (juce::KeyPress (juce::KeyPress::escapeKey));
        Korvel::Testing::pumpPendingMessages();
        EXPECT_EQ (alertTitled (Korvel::UserProfileBase::listFailedTitle), nullptr);
    }
}

// A row's follow button follows in place; anywhere else the row opens that user's page and
// closes the list.
TEST_F (ListTest, ARowOpensItsUserUnlessItsFollowButtonIsHit)
{
    auto* list = openList (header ("dozen"), " Followers");
    ASSERT_NE (list, nullptr);
    auto& row = *list->items[0];
    juce::TextButton* follow = nullptr;
    for (auto* child : row.getChildren())
        if (child->getName() == "FollowButton")
            follow = dynamic_cast<juce::TextButton*> (child);
    ASSERT_NE (follow, nullptr);
    // Drops the requests made while opening the list, so the log below holds only the follow.
    service->clearRequests();
    click (*follow);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return follow->getButtonText() == "Following"; }, 15000));
    // The same list object is still in front, so following neither closed nor rebuilt it.
    EXPECT_EQ (shownList(), list);
    // The name is escaped as one path segment: the space becomes %20, the slash %2F so that it
    // does not split the path, and the letter its two UTF-8 bytes %C3%BC.
    EXPECT_EQ (requestLines ("/v1/user_actions/"),
               (std::vector<std::string> { "POST /v1/user_actions/follow/a%20b%2F%C3%BC" }));
    EXPECT_FALSE (mainPage->userNameFilter.has_value());

    // The name label of the second row: its pop-up closes and the page shows that user.
    const auto name = list->items[1]->getUserInfo().name;
    juce::Component* label = nullptr;
    for (auto* child : list->items[1]->getChildren())
        if (child->getName() == "User Name")
            label = child;
    ASSERT_NE (label, nullptr);
    // This click closes the list, so list and its rows must not be used after it; the name was
    // copied before. It also shows that a click on a child label counts as a click on the row.
    click (*label);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (shownList(), nullptr);
    ASSERT_TRUE (mainPage->userNameFilter.has_value());
    EXPECT_EQ (mainPage->userNameFilter->toStdString(), name);
}

// Lists opened from the own profile's editor: a row click closes the lists and the editor's
// pop-up only when it holds no edit; a modal alert of another window stays either way.
TEST_F (ListTest, ARowClickClosesOnlyTheListPopupsOfItsWindow)
{
    // Declared before its window, so that it is destroyed after it.
    juce::Component otherContent;
    otherContent.setSize (300, 200);
    Korvel::Testing::HeadlessWindow other (otherContent);
    auto* foreign = Korvel::AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Other", "x",
                                                             &other.root(), nullptr);
    foreign->addButton ("OK", 0);
    Korvel::AlertManager::showAlert (foreign, nullptr, false, nullptr, 0);

    // With an edit the pop-up must survive the row click, because closing it would lose the text;
    // without one it closes along with the list.
    for (const bool edited : { true, false })
    {
        SCOPED_TRACE (edited);
        auto* editor = new Korvel::UserProfileEditor (record ("dozen"), *mainPage, *manager);
        auto* popup = Korvel::AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Edit Profile", {},
                                                               &window->root(), nullptr);
        popup->addCustomComponent (editor);
        popup->addButton ("OK", 1);
        Korvel::AlertManager::showAlert (popup, nullptr, false, editor, 0);
        if (edited)
            editor->bioEditor.insertTextAtCaret ("more");
        Korvel::Testing::pumpPendingMessages(); // the editor hears of its text change later
        // Checks the precondition of this pass, as the outcome below rests on whether the editor
        // knows of an edit.
        EXPECT_EQ (editor->hasUnsavedChanges(), edited);

        auto* list = openList (*editor, " Followers");
        ASSERT_NE (list, nullptr);
        click (*list->items[2]);
        Korvel::Testing::pumpPendingMessages();
        EXPECT_EQ (shownList(), nullptr);
        // In the pass without an edit the pop-up is gone by now, so editor must not be touched
        // from here on.
        EXPECT_EQ (alertTitled ("Edit Profile") != nullptr, edited);
        // The argument false asks whether the alert is modal at all, not whether it is the
        // foremost one.
        EXPECT_TRUE (foreign->isCurrentlyModal (false));
        // Clears the pop-up that survives the edited pass; left open, it would be found by title
        // in the next pass.
        Korvel::AlertManager::closeAlertsIn (window->root());
        Korvel::Testing::pumpPendingMessages();
    }
    // The foreign alert is closed while its window still exists.
    Korvel::AlertManager::closeAlertsIn (other.root());
    Korvel::Testing::pumpPendingMessages();
}
} // namespace
} // namespace ProfileTesting
