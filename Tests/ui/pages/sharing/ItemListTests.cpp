// The sharing page and its paged list against the stand-in: what is asked for and when, how
// the pages fill, the navigator, and what a failed or late answer leaves behind.

#include "SharingTestSupport.h"
#include "support/TestMarks.h"

namespace SharingTesting
{
namespace
{
using Korvel::PageNavigator;
using Korvel::Testing::pumpPendingMessages;

int scaled (const ItemListViewerWithNav& list, int units) { return (int)((float)units * list.getScale()); }

std::vector<std::string> buttonTexts (const PageNavigator& navigator)
{
    std::vector<std::string> out;
    for (const auto& b : navigator.pageButtons)
        out.push_back (b->getButtonText().toStdString());
    return out;
}

constexpr const char* firstQuery = "product_type=korvel&page=1&page-size=33&sort=desc_popularity";
} // namespace

TEST_F (SharingPageTest, OpeningListsPageOneOfEverybodyByPopularity)
{
    openPage();
    const auto lists = requestsTo ("GET", "/v1/presets");
    ASSERT_EQ (lists.size(), 1u);
    EXPECT_EQ (queryOf (lists[0]), firstQuery);
    EXPECT_EQ (headerOf (lists[0], "authorization"),
               "Bearer " + Korvel::SwapnelTokenStore::getInstance().getSession().token.toStdString());
    EXPECT_EQ (headerOf (lists[0], "origin"), service().baseUrl());

    // 70 items: three placeholders, the first filled with 33 cards in 11 rows.
    auto& l = list();
    ASSERT_EQ (l.totalPages, 3);
    ASSERT_EQ (l.pages.size(), 3u);
    EXPECT_EQ (pageAt (0).loadState, SinglePageItemViewer::filled);
    EXPECT_EQ (pageAt (0).items.size(), 33u);
    EXPECT_EQ (pageAt (1).loadState, SinglePageItemViewer::notRequested);
    EXPECT_EQ (pageAt (2).loadState, SinglePageItemViewer::notRequested);
    EXPECT_EQ (l.contentComponent.getHeight(), scaled (l, 3 * 2233));
    EXPECT_EQ (card (0, 32).getY(), (int)(203.0f * 10.0f * pageAt (0).getWidth() / 886.0f));
    EXPECT_EQ (buttonTexts (l.pageNavigator), (std::vector<std::string> { "<", "1", "2", "3", ">" }));
    EXPECT_TRUE (l.pageNavigator.pageButtons[1]->getToggleState());
    // The navigator is a child of the list, below the view: it covers no card.
    EXPECT_EQ (l.pageNavigator.getParentComponent(), &l);
    EXPECT_TRUE (l.pageNavigator.isVisible());
    EXPECT_EQ (l.pageNavigator.getY(), scaled (l, 454));
    EXPECT_LE (l.viewport->getBottom(), l.pageNavigator.getY());
}

// The background drawn a band a tick while the page is hidden must be the gradient and header
// band drawn in one go: no seam between the bands.
TEST_F (SharingPageTest, TheBackgroundDrawnAheadHasNoSeams)
{
    ASSERT_FALSE (page().isShowing());
    (void)Korvel::Testing::pumpMessagesUntil ([] { return false; }, 400);
    const int w = page().getWidth(), h = page().getHeight();
    juce::Image ahead (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (ahead);
        page().paint (g);
    }

    juce::Image expected (juce::Image::RGB, w, h, false);
    {
        juce::Graphics g (expected);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff040404), 0.0f, 0.0f, juce::Colour (0xff1b1b1b), 0.0f,
                                                 (float)h, false));
        g.fillAll();
        g.setColour (juce::Colour (0xff1a1a1c));
        g.fillRect (0, 0, w, (int)(66.0f * (float)w / 980.0f));
    }
    ASSERT_EQ (ahead.getBounds(), expected.getBounds());
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = ahead.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            differing += std::abs (a.getRed() - e.getRed()) + std::abs (a.getGreen() - e.getGreen())
                                     + std::abs (a.getBlue() - e.getBlue())
                                 > 3
                             ? 1
                             : 0;
        }
    EXPECT_EQ (differing, 0);
}

