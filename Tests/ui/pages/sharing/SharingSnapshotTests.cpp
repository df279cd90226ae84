// The sharing page and its alerts as pictures: loading, a first page of cards, a user's
// page, a failed list, no items, the download dialog, and the registration panel.

#include "SharingTestSupport.h"

#include "sharing/SharingTestDoubles.h"
#include "SnapshotShots.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/editor/InWindowSwapnelAlerts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/sharing/RegisterWindow.h"

namespace SharingTesting
{
namespace
{
using Korvel::KorvelLookAndFeel;
using Korvel::Testing::matchesReference;
using Korvel::Testing::pumpPendingMessages;
using Korvel::Testing::SnapshotRequest;

using SharingShots::allShots;
using SharingShots::bothThemes;
using SharingShots::Shot;

// Takes pictures of the live window in several themes. The look and feel is one object for the
// whole process, so a theme set here would carry over into later tests; TearDown therefore puts
// the earlier one back, also after a failed assertion.
class SharingSnapshotTest : public SharingPageTest
{
protected:
    void TearDown() override
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        SharingPageTest::TearDown();
    }
    // Setting the theme changes the shared look, updateTheme makes the open editor take it up, and
    // pumping delivers what that posted before a picture is taken.
    void useTheme (const char* name)
    {
        KorvelLookAndFeel::getInstance().setTheme (name);
        editor->updateTheme();
        pumpPendingMessages();
    }
    // The window with whatever alert is up.
    void expectWindow (const char* name, const Shot& shot)
    {
        EXPECT_TRUE (matchesReference (window->root(), SnapshotRequest { name, shot.theme, shot.scale }));
    }
    void expectPage (const char* name, const Shot& shot)
    {
        EXPECT_TRUE (matchesReference (page(), SnapshotRequest { name, shot.theme, shot.scale }));
    }

    // Read while the fixture is constructed, before SetUp and the test body, so it holds the theme
    // from before the test changed it.
    const juce::String theme = KorvelLookAndFeel::getInstance().getTheme();
};
} // namespace

KORVEL_ONE_THREAD ("SharingSnapshotTest.APageOfCardsOwnLikedDownloadedAndBadged");
TEST_F (SharingSnapshotTest, APageOfCardsOwnLikedDownloadedAndBadged)
{
    openPage();
    // One card downloaded for real, so its check mark shows.
    SwapnelItem& first = card (0, 0);
    // The click is posted as a message; saveModal is still unset until the pump below has
    // delivered it.
    first.downloadButton.triggerClick();
    pumpPendingMessages();
    ASSERT_NE (first.saveModal, nullptr);
    first.saveModal->getTextEditor ("BankName")->setText ("Snapshots", false);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (waitIdle());
    // Checked before any picture, so a failed download shows up here and not as a picture that
    // differs.
    ASSERT_TRUE (first.entity.downloaded);
    for (const auto& shot : allShots)
    {
        SCOPED_TRACE (juce::String (shot.theme) + " " + juce::String (shot.scale));
        useTheme (shot.theme);
        expectPage ("sharing-first-page", shot);
    }
}

// Descriptions of 6 and 7 lines end at a whole line inside the card, at the sizes the window's
// scales give a card; the full text stays in the tooltip.
KORVEL_ONE_THREAD ("SharingSnapshotTest.CardsEndTheirDescriptionAtAWholeLine");
TEST_F (SharingSnapshotTest, CardsEndTheirDescriptionAtAWholeLine)
{
    openPage();
    // fromLines gives an extra empty entry after a final newline: "a\nb\n" yields three entries,
    // and dropping the last leaves the two lines that are counted.
    const auto linesOf = [] (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text);
        if (text.endsWithChar ('\n'))
            lines.remove (lines.size() - 1);
        return lines.size();
    };
    for (const int lines : { 6, 7 })
    {
        SCOPED_TRACE (lines);
        SwapnelItem* found = findCard ([&] (const SwapnelItem& c) { return linesOf (c.description) == lines; });
        ASSERT_NE (found, nullptr);
        SwapnelItem& c = *found;
        EXPECT_EQ (c.detailsEditor.getTooltip(), c.description);
        // The sizes tried below replace the card's place in the list, so it is kept and put back
        // before the pictures are taken.
        const auto listed = c.getBounds();
        for (const float scale : { 0.75f, 1.0f, 1.25f })
        {
            SCOPED_TRACE (scale);
            // Fractions are cut: at 0.75 the card is 204 by 147, from 204.75 by 147.75, and at
            // 1.25 it is 341 by 246.
            c.setSize ((int)(273.0f * scale), (int)(197.0f * scale));
            const auto& details = c.detailsEditor;
            const int shown = linesOf (details.getText());
            // A lower bound is needed because an empty text would pass both checks below.
            EXPECT_GE (shown, 5);
            // The indent plus the whole lines shown must fit in the height left inside the border;
            // 0.01 allows for float rounding.
            EXPECT_LE ((float)details.getTopIndent() + (float)shown * details.getFont().getHeight(),
                       (float)(details.getHeight() - details.getBorder().getTopAndBottom()) + 0.01f);
            // The shown text is a plain beginning of the description, with nothing such as an
            // ellipsis added at the cut.
            EXPECT_TRUE (c.description.startsWith (details.getText()));
        }
        c.setBounds (listed);
        for (const auto& shot : bothThemes)
        {
            SCOPED_TRACE (shot.theme);
            useTheme (shot.theme);
            EXPECT_TRUE (matchesReference (
                c, SnapshotRequest { "sharing-card-" + juce::String (lines) + "-lines", shot.theme, shot.scale }));
        }
    }
}

