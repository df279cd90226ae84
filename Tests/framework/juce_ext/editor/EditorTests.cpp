/*
 * Exercises an editor by calling its control callbacks, timer callback and resize helper directly,
 * then compares host values, recorded gestures and component bounds. The fixture builds the
 * application before the editor and drops the editor first, since the editor is constructed on the
 * application. Normalised parameter values are derived from a control's own range, and child
 * bounds from the ratio between the current editor size and the design size.
 */
#include "framework/juce_ext/support/TestApplication.h"

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/AudioApplicationUndo.h"

#include <cmath>
#include <optional>

using namespace BridgeTest;
using Tavrin::juce_ext::AudioApplicationEditor;
using Tavrin::juce_ext::ComponentResizeHelper;

namespace
{
// The overrides just count, so a test can tell how often the base editor called a hook.
class CountingEditor : public AudioApplicationEditor
{
public:
    using AudioApplicationEditor::AudioApplicationEditor;
    void onTimerTick() override { ++ticks; }
    void onSlowTimerTick() override { ++slowTicks; }
    void onVisibilityChanged() override { ++visibilityChanges; }
    void onResize() override { ++resizes; }
    // With the optional empty the real isShowing() answers; a set value replaces that answer.
    bool isShowingForTicks() const override { return showing.value_or (isShowing()); }
    int ticks = 0, slowTicks = 0, visibilityChanges = 0, resizes = 0;
    std::optional<bool> showing;
};

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Values pass through std::to_string, which prints six decimals, so 1.0f is stored as "value
    // 1.000000".
    std::vector<std::string> events;
    void parameterValueChanged (int, float v) override { events.push_back ("value " + std::to_string (v)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
};

class EditorTest : public BridgeFixture
{
protected:
    TestApplication app;
    std::unique_ptr<CountingEditor> editor;

    void SetUp() override
    {
        // The base members, among them the JUCE initialiser, already exist here, so the message
        // manager is up before the editor is made.
        BridgeFixture::SetUp();
        app.addBank ("Factory", { "Clean" });
        app.programLoaded();
        editor = std::make_unique<CountingEditor> (app, "Page");
    }
    void TearDown() override
    {
        // The editor is released while the application it refers to is still alive; the member
        // order alone would give the same order later.
        editor.reset();
        BridgeFixture::TearDown();
    }
};
} // namespace

TEST_F (EditorTest, BoundSliderSetsItsParameterInsideAGestureAndResetsToTheDefault)
{
    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    editor->addMakeVisibleAndBind (slider, pMix, 0);
    EXPECT_EQ (slider.getParentComponent(), editor.get());
    EXPECT_EQ (slider.getTitle(), "Mix");

    GestureCounter counter;
    app.getHostParameter (pMix)->addListener (&counter);
    slider.onDragStart();
    // 2.5 in a range of 0 to 10 is 0.25 normalised, and the synchronous notification makes the
    // result visible on the next line.
    slider.setValue (2.5, juce::sendNotificationSync);
    slider.onDragEnd();
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.25f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.25f);
    // This change has no drag callbacks around it, yet it must still reach the host: 10 of 10 is
    // 1.
    slider.setValue (10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 1.0f);
    app.getHostParameter (pMix)->removeListener (&counter);
    ASSERT_GE (counter.events.size(), 3u);
    EXPECT_EQ (counter.events.front(), "begin");
    // The later setValue adds events of its own, so the end of the drag is looked up by index and
    // not as the last entry.
    EXPECT_EQ (counter.events[2], "end");
    EXPECT_EQ (app.getUndoRedoHandler().getNumActions(), 1);

    juce::Slider wide;
    wide.setRange (20.0, 20000.0);
    editor->addMakeVisibleAndBind (&wide, pMode, 1); // choice default: item 1 of 3, normalised 0.5
    EXPECT_TRUE (wide.isDoubleClickReturnEnabled());
    // The normalised default is mapped into the slider's own range: 20 + 0.5 * 19980 = 10010.
    EXPECT_DOUBLE_EQ (wide.getDoubleClickReturnValue(), 10010.0);
}

TEST_F (EditorTest, BoundButtonSendsOneOrZeroInsideOneGesture)
{
    juce::ToggleButton button;
    editor->addMakeVisibleAndBind (button, pTime, 0);
    GestureCounter counter;
    app.getHostParameter (pTime)->addListener (&counter);
    // The state is set silently and onClick called by hand, so the bound callback is the one route
    // to the parameter.
    button.setToggleState (true, juce::dontSendNotification);
    button.onClick();
    button.setToggleState (false, juce::dontSendNotification);
    button.onClick();
    app.getHostParameter (pTime)->removeListener (&counter);
    EXPECT_EQ (counter.events,
               (std::vector<std::string> { "begin", "value 1.000000", "end", "begin", "value 0.000000", "end" }));
    EXPECT_EQ (button.getTitle(), "Time");
}

