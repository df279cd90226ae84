// The stomps page: its board's layout, its ticks, and the board in the window's viewport as
// snapshots at its top and bottom.

#include "PedalsTestSupport.h"

#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
using namespace PedalsTesting;
using Korvel::Testing::compareImages;
using Korvel::Testing::matchesReference;
using Korvel::Testing::renderSnapshot;
using Korvel::Testing::SnapshotRequest;
using Tavrin::Variant;

class StompsPage : public PedalsTest
{
protected:
    StompsComponent page { processor, "StompsView" };
};

// Faces sit on their design points times the page's width ratio, at their own sizes times it.
TEST_F (StompsPage, FacesSitOnTheBoardsGrid)
{
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 980, 1236));
    EXPECT_TRUE (page.isOpaque());
    struct Place
    {
        juce::Component* face;
        juce::Point<int> at1, at11;
    };
    const Place places[] = {
        { &page.compressor, { 122, 154 }, { 134, 169 } },   { &page.wah, { 347, 1077 }, { 382, 1185 } },
        { &page.octaver, { 854, 770 }, { 939, 847 } },      { &page.volumePedal, { 103, 1077 }, { 113, 1185 } },
        { &page.tracerStomp1, { 854, 154 }, { 939, 169 } }, { &page.drive4, { 854, 462 }, { 939, 508 } },
    };
    for (const double r : { 1.0, 1.1 })
    {
        page.setSize ((int)std::nearbyint (980 * r), (int)std::nearbyint (1236 * r));
        for (const auto& p : places)
        {
            SCOPED_TRACE (p.face->getName() + " at " + juce::String (r));
            const auto at = r == 1.0 ? p.at1 : p.at11;
            EXPECT_NEAR (p.face->getBounds().toFloat().getCentreX(), at.x, 0.5f);
            EXPECT_NEAR (p.face->getBounds().toFloat().getCentreY(), at.y, 0.5f);
        }
        EXPECT_EQ (page.compressor.getWidth(), (int)std::nearbyint (224 * r));
        EXPECT_EQ (page.volumePedal.getWidth(), (int)std::nearbyint (182 * r));
    }
    for (int i = 0; i < StompsComponent::numFaces; ++i)
    {
        EXPECT_EQ (page.getFace (i).getParentComponent(), &page);
    }
}

// A face that is not showing is not refreshed; shown again, the first tick brings it to the
// current values. The page itself never writes the stomps section.
TEST_F (StompsPage, OnlyShowingFacesFollowTheirParameters)
{
    automate (23, 0.2f);
    page.tick();
    EXPECT_DOUBLE_EQ (page.drive1.getSlider (1)->getValue(), 0.2f);
    page.drive1.setVisible (false);
    automate (23, 0.8f);
    page.tick();
    EXPECT_DOUBLE_EQ (page.drive1.getSlider (1)->getValue(), 0.2f);
    const auto ticks = page.drive1.getTickCount();
    page.drive1.setVisible (true); // showing again reads at once
    EXPECT_DOUBLE_EQ (page.drive1.getSlider (1)->getValue(), 0.8f);
    page.tick();
    EXPECT_EQ (page.drive1.getTickCount(), ticks + 1);

    // Switching drive 1 on while the section is off: the processor switches the section on.
    automate (3, 0.0f);
    HeadlessWindow window (page);
    ParameterEvents section (processor, 3);
    window.click (centreOf (window, page.drive1.getFootswitch()));
    processor.handlePendingAudioThreadWork();
    EXPECT_GE (value (3), 0.5f);
}

// The window holds the real page in its viewport and ticks it while the stomps are shown.
TEST_F (PedalsTest, TheWindowShowsTheStompsPage)
{
    auto editor = openEditor();
    auto& stomps = editor->getStompsPage();
    editor->showSection (Korvel::stompsSection);
    EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &stomps);
    EXPECT_EQ (stomps.getName(), "StompsView");
    automate (129, 0.3f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (stomps.drive6.getSlider (0)->getValue(), 0.3f);
    editor->showSection (Korvel::ampSection);
    automate (129, 0.6f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (stomps.drive6.getSlider (0)->getValue(), 0.3f);
    editor->showSection (Korvel::stompsSection);
    EXPECT_DOUBLE_EQ (stomps.drive6.getSlider (0)->getValue(), 0.6f);
    closeEditor (editor);
}

// The board in the window's viewport at its top and bottom, every face at its defaults. It
// draws alike in both themes: one reference, and the other theme must equal it.
KORVEL_ONE_THREAD ("PedalsTest.BoardSnapshots");
TEST_F (PedalsTest, BoardSnapshots)
{
    struct Case
    {
        float scale;
        bool bottom;
    };
    for (const auto& c : { Case { 1.0f, false }, Case { 1.0f, true }, Case { 0.75f, false }, Case { 1.25f, false } })
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.bottom ? " bottom" : " top"));
        juce::Image shots[2];
        for (const int theme : { 0, 1 })
        {
            const char* name = theme == 0 ? "Dark" : "Light";
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant (name)).wasOk());
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant ((double)c.scale)).wasOk());
            auto editor = openEditor();
            editor->showPresetBrowser (false);
            editor->showTraceBrowser (false, 0);
            editor->showSection (Korvel::stompsSection);
            auto& viewport = editor->getPageViewport();
            viewport.setViewPosition (0, c.bottom ? editor->getStompsPage().getHeight() - viewport.getViewHeight() : 0);
            editor->timerCallback();
            shots[theme] = renderSnapshot (viewport, 1.0f);
            closeEditor (editor);
        }
        EXPECT_TRUE (matchesReference (shots[0],
                                       SnapshotRequest { c.bottom ? "stomps-bottom" : "stomps-top", "Dark", c.scale }));
        if (c.scale == 1.0f)
        {
            EXPECT_TRUE (compareImages (shots[1], shots[0]).matches());
        }
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
}

} // namespace
