// The effects page: its board's layout and ticks, the spill-over option through the menu
// seam, and the page with every face at its defaults as snapshots.

#include "PedalsTestSupport.h"

#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/pages/pedals/EffectsComponent.h"

namespace
{
using namespace PedalsTesting;
using Korvel::Testing::compareImages;
using Korvel::Testing::matchesReference;
using Korvel::Testing::renderSnapshot;
using Korvel::Testing::SnapshotRequest;
using Tavrin::Variant;

class EffectsPage : public PedalsTest
{
protected:
    EffectsComponent page { processor, "EffectsView" };

    void openMenu()
    {
        HeadlessWindow window (page);
        window.click (centreOf (window, page.optionsButton));
    }
};

// Faces sit on their design points times the width ratio; the options button in the corner.
TEST_F (EffectsPage, FacesSitOnTheBoardsGrid)
{
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 980, 927));
    EXPECT_TRUE (page.isOpaque());
    const char* names[] = { "PedalDelayComponent",     "PedalReverbComponent", "PedalChorusComponent",
                            "PedalFlangerComponent",   "PedalPhaserComponent", "PedalTremoloComponent",
                            "PedalSpaceverbComponent", "PedalDoublerComponent" };
    for (const double r : { 1.0, 1.25 })
    {
        page.setSize ((int)std::nearbyint (980 * r), (int)std::nearbyint (927 * r));
        for (int i = 0; i < EffectsComponent::numFaces; ++i)
        {
            auto& face = page.getFace (i);
            SCOPED_TRACE (face.getName() + " at " + juce::String (r));
            EXPECT_EQ (face.getName(), names[i]);
            EXPECT_EQ (face.getParentComponent(), &page);
            const auto at = EffectsComponent::faceCentre (i);
            EXPECT_NEAR (face.getBounds().toFloat().getCentreX(), at.x * r, 0.51);
            EXPECT_NEAR (face.getBounds().toFloat().getCentreY(), at.y * r, 0.51);
        }
        EXPECT_EQ (page.delay.getWidth(), (int)std::nearbyint (329 * r));
        EXPECT_EQ (page.chorus.getWidth(), (int)std::nearbyint (224 * r));
        EXPECT_EQ (page.optionsButton.getBounds(),
                   juce::Rectangle<int> ((int)std::nearbyint (8 * r), (int)std::nearbyint (8 * r),
                                         (int)std::nearbyint (16 * r), (int)std::nearbyint (16 * r)));
    }
    EXPECT_EQ (page.tremolo.getBounds().getCentre().x, (int)std::nearbyint (122 * 1.25));
    EXPECT_EQ (page.getChildComponent (page.getNumChildComponents() - 1), &page.optionsButton);
    EXPECT_NE (page.optionsButton.getNormalImage(), nullptr);
}

// The page's tick reaches every showing face and no hidden one.
TEST_F (EffectsPage, TicksReachShowingFaces)
{
    automate (97, 0.3f);
    automate (86, 1.0f);
    page.tick();
    EXPECT_DOUBLE_EQ (page.chorus.getSlider (0)->getValue(), 0.3f);
    EXPECT_TRUE (page.reverb.getFootswitch().getToggleState());
    page.phaser.setVisible (false);
    automate (107, 0.7f);
    const auto ticks = page.phaser.getTickCount();
    page.tick();
    EXPECT_EQ (page.phaser.getTickCount(), ticks);
    EXPECT_NE (page.phaser.getSlider (0)->getValue(), 0.7);
    page.phaser.setVisible (true);
    EXPECT_DOUBLE_EQ (page.phaser.getSlider (0)->getValue(), 0.7f);
}

