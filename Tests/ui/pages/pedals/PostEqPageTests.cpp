// The post-EQ page: its picture by status and layout, its knobs' places and texts, the status
// button's click and repaints, and the page in the window as snapshots.

#include "PedalsTestSupport.h"

#include "library/KorvelResourceLoader.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/pages/pedals/PostEqComponent.h"

namespace
{
using namespace PedalsTesting;
using Korvel::Testing::compareImages;
using Korvel::Testing::matchesReference;
using Korvel::Testing::renderSnapshot;
using Korvel::Testing::SnapshotRequest;
using Tavrin::Variant;

class PostEqPage : public PedalsTest
{
protected:
    PostEqComponent page { processor, "PostEqView" };

    // Where a control's centre shows, in the page.
    static juce::Point<float> centre (juce::Component& c) { return c.getBounds().toFloat().getCentre(); }
};

// The on picture from one half, the whole picture or its middle half.
TEST_F (PostEqPage, ThePictureFollowsStatusAndLayout)
{
    for (const auto& [status, on] : { std::pair (0.5f, true), std::pair (0.49f, false), std::pair (1.0f, true) })
    {
        automate (9, status);
        page.onSlowTimerTick();
        EXPECT_EQ (page.showsOn(), on) << status;
        EXPECT_EQ (page.getStatusButton().getToggleState(), on) << status;
    }
    const juce::Rectangle<int> picture (0, 0, 1960, 1274);
    EXPECT_EQ (PostEqComponent::sourceArea (picture, false), picture);
    EXPECT_EQ (PostEqComponent::sourceArea (picture, true), juce::Rectangle<int> (0, 318, 1960, 637));
    EXPECT_EQ (PostEqComponent::sourceArea ({ 0, 0, 7, 7 }, true), juce::Rectangle<int> (0, 1, 7, 3));
    EXPECT_EQ (KorvelResourceLoader::getImage (PostEqComponent::onPicture).getBounds(), picture);
    EXPECT_EQ (KorvelResourceLoader::getImage (PostEqComponent::offPicture).getBounds(), picture);
}

// Thirteen knobs on their parameters in two rows, the rows moving up while compact; at 1.25
// the level knob centres at (1064, 325) and its label at (1064, 262).
TEST_F (PostEqPage, KnobsSitInTheirRows)
{
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 980, 637));
    EXPECT_TRUE (page.isOpaque());
    for (int p = PostEqComponent::firstParameter; p < PostEqComponent::firstParameter + PostEqComponent::numKnobs; ++p)
    {
        EXPECT_EQ (page.getKnob (p).getMidiLearnTarget().target, p);
        EXPECT_DOUBLE_EQ (page.getKnob (p).getDoubleClickReturnValue(), parameter (p).getDefaultValue());
        EXPECT_EQ (page.getKnob (p).getValueLabel(), &page.getValueLabel (p));
    }
    EXPECT_EQ (page.getStatusButton().getMidiLearnTarget().target, 9);

    page.setSize (1225, (int)std::nearbyint (637 * 1.25));
    EXPECT_NEAR (centre (page.getKnob (74)).x, 1064.0f, 0.51f);
    EXPECT_NEAR (centre (page.getKnob (74)).y, 325.0f, 0.51f);
    EXPECT_EQ (page.getValueLabel (74).getBounds().getCentre(), juce::Point<int> (1064, 262));
    EXPECT_EQ (page.getValueLabel (74).getWidth(), 48);
    EXPECT_NEAR (centre (page.getStatusButton()).x, 1064.0f, 0.51f);
    EXPECT_NEAR (centre (page.getStatusButton()).y, 460.0f, 0.51f);
    // Sizes come from one strip frame at the page's scale.
    const auto strip = KorvelResourceLoader::getImage ("KnobEqV2.png");
    EXPECT_NEAR (page.getKnob (62).getWidth(), strip.getWidth() * 0.55 * 1.25, 1.01);

    automate (64, 0.3f);
    page.onSlowTimerTick();
    page.setSize (980, 637);
    const std::tuple<int, int, int, int> places[] = {
        { 62, 216, 260, 100 }, { 73, 216, 368, 209 }, { 64, 318, 368, 209 }, { 67, 640, 260, 100 },
        { 71, 744, 260, 100 }, { 72, 744, 368, 209 }, { 74, 851, 260, 100 }, { 9, 851, 368, 209 },
    };
    for (const bool compact : { false, true, false })
    {
        page.compactLayout = compact;
        page.onResize();
        for (const auto& [p, x, y, compactY] : places)
        {
            SCOPED_TRACE (juce::String (p) + (compact ? " compact" : ""));
            juce::Component& c = p == 9 ? (juce::Component&)page.getStatusButton() : page.getKnob (p);
            EXPECT_NEAR (centre (c).x, x, 0.51f);
            EXPECT_NEAR (centre (c).y, compact ? compactY : y, 0.51f);
            if (p != 9)
            {
                EXPECT_EQ (page.getValueLabel (p).getBounds().getCentre().y, (compact ? compactY : y) - 50);
            }
        }
        EXPECT_DOUBLE_EQ (page.getKnob (64).getValue(), 0.3f);
    }
}

