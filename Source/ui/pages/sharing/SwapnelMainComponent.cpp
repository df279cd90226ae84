/*
 * Turns the page's controls into a query for the item list and asks for its first page. Sort,
 * filter, search, Home, a user's profile, showing the page and the manager's change message all
 * meet in reloadItems, which reads every control afresh. Code that changes several controls
 * therefore does so silently and then reloads once. The layout scales from the design width. The
 * background is a cached image filled in bands: a timer fills it ahead while the page is hidden,
 * and paint completes whatever is left.
 */
#include "ui/pages/sharing/SwapnelMainComponent.h"

#include "library/KorvelResourceLoader.h"
#include "sharing/SwapnelManager.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/pages/sharing/SwapnelLooks.h"
#include "ui/pages/sharing/UserProfileComponent.h"
#include "ui/pages/sharing/UserProfileEditFlow.h"

namespace Korvel
{

namespace
{
// The id serves both as the combo box item id and as the SortType value that reloadItems casts
// back. JUCE keeps item id 0 for no selection, so a choice here needs a nonzero value.
struct SortChoice
{
    const char* text;
    int id;
};
constexpr SortChoice sortChoices[] = { { "Most Popular", SwapnelClient::sortPopularityDescending },
                                       { "Newest", SwapnelClient::sortNewestFirst },
                                       { "Oldest", SwapnelClient::sortOldestFirst } };

// The icon, and for hovering a copy whose light grey is a shade darker.
void setIcon (juce::DrawableButton& button, const juce::String& resource)
{
    // A missing resource leaves the button without images but still clickable.
    const auto normal = KorvelResourceLoader::getDrawable (resource);
    if (normal == nullptr)
        return;
    auto over = normal->createCopy();
    over->replaceColour (juce::Colour (0xffdbdbdb), juce::Colour (0xffbdbdbd));
    button.setImages (normal.get(), over.get());
    button.setEdgeIndent (0);
}
} // namespace

SwapnelMainComponent::SwapnelMainComponent (SwapnelManager& m, std::function<void()> close, const juce::String&)
    : onClose (std::move (close))
    , manager (m)
    , titleLabel ({}, title)
    , exitButton (std::make_unique<CloseButtonX> ("Exit Swapnel"))
    , itemList (*this, m)
{
    // Each tick adds at most one band, which spreads the cost over several turns of the message
    // loop. While there is no window yet, ticks pass without drawing but still count towards the
    // limit.
    backgroundAhead.tick = [this]
    {
        auto* peer = getPeer();
        // A window that has not come within two seconds: the first paint draws it.
        if (isShowing() || getBounds().isEmpty() || ++backgroundAhead.ticks > 40)
        {
            backgroundAhead.stopTimer();
            return;
        }
        if (peer == nullptr)
            return;
        // At the scale the window paints it, or the paint would draw it again.
        const float pixels = peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor()
                             * juce::Component::getApproximateScaleFactorForComponent (this);
        const int w = juce::jmax (1, juce::roundToInt ((float)getWidth() * pixels));
        const int h = juce::jmax (1, juce::roundToInt ((float)getHeight() * pixels));
        // Bands already drawn count only if the pixel size still matches. With 2 bands done, the
        // same size asks for 3, while a new size asks for 1 and makes drawBackground start over.
        drawBackground (w, h, (background.getWidth() == w && background.getHeight() == h ? backgroundBands : 0) + 1);
        if (backgroundBands >= numBackgroundBands)
            backgroundAhead.stopTimer();
    };
    exitButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe3e3e3));
    exitButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff030303));
    setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());

    titleLabel.setFont (juce::Font (EmbeddedFonts::getInterBold()));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe3e3e3));

    exitButton->onClick = [this]
    {
        // The page must outlive this callback, as it is hidden afterwards. Hiding it leads through
        // visibilityChanged to the background being prepared for the next show.
        if (onClose)
            onClose();
        setVisible (false);
    };

    sortBox.setLookAndFeel (&SwapnelSortLookAndFeel::getInstance());
    for (const auto& choice : sortChoices)
        sortBox.addItem (choice.text, choice.id);
    // The default is selected silently, so building the page starts no request; the first one
    // comes when the page shows.
    sortBox.setSelectedId (SwapnelClient::sortPopularityDescending, juce::dontSendNotification);
    sortBox.onChange = [this] { reloadItems(); };
    sortBox.getProperties().set ("DrawSortArrows", true);

    const auto choices = manager.getPluginInterface().getEntityTypeChoices();
    filterBox.setLookAndFeel (&SwapnelSortLookAndFeel::getInstance());
    filterBox.addItem ("All", 1);
    // Id 1 is "All" and choice i gets id i + 2, as JUCE does not allow item id 0. The second
    // string of a pair is shown here; the first is what reloadItems puts in the query.
    for (size_t i = 0; i < choices.size(); ++i)
        filterBox.addItem (juce::String::fromUTF8 (choices[i].second.c_str()), (int)i + 2);
    filterBox.setSelectedId (1, juce::dontSendNotification);
    filterBox.onChange = [this] { reloadItems(); };
    filterBox.getProperties().set ("DrawChoiceArrows", true);

    homeButton.onClick = [this] { goHome(); };
    userButton.onClick = [this] { requestUserInfoEditPopup(); };
    itemList.makeProfileHeader = [] (SwapnelMainComponent& page, SwapnelManager& sharing, const SwapnelUserInfo& user)
    { return std::make_unique<UserProfileComponent> (user, page, sharing); };
    setIcon (homeButton, "IconLocalLibrary.svg");
    setIcon (userButton, "Artist Pack Icon.svg");

    searchEditor.setLookAndFeel (&SwapnelTextEditorLookAndFeel::getInstance());
    searchEditor.setTextToShowWhenEmpty (searchHint, juce::Colour (0xff393241));
    searchEditor.setJustification (juce::Justification::centredLeft);
    searchEditor.onReturnKey = [this]
    {
        // A typed search leaves the profile view: without the reset, the list would still be
        // limited to that user's name.
        userNameFilter.reset();
        reloadItems();
    };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (*exitButton);
    addAndMakeVisible (searchEditor);
    addAndMakeVisible (sortBox);
    // With no types to choose from, the box stays off the page but keeps "All" selected, so
    // reloadItems can read it in either case.
    if (! choices.empty())
        addAndMakeVisible (filterBox);
    addAndMakeVisible (itemList);
    addAndMakeVisible (homeButton);
    addAndMakeVisible (userButton);

    manager.addActionListener (this);
    // This calls resized, which places every child and may start the timer, so it comes after the
    // children and the tick function are set up.
    setSize (designWidth, designHeight);
}

