// The looks' colour tables against the values written out by hand, by JUCE colour id number.

#include <gtest/gtest.h>

#include "support/ui/HeadlessGui.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

using Korvel::KorvelLookAndFeel;

namespace
{
struct ThemedId
{
    int id;
    juce::uint32 dark, light;
};

// The main look's 38 ids in both themes.
const ThemedId mainIds[] = {
    { 0x1005700, 0xff000000, 0xff000000 }, { 0x1001810, 0xffffffff, 0xffffffff }, { 0x1001800, 0xff161616, 0xff161616 },
    { 0x1001820, 0xff202020, 0xff202020 }, { 0x1000280, 0x00000000, 0x00000000 }, { 0x1002820, 0xffffffff, 0xffffffff },
    { 0x1002800, 0xff000000, 0xff000000 }, { 0x1003800, 0xffffffff, 0xff000000 }, { 0x1003810, 0xff2f2f2f, 0xffdddcdc },
    { 0x1003830, 0xff6f657b, 0xffaf9dc4 }, { 0x1000b00, 0x00000000, 0x00ffffff }, { 0x1000c00, 0xff959595, 0xff959595 },
    { 0x1000a00, 0xffffffff, 0xffffffff }, { 0x1000e00, 0xffffffff, 0xffffffff }, { 0x1000700, 0xff2f2f2f, 0xffdddcdc },
    { 0x1000900, 0xff6f657b, 0xffaf9dc4 }, { 0x1000600, 0xffffffff, 0xff000000 }, { 0x1000100, 0xffffffff, 0xffffffff },
    { 0x1000101, 0xffffffff, 0xffffffff }, { 0x1000103, 0xff000000, 0xff000000 }, { 0x1000102, 0xff000000, 0xff000000 },
    { 0x1001b00, 0xff000000, 0xff000000 }, { 0x1001c00, 0xffffffff, 0xffffffff }, { 0x1001c10, 0xff000000, 0xff000000 },
    { 0x1000200, 0x00000000, 0x00ffffff }, { 0x1000202, 0xff4c4c4c, 0xff4c4c4c }, { 0x1000400, 0xff959595, 0xff6b6b6b },
    { 0x1001200, 0xffffffff, 0xffffffff }, { 0x1001310, 0xffffffff, 0xffffffff }, { 0x1001300, 0xffc78bd5, 0xffc78bd5 },
    { 0x1001700, 0x00000000, 0x00000000 }, { 0x1001500, 0xe0000000, 0xe0000000 }, { 0x1001600, 0xe0000000, 0xe0000000 },
    { 0x1001400, 0xffffffff, 0xffffffff }, { 0x1001a00, 0xff43fe65, 0xff8216b1 }, { 0x1001900, 0x33ffffff, 0x33000000 },
    { 0x1000500, 0x00000000, 0x00000000 }, { 0x1000503, 0x802f2f2f, 0x80dddcdc },
};

// The panel look's 43 ids.
const std::pair<int, juce::uint32> panelIds[] = {
    { 0x1005700, 0xff272727 }, { 0x1001810, 0xffffffff }, { 0x1001800, 0xff272727 }, { 0x1001820, 0xff202020 },
    { 0x1000280, 0x00000000 }, { 0x1000281, 0xffffffff }, { 0x1002800, 0xff2f2f2f }, { 0x1002820, 0xffffffff },
    { 0x1000c00, 0xff959595 }, { 0x1000b00, 0xff2f2f2f }, { 0x1000d00, 0xffcbcbcb }, { 0x1000a00, 0xffffffff },
    { 0x1000e00, 0x80ffffff }, { 0x1000700, 0xff313131 }, { 0x1000900, 0xff747474 }, { 0x1000600, 0xffffffff },
    { 0x1000601, 0x80ffffff }, { 0x1000204, 0xffffffff }, { 0x1000100, 0xffffffff }, { 0x1000101, 0xffffffff },
    { 0x1000103, 0xff272727 }, { 0x1000102, 0xff272727 }, { 0x1006501, 0xffffffff }, { 0x1006502, 0xffffffff },
    { 0x1006503, 0x80ffffff }, { 0x1001200, 0xff959595 }, { 0x1001310, 0xff959595 }, { 0x1001300, 0xffffffff },
    { 0x1001700, 0xff959595 }, { 0x1001500, 0xff272727 }, { 0x1001600, 0xffffffff }, { 0x1001400, 0xffffffff },
    { 0x1001b00, 0xff232323 }, { 0x1001c00, 0xffffffff }, { 0x1001c10, 0xff202020 }, { 0x1000200, 0xff252525 },
    { 0x1000202, 0xff959595 }, { 0x1000206, 0xffffffff }, { 0x1000201, 0xffffffff }, { 0x1000203, 0xffffffff },
    { 0x1000400, 0xff959595 }, { 0x1001a00, 0xff43fe65 }, { 0x1001900, 0x33ffffff },
};

std::string hex (juce::uint32 v) { return juce::String::toHexString ((juce::int64)v).toStdString(); }

class LookColours : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    KorvelLookAndFeel& look = KorvelLookAndFeel::getInstance();
    void TearDown() override { look.setTheme ("Dark"); }
};
} // namespace