// The item shows the spill-over's state; choosing it writes the opposite of what was shown,
// also when automation changed it meanwhile; dismissing writes nothing.
TEST_F (EffectsPage, TheOptionsMenuSwitchesTheSpillover)
{
    constexpr int spill = EffectsComponent::spilloverParameter;
    struct Case
    {
        float before;
        float whileOpen; // < 0: untouched
        int answer;
        bool ticked;
        float after;
    };
    const Case cases[] = {
        { 0.5f, -1.0f, 1, true, 0.0f }, { 0.49f, -1.0f, 1, false, 1.0f }, { 1.0f, 0.0f, 1, true, 0.0f },
        { 0.0f, 1.0f, 1, false, 1.0f }, { 1.0f, -1.0f, 0, true, 1.0f },   { 0.0f, -1.0f, 0, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " answered " + juce::String (c.answer));
        automate (spill, c.before);
        const auto asked = seams.menus().size();
        // The answer arrives later, on the message loop, as a real menu's does.
        seams.answerMenuWith (c.answer);
        openMenu();
        ASSERT_EQ (seams.menus().size(), asked + 1);
        const auto& request = seams.menus().back();
        const auto items = request.items();
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].text, EffectsComponent::spilloverText);
        EXPECT_EQ (items[0].id, EffectsComponent::spilloverItem);
        EXPECT_TRUE (items[0].enabled);
        EXPECT_EQ (items[0].ticked, c.ticked);
        EXPECT_EQ (request.options.getTargetComponent(), &page);
        if (c.whileOpen >= 0.0f)
            automate (spill, c.whileOpen);
        ParameterEvents events (processor, spill);
        Korvel::Testing::pumpPendingMessages();
        EXPECT_FLOAT_EQ (value (spill), c.answer == 1 ? c.after : (c.whileOpen >= 0.0f ? c.whileOpen : c.before));
        if (c.answer == 1)
        {
            EXPECT_EQ (events.events.front(), "begin");
            EXPECT_EQ (events.events.back(), "end");
        }
        else
        {
            EXPECT_TRUE (events.events.empty());
        }
    }
}

// The items grow with the page: 22 at 980, int (27.5) at 1225, int (16.5) at 735.
TEST_F (EffectsPage, MenuItemsScaleWithThePage)
{
    for (const auto& [width, height] : { std::pair (980, 22), std::pair (1225, 27), std::pair (735, 16) })
    {
        page.setSize (width, (int)std::nearbyint (927.0 * width / 980.0));
        openMenu();
        ASSERT_FALSE (seams.menus().empty());
        EXPECT_EQ (seams.menus().back().options.getStandardItemHeight(), height) << width;
        EXPECT_EQ (page.menuItemHeight(), height);
    }
}

// A menu answered after its page went away writes nothing.
TEST_F (PedalsTest, AMenuOutlivingItsPageDoesNothing)
{
    automate (EffectsComponent::spilloverParameter, 0.0f);
    seams.answerMenuWith (1);
    {
        EffectsComponent page (processor, "EffectsView");
        HeadlessWindow window (page);
        window.click (centreOf (window, page.optionsButton));
    }
    ASSERT_EQ (seams.menus().size(), 1u);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FLOAT_EQ (value (EffectsComponent::spilloverParameter), 0.0f);
}

// The window shows the real page as its effects section and ticks it while shown.
TEST_F (PedalsTest, TheWindowShowsTheEffectsPage)
{
    auto editor = openEditor();
    auto& effects = editor->getEffectsPage();
    editor->showSection (Korvel::effectsSection);
    EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &effects);
    EXPECT_EQ (effects.getName(), "EffectsView");
    automate (80, 0.4f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (effects.delay.getSlider (PedalDelayComponent::mixKnob)->getValue(), 0.4f);
    editor->showSection (Korvel::ampSection);
    automate (80, 0.9f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (effects.delay.getSlider (PedalDelayComponent::mixKnob)->getValue(), 0.4f);
    closeEditor (editor);
}

// The whole board, every face at its defaults. It draws alike in both themes: one reference,
// and the other theme must equal it.
KORVEL_ONE_THREAD ("PedalsTest.EffectsPageSnapshots");
TEST_F (PedalsTest, EffectsPageSnapshots)
{
    for (const float scale : { 1.0f, 0.75f, 1.25f })
    {
        SCOPED_TRACE (scale);
        juce::Image shots[2];
        for (const int theme : { 0, 1 })
        {
            if (scale != 1.0f && theme == 1)
                continue;
            ASSERT_TRUE (
                processor.setSessionMetadataValue ("GUITheme", Variant (theme == 0 ? "Dark" : "Light")).wasOk());
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant ((double)scale)).wasOk());
            auto editor = openEditor();
            editor->showSection (Korvel::effectsSection);
            editor->timerCallback();
            shots[theme] = renderSnapshot (editor->getEffectsPage(), 1.0f);
            closeEditor (editor);
        }
        EXPECT_TRUE (matchesReference (shots[0], SnapshotRequest { "effects", "Dark", scale }));
        if (scale == 1.0f)
        {
            EXPECT_TRUE (compareImages (shots[1], shots[0]).matches());
        }
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant (1.0)).wasOk());
}

} // namespace