TEST_F (EditorTest, ControlsBoundToAMissingParameterOrAFlatRangeDoNothing)
{
    juce::Slider slider, flat;
    juce::TextButton button;
    slider.setRange (0.0, 1.0);
    flat.setRange (5.0, 5.0 + 1e-12);
    // With four parameters, 99 lies past the end and -1 before the start; both must be accepted
    // without effect.
    editor->addMakeVisibleAndBind (slider, 99, 0);
    editor->addMakeVisibleAndBind (button, -1, 0);
    // The cast gives the null a type so that the pointer overload is chosen.
    editor->addMakeVisibleAndBind (static_cast<juce::Slider*> (nullptr), pMix, 0);
    slider.setValue (0.7, juce::sendNotificationSync);
    // Calling an empty std::function throws, so these direct calls also need binding to have left
    // a callable behind for a missing parameter.
    slider.onDragStart();
    button.onClick();
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.25f);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
}

TEST_F (EditorTest, TicksRunOnlyWhileShowingAndBecomingVisibleGivesASlowTick)
{
    editor->setSlowTickDivisor (4);
    editor->setVisible (false);
    // Hiding the editor may already have called the hooks, so the counts start again from zero.
    editor->slowTicks = editor->visibilityChanges = 0;
    for (int i = 0; i < 8; ++i)
        editor->timerCallback(); // not on screen: nothing, the count stands still
    EXPECT_EQ (editor->ticks, 0);
    EXPECT_EQ (editor->getTickCount(), 0u);

    // The showing test decides, not the visibility: a test answers it without a display.
    editor->showing = true;
    for (int i = 0; i < 8; ++i)
        editor->timerCallback();
    EXPECT_EQ (editor->ticks, 8);
    // Eight ticks with a divisor of 4 give two slow ticks.
    EXPECT_EQ (editor->slowTicks, 2);
    editor->showing = false;
    editor->timerCallback();
    EXPECT_EQ (editor->ticks, 8);
    // From here isShowing() answers again. It stays false for a component that is not on the
    // desktop, so the slow tick below comes from the visibility change and not from the timer.
    editor->showing.reset();
    editor->ticks = editor->slowTicks = 0;

    editor->setVisible (true);
    EXPECT_EQ (editor->slowTicks, 1);
    EXPECT_EQ (editor->visibilityChanges, 1);
    editor->setVisible (false);
    EXPECT_EQ (editor->slowTicks, 1);
    EXPECT_EQ (editor->visibilityChanges, 2);

    // A divisor of 0 is stored as 1.
    editor->setSlowTickDivisor (0);
    EXPECT_EQ (editor->getSlowTickDivisor(), 1);
}

TEST_F (EditorTest, ResizeHelperScalesChildrenFromTheDesignSize)
{
    editor->enableResizeHelper (1000, 600);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 600);
    auto* helper = editor->getResizeHelper();
    // A second call changes nothing: the first helper and the 1000 x 600 design size stay.
    editor->enableResizeHelper (500, 300);
    EXPECT_EQ (editor->getResizeHelper(), helper);
    EXPECT_EQ (editor->getWidth(), 1000);

    // Width ratio 1.25, height ratio 1. place uses the width ratio for position and size, so top
    // 20 becomes 25; placeStretched takes the top from the height ratio, so it stays 20.
    editor->setSize (1250, 600);
    EXPECT_GE (editor->resizes, 1);
    juce::Component child, stretched, banner;
    child.setSize (100, 40);
    stretched.setSize (100, 40);
    helper->place (child, 10, 20);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (12, 25, 125, 50)); // 12.5 goes to the even 12
    helper->placeStretched (stretched, 10, 20);
    EXPECT_EQ (stretched.getBounds(), juce::Rectangle<int> (12, 20, 125, 50));
    helper->setDesignBounds (banner, 50, 800, 100);
    // The top is 50 * 1.25 = 62.5, which goes to the even 62.
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, 62, 1000, 125));

    // The design size is recorded once: placing again at another scale uses it.
    editor->setSize (500, 300);
    helper->place (child, 10, 20);
    // The ratio is 0.5 and the recorded size 100 x 40, giving 50 x 20; scaling the present 125 x
    // 50 would give a larger child.
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (5, 10, 50, 20));

    // Placed by its centre through its own transform: a knob drawn at 0.36 of its 140 pixels
    // shows its centre on the scaled point, and keeps its recorded size times the ratio.
    editor->setSize (1250, 750);
    juce::Component knob;
    knob.setSize (140, 140);
    knob.setTransform (juce::AffineTransform::scale (0.36f));
    for (const auto& [x, y] : { std::pair (63, 64), std::pair (75, 245) })
    {
        helper->placeCentred (knob, x, y);
        EXPECT_EQ (knob.getWidth(), 175);
        const auto seen = knob.getBoundsInParent().toFloat().getCentre();
        // For x = 63 the target is 78.75, rounded to 79. The tolerance of half a pixel leaves room
        // for the whole-number position of the component.
        EXPECT_NEAR (seen.x, std::nearbyint (x * 1.25), 0.5f) << x;
        EXPECT_NEAR (seen.y, std::nearbyint (y * 1.25), 0.5f) << y;
    }
    juce::Component plain;
    plain.setSize (48, 20);
    helper->placeCentred (plain, 20, 40); // a top at 37.5 goes to the even 38
    // The size becomes 60 x 25 around the centre (25, 50), so the left edge is 25 - 30 = -5.
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (-5, 38, 60, 25));
    editor->setSize (500, 300);

    // A design size of zero offers no ratio to divide by; the helper then places at scale 1.
    ComponentResizeHelper flat (editor.get(), 0, 0);
    juce::Component other;
    other.setSize (30, 30);
    flat.place (other, 3, 4);
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (3, 4, 30, 30));
}
