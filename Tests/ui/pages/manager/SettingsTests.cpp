// The settings page: its rows, the theme menu and what it writes, the user manual or the box
// saying it is missing, and the version line.

#include "SidebarTestSupport.h"

namespace SidebarTesting
{
namespace
{
class Settings : public SidebarTest
{
protected:
    std::vector<juce::File> opened;
    SettingsComponent::FileOpener previousOpener = SettingsComponent::fileOpener();

    Settings()
    {
        SettingsComponent::fileOpener() = [this] (const juce::File& f, std::function<void()>)
        {
            opened.push_back (f);
            return true;
        };
    }
    ~Settings() override { SettingsComponent::fileOpener() = previousOpener; }
};
} // namespace

TEST_F (Settings, RowsScaleWithTheWidthAndTheVersionNamesTheBuild)
{
    SettingsComponent page (processor, "SettingsComponent");
    EXPECT_EQ (page.rows, juce::StringArray ({ "Appearance", "User Manual" }));
    EXPECT_EQ (page.getSlowTickDivisor(), 4);
    for (auto [width, row] : { std::pair { 182, 22 }, std::pair { 136, 16 } })
    {
        page.setSize (width, width * 341 / 182);
        EXPECT_EQ (page.settingsList.getRowHeight(), row) << width;
        EXPECT_NEAR (page.versionLabel.getBounds().getCentreY(), 321.0 * width / 182.0, 1.0);
    }
    EXPECT_EQ (page.versionLabel.getText(), juce::String ("Pell v2.0.1 ") + SettingsComponent::architecture());
#if defined(__x86_64__)
    EXPECT_EQ (juce::String (SettingsComponent::architecture()), "x86_64");
#endif
}

TEST_F (Settings, AppearanceOffersBothThemesWithTheCurrentTickedAndWritesTheChoice)
{
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Tavrin::String ("Dark")).wasOk());
    SettingsComponent page (processor, "SettingsComponent");
    page.setSize (182, 341);
    HeadlessWindow window (page);

    seams.answerMenuWith (1);
    window.click ({ 40.0f, 11.0f });
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    const auto items = seams.menus()[0].items();
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Light");
    EXPECT_FALSE (items[0].ticked);
    EXPECT_EQ (items[1].text, "Dark");
    EXPECT_TRUE (items[1].ticked);
    // Just right of the page, one row above the clicked one.
    EXPECT_EQ (page.themeMenu.getBounds(), juce::Rectangle<int> (182, -22, 45, 22));
    EXPECT_EQ (processor.getSessionMetadataValue ("GUITheme").toString(), Tavrin::String ("Light"));
    EXPECT_FALSE (KorvelLookAndFeel::getInstance().isDarkMode());

    // Dismissed: nothing changes. Below the rows: no menu at all.
    window.wait (600);
    window.click ({ 40.0f, 11.0f });
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (processor.getSessionMetadataValue ("GUITheme").toString(), Tavrin::String ("Light"));
    window.wait (600);
    window.click ({ 40.0f, 200.0f });
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (seams.menus().size(), 2u);
}

TEST_F (Settings, TheManualOpensWhenInstalledAndAMissingOneSaysSoEachTime)
{
    SettingsComponent page (processor, "SettingsComponent");
    page.setSize (182, 341);
    const juce::File manual = SettingsComponent::manualFile();
    EXPECT_TRUE (manual.getFullPathName().endsWith ("/Zelv/Korvel Pell/Manual/Zelv Korvel Pell User Manual.pdf"));
    (void)manual.deleteFile();

    for (int i = 0; i < 2; ++i)
        page.onRowClicked (1);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 2u);
    EXPECT_EQ (seams.boxes()[1].options.getTitle(), "Error");
    EXPECT_EQ (seams.boxes()[1].options.getMessage(), "Manual not found - please reinstall the application");
    EXPECT_EQ (seams.boxes()[1].options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (opened.empty());

    ASSERT_TRUE (manual.getParentDirectory().createDirectory());
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    page.onRowClicked (1);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], manual);

    // A viewer that refuses it gives the box too.
    SettingsComponent::fileOpener() = [] (const juce::File&, std::function<void()>) { return false; };
    page.onRowClicked (1);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (seams.boxes().size(), 3u);
    (void)manual.deleteFile();
}

// Through the desktop's opener: the installed manual goes to it; with no opener on the desktop
// the box says so and where the manual is, inside the window.
TEST_F (Settings, WithNoOpenerTheBoxSaysWhereTheManualIs)
{
    SettingsComponent::fileOpener() = previousOpener;
    SettingsComponent page (processor, "SettingsComponent");
    page.setSize (182, 341);
    const juce::File manual = SettingsComponent::manualFile();
    ASSERT_TRUE (manual.getParentDirectory().createDirectory());
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));

    page.onRowClicked (1);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.openedAddresses().size(), 1);
    EXPECT_EQ (juce::URL (seams.openedAddresses()[0]).getLocalFile(), manual);
    EXPECT_TRUE (seams.boxes().empty());

    // No opener, and one that starts and then fails (no viewer for PDFs): the same box.
    for (const bool starts : { false, true })
    {
        SCOPED_TRACE (starts ? "fails" : "none");
        seams.setOpenerAvailable (starts);
        seams.setOpenerFails (starts);
        const size_t before = seams.boxes().size();
        page.onRowClicked (1);
        Korvel::Testing::pumpPendingMessages();
        ASSERT_EQ (seams.boxes().size(), before + 1);
        const auto& box = seams.boxes().back().options;
        EXPECT_EQ (box.getTitle(), "Error");
        EXPECT_EQ (box.getMessage(), "The user manual could not be opened: no program here opens it. It is at\n"
                                         + manual.getFullPathName());
        EXPECT_EQ (box.getAssociatedComponent(), page.getTopLevelComponent());
    }
    (void)manual.deleteFile();
}

} // namespace SidebarTesting
