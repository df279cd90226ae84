// The sidebar: its layout at two widths, the sections it opens and keeps, the search field
// driving every filter, the pack picture and the entries that act on the window.

#include "SidebarTestSupport.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/DesktopSeams.h"

namespace SidebarTesting
{
namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); y += 7)
        for (int x = 0; x < a.getWidth(); x += 7)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

class Sidebar : public SidebarTest
{
protected:
    Sidebar() { Korvel::setAnimationsFrozen (true); }
    ~Sidebar() override { Korvel::setAnimationsFrozen (false); }

    std::unique_ptr<SidebarComponent> open (int width = 182)
    {
        auto sidebar = std::make_unique<SidebarComponent> (processor, host, "Sidebar");
        sidebar->setSize (width, width * SidebarComponent::designHeight / SidebarComponent::designWidth);
        populate (sidebar->packList);
        return sidebar;
    }

    // The centre of a section's header, in sidebar coordinates.
    static juce::Point<float> headerOf (SidebarComponent& sidebar, int section)
    {
        const auto* holder = sidebar.concertina.getHolder (section);
        return (holder->getBounds().withHeight (8) + sidebar.concertina.getPosition()).getCentre().toFloat();
    }
};
} // namespace

TEST_F (Sidebar, LaysOutItsPartsAndScalesTheHeadersWithTheWidth)
{
    struct Case
    {
        int width, header;
    };
    for (const auto& c : { Case { 182, 32 }, Case { 136, 23 } })
    {
        auto sidebar = open (c.width);
        const double r = c.width / 182.0;
        ASSERT_EQ (sidebar->concertina.getNumPanels(), (int)SidebarComponent::numSections);
        for (int s = 0; s < SidebarComponent::spacerSection; ++s)
            EXPECT_EQ (sidebar->concertina.getSizes().entries[(size_t)s].minSize, c.header) << c.width << " " << s;
        EXPECT_EQ (sidebar->concertina.getSizes().entries.back().minSize, 1);
        EXPECT_EQ (sidebar->concertina.getY(), (int)std::lround (193 * r));
        EXPECT_NEAR (sidebar->searchField.getY(), 161 * r, 1.0);
        EXPECT_NEAR (sidebar->packImage.getBounds().getCentreX(), 92 * r, 1.0);
        EXPECT_EQ (sidebar->packImage.getBounds(), sidebar->packImageButton.getBounds());
        // Nothing open at first: the spacer takes the room below the headers.
        EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::spacerSection);
        const auto* spacer = sidebar->concertina.getHolder (SidebarComponent::spacerSection);
        EXPECT_EQ (spacer->getBottom(), sidebar->concertina.getHeight());
        EXPECT_EQ (spacer->getY(), 7 * c.header);
    }
}

TEST_F (Sidebar, HeaderClicksOpenOneSectionAndEntriesActOnTheWindow)
{
    auto sidebar = open();
    HeadlessWindow window (*sidebar);
    struct Step
    {
        int section, openAfter;
    };
    const Step steps[] = { { SidebarComponent::packsSection, SidebarComponent::packsSection },
                           { SidebarComponent::settingsSection, SidebarComponent::settingsSection },
                           { SidebarComponent::userTracesSection, SidebarComponent::userTracesSection },
                           { SidebarComponent::userTracesSection, SidebarComponent::spacerSection } };
    for (const auto& step : steps)
    {
        window.wait (600);
        window.click (headerOf (*sidebar, step.section));
        EXPECT_EQ (sidebar->getOpenSection(), step.openAfter) << step.section;
        int open = 0;
        for (int s = 0; s < sidebar->concertina.getNumPanels(); ++s)
            open += sidebar->concertina.getPanel (s)->getHeight() > 0 ? 1 : 0;
        EXPECT_EQ (open, 1);
    }
    for (int section : { (int)SidebarComponent::tracerSection, (int)SidebarComponent::swapnelSection,
                         (int)SidebarComponent::updateSection })
    {
        window.wait (600);
        window.click (headerOf (*sidebar, section));
    }
    EXPECT_EQ (host.tracerShows, 1);
    EXPECT_EQ (host.sharingShows, 1);
    EXPECT_EQ (host.updateShows, 1);
    EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::spacerSection);
}

TEST_F (Sidebar, ReopensTheSectionAndSearchItClosedWith)
{
    {
        auto sidebar = open();
        sidebar->openSection (SidebarComponent::settingsSection, false);
        sidebar->searchField.setText ("li", false);
    }
    EXPECT_EQ ((int)processor.editorViewValues[View::sidebarSection], (int)SidebarComponent::settingsSection);
    {
        auto sidebar = open();
        EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::settingsSection);
        EXPECT_EQ (sidebar->searchField.getText(), "li");
        EXPECT_EQ (sidebar->packList.searchText, "li");
        EXPECT_EQ (sidebar->userPresetsManager.treeView.getFilterText(), "li");
        EXPECT_EQ (sidebar->tracesManager.treeView.getFilterText(), "li");
        EXPECT_EQ (rowNames (sidebar->packList), juce::StringArray ("Lima"));
        sidebar->openSection (SidebarComponent::settingsSection, false); // closed again
    }
    EXPECT_EQ ((int)processor.editorViewValues[View::sidebarSection], (int)SidebarComponent::spacerSection);
    for (int saved : { -1, 99 })
    {
        processor.editorViewValues[View::sidebarSection] = saved;
        auto sidebar = open();
        EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::spacerSection) << saved;
    }
}

