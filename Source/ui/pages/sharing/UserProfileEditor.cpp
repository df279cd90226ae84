/*
 * Shows the signed-in user's profile for editing and sends back only what was changed. Typing sets
 * bioChanged; a chosen file goes to a picture worker, and its result returns to the message
 * thread, where it fills uploadPicture, replaces the shown picture and sets imageChanged.
 * saveChanges reads these flags, copies what it needs out of the editor, and leaves the rest to a
 * sign-in callback and an upload job that can outlive the editor. After a successful upload the
 * job fetches the record again and passes it to the page.
 */
#include "ui/pages/sharing/UserProfileEditor.h"

#include "core/io/OutsideFile.h"
#include "library/PictureDecoder.h"
#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"

namespace Korvel
{

UserProfileEditor::UserProfileEditor (SwapnelUserInfo info, SwapnelMainComponent& main, SwapnelManager& sharing)
    : UserProfileBase (std::move (info), main, sharing)
{
    changeImageButton.setTooltip ("Change");
    descriptionLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setJustificationType (juce::Justification::centred);
    bioEditor.setMultiLine (true, true);
    bioEditor.setReturnKeyStartsNewLine (true);
    bioEditor.setText (juce::String::fromUTF8 (userInfo.bio.c_str()), false);
    // Attached after setText, which is also told not to notify, so filling in the stored
    // description does not count as a change.
    bioEditor.onTextChange = [this] { bioChanged = true; };
    bioEditor.setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());
    changeImageButton.onClick = [this] { choosePicture(); };

    addAndMakeVisible (bioEditor);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (followersButton);
    addAndMakeVisible (followingButton);
    addAndMakeVisible (changeImageButton);
    addAndMakeVisible (descriptionLabel);
    if (badge != nullptr)
        addAndMakeVisible (*badge);
    // Comes last because it triggers resized, which places the children and reads badge.
    setSize (designWidth, designHeight);
}

UserProfileEditor::~UserProfileEditor()
{
    releaseProfileImageDownload();
    // The look-and-feel is a shared instance, so the editor lets go of it before being destroyed.
    bioEditor.setLookAndFeel (nullptr);
}

void UserProfileEditor::paint (juce::Graphics& g)
{
    const float s = (float)getWidth() / (float)designWidth;
    drawProfileImage (g, { 150.0f * s, 5.0f * s, 110.0f * s, 110.0f * s });
}

void UserProfileEditor::resized()
{
    const float s = (float)getWidth() / (float)designWidth;
    // Without a badge the 200-unit label is centred in the 410 units (105 + 100 = 205); with one
    // it moves 11 units left to make room on the right.
    const float x0 = badge != nullptr ? 94.0f : 105.0f;
    nameLabel.setBounds (enclosing (s, x0, 181, 200, 23));
    changeImageButton.setBounds (enclosing (s, 165, 125, 80, 32));
    descriptionLabel.setBounds (enclosing (s, 5, 216, 130, 23));
    bioEditor.setBounds (enclosing (s, 5, 244, 400, 150));
    followersButton.setBounds (enclosing (s, 5, 404, 130, 27));
    followingButton.setBounds (enclosing (s, 140, 404, 130, 27));
    const auto nameFont = EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 21.0f * s);
    const auto textFont = EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f * s);
    nameLabel.setFont (nameFont);
    descriptionLabel.setFont (textFont);
    bioEditor.applyFontToAllText (textFont);
    if (badge != nullptr)
    {
        const auto label = nameLabel.getBounds();
        // The name is centred in its label, so its right end is the label's middle plus half the
        // name's width. At scale 1, a label at 94 and an 80-pixel name give 194 + 40 + 6 = 240 for
        // the badge's left edge.
        const float left = (float)(label.getX() + label.getWidth() / 2 + nameWidthIn (nameFont) / 2) + 6.0f * s;
        badge->setTransformToFit (
            juce::Rectangle<float> (left, 185.0f * s, 27.0f * s, 16.0f * s).getSmallestIntegerContainer().toFloat(),
            juce::RectanglePlacement::centred);
    }
}

void UserProfileEditor::choosePicture()
{
    FileChooserRequest request;
    request.title = chooserTitle;
    request.initialLocation = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    request.patterns = chooserPatterns;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<UserProfileEditor> self (this);
    desktopSeams().chooseFiles (request,
                                [self] (const juce::Array<juce::File>& files)
                                {
                                    // The chooser may answer after the pop-up has closed; an empty
                                    // list leaves the picture as it is.
                                    if (self != nullptr && ! files.isEmpty())
                                        self->useImageFile (files.getFirst());
                                });
}

