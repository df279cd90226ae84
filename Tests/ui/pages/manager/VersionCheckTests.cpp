// The version check against the stand-in's version route on loopback: what each reply gives
// the update view and the sidebar's Update header, and the addresses it builds.

#include <nlohmann/json.hpp>

#include "SidebarTestSupport.h"
#include "StandinService.h"
#include "ui/pages/manager/SoftwareUpdateViewComponent.h"
#include "library/KorvelResourceLoader.h"
#include "sharing/SwapnelAddresses.h"
#include "support/ui/Snapshot.h"
#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/pages/manager/SoftwareUpdateSidebarComponent.h"

namespace SidebarTesting
{
namespace
{
using Checker = PluginVersionChecker;

// A refused reply travels as an empty string: versionFromReply returns "" for it, and
// compareVersions turns "" into ConnectionError. The two tables here check both halves of that
// chain without any network.
TEST (VersionCheck, ComparesByNaturalOrderAndTakesOnlyPlausibleVersions)
{
    struct Compare
    {
        const char* latest;
        Checker::UpdateState state;
    };
    // The first argument is the installed version, the second the served one, so a lower served
    // version means the installed build is ahead and gives BetaVersion. A suffix ranks after the
    // bare number: "2.0.1-BETA" is offered as an update to "2.0.1".
    for (const auto& c : { Compare { "2.0.1", Checker::UpToDate }, Compare { "2.0.10", Checker::UpdateAvailable },
                           Compare { "2.0.0", Checker::BetaVersion }, Compare { "", Checker::ConnectionError },
                           Compare { "2.0.1-BETA", Checker::UpdateAvailable } })
        EXPECT_EQ (Checker::compareVersions ("2.0.1", c.latest), c.state) << c.latest;

    struct Reply
    {
        int status;
        const char* body;
        // Empty means the reply is refused as a whole; no cleaned-up part of a bad version is
        // kept.
        const char* version;
    };
    // The status counts as much as the body: the same JSON gives "2.0.1" with 200 and "" with 500.
    // Numbers are taken through their text, so 3 and 2.5 pass, while true does not. A text of 11
    // characters with a space passes; one of 27 characters is refused.
    const Reply replies[] = {
        { 200, R"({"version":"2.0.1"})", "2.0.1" },
        { 200, R"({"version":3})", "3" },
        { 200, R"({"version":"2.1.0 beta2"})", "2.1.0 beta2" },
        { 500, R"({"version":"2.0.1"})", "" },
        { 200, "<html>no</html>", "" },
        { 200, "[\"2.0.1\"]", "" },
        { 200, "{}", "" },
        { 200, R"({"version":"2.0.1/../../evil"})", "" },
        { 200, R"({"version":"2.0.1?x=<script>"})", "" },
        { 200, R"({"version":"2.0.1-averyveryverylongword"})", "" },
        { 200, R"({"version":true})", "" },
        { 200, R"({"version":1e308})", "" }, // JUCE writes it "1.0e308"
        { 200, R"({"version":2.5})", "2.5" },
    };
    for (const auto& r : replies)
        EXPECT_EQ (Checker::versionFromReply (r.status, r.body), r.version) << r.status << " " << r.body;
}

TEST (VersionCheck, AddressesTakeTheBuildNumberAndTheInstallerNameIsSafe)
{
    EXPECT_EQ (Checker::checkAddress ("https://up.example", "198"),
               "https://up.example/license_service/api/version/198");
    // The digits before the first other character are the build number: "198b7" gives 198 and
    // drops the 7. A text with no leading digits gives 0, so the route still gets a number.
    EXPECT_EQ (Checker::checkAddress ("https://up.example", "198b7"),
               "https://up.example/license_service/api/version/198");
    EXPECT_EQ (Checker::checkAddress ("https://up.example", "beta"),
               "https://up.example/license_service/api/version/0");

    struct Case
    {
        const char* version;
        Checker::Platform platform;
        const char* expected;
    };
    // A space in the version becomes an underscore in the installer's file name. The version is
    // checked before the platform is looked at: an empty one gives no address even for
    // Platform::other, which otherwise gets the product page.
    const Case cases[] = {
        { "2.1.0 beta", Checker::Platform::macOS,
          "https://up.example/downloads/Korvel_Pell_Universal_Mac_Installer_v2.1.0_beta.pkg" },
        { "2.1.0", Checker::Platform::windows, "https://up.example/downloads/Korvel_Pell_PC_Installer_v2.1.0.exe" },
        { "2.1.0", Checker::Platform::other, "https://korvel.example/product page" },
        { "2.1.0/../../x", Checker::Platform::macOS, "" },
        { "", Checker::Platform::other, "" },
    };
    for (const auto& c : cases)
    {
        juce::String expected (c.expected);
        // Of the expected addresses only the product page holds a space, so this changes that one
        // to "product+page", the form the returned address has.
        expected = expected.replace (" ", "+");
        EXPECT_EQ (Checker::installerAddress (c.version, c.platform, "https://up.example",
                                              "https://korvel.example/product page"),
                   expected)
            << c.version;
    }
    // Plain http reaches this computer only.
    EXPECT_EQ (Checker::installerAddress ("2.1.0", Checker::Platform::windows, "http://up.example", ""), "");
    // The counterpart of the line above: the same http scheme is accepted for 127.0.0.1. The
    // address is only built here, so nothing needs to listen on the port.
    EXPECT_NE (Checker::installerAddress ("2.1.0", Checker::Platform::windows, "http://127.0.0.1:9", ""), "");
}

class UpdateView : public SidebarTest
{
protected:
    KorvelTest::TemporaryFolder store { "version-standin" };
    std::unique_ptr<KorvelStandin::StandinService> service;
    juce::Component window; // stands for the editor
    // Filled by the openInBrowser hook that openView installs, so a click on the action button
    // records an address here and starts no browser.
    std::vector<juce::String> launched;