TEST_F (Sidebar, TypingFiltersEverythingAndOpensPacksOnlyWhenNothingIsOpen)
{
    auto sidebar = open();
    HeadlessWindow window (*sidebar);
    window.click (sidebar->searchField.getBounds().getCentre().toFloat());
    ASSERT_TRUE (sidebar->searchField.hasKeyboardFocus (true));
    window.type ("o");
    Korvel::Testing::pumpPendingMessages(); // the field tells of its change later
    EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::packsSection);
    // Every artist is "Artist of ...": all packs, and no "All packs" row.
    EXPECT_EQ (rowNames (sidebar->packList).joinIntoString ("|"), "Korvel Pell Core|Alpha|Bravo|Hotel|Lima|Mike");

    sidebar->openSection (SidebarComponent::userPresetsSection, false);
    window.type ("te");
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (sidebar->getOpenSection(), (int)SidebarComponent::userPresetsSection);
    EXPECT_EQ (rowNames (sidebar->packList), juce::StringArray ("Hotel"));
    EXPECT_EQ (sidebar->userPresetsManager.treeView.getFilterText(), "ote");
    EXPECT_EQ (sidebar->tracesManager.treeView.getFilterText(), "ote");

    // Return only lets go of the focus.
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FALSE (sidebar->searchField.hasKeyboardFocus (true));
    EXPECT_EQ (sidebar->searchField.getText(), "ote");

    // Escape clears every filter and lets go too.
    window.click (sidebar->searchField.getBounds().getCentre().toFloat());
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (sidebar->searchField.getText(), "");
    EXPECT_EQ (sidebar->packList.searchText, "");
    EXPECT_EQ (sidebar->tracesManager.treeView.getFilterText(), "");
    EXPECT_EQ (rowNames (sidebar->packList)[0], "All packs");
    EXPECT_FALSE (sidebar->searchField.hasKeyboardFocus (true));
}

TEST_F (Sidebar, ThePictureFollowsThePackOrTheTracedAmpAndItsClick)
{
    const auto defaultPack = KorvelResourceLoader::getImage ("DefaultPack.jpg");
    const auto tracerAmp = KorvelResourceLoader::getImage ("TracerAmpImage.png");
    ASSERT_TRUE (defaultPack.isValid() && tracerAmp.isValid());
    auto sidebar = open();
    // The window asks for a pack's picture; the library decodes it on its own thread.
    waitForPictures();
    ASSERT_EQ (library->getReference (2).pictureState.load(), KorvelProfilesManager::pictureRead);
    struct Case
    {
        const char* ampType;
        const char* pack;
        juce::Image expected;
    };
    const Case cases[] = {
        { "KorvelAmp", "Bravo", library->getReference (2).picture },
        { "KorvelAmp", "Mike", defaultPack }, // its picture file is unreadable
        { "KorvelAmp", "No Such Pack", defaultPack },
        { "TracerAmp", "Bravo", tracerAmp },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (processor.setMetadataValue ("AmpType", Tavrin::String (c.ampType)).wasOk());
        ASSERT_TRUE (processor.setMetadataValue ("ProfilePack", Tavrin::String (c.pack)).wasOk());
        sidebar->onSlowTimerTick();
        EXPECT_TRUE (sameImage (sidebar->packImage.getImage(), c.expected)) << c.ampType << " " << c.pack;
    }
    // The click flips between the own picture and the default one.
    sidebar->packImageButton.triggerClick();
    Korvel::Testing::pumpPendingMessages();
    EXPECT_TRUE (sameImage (sidebar->packImage.getImage(), defaultPack));
    EXPECT_FALSE (processor.getSessionMetadataValue ("ShowProfilePackImage").getBool (true));
    sidebar->packImageButton.triggerClick();
    Korvel::Testing::pumpPendingMessages();
    EXPECT_TRUE (sameImage (sidebar->packImage.getImage(), tracerAmp));
}

TEST_F (Sidebar, TheUserTracesRegisterOnce)
{
    auto sidebar = open();
    ASSERT_TRUE (processor.userTracesPending);
    sidebar->registerUserTraces();
    EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return ! processor.userTracesPending; }, 5000));
    sidebar->registerUserTraces();
    EXPECT_EQ (sidebar->registrations, 1);
}

} // namespace SidebarTesting