// A page's cards come a few at a time, each lot on a tick of its own: messages already posted
// do not build the rest in the same pass, so the lots are painted in between.
KORVEL_ONE_THREAD ("SharingPageTest.APageBuildsItsCardsAFewATick");
TEST_F (SharingPageTest, APageBuildsItsCardsAFewATick)
{
    openPage();
    auto& p = pageAt (0);
    juce::Array<Korvel::SwapnelEntity> entities;
    for (const auto& c : p.items)
        entities.add (c->entity);
    ASSERT_EQ (entities.size(), 33);
    p.fill (entities);
    EXPECT_EQ (p.items.size(), (size_t)SinglePageItemViewer::cardsPerMessage);
    EXPECT_TRUE (list().isBuildingCards());
    // One pass of the queue: all that was posted runs in it; a pump loop would also meet as
    // many ticks of the timer as a loaded machine lets pass.
    (void)juce::dispatchNextMessageOnSystemQueue (true);
    EXPECT_LT (p.items.size(), 33u);
    ASSERT_TRUE (waitIdle());
    EXPECT_FALSE (list().isBuildingCards());
    ASSERT_EQ (p.items.size(), 33u);
    EXPECT_EQ (card (0, 32).entity.id, entities[32].id);
}

TEST_F (SharingPageTest, ScrollingAsksOnlyForThePagesComingIntoView)
{
    openPage();
    auto& l = list();
    auto& view = *l.viewport;
    const int pagePx = scaled (l, 2233);

    // A wheel step down stays inside page 1: nothing asked.
    window->wheel (window->root().getLocalPoint (&view, view.getLocalBounds().getCentre()).toFloat(), -50.0f / 256.0f);
    pumpPendingMessages();
    EXPECT_GT (view.getViewPositionY(), 0);
    EXPECT_EQ (listQueries().size(), 1u);

    // The lower edge reaches page 2: page 2 alone, then it fills.
    view.setViewPosition (0, pagePx - view.getViewHeight() / 2);
    EXPECT_EQ (pageAt (1).loadState, SinglePageItemViewer::requested);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (listQueries().back(), "product_type=korvel&page=2&page-size=33&sort=desc_popularity");
    EXPECT_EQ (pageAt (1).loadState, SinglePageItemViewer::filled);
    EXPECT_EQ (pageAt (2).loadState, SinglePageItemViewer::notRequested);

    // The last page holds 4 cards; the content then ends below their two rows.
    view.setViewPosition (0, 3 * pagePx);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (listQueries().size(), 3u);
    EXPECT_EQ (pageAt (2).items.size(), 4u);
    EXPECT_EQ (l.contentComponent.getHeight(), scaled (l, 2 * 2233 + 2 * 203));
}

TEST_F (SharingPageTest, WithBothEdgesOnUnfilledPagesTheLowerGoesFirst)
{
    openPage();
    auto& l = list();
    const int pagePx = scaled (l, 2233);
    // Straight to the seam of pages 2 and 3: both unfilled.
    l.viewport->setViewPosition (0, 2 * pagePx - l.viewport->getViewHeight() / 2);
    ASSERT_TRUE (waitIdle());
    const auto queries = listQueries();
    ASSERT_EQ (queries.size(), 3u);
    EXPECT_EQ (queries[1], "product_type=korvel&page=3&page-size=33&sort=desc_popularity");
    EXPECT_EQ (queries[2], "product_type=korvel&page=2&page-size=33&sort=desc_popularity");
}

TEST_F (SharingPageTest, ANavigatorClickScrollsToItsPageAndTheButtonsFollowAfterTheClick)
{
    openPage();
    auto& l = list();
    auto& navigator = l.pageNavigator;
    juce::Component* three = navigator.pageButtons[3].get();
    ASSERT_EQ (three->getName(), "3");
    window->click (window->root().getLocalPoint (three, three->getLocalBounds().getCentre()).toFloat());
    // The clicked button outlives its handler; the new set comes right after.
    EXPECT_EQ (navigator.pageButtons[3].get(), three);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (pageAt (2).loadState, SinglePageItemViewer::filled);
    EXPECT_EQ (l.viewport->getViewPositionY(),
               l.contentComponent.getHeight() - l.viewport->getViewHeight()); // as close as it allows
    const auto texts = buttonTexts (navigator);
    ASSERT_EQ (texts.size(), 5u);
    EXPECT_TRUE (std::any_of (navigator.pageButtons.begin(), navigator.pageButtons.end(),
                              [] (const auto& b) { return b->getToggleState() && b->getButtonText() != "1"; }));
}

