#include "ui/pages/sharing/ItemListViewerWithNav.h"

#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/sharing/UserProfileBase.h"

namespace Korvel
{

namespace
{
int scaled (float length, float s) { return (int)(length * s); }

// Until the profile pages bring theirs: the user's name over the band.
std::unique_ptr<juce::Component> makeNameHeader (SwapnelMainComponent&, SwapnelManager&, const SwapnelUserInfo& user)
{
    auto label = std::make_unique<juce::Label> ("UserProfile", juce::String::fromUTF8 (user.name.c_str()));
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (EmbeddedFonts::getInterBold()).withHeight (30.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (0xffe3e3e3));
    return label;
}
} // namespace

SinglePageItemViewer::SinglePageItemViewer (SwapnelMainComponent& main, SwapnelManager& m)
    : mainComponent (main)
    , manager (m)
{
}

SinglePageItemViewer::~SinglePageItemViewer() { stopTimer(); }

void SinglePageItemViewer::fill (const juce::Array<SwapnelEntity>& entities)
{
    items.clear();
    drawnAhead = 0;
    waiting.assign (entities.begin(), entities.end());
    buildSome();
}

void SinglePageItemViewer::timerCallback()
{
    if (! waiting.empty())
        buildSome();
    else
        drawSomeAhead();
}

void SinglePageItemViewer::buildSome()
{
    const size_t first = items.size();
    const size_t count = std::min (waiting.size(), (size_t)cardsPerMessage);
    for (size_t i = 0; i < count; ++i)
    {
        items.push_back (std::make_unique<SwapnelItem> (std::move (waiting[i]), manager, mainComponent));
        addAndMakeVisible (*items.back());
    }
    waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t)count);
    resized();
    for (size_t k = first; k < items.size(); ++k)
        items[k]->repaint();
    nextTick();
}

void SinglePageItemViewer::drawSomeAhead()
{
    auto* peer = getPeer();
    if (peer == nullptr || ! isShowing())
    {
        // Nowhere to be drawn yet: each is drawn when it is first painted.
        drawnAhead = items.size();
        nextTick();
        return;
    }
    // At the scale the window paints them, or their painting would draw them again.
    const float scale = peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor()
                        * juce::Component::getApproximateScaleFactorForComponent (this);
    static juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    for (int n = 0; n < cardsPerMessage && drawnAhead < items.size(); ++n, ++drawnAhead)
        if (auto* picture = items[drawnAhead]->getCachedComponentImage())
        {
            juce::Graphics g (scratch);
            g.addTransform (juce::AffineTransform::scale (scale));
            picture->paint (g);
        }
    nextTick();
}