TEST_F (LookColours, MainLookInstallsEveryIdOfBothThemes)
{
    ASSERT_EQ (std::size (mainIds), 38u);
    for (const char* theme : { "Dark", "Light", "Dark" })
    {
        look.setTheme (theme);
        const bool dark = juce::String (theme) == "Dark";
        for (const auto& row : mainIds)
        {
            ASSERT_TRUE (look.isColourSpecified (row.id)) << hex ((juce::uint32)row.id);
            EXPECT_EQ (hex (look.findColour (row.id).getARGB()), hex (dark ? row.dark : row.light))
                << theme << " id " << hex ((juce::uint32)row.id);
        }
        EXPECT_EQ (look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
                   juce::Colour (0xff1f1f1f));
    }
    // Ids the look does not name keep JUCE's fourth look's values.
    const juce::LookAndFeel_V4 stock;
    EXPECT_EQ (look.findColour (juce::ToggleButton::tickColourId), stock.findColour (juce::ToggleButton::tickColourId));
}

TEST_F (LookColours, RolesFollowTheThemeAndForceDark)
{
    struct Role
    {
        const juce::Colour& (KorvelLookAndFeel::*getter) (bool) const;
        juce::uint32 dark, light;
    };
    const Role roles[] = {
        { &KorvelLookAndFeel::getTextColour, 0xffffffff, 0xff000000 },
        { &KorvelLookAndFeel::getOutlineColour, 0xff2f2f2f, 0xffdddcdc },
        { &KorvelLookAndFeel::getHighlightColour, 0xff6f657b, 0xffaf9dc4 },
        { &KorvelLookAndFeel::getTransparentColour, 0x00000000, 0x00ffffff },
        { &KorvelLookAndFeel::getSecondaryColour, 0xff959595, 0xff6b6b6b },
        { &KorvelLookAndFeel::getAccentColour, 0xff43fe65, 0xff8216b1 },
        { &KorvelLookAndFeel::getBackgroundColour, 0xff161616, 0xffb6b6b6 },
    };
    // Only the exact text "Dark" is dark.
    const std::pair<const char*, bool> names[] = {
        { "Dark", true }, { "dark", false }, { "", false }, { "Light", false }, { "Dark ", false }
    };
    for (const auto& [name, dark] : names)
    {
        look.setTheme (name);
        EXPECT_EQ (look.isDarkMode(), dark) << "'" << name << "'";
        EXPECT_EQ (look.getTheme(), juce::String (name));
        for (const auto& role : roles)
        {
            EXPECT_EQ (hex ((look.*role.getter) (false).getARGB()), hex (dark ? role.dark : role.light)) << name;
            EXPECT_EQ (hex ((look.*role.getter) (true).getARGB()), hex (role.dark)) << name;
        }
        EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), (look.*roles[0].getter) (false));
    }
    EXPECT_EQ (KorvelLookAndFeel::getBlackColour(), juce::Colour (0xff000000));
    EXPECT_EQ (KorvelLookAndFeel::getSoftAccentColour(), juce::Colour (0xffc78bd5));
    // The getters hand out the same constants every time.
    EXPECT_EQ (&look.getAccentColour (true), &look.getAccentColour (true));
}

TEST_F (LookColours, PanelLookHoldsItsFortyThreeIdsInEitherTheme)
{
    ASSERT_EQ (std::size (panelIds), 43u);
    for (const char* theme : { "Light", "Dark" })
    {
        look.setTheme (theme);
        // A fresh panel look: its progress colours come from the main look's dark scheme.
        const Korvel::PanelComponentsLookAndFeelImpl panel;
        for (const auto& [id, argb] : panelIds)
        {
            ASSERT_TRUE (panel.isColourSpecified (id)) << hex ((juce::uint32)id);
            EXPECT_EQ (hex (panel.findColour (id).getARGB()), hex (argb)) << theme << " id " << hex ((juce::uint32)id);
        }
    }
    auto& shared = Korvel::PanelComponentsLookAndFeel::getInstance();
    EXPECT_EQ (&shared, &Korvel::PanelComponentsLookAndFeel::getInstance());
    EXPECT_EQ (shared.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
               juce::Colours::black);
}

TEST_F (LookColours, ButtonLooksKeepTheirRowsWhateverTheTheme)
{
    look.setTheme ("Light");
    const juce::LookAndFeel_V4 base;
    const int ids[] = { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                        juce::ComboBox::outlineColourId, juce::TextButton::textColourOnId,
                        juce::TextButton::textColourOffId };
    auto row = [&] (const juce::LookAndFeel& l)
    {
        std::vector<std::string> out;
        for (int id : ids)
            out.push_back (hex (l.findColour (id).getARGB()));
        return out;
    };
    const auto d = [&] (int id) { return hex (base.findColour (id).getARGB()); };
    using V = std::vector<std::string>;
    EXPECT_EQ (row (Korvel::KorvelBoldTextButtonLookAndFeel::getInstance()),
               (V { "ffffffff", "ffffffff", "ff959595", "ff000000", "ff000000" }));
    const V black { "ff000000", d (ids[1]), d (ids[2]), d (ids[3]), d (ids[4]) };
    EXPECT_EQ (row (Korvel::KorvelAltTextButtonLookAndFeel::getInstance()), black);
    EXPECT_EQ (row (Korvel::KorvelBoldAltTextButtonLookAndFeel::getInstance()), black);
    EXPECT_EQ (row (Korvel::KorvelAltLargeTextButtonLookAndFeel::getInstance()), black);
    EXPECT_EQ (row (Korvel::KorvelAltToggleButtonLookAndFeel::getInstance()),
               (V { d (ids[0]), d (ids[1]), d (ids[2]), d (ids[3]), d (ids[4]) }));
    look.setTheme ("Dark");
    EXPECT_EQ (row (Korvel::KorvelBoldTextButtonLookAndFeel::getInstance())[0], "ffffffff");
}