TEST_F (SharingPageTest, TheControlsMakeTheQuery)
{
    openPage();
    auto& p = page();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        const char* query; // of the one request the step makes
    };
    const Step steps[] = {
        { "filter Rig", [&] { p.filterBox.setSelectedId (3); },
          "product_type=korvel&page=1&page-size=33&sort=desc_popularity&entity_type=entity_type_4" },
        { "sort newest", [&] { p.sortBox.setSelectedId (3); },
          "product_type=korvel&page=1&page-size=33&sort=desc_datetime&entity_type=entity_type_4" },
        { "a user's page", [&] { p.showUserProfile ("Ana Sousa"); },
          "product_type=korvel&page=1&page-size=33&sort=desc_datetime&user_name=Ana Sousa&entity_type=entity_type_4" },
        { "sorting stays on the user", [&] { p.sortBox.setSelectedId (4); },
          "product_type=korvel&page=1&page-size=33&sort=asc_datetime&user_name=Ana Sousa&entity_type=entity_type_4" },
        { "Return searches everybody",
          [&]
          {
              p.searchEditor.setText ("Plexi", false);
              p.searchEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          },
          "product_type=korvel&page=1&page-size=33&sort=asc_datetime&search=Plexi&entity_type=entity_type_4" },
        { "Home", [&] { p.homeButton.triggerClick(); }, firstQuery },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        service().clearRequests();
        step.act();
        pumpPendingMessages();
        ASSERT_TRUE (waitIdle());
        EXPECT_EQ (listQueries(), std::vector<std::string> { step.query });
    }
    EXPECT_EQ (p.searchEditor.getText(), "");
    EXPECT_EQ (p.sortBox.getSelectedId(), 5);
    EXPECT_EQ (p.filterBox.getSelectedId(), 1);
}

// A search typed into the field and sent with Return asks for its first page once, from
// the top of the list and from further down it.
TEST_F (SharingPageTest, ASearchSendsOneListRequest)
{
    openPage();
    auto& l = list();
    const int pagePx = scaled (l, 2233);
    for (const int scrolledTo : { 0, pagePx / 2, pagePx + pagePx / 2 })
    {
        SCOPED_TRACE (scrolledTo);
        page().searchEditor.setText ({}, false);
        l.viewport->setViewPosition (0, scrolledTo);
        ASSERT_TRUE (waitIdle());
        service().clearRequests();
        auto& field = page().searchEditor;
        window->click (window->root().getLocalPoint (&field, field.getLocalBounds().getCentre()).toFloat());
        ASSERT_TRUE (field.hasKeyboardFocus (true));
        window->type ("Rectifier");
        window->key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitIdle());
        EXPECT_EQ (listQueries(),
                   std::vector<std::string> {
                       "product_type=korvel&page=1&page-size=33&sort=desc_popularity&search=Rectifier" });
        EXPECT_EQ (pageAt (0).loadState, SinglePageItemViewer::filled);
    }
}

TEST_F (SharingPageTest, AUsersPageShowsTheirProfileAboveTheirItems)
{
    openPage();
    page().searchEditor.setText ("something", false);
    // A click on a card's user name.
    EXPECT_EQ (alertText(), "none");
    SwapnelItem* ana = findCard ([] (const SwapnelItem& c) { return c.entity.userName == "Ana Sousa"; });
    ASSERT_NE (ana, nullptr);
    list().viewport->setViewPosition (0, ana->getY()); // its row at the top of the view
    ASSERT_TRUE (waitIdle());
    const auto at = window->root().getLocalPoint (&ana->authorLabel, juce::Point<int> (4, 4)).toFloat();
    window->move (at);
    EXPECT_EQ (ana->authorLabel.findColour (juce::Label::textColourId), juce::Colour (0xff00e000));
    window->click (at);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (page().searchEditor.getText(), "");
    auto& l = list();
    ASSERT_NE (l.profileHeader, nullptr);
    EXPECT_EQ (l.profileHeader->getBounds(),
               juce::Rectangle<int> (scaled (l, 143), 0, scaled (l, 600), scaled (l, 200)));
    EXPECT_EQ (pageAt (0).getY(), scaled (l, 215));
    for (const auto& c : pageAt (0).items)
        EXPECT_EQ (c->entity.userName, "Ana Sousa");
    // Inside the band the page at the top is page 1.
    EXPECT_TRUE (l.pageNavigator.pageButtons[1]->getToggleState());
}

