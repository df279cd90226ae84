/*
 * Keeps what the profile views share: one user's data, picture, badge and follow button.
 * Construction fills the controls from the user info and starts the picture download. Results that
 * arrive later reach the view through a SafePointer, so a view deleted meanwhile is skipped. A
 * follow click passes the login step, sends its request in a job and comes back to finishFollow on
 * the message thread, which updates the info, the button and the count. The own user's name is
 * held once for all views, tied to the session's user id.
 */
#include "ui/pages/sharing/UserProfileBase.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/pages/sharing/UserProfileLookAndFeel.h"

namespace Korvel
{

UserProfileBase::UserProfileBase (SwapnelUserInfo info, SwapnelMainComponent& main, SwapnelManager& sharing)
    : userInfo (std::move (info))
    , mainComponent (main)
    , manager (sharing)
    , nameLabel ("User Name", juce::String::fromUTF8 (userInfo.name.c_str()))
    , followersButton (followersText (userInfo.numFollowers))
    , followingButton (followingText (userInfo.numFollowees))
    , followButton ("FollowButton")
{
    for (auto* b : { &followersButton, &followingButton })
    {
        // The buttons were constructed with their count texts as names, so the name supplies both
        // text and tooltip here. finishFollow later renews the text and tooltip, not the name.
        b->setButtonText (b->getName());
        b->setTooltip (b->getName());
    }
    setLookAndFeel (&UserProfileLookAndFeel::getInstance());
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setTooltip (nameLabel.getText());

    followButton.setLookAndFeel (&UserProfileFollowBtnLookAndFeel::getInstance());
    applyFollowState();

    followButton.onClick = [this] { performFollowOrUnfollow(); };
    followersButton.onClick = [this] { launchFollowersPopup(); };
    followingButton.onClick = [this] { launchFolloweesPopup(); };

    startProfileImage();
    makeBadge();
}

UserProfileBase::~UserProfileBase()
{
    // The download is cancelled before the view goes, and the looks are detached while the
    // components still exist.
    releaseProfileImageDownload();
    followButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Does nothing when no download is running, so it can be called at any time.
void UserProfileBase::releaseProfileImageDownload() noexcept
{
    if (profileImageDownload != nullptr)
        profileImageDownload->cancel();
    profileImageDownload.reset();
}

void UserProfileBase::startProfileImage()
{
    const juce::String image = juce::String::fromUTF8 (userInfo.image.c_str());
    const juce::String address = juce::String::fromUTF8 (userInfo.imageUrl.c_str());
    // A user without a picture counts as ready at once; profileImage stays null and
    // drawProfileImage shows the fallback icon.
    if (image.isEmpty() || address.isEmpty())
    {
        profileImageReady = true;
        return;
    }
    juce::Component::SafePointer<UserProfileBase> self (this);
    // The download gets a client object of its own, shared with the request, so it does not hold
    // on to the view or to the manager's client.
    profileImageDownload =
        UserProfilePictureCache::fetch (std::make_shared<const SwapnelClient> (manager.getClient()), address,
                                        [self] (juce::Image picture)
                                        {
                                            if (self == nullptr)
                                                return;
                                            // The handle is finished with; dropping it means a
                                            // later release has nothing to cancel.
                                            self->profileImageDownload.reset();
                                            if (picture.isValid())
                                                self->profileImage = CachedResampledImage::create (picture);
                                            // Set for a failed download too, as the attempt is
                                            // over; the fallback icon then stays.
                                            self->profileImageReady = true;
                                            self->repaint();
                                        });
}

void UserProfileBase::setOwnProfileImage (const juce::Image& image)
{
    // Without this, a download still under way could arrive later and replace the image set here.
    releaseProfileImageDownload();
    profileImage = CachedResampledImage::create (image);
    profileImageReady = true;
    repaint();
}

void UserProfileBase::makeBadge()
{
    // Any type other than "regular" gets the badge, an empty one included.
    if (userInfo.userType == "regular")
        return;
    badge = KorvelResourceLoader::getDrawable ("checked.svg");
    if (badge != nullptr)
        badge->replaceColour (juce::Colour (0xff000000), juce::Colour (badgeColour));
}

namespace
{
struct OwnUser
{
    juce::String userId, name;
};
OwnUser& ownUser()
{
    // One value for the whole process, created on first use and shared by every profile view.
    static OwnUser held;
    return held;
}
} // namespace

juce::String UserProfileBase::getOwnUserName()
{
    const juce::String userId = SwapnelTokenStore::getInstance().getSession().userId;
    const auto& held = ownUser();
    // The name counts only for the session it was noted in: after a switch to another account the
    // ids differ and the result is empty. The test for an empty id matters because the held id
    // also starts empty and would match a session without a user.
    return userId.isNotEmpty() && userId == held.userId ? held.name : juce::String();
}

void UserProfileBase::noteOwnUserName (const juce::String& name)
{
    // An empty name is ignored, so a failed fetch does not wipe the name already held.
    if (name.isNotEmpty())
        ownUser() = { SwapnelTokenStore::getInstance().getSession().userId, name };
}

// Returns the error text, empty on success. The status code is written through the pointer given
// to the request options, while userInfo is filled only on success and otherwise keeps its former
// content.
juce::String UserProfileBase::fetchOwnProfile (const SwapnelClient& client, SwapnelClient::UserInfoResponse& response)
{
    juce::var reply;
    const juce::String error = client
                                   .performRequest (juce::URL (client.getConfig().userInfoUrl),
                                                    SwapnelClient::requestOptions ({}, &response.statusCode), &reply)
                                   .getErrorMessage();
    if (error.isEmpty())
        response.userInfo = SwapnelUserInfo::fromJson (reply);
    return error;
}

juce::String UserProfileBase::fetchOwnUserName (const SwapnelClient& client)
{
    SwapnelClient::UserInfoResponse own;
    // A failure gives an empty name. The result is not remembered here; that takes a call to
    // noteOwnUserName.
    return fetchOwnProfile (client, own).isEmpty() ? juce::String::fromUTF8 (own.userInfo.name.c_str())
                                                   : juce::String();
}

// While the own name is unknown, following is offered for everyone; once it is known, only the own
// profile is excluded.
bool UserProfileBase::offersFollow() const
{
    const juce::String own = getOwnUserName();
    return own.isEmpty() || own != juce::String::fromUTF8 (userInfo.name.c_str());
}

// Must run after each change of the follow state, as the button keeps its own copy of text and
// toggle. The toggle is set silently so that no click handling follows from it.
void UserProfileBase::applyFollowState()
{
    const bool followed = isFollowed();
    const juce::String text = followed ? "Following" : "Follow";
    followButton.setButtonText (text);
    followButton.setTooltip (text);
    followButton.setToggleState (followed, juce::dontSendNotification);
}

int UserProfileBase::nameWidthIn (const juce::Font& font) const
{
    // Rounded up so the last letter is not cut off: a width of 80.2 needs 81.
    return (int)std::ceil (font.getStringWidthFloat (nameLabel.getText()));
}

void UserProfileBase::drawProfileImage (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The outer state restores the caller's clip after the circle; the inner one below restores
    // the resampling quality.
    juce::Graphics::ScopedSaveState outer (g);
    juce::Path circle;
    circle.addEllipse (area);
    g.reduceClipRegion (circle);
    // The dark disc shows through transparent parts of a picture and behind the fallback icon.
    g.fillAll (juce::Colour (0xff222222));

    if (profileImageReady.load() && profileImage != nullptr && profileImage->getSourceImage().isValid())
    {
        juce::Graphics::ScopedSaveState inner (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The picture is resampled to physical pixels and drawn back at 1/s, so it is not scaled a
        // second time. At scale 1.5 an area 40 wide takes a copy 60 wide that covers 40 again.
        const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int w = juce::roundToInt ((float)juce::roundToInt (area.getWidth()) * s);
        const int h = juce::roundToInt ((float)juce::roundToInt (area.getHeight()) * s);
        const auto picture = profileImage->getResampled (profileImage->getSourceImage().getBounds(), w, h);
        if (picture.isValid())
            g.drawImageTransformed (
                picture, juce::AffineTransform::scale (1.0f / s).translated ((float)juce::roundToInt (area.getX()),
                                                                             (float)juce::roundToInt (area.getY())));
        return;
    }
    // Loaded at the first draw that needs it and then kept, so views with a picture need not load
    // it.
    if (fallbackPicture == nullptr)
        fallbackPicture = KorvelResourceLoader::getDrawable ("Artist Pack Icon.svg");
    if (fallbackPicture != nullptr)
        fallbackPicture->drawWithin (
            g, area.withSizeKeepingCentre (area.getWidth() * fallbackShare, area.getHeight() * fallbackShare),
            juce::RectanglePlacement::centred, 1.0f);
}

void UserProfileBase::showFailure (juce::Component* parent, juce::MessageBoxIconType icon, const juce::String& title,
                                   const juce::String& text, const juce::String& button)
{
    if (parent == nullptr)
        return;
    auto* alert = AlertManager::createAlertWindow (icon, title, text, parent, &PopupAlertsLookAndFeel::getInstance());
    // Escape and Return both press the single button.
    alert->addButton (button, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                      juce::KeyPress (juce::KeyPress::returnKey));
    AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
}

BackgroundJobRegistry* UserProfileBase::jobRegistryOf (juce::Component& component)
{
    // The search starts at the component itself and climbs to the plugin editor. It gives null
    // when the component is not inside an editor, or when the editor belongs to another kind of
    // processor.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
            if (auto* processor = dynamic_cast<KorvelProfilerAudioProcessor*> (editor->getAudioProcessor()))
                return &processor->getBackgroundJobs();
    return nullptr;
}

void UserProfileBase::performFollowOrUnfollow()
{
    // Tested at the click, since the own name may have become known after the button was made.
    if (! offersFollow())
        return;
    juce::Component::SafePointer<UserProfileBase> self (this);
    manager.ensureUserIsLogged (
        *this,
        [self]
        {
            // The login may take a while, and the view can be gone by the time this runs.
            if (self == nullptr)
                return;
            auto client = std::make_shared<const SwapnelClient> (self->manager.getClient());
            // Name and method are copied before the job starts, so the job reads nothing from the
            // view. It only carries the SafePointer along and leaves testing it to the callback on
            // the message thread.
            const juce::String name = juce::String::fromUTF8 (self->userInfo.name.c_str());
            const juce::String method = self->isFollowed() ? "DELETE" : "POST";
            auto* parent = self->getParentComponent() != nullptr ? self->getParentComponent() : self.getComponent();
            auto* job = new MyThreadWithProgressWindowSelfDestruct (
                "Loading",
                [self, client, name, method]
                {
                    // This text stands if no address can be built for the name; otherwise the
                    // request's own result replaces it, empty on success.
                    juce::String error = SwapnelManager::unexpectedText;
                    if (const auto url = SwapnelClient::childUrl (client->getConfig().followUrl, name))
                        error = client->performRequest (*url, SwapnelClient::requestOptions (method)).getErrorMessage();
                    juce::MessageManager::callAsync (
                        [self, error]
                        {
                            if (self != nullptr)
                                self->finishFollow (error);
                        });
                },
                parent, jobRegistryOf (*self));
            job->launch();
        },
        false);
}

void UserProfileBase::finishFollow (const juce::String& error)
{
    // On failure the state, button and count stay as they were.
    if (error.isNotEmpty())
    {
        showFailure (getTopLevelComponent(), juce::MessageBoxIconType::NoIcon, followFailedTitle, error, "OK");
        return;
    }
    // Flips the state, with an unknown one taken as not following: none and false become true,
    // true becomes false.
    userInfo.isFollowing = ! userInfo.isFollowing.has_value() || ! *userInfo.isFollowing;
    applyFollowState();
    // The count is adjusted here instead of being fetched again, and must follow the flip: 10
    // becomes 11 after a follow and 9 after an unfollow.
    userInfo.numFollowers += isFollowed() ? 1 : -1;
    followersButton.setButtonText (followersText (userInfo.numFollowers));
    followersButton.setTooltip (followersButton.getButtonText());
}

// Both popups share launchUserList; the flag selects followers when true and followed users when
// false.
void UserProfileBase::launchFollowersPopup() { launchUserList (true); }

void UserProfileBase::launchFolloweesPopup() { launchUserList (false); }

} // namespace Korvel