KORVEL_ONE_THREAD ("SharingSnapshotTest.LoadingAFailedListAndNoItems");
TEST_F (SharingSnapshotTest, LoadingAFailedListAndNoItems)
{
    // Only signs in: openPage would wait until the list is loaded, and the loading alert would be
    // gone by then.
    signIn();
    for (const auto& shot : bothThemes)
    {
        SCOPED_TRACE (shot.theme);
        useTheme (shot.theme);
        service().clearFaults();
        // The last two arguments are times and delayMs: one list request is held for 1.5 seconds,
        // which keeps the loading alert up for its picture.
        addFault ("GET", "/v1/presets", KorvelStandin::Fault::Kind::none, 0, {}, 1, 1500);
        page().setVisible (true);
        pumpPendingMessages();
        ASSERT_EQ (alertText(), "Loading. ");
        expectWindow ("sharing-loading", shot);
        // The delayed load has to finish first, so that the next fault meets the reload and not
        // this request.
        ASSERT_TRUE (waitIdle());

        // Applies to one request only, so the search further down gets an ordinary reply.
        addFault ("GET", "/v1/presets", KorvelStandin::Fault::Kind::status, 500, "ignored", 1);
        page().reloadItems();
        ASSERT_TRUE (waitIdle());
        expectWindow ("sharing-error-500", shot);
        press (juce::KeyPress::escapeKey);

        page().searchEditor.setText ("nothing matches this", false);
        // The text was set without a change notification; the Return key is what starts the
        // search.
        page().searchEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitIdle());
        expectPage ("sharing-no-items", shot);
        // Hiding the page and emptying the search lets the next theme start again from showing an
        // unfiltered page.
        page().setVisible (false);
        page().searchEditor.setText ({}, false);
    }
}

KORVEL_ONE_THREAD ("SharingSnapshotTest.AUsersPageAndTheDownloadDialog");
TEST_F (SharingSnapshotTest, AUsersPageAndTheDownloadDialog)
{
    openPage();
    page().showUserProfile ("Ana Sousa");
    ASSERT_TRUE (waitIdle());
    for (const auto& shot : bothThemes)
    {
        SCOPED_TRACE (shot.theme);
        useTheme (shot.theme);
        expectPage ("sharing-user-page", shot);
        SwapnelItem& first = card (0, 0);
        first.downloadButton.triggerClick();
        pumpPendingMessages();
        ASSERT_NE (first.saveModal, nullptr);
        expectWindow ("sharing-download-dialog", shot);
        // Closes the dialog, so the next theme's page picture is taken without it.
        press (juce::KeyPress::escapeKey);
    }
}

// The panel of an account without a user, and the error a taken name gives.
KORVEL_ONE_THREAD ("SharingSnapshotTest.TheRegistrationPanelAndItsError");
TEST_F (SharingSnapshotTest, TheRegistrationPanelAndItsError)
{
    // A separate manager with an account of its own, since the editor's is signed in as a user who
    // is already registered. Each object is declared after those it is built on, so destruction
    // runs in the safe reverse order.
    KorvelTest::FakeAccountSession account (true, {}, "account-newcomer");
    Korvel::KorvelSwapnelImpl inner (processor->getNeuralTraceManager());
    Korvel::SwapnelManager registering (
        std::make_unique<KorvelTest::TestBinding> (inner, juce::String (service().baseUrl()), account));
    Korvel::InWindowSwapnelAlerts alerts (registering);
    // As wide as the sharing page it comes up over: an alert takes at most 0.7 of its parent.
    juce::Component backdrop;
    // 0.7 of 700 is 490, which leaves room for the form's width of 350.
    backdrop.setSize (700, 440);
    Korvel::Testing::HeadlessWindow panelWindow (backdrop);
    for (const auto& shot : bothThemes)
    {
        SCOPED_TRACE (shot.theme);
        useTheme (shot.theme);
        registering.ensureUserIsLogged (backdrop, {}, true);
        ASSERT_TRUE (
            Korvel::Testing::pumpMessagesUntil ([&] { return registering.getRegisterAlert() != nullptr; }, 10000));
        pumpPendingMessages();
        EXPECT_TRUE (
            matchesReference (panelWindow.root(), SnapshotRequest { "register-panel", shot.theme, shot.scale }));
        auto& field = static_cast<Korvel::RegisterPanel*> (registering.getRegisterPanel())->getForm().usernameEditor;
        // A seeded user already has this name, so the service refuses it.
        field.setText ("Ana Sousa", false);
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Waits for both the job's end and the alert, because the panel itself is the modal alert
        // until the error covers it. rfind with position 0 tests only the start of the text.
        ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
            [&] { return registering.getNumPendingJobs() == 0 && alertText().rfind ("Error", 0) == 0; }, 10000));
        EXPECT_EQ (alertText(), "Error. This username is already taken.");
        EXPECT_TRUE (
            matchesReference (panelWindow.root(), SnapshotRequest { "register-error", shot.theme, shot.scale }));
        press (juce::KeyPress::escapeKey); // the panel again
        ASSERT_EQ (modalAlert(), registering.getRegisterAlert());
        press (juce::KeyPress::escapeKey);
        // The old alert must be gone before the next theme, or that round's wait for a panel would
        // succeed at once on this one.
        ASSERT_TRUE (
            Korvel::Testing::pumpMessagesUntil ([&] { return registering.getRegisterAlert() == nullptr; }, 2000));
    }
}

} // namespace SharingTesting