void UserProfileEditor::useImageFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    // A count rather than a flag: with two files under way it goes to 2, and isDecodingPicture
    // stays true until both are back. It needs no lock because it is changed on the message thread
    // only.
    ++decoding;
    juce::Component::SafePointer<UserProfileEditor> self (this);
    const std::string path = file.getFullPathName().toStdString();
    UserProfilePictureCache::runOnWorker (
        [self, path]
        {
            std::vector<char> bytes;
            std::optional<ChosenPicture> picture;
            // A file that cannot be read within the size limit, or does not decode, leaves picture
            // empty. The result is posted all the same, so that the count comes down again.
            if (Tavrin::OutsideFile::read (path.c_str(), UserProfilePictureCache::maxFileBytes * 4, bytes))
                picture = preparePicture (UserProfilePictureCache::decode (bytes.data(), bytes.size(), false));
            auto shared = std::make_shared<std::optional<ChosenPicture>> (std::move (picture));
            juce::MessageManager::callAsync (
                [self, shared]
                {
                    if (self == nullptr)
                        return;
                    --self->decoding;
                    if (shared->has_value())
                        self->pictureReady (std::move (**shared));
                });
        });
}

// Touches no member of the editor, so it can run on a worker. An invalid image or a failed JPEG
// write gives nullopt, and the editor then keeps its current picture.
std::optional<UserProfileEditor::ChosenPicture> UserProfileEditor::preparePicture (const juce::Image& decoded)
{
    if (! decoded.isValid())
        return std::nullopt;
    // The clipped image still refers to the decoded picture's pixels. That is why createCopy is
    // used below: the kept square must not hold the whole picture in memory.
    const auto square =
        decoded.getClippedImage (UserProfilePictureCache::centredSquare (decoded.getWidth(), decoded.getHeight()));
    ChosenPicture picture;
    const auto upload =
        CachedResampledImage::create (square)->getResampled (square.getBounds(), uploadSide, uploadSide);
    juce::MemoryOutputStream out (picture.upload, false);
    juce::JPEGImageFormat jpeg;
    if (! upload.isValid() || ! jpeg.writeImageToStream (upload, out))
        return std::nullopt;
    // The stream may have grown the block beyond what was written; flushing trims it to the JPEG's
    // exact size before it is handed on.
    out.flush();
    picture.square = UserProfilePictureCache::capped (square.createCopy());
    return picture;
}

// Upload and preview are replaced together, so the picture on show is the one saveChanges would
// send.
void UserProfileEditor::pictureReady (ChosenPicture picture)
{
    uploadPicture = std::move (picture.upload);
    setOwnProfileImage (picture.square);
    imageChanged = true;
}

void UserProfileEditor::saveChanges()
{
    // No value means "not edited", which differs from an emptied description: that one is sent as
    // an empty text.
    std::optional<juce::String> bio;
    if (bioChanged)
        bio = bioEditor.getText();
    std::shared_ptr<const juce::MemoryBlock> jpeg;
    if (imageChanged && profileImage != nullptr && profileImage->getSourceImage().isValid()
        && uploadPicture.getSize() > 0)
        jpeg = std::make_shared<const juce::MemoryBlock> (uploadPicture);
    if (! bio && jpeg == nullptr)
        return;

    // Everything the later steps need is gathered here, and neither lambda captures this, because
    // the pop-up and its editor may be gone before sign-in or upload ends.
    auto* top = getTopLevelComponent();
    juce::Component::SafePointer<juce::Component> window (top);
    juce::Component::SafePointer<SwapnelMainComponent> page (&mainComponent);
    auto client = std::make_shared<const SwapnelClient> (manager.getClient());
    auto* registry = jobRegistryOf (*this);
    manager.ensureUserIsLogged (
        *top,
        [window, page, client, bio, jpeg, registry]
        {
            if (window == nullptr)
                return;
            auto* job = new MyThreadWithProgressWindowSelfDestruct (
                "Uploading",
                [window, page, client, bio, jpeg]
                {
                    const juce::MemoryBlock empty;
                    std::vector<SwapnelClient::FormPart> parts;
                    if (bio)
                        parts.push_back (SwapnelClient::FormPart::field ("bio", *bio));
                    // This empty part goes into every request. A changed description alone gives
                    // bio and placeholder, a picture alone placeholder and profile_pic, and both
                    // give three parts.
                    parts.push_back (SwapnelClient::FormPart::file ("placeholder", "placeholder", empty));
                    if (jpeg != nullptr)
                        parts.push_back (SwapnelClient::FormPart::file ("profile_pic", "profile_pic", *jpeg));
                    const auto sent = client->performFormRequest (client->getConfig().userInfoUrl, parts);
                    if (sent.wasOk())
                    {
                        // The page's header shows what the service now holds, not the old text.
                        auto stored = std::make_shared<SwapnelClient::UserInfoResponse>();
                        // Runs on the worker after the upload succeeded. If this second fetch
                        // fails, no alert appears and the page is not told of a new record.
                        if (fetchOwnProfile (*client, *stored).isEmpty())
                            juce::MessageManager::callAsync (
                                [page, stored]
                                {
                                    if (page != nullptr)
                                        page->itemList.profileStored (stored->userInfo);
                                });
                        return;
                    }
                    const juce::String error = sent.getErrorMessage();
                    juce::MessageManager::callAsync (
                        [window, error] {
                            showFailure (window.getComponent(), juce::MessageBoxIconType::WarningIcon, "Error", error,
                                         "Close");
                        });
                },
                window.getComponent(), registry);
            job->launch();
        },
        true);
}

} // namespace Korvel