SwapnelMainComponent::~SwapnelMainComponent()
{
    // The timer and the manager are cut off first, so neither calls into a page being torn down.
    // The looks are then detached, since JUCE requires that a look is no longer in use when it is
    // destroyed.
    backgroundAhead.stopTimer();
    manager.removeActionListener (this);
    sortBox.setLookAndFeel (nullptr);
    filterBox.setLookAndFeel (nullptr);
    searchEditor.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void SwapnelMainComponent::reloadItems()
{
    ++reloads;
    std::optional<juce::String> type;
    // Maps the box id back to its choice: id 3 is choices[1], and id 1 leaves the type empty for
    // no filter. The choices are fetched again here, so the index is checked against their present
    // count.
    if (const int id = filterBox.getSelectedId(); id >= 2)
    {
        const auto choices = manager.getPluginInterface().getEntityTypeChoices();
        if ((size_t)(id - 2) < choices.size())
            type = juce::String::fromUTF8 (choices[(size_t)(id - 2)].first.c_str());
    }
    // The query fields are filled before the reset and the request, so that page 1 is asked for
    // with the new values.
    itemList.sortType = (SwapnelClient::SortType)sortBox.getSelectedId();
    itemList.searchText = searchEditor.getText();
    itemList.userName = userNameFilter;
    itemList.entityType = type;
    itemList.resetQuery();
    itemList.requestItemsUpdate (1);
}

void SwapnelMainComponent::showUserProfile (const juce::String& userName)
{
    searchEditor.setText ({}, juce::dontSendNotification);
    userNameFilter = userName;
    reloadItems();
}

// Every control is reset without notification, so going home costs one reload and not one for each
// box.
void SwapnelMainComponent::goHome()
{
    userNameFilter.reset();
    searchEditor.setText ({}, juce::dontSendNotification);
    sortBox.setSelectedId (SwapnelClient::sortPopularityDescending, juce::dontSendNotification);
    filterBox.setSelectedId (1, juce::dontSendNotification);
    reloadItems();
}

void SwapnelMainComponent::requestUserInfoEditPopup()
{
    // A flow set from outside replaces the default one entirely.
    if (editProfileFlow)
        editProfileFlow (*this);
    else
        UserProfileEditFlow::request (*this);
}

void SwapnelMainComponent::userInfoEditPopupCallback (const SwapnelClient::UserInfoResponse& response)
{
    UserProfileEditFlow::show (*this, response);
}

void SwapnelMainComponent::actionListenerCallback (const juce::String& message)
{
    // A hidden page can ignore the change, because visibilityChanged reloads when it is shown
    // again.
    if (message == SwapnelManager::listChangedMessage && isVisible())
        reloadItems();
}

void SwapnelMainComponent::visibilityChanged()
{
    if (isVisible())
        reloadItems();
    else
        drawBackgroundAhead();
}

void SwapnelMainComponent::drawBackgroundAhead()
{
    if (getBounds().isEmpty() || isShowing())
        return;
    // Each call starts the count again, so a resize while hidden gets the full waiting time.
    backgroundAhead.ticks = 0;
    backgroundAhead.startTimer (50);
}

// The band count is a total to reach, not a number to add: asking for 2 when 2 are done draws
// nothing. A change of size discards all bands.
void SwapnelMainComponent::drawBackground (int w, int h, int bands)
{
    if (background.getWidth() != w || background.getHeight() != h)
    {
        // The image is not cleared, so rows below the finished bands hold no defined pixels until
        // drawn. Paint must therefore ask for every band before it uses the image.
        background = juce::Image (juce::Image::RGB, w, h, false);
        backgroundBands = 0;
    }
    // A band is the whole drawing clipped to its rows: the pixels are those of one fill.
    for (; backgroundBands < juce::jmin (bands, numBackgroundBands); ++backgroundBands)
    {
        // Integer edges make each band start where the last one ended. For 637 rows they fall at
        // 0, 159, 318, 477 and 637, without gap or overlap.
        const int top = h * backgroundBands / numBackgroundBands;
        const int bottom = h * (backgroundBands + 1) / numBackgroundBands;
        juce::Graphics b (background);
        b.reduceClipRegion (0, top, w, bottom - top);
        // Set after the clip, so that the clip counts image pixels while the drawing below uses
        // component coordinates.
        b.addTransform (juce::AffineTransform::scale ((float)w / (float)juce::jmax (1, getWidth()),
                                                      (float)h / (float)juce::jmax (1, getHeight())));
        b.setGradientFill (juce::ColourGradient (juce::Colour (0xff040404), 0.0f, 0.0f, juce::Colour (0xff1b1b1b), 0.0f,
                                                 (float)getHeight(), false));
        b.fillAll();
        b.setColour (juce::Colour (0xff1a1a1c));
        // The header is 66 high at the design width; a page 1470 wide gets 99.
        b.fillRect (0, 0, getWidth(), (int)(66.0f * (float)getWidth() / (float)designWidth));
    }
}

void SwapnelMainComponent::paint (juce::Graphics& g)
{
    // Drawn once per size and pixel scale: every scroll step of the list repaints the
    // background under it.
    const float pixels = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float)getWidth() * pixels));
    const int h = juce::jmax (1, juce::roundToInt ((float)getHeight() * pixels));
    // Returns at once when the image is complete for this size; otherwise it finishes the bands
    // the timer did not reach.
    drawBackground (w, h, numBackgroundBands);
    g.drawImageTransformed (background,
                            juce::AffineTransform::scale ((float)getWidth() / (float)w, (float)getHeight() / (float)h));
}

