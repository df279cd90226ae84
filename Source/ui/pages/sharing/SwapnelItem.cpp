#include "ui/pages/sharing/SwapnelItem.h"

#include <cmath>
#include <map>
#include <tuple>

#include "library/KorvelResourceLoader.h"
#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"

namespace Korvel
{

namespace
{
// Each drawing is parsed once and then copied, black turned into the colour asked for.
std::unique_ptr<juce::Drawable> icon (const juce::String& resource, juce::Colour colour)
{
    static std::map<juce::String, std::unique_ptr<juce::Drawable>> parsed;
    auto& cached = parsed[resource];
    if (cached == nullptr)
        cached = KorvelResourceLoader::getDrawable (resource);
    if (cached == nullptr)
        return nullptr;
    auto copy = cached->createCopy();
    copy->replaceColour (juce::Colour (0xff000000), colour);
    return copy;
}

juce::Font interRegular (float height) { return juce::Font (EmbeddedFonts::getInterRegular()).withHeight (height); }
juce::Font interBold (float height) { return juce::Font (EmbeddedFonts::getInterBold()).withHeight (height); }

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int)s.size()); }

void setImage (juce::DrawableButton& button, const juce::String& resource, juce::Colour colour)
{
    const auto image = icon (resource, colour);
    button.setImages (image.get());
    button.setEdgeIndent (0);
}
} // namespace

SwapnelItem::SwapnelItem (SwapnelEntity e, SwapnelManager& m, SwapnelMainComponent& main)
    : entity (std::move (e))
    , manager (m)
    , mainComponent (main)
{
    authorLabel.setText (fromUtf8 (entity.userName), juce::dontSendNotification);
    nameLabel.setText (fromUtf8 (entity.name), juce::dontSendNotification);
    likesLabel.setText (juce::String (entity.likeCount), juce::dontSendNotification);
    downloadsLabel.setText (juce::String (entity.downloadCount), juce::dontSendNotification);
    authorLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    likesLabel.setJustificationType (juce::Justification::centred);
    downloadsLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setTooltip (nameLabel.getText());
    nameLabel.setMinimumHorizontalScale (titleSqueeze);

    detailsEditor.setMultiLine (true, false);
    detailsEditor.setScrollbarsShown (false);
    detailsEditor.setReadOnly (true);
    detailsEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    detailsEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    description = fromUtf8 (manager.getPluginInterface().getEntityDescription (entity.entityMetadata));
    // The editor measures its text as it takes it: in the font it is shown in, not in the
    // default one, whose glyphs the first card would load for nothing. The height follows the
    // card's size.
    detailsEditor.setFont (interRegular (14.0f));
    detailsEditor.setText (description, false);
    detailsEditor.setTooltip (description);

    if (entity.userType != "regular")
    {
        badge = icon ("checked.svg", juce::Colour (0xff2196f5));
        if (badge != nullptr)
            addAndMakeVisible (*badge);
    }
    updateLikeImage();
    updateDownloadImage();
    setImage (deleteButton, "trash-can.svg", juce::Colour (0xffffffff));

    likeButton.onClick = [this]
    {
        manager.ensureUserIsLogged (
            *this,
            [card = juce::Component::SafePointer<SwapnelItem> (this)]
            {
                if (card != nullptr)
                    card->performLikeOrDislike();
            },
            false);
    };
    downloadButton.onClick = [this] { initiateSave(); };
    if (entity.belongs)
        deleteButton.onClick = [this] { initiateDelete(); };

    addAndMakeVisible (authorLabel);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (likesLabel);
    addAndMakeVisible (downloadsLabel);
    addAndMakeVisible (likeButton);
    addAndMakeVisible (downloadButton);
    if (entity.belongs)
        addAndMakeVisible (deleteButton);
    addAndMakeVisible (detailsEditor);

    authorLabel.addMouseListener (&userNameListener, false);
    setBufferedToImage (true);
}

SwapnelItem::~SwapnelItem()
{
    authorLabel.removeMouseListener (&userNameListener);
    saveModal.reset();
}

void SwapnelItem::updateLikeImage()
{
    setImage (likeButton, entity.liked ? "IconHeartFilled.svg" : "IconHeart.svg", juce::Colour (0xffffffff));
}

void SwapnelItem::updateDownloadImage()
{
    if (entity.downloaded)
        setImage (downloadButton, "checked.svg", juce::Colour (0xff00e000));
    else
        setImage (downloadButton, "down-arrow.svg", juce::Colour (0xffffffff));
}

