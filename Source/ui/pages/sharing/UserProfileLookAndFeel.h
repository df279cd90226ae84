#pragma once

// The looks of the user profile views: text buttons as pills (corners 0.45 of the height, no
// outline), one for the whole view and one for the follow button alone. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"

namespace Korvel
{

// Corner size of a pill of that height.
inline float pillCornerSize (float height) noexcept { return 0.45f * height; }

class UserProfileLookAndFeel : public juce::LookAndFeel_V4, public Tavrin::Singleton<UserProfileLookAndFeel>
{
public:
    UserProfileLookAndFeel();

    // Saturation up with focus, down without; half alpha when disabled; a contrasting veil
    // when pressed (0.2) or hovered (0.05).
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // Plain, 0.6 of the button's height.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    // The background's colour for a button in that state.
    static juce::Colour backgroundFor (juce::Colour colour, bool focused, bool enabled, bool highlighted,
                                       bool down) noexcept;
};

class UserProfileFollowBtnLookAndFeel : public juce::LookAndFeel_V4,
                                        public Tavrin::Singleton<UserProfileFollowBtnLookAndFeel>
{
public:
    static constexpr juce::uint32 notFollowedColour = 0xffffffff;
    static constexpr juce::uint32 followedColour = 0xff222222;
    static constexpr juce::uint32 notFollowedTextColour = 0xff272727;
    static constexpr juce::uint32 followedTextColour = 0xffffffff;

    UserProfileFollowBtnLookAndFeel();

    // Half opacity when disabled, 0.85 when hovered; pressing changes nothing.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static juce::Colour backgroundFor (juce::Colour colour, bool enabled, bool highlighted) noexcept;
};

} // namespace Korvel