void SinglePageItemViewer::nextTick()
{
    if (! isBuilding())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

SinglePageItemViewer::CardLook SinglePageItemViewer::cardLook (int pageWidth)
{
    const float t = (float)pageWidth / (float)ItemListViewerWithNav::contentWidth;
    return { (int)(273.0f * t), (int)(197.0f * t),
             juce::DropShadow (juce::Colour (0x90000000), (int)juce::jmax (10.0f * t, 1.0f), {}) };
}

void SinglePageItemViewer::resized()
{
    const float t = (float)getWidth() / (float)ItemListViewerWithNav::contentWidth;
    const auto look = cardLook (getWidth());
    shadow.radius = look.shadow.radius;
    for (size_t k = 0; k < items.size(); ++k)
    {
        auto& card = *items[k];
        card.setShadow (shadow);
        card.setSize (look.width, look.height);
        card.setTopLeftPosition ((int)((29.0f + 274.0f * (float)(k % 3)) * t), (int)(203.0f * (float)(k / 3) * t));
    }
}

CustomViewport::CustomViewport (ItemListViewerWithNav& o) : juce::Viewport (juce::String()), owner (o) {}

void CustomViewport::visibleAreaChanged (const juce::Rectangle<int>& area) { owner.followVisibleArea (area); }

ItemListViewerWithNav::ItemListViewerWithNav (SwapnelMainComponent& main, SwapnelManager& m)
    : makeProfileHeader (makeNameHeader)
    , mainComponent (main)
    , manager (m)
    , pageNavigator ([this] (int page) { scrollToPage (page); })
{
    viewport = std::make_unique<CustomViewport> (*this);
    viewport->setViewedComponent (&contentComponent, false);
    addAndMakeVisible (*viewport);
    // Laid over the lower edge of the viewport: added after it, so it is drawn on top.
    addAndMakeVisible (pageNavigator);
}

ItemListViewerWithNav::~ItemListViewerWithNav()
{
    // The content goes before the viewport that shows it.
    pages.clear();
    profileHeader.reset();
    viewport->setViewedComponent (nullptr, false);
}

void ItemListViewerWithNav::resetQuery()
{
    ++querySerial;
    pages.clear();
    totalPages = 0;
}

void ItemListViewerWithNav::resized()
{
    const float s = getScale();
    pageNavigator.setSize (scaled (980, s), scaled (39, s));
    pageNavigator.setTopLeftPosition (0, scaled (navigatorTop, s));
    // The view ends where the navigator begins: over the cards it would hide the last row.
    viewport->setSize (scaled (916, s), scaled (navigatorTop, s));
    viewport->setTopLeftPosition (scaled (48, s), 0);

    const int band = getBand();
    int shrink = 0;
    if (! pages.empty() && pages.back()->loadState == SinglePageItemViewer::filled)
        shrink = pageHeight - rowHeight * ((pages.back()->getNumCards() + 2) / 3);
    const int height = (int)pages.size() * pageHeight + band - shrink;
    contentComponent.setSize (scaled (contentWidth, s), scaled ((float)height, s));
    for (size_t i = 0; i < pages.size(); ++i)
    {
        pages[i]->setSize (scaled (contentWidth, s), scaled (pageHeight, s));
        pages[i]->setTopLeftPosition (0, scaled ((float)(band + pageHeight * (int)i), s));
    }
    if (profileHeader != nullptr)
    {
        profileHeader->setSize (scaled (600, s), scaled (200, s));
        profileHeader->setTopLeftPosition (scaled (143, s), 0);
    }
}

void ItemListViewerWithNav::requestItemsUpdate (int page)
{
    if (pages.empty())
        prepareCards();
    if (page >= 1 && page <= (int)pages.size())
    {
        pages[(size_t)page - 1]->loadState = SinglePageItemViewer::requested;
        pages[(size_t)page - 1]->repaint();
    }
    SwapnelClient::ItemsRequest request;
    request.page = page;
    request.pageSize = requestedPageSize;
    request.sort = sortType;
    request.search = searchText;
    request.userName = userName.value_or (juce::String());
    request.entityType = entityType.value_or (juce::String());
    const int serial = querySerial;

    manager.ensureUserIsLogged (
        *this,
        [list = juce::WeakReference<ItemListViewerWithNav> (this), request, serial]
        {
            auto* self = list.get();
            if (self == nullptr || serial != self->querySerial)
                return;
            const SwapnelClient* client = &self->manager.getClient();
            // A user's page offers no follow button when it is the user's own: who that is
            // comes from the service once per session.
            const bool askWhoIAm = request.userName.isNotEmpty() && UserProfileBase::getOwnUserName().isEmpty();
            std::function<Reply()> work = [client, request, serial, askWhoIAm]
            {
                Reply reply;
                reply.serial = serial;
                reply.page = request.page;
                const juce::Result r = client->listItems (request, reply.response);
                if (r.failed())
                    reply.error =
                        r.getErrorMessage().isNotEmpty() ? r.getErrorMessage() : juce::String ("Unknown Error");
                else if (askWhoIAm)
                    reply.ownUserName = UserProfileBase::fetchOwnUserName (*client);
                return reply;
            };
            self->manager.runJob<Reply> (*self, "Loading", std::move (work),
                                         [list] (Reply&& reply)
                                         {
                                             if (auto* l = list.get())
                                                 l->replyArrived (std::move (reply));
                                         });
        },
        true);
}

void ItemListViewerWithNav::prepareCards()
{
    juce::Timer::callAfterDelay (SinglePageItemViewer::tickIntervalMs,
                                 [list = juce::WeakReference<ItemListViewerWithNav> (this)]
                                 {
                                     if (auto* self = list.get())
                                     {
                                         const auto look =
                                             SinglePageItemViewer::cardLook (scaled (contentWidth, self->getScale()));
                                         (void)SwapnelItem::shadowImage (look.width, look.height, look.shadow);
                                     }
                                 });
}

void ItemListViewerWithNav::replyArrived (Reply&& reply)
{
    // An earlier query's answer: its pages are gone.
    if (reply.serial != querySerial)
        return;
    if (reply.error.isNotEmpty())
    {
        // Asked for again once it next comes into view.
        if (reply.page >= 1 && reply.page <= (int)pages.size()
            && pages[(size_t)reply.page - 1]->loadState == SinglePageItemViewer::requested)
            pages[(size_t)reply.page - 1]->loadState = SinglePageItemViewer::notRequested;
        showError (reply.error);
        return;
    }
    UserProfileBase::noteOwnUserName (reply.ownUserName);
    buildPage (reply.response);
}

void ItemListViewerWithNav::showError (const juce::String& text)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Error", text,
                                                   getTopLevelComponent(), &PopupAlertsLookAndFeel::getInstance());
    alert->addButton (closeText, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                      juce::KeyPress (juce::KeyPress::returnKey));
    AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
}