void SwapnelItem::resized()
{
    const float W = (float)getWidth(), m = W / 25.0f, s = juce::jmax (W - 2.0f * m, 0.0f) / 500.0f;
    const int o = (int)m;
    const auto place = [s, o] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (x * s, y * s, w * s, h * s).getSmallestIntegerContainer().translated (o, o); };
    authorLabel.setBounds (place (30, 20, 358, 43));
    nameLabel.setBounds (place (30, 71, 358, 43));
    deleteButton.setBounds (place (346, 27, 50, 29));
    likeButton.setBounds (place (396, 27, 50, 29));
    likesLabel.setBounds (place (446, 20, 50, 43));
    downloadButton.setBounds (place (396, 78, 50, 29));
    downloadsLabel.setBounds (place (446, 71, 50, 43));
    detailsEditor.setBounds (place (30, 155, 440, 176));

    authorLabel.setFont (interRegular (30.0f * s));
    likesLabel.setFont (interRegular (25.0f * s));
    downloadsLabel.setFont (interRegular (25.0f * s));
    nameLabel.setFont (interBold (38.0f * s));
    nameLabel.setText (
        fittedTitle (nameLabel.getTooltip(), nameLabel.getFont(),
                     (float)nameLabel.getBorderSize().subtractedFrom (nameLabel.getLocalBounds()).getWidth()),
        juce::dontSendNotification);
    detailsEditor.setFont (interRegular (28.0f * s));
    showWholeLines (interRegular (28.0f * s));

    if (badge != nullptr)
    {
        const int t = (int)std::ceil (authorLabel.getFont().getStringWidthFloat (authorLabel.getText()));
        badge->setTransformToFit (place (50, 27, 50, 29).translated (t, 0).toFloat(),
                                  juce::RectanglePlacement::centred);
    }
}

int SwapnelItem::wholeLinesIn (int height, float lineHeight, int& topIndent)
{
    if (lineHeight <= 0.0f || height <= 0)
    {
        topIndent = 0;
        return 0;
    }
    const int lines = (int)std::floor ((float)height / lineHeight + 0.001f);
    // What is left over goes above the text, up to the editor's usual indent.
    topIndent = juce::jlimit (0, defaultTopIndent, (int)((float)height - (float)lines * lineHeight));
    return lines;
}

juce::String SwapnelItem::firstLines (const juce::String& text, int count)
{
    auto lines = juce::StringArray::fromLines (text);
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty() && text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);
    if (lines.size() <= count)
        return text;
    lines.removeRange (count, lines.size() - count);
    return lines.joinIntoString ("\n");
}

juce::String SwapnelItem::fittedTitle (const juce::String& name, const juce::Font& font, float room)
{
    const auto fits = [&font, room] (const juce::String& text)
    { return font.getStringWidthFloat (text) * titleSqueeze <= room; };
    if (fits (name))
        return name;
    auto words = juce::StringArray::fromTokens (name, " ", {});
    words.removeEmptyStrings();
    for (int n = words.size() - 1; n >= 1; --n)
        if (const auto cut = words.joinIntoString (" ", 0, n) + "..."; fits (cut))
            return cut;
    return name;
}

void SwapnelItem::showWholeLines (const juce::Font& font)
{
    // A line cut through at the bottom reads as a fault: the text ends at the last whole line.
    const auto border = detailsEditor.getBorder();
    int indent = 0;
    const int lines = wholeLinesIn (detailsEditor.getHeight() - border.getTopAndBottom(), font.getHeight(), indent);
    const juce::String shown = firstLines (description, lines);
    detailsEditor.setIndents (detailsEditor.getLeftIndent(), indent);
    if (detailsEditor.getText() != shown)
        detailsEditor.setText (shown, false);
    detailsEditor.applyFontToAllText (font);
}

namespace
{
// Message thread.
std::map<std::tuple<int, int, int, juce::uint32>, juce::Image>& shadowsMade()
{
    static std::map<std::tuple<int, int, int, juce::uint32>, juce::Image> made;
    return made;
}
} // namespace

void SwapnelItem::releaseShadowImages() { shadowsMade().clear(); }

