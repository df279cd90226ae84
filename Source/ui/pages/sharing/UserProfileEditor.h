#pragma once

// The editor of the signed-in user's own profile (410 x 441 design units), shown in the "Edit
// Profile" pop-up: the picture with its "Change" button, the name, the description and the
// two count buttons. A chosen picture is decoded, cropped to its centred square and made into
// the 220 x 220 JPEG the service receives, all on a picture worker; saveChanges sends what
// changed as one multipart POST. Message thread.

#include <optional>

#include "ui/pages/sharing/UserProfileBase.h"

namespace Korvel
{

class UserProfileEditor final : public UserProfileBase
{
public:
    static constexpr int designWidth = 410;
    static constexpr int designHeight = 441;
    static constexpr int uploadSide = 220;
    static constexpr const char* chooserTitle = "Choose Profile Image";
    static constexpr const char* chooserPatterns = "*.png;*.jpg;*.jpeg";

    UserProfileEditor (SwapnelUserInfo userInfo, SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    ~UserProfileEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The "Change" button's action: the picture chooser through the desktop seams.
    void choosePicture();
    // A chosen file: decoded on a picture worker; nothing changes when it is no picture.
    void useImageFile (const juce::File& file);
    // The "OK" of the pop-up: sends the changed description and picture, or nothing.
    void saveChanges();

    bool hasUnsavedChanges() const noexcept { return imageChanged || bioChanged; }
    // A chosen file is being decoded.
    bool isDecodingPicture() const noexcept { return decoding > 0; }

    // The centred square of the picture and its upload: for the worker and the tests.
    struct ChosenPicture
    {
        juce::Image square;       // capped for drawing
        juce::MemoryBlock upload; // the JPEG of the square at 220 x 220
    };
    static std::optional<ChosenPicture> preparePicture (const juce::Image& decoded);

    juce::Label descriptionLabel { "Description", "Description" };
    juce::TextButton changeImageButton { "Change" };
    juce::TextEditor bioEditor { "User Bio" };
    bool imageChanged = false;
    bool bioChanged = false;

private:
    void pictureReady (ChosenPicture picture);

    juce::MemoryBlock uploadPicture;
    int decoding = 0;
};

} // namespace Korvel