TEST_F (SharingPageTest, TheListChangedBroadcastReloadsOnlyAVisiblePage)
{
    openPage();
    service().clearRequests();
    manager().sendActionMessage (Korvel::SwapnelManager::listChangedMessage);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (listQueries().size(), 1u);

    page().exitButton->triggerClick();
    pumpPendingMessages();
    EXPECT_FALSE (page().isVisible());
    service().clearRequests();
    manager().sendActionMessage (Korvel::SwapnelManager::listChangedMessage);
    manager().sendActionMessage ("something else");
    ASSERT_TRUE (waitIdle());
    EXPECT_TRUE (listQueries().empty());

    page().setVisible (true); // every show reloads
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (listQueries().size(), 1u);
}

TEST_F (SharingPageTest, AFailedListShowsTheErrorAndItsPageIsAskedForAgainLater)
{
    openPage();
    using K = KorvelStandin::Fault::Kind;
    struct Case
    {
        const char* name;
        K kind;
        int status;
        const char* detail;
        std::string shown;
    };
    const Case cases[] = {
        { "500", K::status, 500, "ignored", std::string ("Error. ") + Korvel::SwapnelClient::serverErrorText },
        { "400", K::status, 400, "page must be a number from 1.", "Error. page must be a number from 1." },
        { "not the shape", K::arrayBody, 200, "", "Error. Invalid response" },
    };
    auto& l = list();
    const int pagePx = scaled (l, 2233);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        l.viewport->setViewPosition (0, 0);
        pumpPendingMessages();
        service().clearFaults();
        addFault ("GET", "/v1/presets", c.kind, c.status, c.detail, 1);
        l.viewport->setViewPosition (0, pagePx); // page 2 into view
        ASSERT_TRUE (waitIdle());
        EXPECT_EQ (alertText(), c.shown);
        ASSERT_NE (modalAlert(), nullptr);
        EXPECT_EQ (modalAlert()->getNumButtons(), 1);
        press (juce::KeyPress::escapeKey);
        EXPECT_EQ (alertText(), "none");
        EXPECT_EQ (pageAt (1).loadState, SinglePageItemViewer::notRequested);
        EXPECT_EQ (pageAt (0).items.size(), 33u); // the rest as it was
    }
    // In view again: asked for again, and filled.
    l.viewport->setViewPosition (0, 0);
    l.viewport->setViewPosition (0, pagePx);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (pageAt (1).loadState, SinglePageItemViewer::filled);
}

// A stored session the service no longer knows (it restarted): the list signs in again once
// and asks again, with no error box and no dead page.
TEST_F (SharingPageTest, ARefusedStoredSessionSignsInAgainAndLists)
{
    signIn();
    const juce::String stale = Korvel::SwapnelTokenStore::getInstance().getSession().token;
    StandinOnLoopback::get().restart(); // its tokens are gone
    service().clearRequests();
    page().setVisible (true);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (alertText(), "none");
    EXPECT_EQ (pageAt (0).loadState, SinglePageItemViewer::filled);
    EXPECT_EQ (pageAt (0).items.size(), 33u);
    std::vector<std::string> asked;
    for (const auto& r : service().requests())
        if (r.path == "/v1/presets" || r.path == "/v1/login")
            asked.push_back (r.method + " " + r.path);
    EXPECT_EQ (asked, (std::vector<std::string> { "GET /v1/presets", "POST /v1/login", "GET /v1/presets" }));
    const juce::String renewed = Korvel::SwapnelTokenStore::getInstance().getSession().token;
    EXPECT_TRUE (renewed.isNotEmpty());
    EXPECT_NE (renewed, stale);

    // Refused again after the renewal: the refusal is shown, once, and nothing loops.
    StandinOnLoopback::get().restart();
    addFault ("POST", "/v1/login", KorvelStandin::Fault::Kind::status, 401, "Login failed");
    service().clearRequests();
    page().setVisible (false);
    page().setVisible (true);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (alertText(), "Error. Invalid token");
    EXPECT_EQ (requestsTo ("POST", "/v1/login").size(), 1u);
}