    UpdateView()
    {
        KorvelStandin::StandinOptions options;
        options.store = store.path();
        // Port 0 asks the system for a free port. The real number is known only after start, which
        // is why pointAt comes after it.
        options.versionPort = 0;
        service = std::make_unique<KorvelStandin::StandinService> (options);
        std::string error;
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed start is
        // recorded and the set-up carries on.
        EXPECT_TRUE (service->start (error)) << error;
        pointAt ("http://127.0.0.1:" + juce::String (service->versionPort()));
        window.setSize (1200, 843);
    }
    ~UpdateView() override
    {
        // A check still running must end first: the settings file is rewritten next, and the
        // service is destroyed right after this body.
        settle();
        pointAt ({});
    }

    // Changes two properties and keeps the others in the file. An empty host is written as an
    // empty string; the property is not removed.
    static void pointAt (const juce::String& host)
    {
        const juce::File file = Tavrin::juce_ext::toJuce (Korvel::SwapnelAddresses::getSettingsFile());
        juce::var root = juce::JSON::parse (file);
        // A file that is absent or does not parse gives a void var, which has no object to set
        // properties on, so a new object takes its place.
        if (! root.isObject())
            root = juce::var (new juce::DynamicObject());
        root.getDynamicObject()->setProperty ("SwapnelUpdateUrl", host);
        root.getDynamicObject()->setProperty ("SwapnelProductPageUrl", "https://korvel.example/product");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::JSON::toString (root));
    }

    // Waits up to 8 seconds for the shared checker, pumping messages meanwhile. The second pump
    // delivers what was posted as the check ended, so views and headers have their final texts
    // when this returns.
    static void settle()
    {
        auto& checker = Checker::getInstance();
        EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return ! checker.isRefreshing(); }, 8000));
        Korvel::Testing::pumpPendingMessages();
    }

    // The view opened as the sidebar opens it, after the check it starts has ended.
    std::unique_ptr<SoftwareUpdateViewComponent> openView()
    {
        settle();
        auto view = std::make_unique<SoftwareUpdateViewComponent>();
        // Set before the view is shown, so no click can reach the default action. The hook
        // captures the fixture, which outlives the views the tests hold.
        view->openInBrowser = [this] (const juce::String& a) { launched.push_back (a); };
        window.addChildComponent (*view);
        view->setVisible (true);
        // Without this pump, settle could find no check running and return while the click that
        // starts one was still queued.
        Korvel::Testing::pumpPendingMessages(); // the posted click of the check button
        settle();
        return view;
    }
};
} // namespace

