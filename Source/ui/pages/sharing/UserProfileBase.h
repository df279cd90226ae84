#pragma once

// What every view of one sharing-service user shares: the header of a user's page, the own
// profile's editor and each row of a user list. It keeps its own copy of the user's record,
// makes the name label, the two count buttons, the follow button and (for users whose type is
// not "regular") the badge, fetches the round picture through the picture cache, and runs the
// follow action and the two user-list pop-ups. It adds, places and paints nothing itself: the
// derived views do, calling drawProfileImage from their paint. Message thread.

#include <atomic>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/BackgroundJobRegistry.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelRecords.h"
#include "ui/editor/widgets/CachedResampledImage.h"
#include "ui/pages/sharing/UserProfilePictureCache.h"

namespace Korvel
{
class SwapnelManager;
class SwapnelClient;
class SwapnelMainComponent;
using BackgroundJobRegistry = Tavrin::juce_ext::BackgroundJobRegistry;

class UserProfileBase : public juce::Component
{
public:
    UserProfileBase (SwapnelUserInfo userInfo, SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    // Derived views call releaseProfileImageDownload first in their own destructors.
    ~UserProfileBase() override;

    // The circle of the picture (or of the fallback drawing) inside area.
    void drawProfileImage (juce::Graphics& g, juce::Rectangle<float> area);

    // The follow button's action: follow or unfollow the user on the service.
    void performFollowOrUnfollow();
    // The count buttons' actions: the user's followers or followees in a pop-up list.
    void launchFollowersPopup();
    void launchFolloweesPopup();

    // True once the picture question is settled (cached, fetched, failed or nothing to fetch).
    bool isProfileImageReady() const noexcept { return profileImageReady.load(); }
    // Stops waiting for the fetch under way; its result is dropped.
    void releaseProfileImageDownload() noexcept;

    const SwapnelUserInfo& getUserInfo() const noexcept { return userInfo; }
    bool isFollowed() const noexcept { return userInfo.isFollowing.value_or (false); }
    // False for the signed-in user, whom the service refuses to let follow themselves.
    bool offersFollow() const;

    // The signed-in user's own record from the service (worker thread): the failure's text,
    // empty once the record is in response.
    static juce::String fetchOwnProfile (const SwapnelClient& client, SwapnelClient::UserInfoResponse& response);
    // The session's user name once the service told it (message thread); empty when it has not
    // yet, or told it for another session.
    static juce::String getOwnUserName();
    static void noteOwnUserName (const juce::String& name);
    // The own record's name (worker thread); empty when the service cannot tell.
    static juce::String fetchOwnUserName (const SwapnelClient& client);

    // "1 Follower", "<n> Followers", "<n> Following".
    static juce::String followersText (int count)
    {
        return juce::String (count) + (count == 1 ? " Follower" : " Followers");
    }
    static juce::String followingText (int count) { return juce::String (count) + " Following"; }

    static constexpr const char* followFailedTitle = "User Follow Action Failed";
    static constexpr const char* listFailedTitle = "User Following Data Action Failed";
    // The badge's black, drawn in this blue.
    static constexpr juce::uint32 badgeColour = 0xff2196f5;
    // The fallback drawing's share of the circle.
    static constexpr float fallbackShare = 52.0f / 101.0f;

    // The processor's job registry when the component sits in its window.
    static BackgroundJobRegistry* jobRegistryOf (juce::Component& component);

protected:
    // A design rectangle at scale s: the smallest integer rectangle holding it.
    static juce::Rectangle<int> enclosing (float s, float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (x * s, y * s, w * s, h * s).getSmallestIntegerContainer();
    }
    // The width of the user's name in that font, rounded up to whole pixels.
    int nameWidthIn (const juce::Font& font) const;
    // A failure alert over the window: no icon, the title, the text and one button.
    static void showFailure (juce::Component* parent, juce::MessageBoxIconType icon, const juce::String& title,
                             const juce::String& text, const juce::String& button);
    // A picture of the view's own (the editor's chosen picture) replaces the fetched one.
    void setOwnProfileImage (const juce::Image& image);

    SwapnelUserInfo userInfo;
    SwapnelMainComponent& mainComponent;
    SwapnelManager& manager;
    juce::Label nameLabel;
    juce::TextButton followersButton;
    juce::TextButton followingButton;
    juce::TextButton followButton;
    std::unique_ptr<CachedResampledImage> profileImage;
    std::unique_ptr<juce::Drawable> badge;
    std::shared_ptr<UserProfilePictureCache::Fetch> profileImageDownload;
    std::atomic<bool> profileImageReady { false };

private:
    void startProfileImage();
    void makeBadge();
    void applyFollowState();
    void finishFollow (const juce::String& error);
    void launchUserList (bool followers);

    std::unique_ptr<juce::Drawable> fallbackPicture; // loaded on first use

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserProfileBase)
    JUCE_DECLARE_NON_COPYABLE (UserProfileBase)
};

} // namespace Korvel