void ItemListViewerWithNav::buildPage (const SwapnelClient::ItemsResponse& response)
{
    // The scroll to the top and the new content size move the view before the page that
    // came is marked filled: it is followed once, at the end.
    const juce::ScopedValueSetter<bool> applying (applyingReply, true);
    if (response.pageSize != pageSize || response.totalPages != totalPages)
    {
        pageSize = response.pageSize;
        totalPages = response.totalPages;
        pages.clear();
        for (int i = 0; i < totalPages; ++i)
        {
            auto page = std::make_unique<SinglePageItemViewer> (mainComponent, manager);
            contentComponent.addAndMakeVisible (*page);
            pages.push_back (std::move (page));
        }
        viewport->setViewPosition (0, 0);
    }

    showProfileHeader (response.userInfo.get());

    if (response.currentPage >= 1 && response.currentPage <= (int)pages.size())
    {
        auto& page = *pages[(size_t)response.currentPage - 1];
        page.loadState = SinglePageItemViewer::filled;
        page.fill (response.items);
    }

    resized();
    applyingReply = false;
    followVisibleArea (viewport->getViewArea());
    repaint();
}

void ItemListViewerWithNav::showProfileHeader (const SwapnelUserInfo* user)
{
    profileHeader.reset();
    profileHeaderName.clear();
    if (user == nullptr || ! makeProfileHeader)
        return;
    profileHeader = makeProfileHeader (mainComponent, manager, *user);
    if (profileHeader == nullptr)
        return;
    profileHeaderName = juce::String::fromUTF8 (user->name.c_str());
    contentComponent.addAndMakeVisible (*profileHeader);
}

void ItemListViewerWithNav::profileStored (const SwapnelUserInfo& user)
{
    if (profileHeader == nullptr || profileHeaderName != juce::String::fromUTF8 (user.name.c_str()))
        return;
    showProfileHeader (&user);
    resized();
    repaint();
}

void ItemListViewerWithNav::followVisibleArea (const juce::Rectangle<int>& area)
{
    if (applyingReply)
        return;
    const float s = getScale();
    const int pagePx = scaled (pageHeight, s);
    // No width yet, so no pages to point at.
    if (pagePx <= 0)
        return;
    const int band = scaled ((float)getBand(), s);
    const auto pageAt = [band, pagePx] (int y)
    {
        const int index = (y - band) / pagePx;
        return index < 0 ? -1 : index;
    };
    const int top = pageAt (area.getY());
    pageNavigator.setNewPageValues (top + 1, totalPages);
    const int bottom = pageAt (area.getBottom());
    const auto unasked = [this] (int index)
    {
        return index >= 0 && index < totalPages && index < (int)pages.size()
               && pages[(size_t)index]->loadState == SinglePageItemViewer::notRequested;
    };
    if (unasked (bottom))
        requestItemsUpdate (bottom + 1);
    else if (unasked (top))
        requestItemsUpdate (top + 1);
}

void ItemListViewerWithNav::scrollToPage (int page)
{
    const float s = getScale();
    viewport->setViewPosition (0, scaled ((float)((page - 1) * pageHeight + getBand()), s));
}

} // namespace Korvel
