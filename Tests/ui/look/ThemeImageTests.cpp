// The theme images: the entry follows the shared look's theme; a missing entry is a null image
// that the drawing skips.

#include <gtest/gtest.h>

#include "RecordingContext.h"
#include "support/ui/HeadlessGui.h"
#include "ui/look/KorvelLookAndFeel.h"

using Korvel::KorvelLookAndFeel;

TEST (ThemeImages, EntriesFollowTheThemeAndMissingOnesAreNull)
{
    Korvel::Testing::HeadlessGui gui;
    auto& look = KorvelLookAndFeel::getInstance();
    juce::Image (*const getters[])() = {
        &KorvelLookAndFeel::getKnobFooterImage,
        &KorvelLookAndFeel::getAmpCabViewSelectorButtonImage,
        &KorvelLookAndFeel::getEqViewSelectorButtonImage,
        &KorvelLookAndFeel::getFxViewSelectorButtonImage,
        &KorvelLookAndFeel::getStompsViewSelectorButtonImage,
        &KorvelLookAndFeel::getTunerButtonImage,
        &KorvelLookAndFeel::getMidiButtonImage,
        &KorvelLookAndFeel::getThreeWayToggleButtonImage,
    };
    const std::pair<const char*, const char*> themes[] = { { "Dark", "KnobFooterDarkMode.png" },
                                                           { "Light", "KnobFooterLightMode.png" },
                                                           { "dark", "KnobFooterLightMode.png" } };
    for (const auto& [theme, entry] : themes)
    {
        look.setTheme (theme);
        EXPECT_EQ (KorvelLookAndFeel::themeImageName ("KnobFooter"), juce::String (entry));
        // No archive is installed beside the test binary.
        for (auto* get : getters)
            EXPECT_TRUE (get().isNull()) << theme;
    }
    look.setTheme ("Dark");

    // An image button without its image draws nothing.
    juce::ImageButton button;
    button.setSize (40, 40);
    RecordingContext context ({ 0, 0, 40, 40 });
    {
        juce::Graphics g (context);
        look.drawImageButton (g, nullptr, 0, 0, 40, 40, juce::Colours::transparentBlack, 1.0f, button);
        juce::Image none;
        look.drawImageButton (g, &none, 0, 0, 40, 40, juce::Colours::red, 1.0f, button);
    }
    EXPECT_TRUE (context.fills.empty());
}