void SwapnelMainComponent::resized()
{
    drawBackgroundAhead();
    // The scale follows the width alone, so the holder must keep the design's proportions for the
    // page to fill its height.
    const float s = (float)getWidth() / (float)designWidth;
    const auto scaled = [s] (float v) { return (int)(v * s); };
    const auto topLeft = [&] (juce::Component& c, float w, float h, float x, float y)
    {
        c.setSize (scaled (w), scaled (h));
        c.setTopLeftPosition (scaled (x), scaled (y));
    };
    const auto centred = [&] (juce::Component& c, float w, float h, float cx)
    {
        // The size goes first because setCentrePosition works from the current size. The vertical
        // centre is the middle of the header band, 33 at scale 1.
        c.setSize (scaled (w), scaled (h));
        c.setCentrePosition (scaled (cx), (int)(66.0f * s * 0.5f));
    };
    topLeft (titleLabel, 900, 48, 40, 9);
    centred (*exitButton, 21, 21, 937.5f);
    centred (homeButton, 27, 27, 819);
    centred (userButton, 27, 27, 871);
    topLeft (searchEditor, 253, 30, 87, 93);
    topLeft (filterBox, 145, 36, 584, 90);
    topLeft (sortBox, 145, 36, 736, 90);
    // The list starts at 144 and is 493 high, which together make the design height of 637.
    itemList.setSize (getWidth(), scaled (493));
    itemList.setTopLeftPosition (0, scaled (144));

    titleLabel.setFont (titleLabel.getFont().withHeight (44.0f * s * 980.0f / 1404.0f));
    searchEditor.applyFontToAllText (juce::Font (EmbeddedFonts::getInterRegular()).withHeight (13.504f * s));
    // The indent is taken from the editor's height, so the editor must be placed first: a height
    // of 30 gives 9.
    searchEditor.setIndents ((int)(0.32f * (float)searchEditor.getHeight()), 0);
}

} // namespace Korvel