TEST_F (UpdateView, EachReplyGivesItsStateTextsButtonsAndBadge)
{
    struct Case
    {
        const char* what;
        std::function<void (KorvelStandin::StandinService&)> serve;
        Checker::UpdateState state;
        const char* title;
        const char* latest;
        const char* action; // nullptr: hidden
        // Centres in the view's own coordinates. With an action button the check button sits 58
        // below it (187 and 245, 144 and 202); without one it stays at 180 and actionCentre is not
        // compared.
        juce::Point<int> actionCentre, checkCentre;
        const char* badge;
    };
    // The value is captured by copy because the returned function runs later, in the loop. Taking
    // json rather than a string lets a case serve the number 3.
    const auto version = [] (nlohmann::json v) {
        return [v] (KorvelStandin::StandinService& s) { s.setVersion ({ { "version", v } }); };
    };
    const auto fault = [] (KorvelStandin::Fault::Kind kind, int status)
    {
        return [kind, status] (KorvelStandin::StandinService& s)
        {
            KorvelStandin::Fault f;
            f.kind = kind;
            f.status = status;
            s.addFault (f);
        };
    };
    const Case cases[] = {
        { "same",
          version ("2.0.1"),
          Checker::UpToDate,
          "Korvel Pell is Up-To-Date",
          "2.0.1",
          nullptr,
          {},
          { 240, 180 },
          "" },
        { "newer",
          version ("2.0.10"),
          Checker::UpdateAvailable,
          "Update Available!",
          "2.0.10",
          "Download",
          { 240, 187 },
          { 240, 245 },
          "Update available!" },
        { "older",
          version ("2.0.0"),
          Checker::BetaVersion,
          "Beta Version",
          "2.0.0",
          "Downgrade",
          { 240, 144 },
          { 240, 202 },
          "Beta version" },
        { "empty", version (""), Checker::ConnectionError, "Connection Error", "-", nullptr, {}, { 240, 180 }, "" },
        { "a number",
          version (3),
          Checker::UpdateAvailable,
          "Update Available!",
          "3",
          "Download",
          { 240, 187 },
          { 240, 245 },
          "Update available!" },
        { "hostile",
          version ("2.0.1\"><script>"),
          Checker::ConnectionError,
          "Connection Error",
          "-",
          nullptr,
          {},
          { 240, 180 },
          "" },
        { "a 500",
          fault (KorvelStandin::Fault::Kind::status, 500),
          Checker::ConnectionError,
          "Connection Error",
          "-",
          nullptr,
          {},
          { 240, 180 },
          "" },
        { "no JSON",
          fault (KorvelStandin::Fault::Kind::notJson, 200),
          Checker::ConnectionError,
          "Connection Error",
          "-",
          nullptr,
          {},
          { 240, 180 },
          "" },
    };
    // One header lives through the whole loop, so it must follow the shared checker from state to
    // state. After "older" the "empty" case must also clear the "Beta version" badge.
    SoftwareUpdateSidebarComponent header (nullptr, juce::Colours::black, "Update");
    header.setSize (182, 32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared before the case sets itself up, so a fault added by one case cannot answer the
        // next.
        service->clearFaults();
        c.serve (*service);
        auto view = openView();
        EXPECT_EQ (view->state, c.state);
        EXPECT_EQ (view->titleLabel.getText(), c.title);
        EXPECT_EQ (view->latestValue.getText(), c.latest);
        EXPECT_EQ (view->installedValue.getText(), "2.0.1");
        EXPECT_FALSE (view->progressIndicator.isVisible());
        EXPECT_EQ (view->actionButton.isVisible(), c.action != nullptr);
        if (c.action != nullptr)
        {
            EXPECT_EQ (view->actionButton.getButtonText(), c.action);
            EXPECT_EQ (view->actionButton.getBounds().getCentre(), c.actionCentre);
        }
        EXPECT_EQ (view->checkButton.getBounds().getCentre(), c.checkCentre);
        EXPECT_EQ (header.badgeText, c.badge);
        EXPECT_EQ (header.state, c.state);
        // Each check's thread ends with it, so none runs between checks.
        EXPECT_TRUE (
            Korvel::Testing::pumpMessagesUntil ([] { return ! Checker::getInstance().isCheckThreadRunning(); }, 2000));
    }
    // Bad replies left the favourites and the settings as they were.
    EXPECT_TRUE (favourites().packNames.isEmpty());
}