TEST_F (SharingPageTest, AnEarlierQuerysLateReplyIsDropped)
{
    openPage();
    // Ana's page answers late; Home is pressed meanwhile.
    addFault ("GET", "/v1/presets", KorvelStandin::Fault::Kind::none, 0, {}, 1, 400);
    page().showUserProfile ("Ana Sousa");
    page().homeButton.triggerClick();
    pumpPendingMessages();
    ASSERT_TRUE (waitIdle());
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([this] { return listQueries().size() == 3u; }, 3000));
    ASSERT_TRUE (waitIdle());
    Korvel::Testing::pumpMessages (500);
    EXPECT_EQ (list().profileHeader, nullptr);
    EXPECT_EQ (list().totalPages, 3);
    EXPECT_NE (findCard ([] (const SwapnelItem& c) { return c.entity.userName != "Ana Sousa"; }), nullptr);
}

TEST_F (SharingPageTest, NoItemsLeaveOnlyTheArrows)
{
    openPage();
    page().searchEditor.setText ("nothing matches this", false);
    page().searchEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (list().totalPages, 0);
    EXPECT_TRUE (list().pages.empty());
    EXPECT_EQ (buttonTexts (list().pageNavigator), (std::vector<std::string> { "<", ">" }));
    EXPECT_EQ (alertText(), "none");
}

// A reply while the list has no width yet touches no page.
TEST_F (SharingPageTest, AReplyBeforeTheListHasAWidthIsKeptForLater)
{
    signIn();
    auto& l = list();
    l.setSize (0, 0);
    l.resetQuery();
    l.requestItemsUpdate (1);
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (l.totalPages, 3);
    EXPECT_EQ (pageAt (0).loadState, SinglePageItemViewer::filled);
}

TEST (PageNavigatorTable, ButtonsAndTheirPages)
{
    struct Case
    {
        int current, total;
        std::vector<std::string> texts;
        std::vector<int> pages; // what each button chooses, 0 for nothing
    };
    const Case cases[] = {
        { 5,
          10,
          { "<", "1", "2", "3", "4", "5", "6", "...", "8", "9", "10", ">" },
          { 4, 1, 2, 3, 4, 0, 6, 7, 8, 9, 10, 6 } },
        { 10,
          20,
          { "<", "1", "2", "3", "...", "9", "10", "11", "...", "18", "19", "20", ">" },
          { 9, 1, 2, 3, 6, 9, 0, 11, 14, 18, 19, 20, 11 } },
        { 1, 20, { "<", "1", "2", "3", "...", "18", "19", "20", ">" }, { 0, 0, 2, 3, 10, 18, 19, 20, 2 } },
        { 4, 7, { "<", "1", "2", "3", "4", "5", "6", "7", ">" }, { 3, 1, 2, 3, 0, 5, 6, 7, 5 } },
        { 3, 3, { "<", "1", "2", "3", ">" }, { 2, 1, 2, 0, 0 } },
        { 0, 0, { "<", ">" }, { 0, 0 } },
        { 9, 3, { "<", "1", "2", "3", ">" }, { 8, 1, 2, 3, 0 } }, // outside: none is current
    };
    Korvel::Testing::HeadlessGui gui;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " of " + juce::String (c.total));
        std::vector<int> chosen;
        PageNavigator navigator ([&] (int page) { chosen.push_back (page); });
        navigator.setSize (980, 39);
        navigator.setNewPageValues (c.current, c.total);
        ASSERT_EQ (buttonTexts (navigator), c.texts);
        std::vector<int> pages;
        int toggled = 0;
        for (auto& b : navigator.pageButtons)
        {
            chosen.clear();
            if (b->onClick)
                b->onClick();
            pages.push_back (chosen.empty() ? 0 : chosen.front());
            toggled += b->getToggleState() ? 1 : 0;
            EXPECT_GE (b->getWidth(), 980 / 25);
        }
        EXPECT_EQ (pages, c.pages);
        EXPECT_EQ (toggled, c.current >= 1 && c.current <= c.total ? 1 : 0);
    }
}

} // namespace SharingTesting
