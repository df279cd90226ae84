// The profile views as pictures: a user's page header (followed and not, badged or not, with
// and without a picture), the follower pop-up with 0 and 12 users, the own profile's editor
// before and after a picture is chosen, and the follow button's states.

#include "UserProfileTestSupport.h"
#include "support/TemporaryFolder.h"
#include "SnapshotShots.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/sharing/UserProfileComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"
#include "ui/pages/sharing/UserProfileLookAndFeel.h"
#include "ui/pages/sharing/UserProfilesList.h"

namespace ProfileTesting
{
namespace
{
using Korvel::KorvelLookAndFeel;
using Korvel::Testing::SnapshotRequest;

using SharingShots::allShots;
using SharingShots::bothThemes;

// A view on the sharing page's dark ground.
class Ground final : public juce::Component
{
public:
    // The view must have its final size before it is wrapped, because the ground copies width and
    // height once and does not follow later changes. The view is not owned: the tests declare it
    // before the ground, so the ground goes first.
    explicit Ground (juce::Component& view)
    {
        setSize (view.getWidth(), view.getHeight());
        addAndMakeVisible (view);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff141414)); }
};

// The theme lives in a look-and-feel instance shared by the whole process, so a test that switches
// it would change what later tests draw. The fixture therefore remembers the theme it found and
// puts it back.
class SnapshotTest : public ProfileTest
{
protected:
    void TearDown() override
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        ProfileTest::TearDown();
    }
    // Searches the tree depth first and stops at the first profile view whose picture is not
    // ready. Components of other types count as ready, so a tree with no profile view passes at
    // once.
    static bool ready (juce::Component& root)
    {
        if (auto* view = dynamic_cast<Korvel::UserProfileBase*> (&root);
            view != nullptr && ! view->isProfileImageReady())
            return false;
        for (auto* child : root.getChildren())
            if (! ready (*child))
                return false;
        return true;
    }
    // Pumps messages because picture results arrive through the message loop, then lets settle()
    // drain the picture workers. A failed ASSERT leaves just this helper: the calling test goes on
    // and still compares its picture.
    void waitForPictures (juce::Component& root)
    {
        ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return ready (root); }, 20000));
        settle();
    }
    // Builds the alert the way both pop-ups need it: with a title it gets OK and Cancel, with an
    // empty one it has no buttons. The callers create the content with new and do not delete it
    // themselves; they end each pass with closeAlertsIn and a message pump.
    juce::AlertWindow* popupWith (juce::Component& content, const juce::String& title)
    {
        auto* alert =
            Korvel::AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, title, {}, &window->root(),
                                                     &Korvel::PopupAlertsLookAndFeel::getInstance());
        alert->addCustomComponent (&content);
        if (title.isNotEmpty())
        {
            alert->addButton ("OK", 1);
            alert->addButton ("Cancel", 0);
        }
        Korvel::AlertManager::showAlert (alert, nullptr, false, &content, 0);
        return alert;
    }
    // Initialised when the fixture is constructed, before a test body can call setTheme, so it
    // holds the theme from before the test.
    const juce::String theme = KorvelLookAndFeel::getInstance().getTheme();
};

KORVEL_ONE_THREAD ("SnapshotTest.TheHeaderOfAUsersPage");
TEST_F (SnapshotTest, TheHeaderOfAUsersPage)
{
    auto followed = record ("dozen");
    followed.isFollowing = true;
    const std::pair<const char*, Korvel::SwapnelUserInfo> cases[] = {
        { "profile-header-followed", followed }, { "profile-header-plain", record ("quiet_one") }
    };
    for (const auto& [name, user] : cases)
        for (const auto& shot : allShots)
        {
            SCOPED_TRACE (juce::String (name) + " " + shot.theme + " " + juce::String (shot.scale));
            KorvelLookAndFeel::getInstance().setTheme (shot.theme);
            // Built anew for each shot, after setTheme, so no state from the previous theme or
            // scale carries over into the picture.
            Korvel::UserProfileComponent header (user, *mainPage, *manager);
            header.setSize (600, 200);
            Ground ground (header);
            waitForPictures (header);
            EXPECT_TRUE (Korvel::Testing::matchesReference (ground, SnapshotRequest { name, shot.theme, shot.scale }));
        }
}