juce::Image SwapnelItem::shadowImage (int width, int height, const juce::DropShadow& shadow)
{
    // Every card of a page has the same size and shadow: the blur is made once for them all.
    // Each scale a window was shown at adds a size; past a few, the old ones go.
    auto& made = shadowsMade();
    const auto key = std::make_tuple (width, height, shadow.radius, shadow.colour.getARGB());
    if (made.size() >= 4 && made.find (key) == made.end())
        made.clear();
    auto& image = made[key];
    if (image.isNull() && width > 0 && height > 0)
    {
        image = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        const float m = (float)width / 25.0f;
        auto r = juce::Rectangle<float> (0.0f, 0.0f, (float)width, (float)height).reduced (m);
        r.setSize (juce::jmax (r.getWidth(), 0.0f), juce::jmax (r.getHeight(), 0.0f));
        juce::Path outline;
        outline.addRoundedRectangle (r, 0.056f * r.getWidth());
        shadow.drawForPath (g, outline);
    }
    return image;
}

void SwapnelItem::setShadow (const juce::DropShadow& pageShadow)
{
    if (shadow && shadow->radius == pageShadow.radius && shadow->colour == pageShadow.colour)
        return;
    shadow = pageShadow;
    repaint();
}

void SwapnelItem::paint (juce::Graphics& g)
{
    const float m = (float)getWidth() / 25.0f;
    auto r = getLocalBounds().toFloat().reduced (m);
    r.setSize (juce::jmax (r.getWidth(), 0.0f), juce::jmax (r.getHeight(), 0.0f));
    const float c = 0.056f * r.getWidth();
    if (shadow)
        g.drawImageAt (shadowImage (getWidth(), getHeight(), *shadow), 0, 0);
    g.setColour (juce::Colour (0xff141414));
    g.fillRoundedRectangle (r, c);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        const int H = getHeight(), lower = juce::jmin (H, (int)((float)H * 0.6081f));
        g.reduceClipRegion (0, H - lower, getWidth(), lower);
        g.setColour (juce::Colour (0xff2d2e30));
        g.fillRoundedRectangle (r, c);
    }
    g.setColour (juce::Colour (0xff585858));
    g.drawRoundedRectangle (r, c, 1.0f);
}

void SwapnelItem::MyLabelMouseListener::mouseEnter (const juce::MouseEvent&)
{
    owner.authorLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00e000));
}

void SwapnelItem::MyLabelMouseListener::mouseExit (const juce::MouseEvent&)
{
    owner.authorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
}

void SwapnelItem::MyLabelMouseListener::mouseUp (const juce::MouseEvent&)
{
    // The reload deletes this card: nothing of it is touched afterwards.
    const juce::String name = owner.authorLabel.getText();
    auto& main = owner.mainComponent;
    main.showUserProfile (name);
}

void SwapnelItem::performLikeOrDislike()
{
    const bool wasLiked = entity.liked;
    const std::optional<juce::URL> url =
        SwapnelClient::childUrl (manager.getClient().getConfig().likeUrl, fromUtf8 (entity.id));
    if (! url)
        return;
    const SwapnelClient* client = &manager.getClient();
    std::function<juce::String()> work = [client, url = *url, wasLiked]
    {
        const juce::Result r =
            client->performRequest (url, SwapnelClient::requestOptions (wasLiked ? "DELETE" : "POST"));
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    };
    manager.runJob<juce::String> (
        *this, "Loading", std::move (work),
        [card = juce::Component::SafePointer<SwapnelItem> (this), wasLiked] (juce::String&& error)
        {
            if (card == nullptr)
                return;
            if (error.isNotEmpty())
            {
                card->showNotice (likeFailedTitle, error, false);
                return;
            }
            card->entity.likeCount += wasLiked ? -1 : 1;
            card->entity.liked = ! wasLiked;
            card->likesLabel.setText (juce::String (card->entity.likeCount), juce::dontSendNotification);
            card->updateLikeImage();
        });
}

juce::Component& SwapnelItem::alertParent()
{
    if (auto* top = getTopLevelComponent())
        return *top;
    return *this;
}

void showNoticeOver (juce::Component& window, const juce::String& title, const juce::String& message,
                     std::function<void()> onDismissed)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, title, message, &window,
                                                   &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    juce::ModalComponentManager::Callback* callback = nullptr;
    if (onDismissed)
        callback = juce::ModalCallbackFunction::create ([onDismissed] (int) { onDismissed(); });
    AlertManager::showAlert (alert, callback, false, nullptr, 8);
}

void SwapnelItem::showNotice (const juce::String& title, const juce::String& message, bool reopenDialog)
{
    std::function<void()> reopen;
    if (reopenDialog)
        reopen = [card = juce::Component::SafePointer<SwapnelItem> (this)]
        {
            if (card != nullptr)
                card->showSaveModal();
        };
    showNoticeOver (alertParent(), title, message, std::move (reopen));
}

} // namespace Korvel