// The labels' texts, and typed values: what does not read as a value of the range changes
// nothing.
TEST_F (PostEqPage, LabelsShowAndReadTheirValues)
{
    const std::tuple<int, float, const char*> texts[] = {
        { 62, 0.0f, "10 Hz" },   { 62, 1.0f, "400 Hz" },   { 64, 0.5f, "0.0 dB" },   { 64, 1.0f, "18.0 dB" },
        { 67, 0.5f, "2.5" },     { 70, 0.0f, "0.1" },      { 68, 1.0f, "22.0 KHz" }, { 71, 0.0f, "0.8 KHz" },
        { 73, 0.0f, "2.0 KHz" }, { 74, 0.0f, "-18.0 dB" },
    };
    for (const auto& [p, v, text] : texts)
    {
        EXPECT_EQ (page.getValueLabel (p).textFor (v), text) << p << " at " << v;
    }
    const std::tuple<int, const char*, bool, float> typed[] = {
        { 64, "9", true, 0.75f },    { 64, "9,0 dB", true, 0.75f }, { 64, "19", false, 0.0f },
        { 64, "loud", false, 0.0f }, { 67, "2.55", true, 0.5f },    { 62, "5", false, 0.0f },
    };
    for (const auto& [p, text, accepted, v] : typed)
    {
        float read = -1.0f;
        EXPECT_EQ (page.getValueLabel (p).valueForText (text, read), accepted) << text;
        if (accepted)
        {
            EXPECT_NEAR (read, v, 1.0e-5f) << text;
        }
    }
}

// A click switches the equaliser inside one gesture and repaints the page with the other
// picture; hovering and pressing repaint the button alone; a tick repaints only on a flip.
TEST_F (PostEqPage, TheStatusButtonAndItsRepaints)
{
    automate (9, 0.0f);
    page.onSlowTimerTick();
    HeadlessWindow window (page);
    window.paintDirtyRegions();
    auto& button = page.getStatusButton();
    const auto at = centre (button);
    const auto buttonArea = button.getBounds();

    window.move (at);
    auto dirty = window.takeDirtyRegions();
    EXPECT_TRUE (dirty.isEmpty() || buttonArea.contains (dirty.getBounds())) << dirty.getBounds().toString();

    {
        ParameterEvents events (processor, 9);
        window.click (at);
        EXPECT_EQ (events.events, (std::vector<std::string> { "begin", "value 1.000", "end" }));
    }
    EXPECT_TRUE (page.showsOn());
    EXPECT_TRUE (window.takeDirtyRegions().containsRectangle (page.getLocalBounds()));

    window.move (at.translated (0.0f, 200.0f));
    dirty = window.takeDirtyRegions();
    EXPECT_TRUE (dirty.isEmpty() || buttonArea.contains (dirty.getBounds())) << dirty.getBounds().toString();

    // Automation: a flip repaints the page, the same state nothing.
    page.onSlowTimerTick();
    EXPECT_TRUE (window.takeDirtyRegions().isEmpty());
    automate (9, 0.7f);
    page.onSlowTimerTick();
    EXPECT_TRUE (window.takeDirtyRegions().isEmpty());
    automate (9, 0.2f);
    page.onSlowTimerTick();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (window.takeDirtyRegions().containsRectangle (page.getLocalBounds()));
}

// The window shows the page as section 2 and sets its compact layout with a browser open.
TEST_F (PedalsTest, TheWindowShowsThePostEqPage)
{
    auto editor = openEditor();
    auto& postEq = editor->getPostEqPage();
    editor->showSection (Korvel::eqSection);
    EXPECT_EQ (postEq.getName(), "PostEqView");
    automate (66, 0.25f);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (postEq.getKnob (66).getValue(), 0.25f);
    editor->showPresetBrowser (true);
    EXPECT_TRUE (postEq.compactLayout);
    editor->showPresetBrowser (false);
    editor->showTraceBrowser (false, 0);
    EXPECT_FALSE (postEq.compactLayout);
    EXPECT_DOUBLE_EQ (postEq.getKnob (66).getValue(), 0.25f);
    closeEditor (editor);
}

// On, off and compact at 1.0 in both themes (they draw alike: one reference), on at 0.75 and
// 1.25.
KORVEL_ONE_THREAD ("PedalsTest.PostEqPageSnapshots");
TEST_F (PedalsTest, PostEqPageSnapshots)
{
    struct Case
    {
        const char* name;
        float scale;
        bool on, compact;
    };
    const Case cases[] = { { "posteq-on", 1.0f, true, false },
                           { "posteq-off", 1.0f, false, false },
                           { "posteq-compact", 1.0f, true, true },
                           { "posteq-on", 0.75f, true, false },
                           { "posteq-on", 1.25f, true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.scale));
        juce::Image shots[2];
        for (const int theme : { 0, 1 })
        {
            if (c.scale != 1.0f && theme == 1)
                continue;
            ASSERT_TRUE (
                processor.setSessionMetadataValue ("GUITheme", Variant (theme == 0 ? "Dark" : "Light")).wasOk());
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant ((double)c.scale)).wasOk());
            automate (9, c.on ? 1.0f : 0.0f);
            auto editor = openEditor();
            editor->showTraceBrowser (false, 0);
            editor->showPresetBrowser (c.compact);
            editor->showSection (Korvel::eqSection);
            editor->timerCallback();
            shots[theme] = renderSnapshot (editor->getPostEqPage(), 1.0f);
            closeEditor (editor);
        }
        EXPECT_TRUE (matchesReference (shots[0], SnapshotRequest { c.name, "Dark", c.scale }));
        if (c.scale == 1.0f)
        {
            EXPECT_TRUE (compareImages (shots[1], shots[0]).matches());
        }
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant (1.0)).wasOk());
}

} // namespace
