// The profile base against the stand-in: the picture cache (what is fetched, kept and shown),
// the badge, and the follow action with its texts and failures.

#include "UserProfileTestSupport.h"
#include "StandinPictures.h"
#include "ui/pages/sharing/UserProfileComponent.h"

namespace ProfileTesting
{
namespace
{
using Korvel::UserProfileComponent;
using Korvel::UserProfilePictureCache;

class HeaderTest : public ProfileTest
{
protected:
    std::unique_ptr<UserProfileComponent> header (const Korvel::SwapnelUserInfo& user)
    {
        auto view = std::make_unique<UserProfileComponent> (user, *mainPage, *manager);
        view->setBounds (0, 0, 600, 200);
        frame.addAndMakeVisible (*view);
        return view;
    }
    bool pictureShown (UserProfileComponent& view)
    {
        return Korvel::Testing::pumpMessagesUntil ([&] { return view.isProfileImageReady(); }, 20000);
    }
    static bool hasPicture (UserProfileComponent& view)
    {
        // The circle's middle is the picture's, or the fallback drawing's grey on 0xff222222.
        juce::Image image (juce::Image::ARGB, 600, 200, true);
        juce::Graphics g (image);
        view.paint (g);
        return image.getPixelAt (112, 96) != juce::Colour (0xff222222)
               && image.getPixelAt (112, 60) != juce::Colour (0xff222222);
    }
    // A text button of the view by name ("FollowButton") or by the end of its name.
    static juce::TextButton& button (juce::Component& view, const juce::String& name)
    {
        for (auto* child : view.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getName().endsWith (name))
                return *b;
        throw std::runtime_error ("no button " + name.toStdString());
    }
    int storageRequests() const { return requestsTo ("/storage/"); }
    static int cacheFiles()
    {
        return UserProfilePictureCache::getFolder().getNumberOfChildFiles (juce::File::findFiles
                                                                           | juce::File::ignoreHiddenFiles);
    }
    static int allCacheEntries()
    {
        return UserProfilePictureCache::getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }
};

// Decoding: the formats the service's pictures come in, and what is refused before a decoder
// could allocate for it.
TEST (UserProfilePictures, DecodesPngJpegAndGifAndCapsLargePictures)
{
    Korvel::Testing::HeadlessGui gui;
    const auto png = KorvelStandin::makeAvatarPng (10, 200, 30);
    const auto jpeg = KorvelStandin::makeAvatarJpeg (200, 40, 40);
    const auto gif = KorvelStandin::makeAvatarGif (30, 60, 220);
    const auto large = KorvelStandin::makeAvatarJpeg (120, 90, 200, 4000, 3000);
    std::string hugeGif = gif;
    hugeGif[24] = hugeGif[25] = hugeGif[26] = hugeGif[27] = (char)0xff; // the descriptor's sides: 65535
    struct Case
    {
        const char* what;
        std::string bytes;
        int width, height;
    } cases[] = {
        { "png", png, 8, 8 },
        { "jpeg", jpeg, 8, 8 },
        { "gif", gif, 8, 8 },
        { "4000 x 3000 capped at 1024", large, 1024, 768 },
        { "truncated png", png.substr (0, png.size() / 2), 0, 0 },
        { "text", "<html>not found</html>", 0, 0 },
        { "empty", "", 0, 0 },
        { "gif of 65535 x 65535", hugeGif, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = UserProfilePictureCache::decode (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
    const auto decoded = UserProfilePictureCache::decode (jpeg.data(), jpeg.size());
    const auto colour = decoded.getPixelAt (4, 4);
    EXPECT_NEAR (colour.getRed(), 200, 3);
    EXPECT_NEAR (colour.getGreen(), 40, 3);
    EXPECT_EQ (UserProfilePictureCache::decode (gif.data(), gif.size()).getPixelAt (1, 1), juce::Colour (30, 60, 220));
}

// Each kind of picture a follower of "crowd" has: what reaches the storage, what is kept in the
// cache and whether a picture is drawn. A second view of the same user sends no request.
TEST_F (HeaderTest, APictureIsKeptOnlyAfterAReplyThatDecodes)
{
    const auto fans = followersOf ("crowd");
    ASSERT_EQ (fans.size(), 50u);
    struct Case
    {
        const char* what;
        int index; // into the followers, whose pictures cycle by their number
        bool picture;
    } cases[] = {
        { "jpeg", 0, true }, { "gif", 1, true },   { "truncated png", 2, false },
        { "404", 3, false }, { "none", 4, false }, { "png", 5, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto& fan = fans[(size_t)c.index];
        service->clearRequests();
        const int filesBefore = cacheFiles();
        {
            auto view = header (fan);
            ASSERT_TRUE (pictureShown (*view));
            EXPECT_EQ (hasPicture (*view), c.picture);
        }
        settle();
        EXPECT_EQ (storageRequests(), fan.image.empty() ? 0 : 1);
        EXPECT_EQ (cacheFiles(), filesBefore + (c.picture ? 1 : 0));
        EXPECT_EQ (cacheFiles(), allCacheEntries()) << "a temporary file was left";

        service->clearRequests();
        auto again = header (fan);
        ASSERT_TRUE (pictureShown (*again));
        EXPECT_EQ (hasPicture (*again), c.picture);
        EXPECT_EQ (storageRequests(), c.picture || fan.image.empty() ? 0 : 1);
    }
}

// A download answered 200 with bytes that are no picture is not kept; an address outside the
// service's storage rules is never asked for.
TEST_F (HeaderTest, APoisonedOrRefusedPictureLeavesNoFile)
{
    auto user = record ("dozen");
    ASSERT_FALSE (user.imageUrl.empty());
    service->addFault (fault ("GET", "/storage/*", KorvelStandin::Fault::Kind::notJson, 200));
    {
        auto view = header (user);
        ASSERT_TRUE (pictureShown (*view));
        EXPECT_FALSE (hasPicture (*view));
    }
    settle();
    EXPECT_EQ (storageRequests(), 1);
    EXPECT_EQ (allCacheEntries(), 0);

    service->clearFaults();
    service->clearRequests();
    user.imageUrl = "http://192.0.2.1/storage/avatars/dozen.png";
    auto refused = header (user);
    ASSERT_TRUE (pictureShown (*refused));
    EXPECT_FALSE (hasPicture (*refused));
    EXPECT_EQ (service->requests().size(), 0u);
    EXPECT_EQ (allCacheEntries(), 0);
}

// The cache is the user's own folder, one file per address, holding the bytes as served.
TEST_F (HeaderTest, TheCacheLivesInTheUsersFolderKeyedByAddress)
{
    const auto user = record ("dozen");
    auto view = header (user);
    ASSERT_TRUE (pictureShown (*view));
    settle();
    const auto file = UserProfilePictureCache::fileFor (juce::String (user.imageUrl));
    ASSERT_TRUE (file.existsAsFile());
    const auto documents = juce::File (juce::String::fromUTF8 (
        Tavrin::File::getSpecialLocation (Tavrin::File::userDocumentsDirectory).getFullPathName().toRawUTF8()));
    EXPECT_TRUE (file.isAChildOf (documents));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "img_cache");
    EXPECT_NE (UserProfilePictureCache::fileFor ("http://127.0.0.1:1/a/../b"), UserProfilePictureCache::fileFor ("x"));
    EXPECT_TRUE (
        UserProfilePictureCache::fileFor ("../../etc/passwd").isAChildOf (UserProfilePictureCache::getFolder()));
    juce::MemoryBlock stored;
    file.loadFileAsData (stored);
    EXPECT_EQ (stored.toString().substring (1, 4), "PNG");
}

// The badge for every type but "regular", written exactly so.
TEST_F (HeaderTest, OnlyRegularUsersGoWithoutTheBadge)
{
    for (const auto& [type, badged] : std::vector<std::pair<std::string, bool>> {
             { "regular", false }, { "Regular", true }, { "", true }, { "pro", true } })
    {
        SCOPED_TRACE (type);
        Korvel::SwapnelUserInfo user;
        user.name = "quiet_one";
        user.userType = type;
        auto view = header (user);
        bool found = false;
        for (auto* child : view->getChildren())
            found = found || dynamic_cast<juce::Drawable*> (child) != nullptr;
        EXPECT_EQ (found, badged);
    }
}

// Follow and unfollow through the follow button: one request of the escaped name, the texts and
// the count; a failure changes nothing and says why.
TEST_F (HeaderTest, FollowAndUnfollowSendTheEscapedNameAndMoveTheCount)
{
    auto fans = followersOf ("dozen");
    auto fan = std::find_if (fans.begin(), fans.end(),
                             [] (const Korvel::SwapnelUserInfo& u) { return u.name == "a b/\xc3\xbc"; });
    ASSERT_NE (fan, fans.end());
    auto view = header (*fan);
    auto& follow = button (*view, "FollowButton");
    ASSERT_EQ (follow.getButtonText(), "Follow");
    ASSERT_EQ (button (*view, " Followers").getButtonText(), "0 Followers");

    service->clearRequests();
    click (follow);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return follow.getButtonText() == "Following"; }, 15000));
    EXPECT_TRUE (follow.getToggleState());
    EXPECT_EQ (button (*view, " Followers").getButtonText(), "1 Follower");
    EXPECT_EQ (button (*view, " Following").getButtonText(), "2 Following");
    click (follow);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return follow.getButtonText() == "Follow"; }, 15000));
    EXPECT_EQ (button (*view, " Followers").getButtonText(), "0 Followers");
    EXPECT_EQ (requestLines(), (std::vector<std::string> { "POST /v1/user_actions/follow/a%20b%2F%C3%BC",
                                                           "DELETE /v1/user_actions/follow/a%20b%2F%C3%BC" }));

    // Shown as followed with no followers, an unfollow counts below zero.
    Korvel::SwapnelUserInfo quiet = record ("quiet_one");
    quiet.isFollowing = true;
    auto second = header (quiet);
    click (button (*second, "FollowButton"));
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return button (*second, " Followers").getButtonText() == "-1 Followers"; }, 15000));

    // A refused request leaves the view as it was.
    service->addFault (fault ("POST", "/v1/user_actions/follow/*", KorvelStandin::Fault::Kind::status, 500));
    click (follow);
    ASSERT_TRUE (waitForAlert (Korvel::UserProfileBase::followFailedTitle));
    auto* alert = alertTitled (Korvel::UserProfileBase::followFailedTitle);
    EXPECT_EQ (messageOf (*alert), Korvel::SwapnelClient::serverErrorText);
    EXPECT_EQ (follow.getButtonText(), "Follow");
    EXPECT_EQ (button (*view, " Followers").getButtonText(), "0 Followers");
    EXPECT_TRUE (alert->isCurrentlyModal());
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (alertTitled (Korvel::UserProfileBase::followFailedTitle), nullptr);
}

// A view that goes while its request or its picture is under way: the outcome finds nothing.
TEST_F (HeaderTest, AViewDestroyedMidRequestIsLeftAlone)
{
    delay ("POST", "/v1/user_actions/follow/dozen", 300);
    delay ("GET", "/storage/*", 300);
    {
        auto view = header (record ("dozen"));
        click (button (*view, "FollowButton"));
    }
    Korvel::Testing::pumpMessages (600);
    settle();
    EXPECT_EQ (alertTitled (Korvel::UserProfileBase::followFailedTitle), nullptr);
    EXPECT_EQ (requestsTo ("/v1/user_actions/follow/"), 1);
}
} // namespace
} // namespace ProfileTesting