TEST_F (UpdateView, DownloadOpensTheProductPageAndNoConnectionIsAnError)
{
    service->setVersion ({ { "version", "2.0.10" } });
    auto view = openView();
    ASSERT_TRUE (view->actionButton.isVisible());
    view->actionButton.triggerClick();
    // triggerClick only posts the click; the address arrives once messages are pumped.
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (launched.size(), 1u);
#if ! JUCE_MAC && ! JUCE_WINDOWS
    // installerAddress gives the product page for Platform::other only; for macOS and Windows it
    // builds an installer address.
    EXPECT_EQ (launched[0], "https://korvel.example/product");
#endif

    // While a check runs only the progress indicator and the close button show.
    view->checkForUpdate();
    // Checked before any message is pumped, so checkForUpdate itself must switch the view over.
    EXPECT_TRUE (view->progressIndicator.isVisible());
    EXPECT_FALSE (view->titleLabel.isVisible());
    EXPECT_TRUE (view->closeButton.isVisible());
    settle();

    // Escape closes it.
    view->close();
    EXPECT_FALSE (view->isVisible());

    // The settings still name the old port, so this is a host that does not answer, unlike the
    // unset address below, which has its own title.
    service.reset(); // nothing listens there any more
    auto closed = openView();
    EXPECT_EQ (closed->state, Checker::ConnectionError);
    EXPECT_EQ (closed->latestValue.getText(), "-");
    EXPECT_EQ (closed->titleLabel.getText(), "Connection Error");

    // No update host named at all (the default placeholder, or none): it says so, and where.
    for (const juce::String placeholder : { "https://update.swapnel.invalid", "" })
    {
        SCOPED_TRACE (placeholder);
        pointAt (placeholder);
        auto unset = openView();
        // The state is the same as for a failed connection; only the title and message tell the
        // two apart.
        EXPECT_EQ (unset->state, Checker::ConnectionError);
        EXPECT_EQ (unset->titleLabel.getText(), "No Update Address");
        EXPECT_EQ (unset->messageLabel.getText(),
                   "No update address is set up. Give it as \"SwapnelUpdateUrl\" in "
                       + Tavrin::juce_ext::toJuce (Korvel::SwapnelAddresses::getSettingsFile()).getFullPathName()
                       + ", then start Korvel Pell again.");
        EXPECT_FALSE (unset->messageLabel.getText().contains ("internet"));
    }
}

TEST_F (UpdateView, PicturesOfEachStateAndOfTheBadges)
{
    struct Shot
    {
        const char* name;
        nlohmann::json version;
    };
    // The names double as reference picture names, and the versions are chosen around the
    // installed 2.0.1.
    const Shot shots[] = { { "update-up-to-date", "2.0.1" },
                           { "update-available", "2.0.10" },
                           { "update-beta", "2.0.0" },
                           { "update-connection-error", "" } };
    for (const char* theme : { "Dark", "Light" })
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        for (const auto& shot : shots)
        {
            service->setVersion ({ { "version", shot.version } });
            auto view = openView();
            view->setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());
            EXPECT_TRUE (Korvel::Testing::matchesReference (*view, { shot.name, theme, 1.0f })) << shot.name;

            SoftwareUpdateSidebarComponent header (KorvelResourceLoader::getDrawable ("IconUpdate.svg").get(),
                                                   juce::Colours::black, "Update");
            header.setSize (182, 32);
            Korvel::Testing::pumpPendingMessages();
            if (shot.version != "")
            {
                // Adding 7 skips "update-", so "update-beta" is compared with
                // "update-header-beta".
                EXPECT_TRUE (Korvel::Testing::matchesReference (
                    header, { juce::String ("update-header-") + (shot.name + 7), theme, 1.0f }));
            }
            view->setLookAndFeel (nullptr);
        }
        // While a check runs: the busy circle (at rest) and the close button only.
        auto view = openView();
        view->setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());
        view->checkForUpdate();
        // Taken without pumping after checkForUpdate, so the result cannot replace the busy view
        // first. The settle that follows lets the check end before the view is destroyed.
        EXPECT_TRUE (Korvel::Testing::matchesReference (*view, { "update-checking", theme, 1.0f }));
        settle();
        view->setLookAndFeel (nullptr);
    }
}

} // namespace SidebarTesting
