// The signed-in user's own profile in the real window against the stand-in: no follow button
// on the own page or the own row of a followers list, and the page's header showing what Edit
// Profile stored.

#include "SharingTestSupport.h"

#include "ui/pages/sharing/UserProfileComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"
#include "ui/pages/sharing/UserProfilesList.h"

namespace SharingTesting
{
namespace
{
using Korvel::UserProfileBase;
using Korvel::UserProfileComponent;
using Korvel::Testing::pumpPendingMessages;

// Lookups shared by both tests. The header, buttons and alert content are found again on each call
// instead of being kept, because showing another user or storing an edit may put a new header in
// the list and leave a kept pointer dangling.
class OwnProfileTest : public SharingPageTest
{
protected:
    // Null when there is no header or it is of another type, so the tests assert on it before
    // dereferencing.
    UserProfileComponent* header() { return dynamic_cast<UserProfileComponent*> (list().profileHeader.get()); }
    // Looks at direct children only and returns the first whose name ends this way, or null. The
    // result depends on child order if two names share the ending.
    static juce::TextButton* childButton (juce::Component& view, const juce::String& nameEnd)
    {
        for (auto* child : view.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getName().endsWith (nameEnd))
                return b;
        return nullptr;
    }
    static bool offersFollow (juce::Component& view)
    {
        auto* follow = childButton (view, "FollowButton");
        return follow != nullptr && follow->isVisible();
    }
    // The alert whose custom component is of that kind.
    template <typename Content>
    static Content* shownContent()
    {
        // Null while no alert is modal or the modal one holds other content, so this can serve as
        // a polling condition.
        if (auto* alert = modalAlert())
            for (auto* child : alert->getChildren())
                if (auto* content = dynamic_cast<Content*> (child))
                    return content;
        return nullptr;
    }
    void click (juce::Component& c)
    {
        window->click (window->root().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
        pumpPendingMessages();
    }
};
} // namespace

TEST_F (OwnProfileTest, NoFollowButtonForTheSignedInUser)
{
    openPage();
    page().showUserProfile (signedInUser);
    ASSERT_TRUE (waitIdle());
    ASSERT_NE (header(), nullptr);
    EXPECT_EQ (header()->getUserInfo().name, signedInUser);
    EXPECT_FALSE (offersFollow (*header()));
    header()->performFollowOrUnfollow(); // nothing the service would refuse is sent
    // An alert about a refused request could only come once its job is over, so the text is read
    // after this wait.
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (alertText(), "none");

    // Ana's followers list the signed-in user among others: only the others can be followed.
    page().showUserProfile ("Ana Sousa");
    ASSERT_TRUE (waitIdle());
    ASSERT_NE (header(), nullptr);
    EXPECT_TRUE (offersFollow (*header()));
    auto* followers = childButton (*header(), " Followers");
    ASSERT_NE (followers, nullptr);
    // triggerClick posts the click as a message, so the list can only appear while messages are
    // pumped.
    followers->triggerClick();
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return shownContent<Korvel::UserProfilesList>() != nullptr; }, 20000));
    auto* shown = shownContent<Korvel::UserProfilesList>();
    ASSERT_NE (shown, nullptr);
    int own = 0, others = 0;
    for (auto& row : shown->items)
    {
        SCOPED_TRACE (row->getUserInfo().name);
        const bool me = row->getUserInfo().name == signedInUser;
        EXPECT_EQ (offersFollow (*row), ! me);
        (me ? own : others) += 1;
    }
    // These counts keep the loop from passing on an empty list or on one without the signed-in
    // user.
    EXPECT_EQ (own, 1);
    EXPECT_GT (others, 0);
    press (juce::KeyPress::escapeKey);
    // openPage cleared the request log before showing the page, so this covers the whole test, the
    // direct call above included.
    EXPECT_TRUE (requestsTo ("POST", std::string ("/v1/user_actions/follow/") + signedInUser).empty());
}

TEST_F (OwnProfileTest, EditProfileOkShowsTheStoredBioInTheHeader)
{
    openPage();
    page().showUserProfile (signedInUser);
    ASSERT_TRUE (waitIdle());
    ASSERT_NE (header(), nullptr);
    const juce::String before = header()->bioEditor.getText();
    const juce::String edited = "A new bio, stored by the service";
    // With equal texts the wait below would succeed without any edit.
    ASSERT_NE (before, edited);

    click (page().userButton);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return shownContent<Korvel::UserProfileEditor>() != nullptr; }, 20000));
    shownContent<Korvel::UserProfileEditor>()->bioEditor.setText (edited, true);
    press (juce::KeyPress::returnKey); // OK
    // The header is looked up at each poll, since it may be null or another object once the edit
    // is stored.
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return header() != nullptr && header()->bioEditor.getText() == edited; }, 20000))
        << header()->bioEditor.getText();
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (requestsTo ("POST", "/v1/user_info").size(), 1u);
    EXPECT_EQ (alertText(), "none");
    EXPECT_EQ (header()->getUserInfo().bio, edited.toStdString());
}

} // namespace SharingTesting