KORVEL_ONE_THREAD ("SnapshotTest.TheFollowerPopupWithNoneAndTwelveUsers");
TEST_F (SnapshotTest, TheFollowerPopupWithNoneAndTwelveUsers)
{
    const auto twelve = followersOf ("dozen");
    for (const int count : { 0, 12 })
        for (const auto& shot : bothThemes)
        {
            SCOPED_TRACE (juce::String (count) + " " + shot.theme);
            KorvelLookAndFeel::getInstance().setTheme (shot.theme);
            juce::Array<Korvel::SwapnelUserInfo> users;
            // Relies on the seed giving "dozen" twelve followers: for count 12 this reads indexes
            // 0 to 11, for count 0 it reads none and the pop-up shows an empty list.
            for (int i = 0; i < count; ++i)
                users.add (twelve[(size_t)i]);
            auto* list = new Korvel::UserProfilesList ("Followers", users, *mainPage, *manager);
            auto* alert = popupWith (*list, {});
            waitForPictures (*list);
            EXPECT_TRUE (Korvel::Testing::matchesReference (
                *alert, SnapshotRequest { "followers-popup-" + juce::String (count), shot.theme, shot.scale }));
            // Closes the pop-up and delivers the messages that follow before the next pass puts
            // another alert into the same window.
            Korvel::AlertManager::closeAlertsIn (window->root());
            Korvel::Testing::pumpPendingMessages();
        }
}

KORVEL_ONE_THREAD ("SnapshotTest.TheOwnProfileEditorBeforeAndAfterAPictureIsChosen");
TEST_F (SnapshotTest, TheOwnProfileEditorBeforeAndAfterAPictureIsChosen)
{
    KorvelTest::TemporaryFolder folder ("korvel-profile-snapshots");
    const auto file = juce::File (juce::String (folder.path().string())).getChildFile ("chosen.png");
    {
        // The block matters: leaving it destroys the stream, which flushes the PNG to disk before
        // an editor reads it. The picture is wider than high and its gradient runs from corner to
        // corner, so a different crop or a flip changes the pixels.
        juce::Image picture (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::purple, 300, 200, false));
        g.fillAll();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    for (const bool chosen : { false, true })
        for (const auto& shot : bothThemes)
        {
            SCOPED_TRACE (juce::String (chosen ? "chosen " : "") + shot.theme);
            KorvelLookAndFeel::getInstance().setTheme (shot.theme);
            auto* editor = new Korvel::UserProfileEditor (record ("korvel_demo"), *mainPage, *manager);
            auto* alert = popupWith (*editor, "Edit Profile");
            waitForPictures (*editor);
            if (chosen)
            {
                // The choice takes effect later, so the test waits for imageChanged; a shot taken
                // straight away could still show the earlier picture. This ASSERT sits in the test
                // body, so a timeout ends the test and TearDown closes the alert.
                editor->useImageFile (file);
                ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return editor->imageChanged; }, 15000));
            }
            EXPECT_TRUE (Korvel::Testing::matchesReference (
                *alert, SnapshotRequest { chosen ? "profile-editor-picture" : "profile-editor", shot.theme, 1.0f }));
            Korvel::AlertManager::closeAlertsIn (window->root());
            Korvel::Testing::pumpPendingMessages();
        }
}

KORVEL_ONE_THREAD ("SnapshotTest.TheFollowButtonsStates");
TEST_F (SnapshotTest, TheFollowButtonsStates)
{
    for (const auto& shot : bothThemes)
    {
        SCOPED_TRACE (shot.theme);
        KorvelLookAndFeel::getInstance().setTheme (shot.theme);
        juce::Component row;
        // Four slots of 125 pixels, each a 10 pixel gap and a 115 pixel button: button 3 starts at
        // 10 + 375 = 385 and ends at 500, the row's right edge. The height is 10 + 27 + 10 = 47.
        row.setSize (4 * 125, 47);
        juce::TextButton buttons[4];
        for (int i = 0; i < 4; ++i)
        {
            auto& b = buttons[i];
            // The index encodes two states: odd buttons are followed, and the first two are
            // enabled. From left to right that gives Follow, Following, then the same pair
            // disabled.
            const bool followed = i % 2 == 1;
            b.setButtonText (followed ? "Following" : "Follow");
            b.setToggleState (followed, juce::dontSendNotification);
            b.setEnabled (i < 2);
            b.setLookAndFeel (&Korvel::UserProfileFollowBtnLookAndFeel::getInstance());
            b.setBounds (10 + 125 * i, 10, 115, 27);
            row.addAndMakeVisible (b);
        }
        Ground ground (row);
        EXPECT_TRUE (Korvel::Testing::matchesReference (ground, SnapshotRequest { "follow-button", shot.theme, 1.0f }));
        // The look is a shared instance that the buttons merely point to, so they let go of it
        // before they are destroyed at the end of the pass.
        for (auto& b : buttons)
            b.setLookAndFeel (nullptr);
    }
}
} // namespace
} // namespace ProfileTesting
