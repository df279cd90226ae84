#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "sharing/SwapnelClient.h"
#include "ui/pages/sharing/PageNavigator.h"
#include "ui/pages/sharing/SwapnelItem.h"

namespace Korvel
{
class SwapnelManager;
class SwapnelMainComponent;
class ItemListViewerWithNav;

// One page of the result: a placeholder until its reply fills it with up to 33 cards, three
// to a row, all with the page's drop shadow. Each card draws the shadow into its own cached
// image: as a component effect it would be drawn again with every child at every repaint.
class SinglePageItemViewer : public juce::Component, private juce::Timer
{
public:
    enum LoadState
    {
        notRequested = 0,
        requested = 1,
        filled = 2
    };

    SinglePageItemViewer (SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    ~SinglePageItemViewer() override;
    void resized() override;

    // Replaces the cards with one per entity, in order. A few are built at once and the rest
    // on timer ticks that follow, each painted before the next is built, so no message holds
    // the thread for a whole page. Then, a few a tick, the cards' pictures are drawn ahead, so
    // a scroll that brings them into view only copies them. (A message posted while the queue
    // is read, as an async update is, runs in the same pass on Linux; so does a timer that is
    // due again when its tick ends: the ticks are further apart than a tick's work.)
    void fill (const juce::Array<SwapnelEntity>& entities);
    // The cards the page holds once every one is built.
    int getNumCards() const noexcept { return (int)(items.size() + waiting.size()); }
    // Whether some of its cards are still to be built or drawn ahead.
    bool isBuilding() const noexcept { return ! waiting.empty() || drawnAhead < items.size(); }
    static constexpr int cardsPerMessage = 2;
    static constexpr int tickIntervalMs = 4;

    // A card's size and shadow on a page of that width.
    struct CardLook
    {
        int width, height;
        juce::DropShadow shadow;
    };
    static CardLook cardLook (int pageWidth);

    int loadState = notRequested;
    SwapnelMainComponent& mainComponent;
    SwapnelManager& manager;
    std::vector<std::unique_ptr<SwapnelItem>> items;
    juce::DropShadow shadow { juce::Colour (0x90000000), 4, {} };

private:
    void timerCallback() override;
    void buildSome();
    void drawSomeAhead();
    void nextTick();
    std::vector<SwapnelEntity> waiting;
    size_t drawnAhead = 0; // the cards whose picture is drawn, from the first
};

// The viewport of the list: every change of what it shows reaches the list.
class CustomViewport : public juce::Viewport
{
public:
    explicit CustomViewport (ItemListViewerWithNav& owner);
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    ItemListViewerWithNav& owner;
};

// The result of the current item query as one scrolled column of pages of 2233 design units,
// fetched one page at a time as it comes into view, with the viewed user's profile above the
// first page and the page navigator below the view. Each query has its own serial: replies
// of an earlier one are dropped. Message thread; the requests run on the manager's workers.
class ItemListViewerWithNav : public juce::Component
{
public:
    static constexpr int designWidth = 980;
    static constexpr int contentWidth = 886;
    static constexpr int pageHeight = 2233;
    static constexpr int rowHeight = 203;
    static constexpr int headerBand = 215;
    static constexpr int requestedPageSize = 33;
    static constexpr int navigatorTop = 454;

    ItemListViewerWithNav (SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    ~ItemListViewerWithNav() override;

    // Forgets the pages and the header; replies still on their way are dropped.
    void resetQuery();
    // Fetches that page (from 1) of the current query, once signed in.
    void requestItemsUpdate (int page);
    void buildPage (const SwapnelClient::ItemsResponse& response);
    void resized() override;
    // A profile the service has just stored: the header shows it when it is that user's.
    void profileStored (const SwapnelUserInfo& user);

    // Follows the viewport: rebuilds the navigator and asks for an unfilled page in view.
    void followVisibleArea (const juce::Rectangle<int>& area);
    void scrollToPage (int page);
    float getScale() const noexcept { return (float)getWidth() / (float)designWidth; }
    int getBand() const noexcept { return profileHeader != nullptr ? headerBand : 0; }
    // Whether a page still has cards to build.
    bool isBuildingCards() const noexcept
    {
        for (const auto& page : pages)
            if (page->isBuilding())
                return true;
        return false;
    }

    // Makes the header of a user's page; the profile pages set their own.
    std::function<std::unique_ptr<juce::Component> (SwapnelMainComponent&, SwapnelManager&, const SwapnelUserInfo&)>
        makeProfileHeader;

    SwapnelMainComponent& mainComponent;
    SwapnelManager& manager;
    std::vector<std::unique_ptr<SinglePageItemViewer>> pages;
    PageNavigator pageNavigator;
    int pageSize = requestedPageSize;
    int totalPages = 0;
    SwapnelClient::SortType sortType = SwapnelClient::sortPopularityDescending;
    juce::String searchText;
    std::optional<juce::String> userName;
    std::optional<juce::String> entityType;
    juce::Component contentComponent;
    std::unique_ptr<CustomViewport> viewport;
    std::unique_ptr<juce::Component> profileHeader;
    juce::String profileHeaderName; // the user it shows

    // The serial of the current query.
    int querySerial = 0;

    static constexpr const char* closeText = "Close";

private:
    struct Reply
    {
        int serial = 0;
        int page = 0;
        juce::String error;
        juce::String ownUserName; // when it was asked for
        SwapnelClient::ItemsResponse response;
    };
    void replyArrived (Reply&& reply);
    // Makes what the first cards of a query draw once for all (their shadow) while its reply is
    // on its way, in a tick of its own.
    void prepareCards();
    // Replaces the header with one of that user, or removes it (null).
    void showProfileHeader (const SwapnelUserInfo* user);
    bool applyingReply = false;
    void showError (const juce::String& text);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ItemListViewerWithNav)
};

} // namespace Korvel
