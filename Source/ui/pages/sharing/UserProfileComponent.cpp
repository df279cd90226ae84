/*
 * Lays out the header of a user's page on a design grid 600 units wide and draws the picture
 * straight onto it, with everything else as child components. Width alone sets the scale, so paint
 * and resized derive the same s and the picture stays in line with the children.
 */
#include "ui/pages/sharing/UserProfileComponent.h"

#include "ui/look/EmbeddedFonts.h"

namespace Korvel
{

UserProfileComponent::UserProfileComponent (SwapnelUserInfo info, SwapnelMainComponent& main, SwapnelManager& sharing)
    : UserProfileBase (std::move (info), main, sharing)
{
    bioEditor.setMultiLine (true, true);
    bioEditor.setReadOnly (true);
    bioEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    bioEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    bioEditor.setText (juce::String::fromUTF8 (userInfo.bio.c_str()), false);
    addAndMakeVisible (bioEditor);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (followersButton);
    addAndMakeVisible (followingButton);
    addChildComponent (followButton);
    followButton.setVisible (offersFollow());
    if (badge != nullptr)
        addAndMakeVisible (*badge);
}

// Ends the wait while this is still a whole UserProfileComponent; bioEditor and then the base are
// destroyed once the body is done.
UserProfileComponent::~UserProfileComponent() { releaseProfileImageDownload(); }

void UserProfileComponent::paint (juce::Graphics& g)
{
    const float s = (float)getWidth() / (float)designWidth;
    drawProfileImage (g, { 57.0f * s, 41.0f * s, 110.0f * s, 110.0f * s });
}

void UserProfileComponent::resized()
{
    const float s = (float)getWidth() / (float)designWidth;
    nameLabel.setBounds (enclosing (s, 190, 40, 195, 23));
    followButton.setBounds (enclosing (s, 190, 152, 115, 27));
    followersButton.setBounds (enclosing (s, 310, 152, 115, 27));
    followingButton.setBounds (enclosing (s, 430, 152, 115, 27));
    bioEditor.setBounds (enclosing (s, 190, 75, 364, 65));
    const auto nameFont = EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 21.0f * s);
    nameLabel.setFont (nameFont);
    bioEditor.applyFontToAllText (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f * s));
    // 201 is 11 units right of the label's left edge at 190. The name's width is added after
    // scaling because it is already in pixels: at scale 1, an 80-pixel name puts the badge at x =
    // 281.
    if (badge != nullptr)
        badge->setTransformToFit (enclosing (s, 201, 44, 27, 16).translated (nameWidthIn (nameFont), 0).toFloat(),
                                  juce::RectanglePlacement::centred);
}

} // namespace Korvel
