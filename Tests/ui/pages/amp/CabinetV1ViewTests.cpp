// The modelled cabinet under synthetic mouse events: the pad drag, the microphone drag, the
// angle drag, the learn menu, the double-click reset, and one host gesture per drag.

#include "AmpTestSupport.h"

#include <cmath>

namespace
{
using namespace AmpTesting;
using Korvel::Testing::pumpPendingMessages;

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
// The cone is the circle of radius 0.5 round (0.5, 0.5), and 1.25 pi points from its centre
// towards (0, 0). The cosine there is -0.7071, so the rim lies at (1 - 0.7071) / 2, about 0.146.
// Sine and cosine are equal at this angle, so one constant serves both X and Y.
const float rimCorner = (float)((std::cos (1.25 * juce::MathConstants<double>::pi) + 1.0) / 2.0);

class ModelledCabinet : public AmpTest
{
protected:
    CabinetV1View view { processor };
    // Declared after the view because it is built on it, and therefore destroyed before it.
    HeadlessWindow window { view };

    // The figures take their places from the parameters on a tick, so one has to run before a test
    // reads their bounds. Tests that automate values tick again for the same reason.
    void SetUp() override { view.tick(); }

    // Takes view units and returns the root coordinates that the window's mouse calls expect.
    juce::Point<float> at (double x, double y)
    {
        return window.root().getLocalPoint (&view, juce::Point<float> ((float)x, (float)y));
    }
    juce::Point<float> pointerCentre()
    {
        return at (view.getPointer().getBoundsInParent().getCentreX(),
                   view.getPointer().getBoundsInParent().getCentreY());
    }
    juce::Point<float> microphoneCentre()
    {
        const auto b = view.getMicrophone().getBoundsInParent().toFloat();
        return at (b.getCentreX(), b.getCentreY());
    }
};

TEST_F (ModelledCabinet, PadDragIsOneGestureAndKeepsThePointOnTheCone)
{
    HostRecorder host (processor);
    // The pad starts at (109, 424) and is 332 units wide, so this target asks for X 0, Y 0. That
    // corner is off the cone, and the point is pulled back along the diagonal to the rim.
    window.dragFromTo (pointerCentre(), at (109, 424));
    EXPECT_NEAR (value (41), rimCorner, 1e-3);
    EXPECT_NEAR (value (42), rimCorner, 1e-3);
    EXPECT_EQ (host.count ("begin 41"), 1);
    EXPECT_EQ (host.count ("end 41"), 1);
    EXPECT_EQ (host.count ("begin 42"), 1);
    EXPECT_EQ (host.count ("end 42"), 1);
    // A match at position 0 means the last event starts with "end ", so no gesture is left open.
    EXPECT_EQ (host.events.back().rfind ("end ", 0), 0u);

    // Moves the pointer to the values just set, so that the next drag starts on it.
    view.tick();
    window.dragFromTo (pointerCentre(), at (275, 5000));
    // X 275 is the pad's middle, where the rim would allow Y up to 1. The limit that applies is
    // the height 637: 213 / 332, about 0.642.
    EXPECT_NEAR (value (42), (637.0f - 424.0f) / 332.0f, 1e-3);
    view.tick();
    // Drawn at 0.62: the pointer's centre at 424 + 332 × 0.62.
    EXPECT_NEAR (view.getPointer().getBoundsInParent().toFloat().getCentreY(), 424 + 332 * 0.62, 1.0);
}

TEST_F (ModelledCabinet, MicrophoneDragMovesDistanceAndStopsAtTheRim)
{
    automate (41, 0.5f);
    automate (42, 0.5f);
    automate (43, 0.0f);
    view.tick();
    HostRecorder host (processor);
    const auto from = microphoneCentre();
    // 71 units down: the farthest distance; 70 units across: X from 0.5 to 1.0, off the cone
    // only where Y is off-centre (Y 0.5 keeps it on the rim).
    window.dragFromTo (from, from + juce::Point<float> (35.0f, 71.0f));
    EXPECT_NEAR (value (43), 1.0f, 1e-3);
    // 70 units are worth 0.5 of X, so 35 units add 0.25. At Y 0.5 the point (0.75, 0.5) is inside
    // the cone and is not pulled back.
    EXPECT_NEAR (value (41), 0.75f, 1e-2);
    EXPECT_EQ (host.count ("begin 43"), 1);
    EXPECT_EQ (host.count ("end 43"), 1);

    automate (42, 0.1f);
    automate (41, 0.5f);
    view.tick();
    window.dragFromTo (microphoneCentre(), microphoneCentre() + juce::Point<float> (70.0f, 0.0f));
    // (2 (X − 0.5))² + 0.64 ≤ 1 holds up to X = 0.8.
    EXPECT_LE (value (41), 0.8f + 1e-3);
}

TEST_F (ModelledCabinet, RightClickOpensTheLearnMenuAndRightDragTurnsTheAngle)
{
    window.click (pointerCentre(), rightButton);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (seams.menus()[0].itemTexts(),
               (juce::StringArray { "X Position MIDI Learn - Preset", "X Position MIDI Learn - Global",
                                    "Y Position MIDI Learn - Preset", "Y Position MIDI Learn - Global" }));
    EXPECT_EQ (seams.menus()[0].options.getTargetComponent(), &view);

    // A right drag of 71 units up from angle 0 sets 1 and opens no menu.
    automate (44, 0.0f);
    HostRecorder host (processor);
    // The press alone must not open the menu, because a right drag starts the same way. What
    // follows decides: release in place opens the menu, movement turns the angle.
    window.down (pointerCentre(), rightButton);
    window.drag (pointerCentre() - juce::Point<float> (0.0f, 40.0f));
    window.drag (pointerCentre() - juce::Point<float> (0.0f, 71.0f));
    window.up (pointerCentre() - juce::Point<float> (0.0f, 71.0f));
    pumpPendingMessages();
    EXPECT_NEAR (value (44), 1.0f, 1e-3);
    // The one menu counted here is still the one from the click above.
    EXPECT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (host.count ("begin 44"), 1);
    EXPECT_EQ (host.count ("end 44"), 1);

    // The menu's answer arms learning.
    seams.answerMenuWith (3);
    // The answer is set before the click, so it is waiting when the menu opens.
    view.tick();
    window.click (pointerCentre(), rightButton);
    pumpPendingMessages();
    EXPECT_TRUE (processor.isMidiLearning());
}

TEST_F (ModelledCabinet, RightClickOnTheMicrophoneOpensNoMenu)
{
    window.click (microphoneCentre(), rightButton);
    pumpPendingMessages();
    EXPECT_TRUE (seams.menus().empty());
}

TEST_F (ModelledCabinet, DoubleClickResetsTheMicrophoneInOrder)
{
    automate (41, 0.3f);
    automate (43, 0.7f);
    view.tick();
    HostRecorder host (processor);
    window.doubleClick (pointerCentre());
    // Parameters 42 and 44 were not moved by this test, yet they get their gestures too: the reset
    // writes all four whatever they held.
    EXPECT_EQ (host.gestureOrder(), (std::vector<int> { 41, 42, 43, 44 }));
    // Compared with each other and not with 1, so this checks that the gestures balance, not how
    // many there were.
    EXPECT_EQ (host.count ("begin 41"), host.count ("end 41"));
    EXPECT_FLOAT_EQ (value (41), 0.5f);
    EXPECT_FLOAT_EQ (value (43), 0.0f);

    // Away from both figures: nothing.
    HostRecorder away (processor);
    window.doubleClick (at (150, 100));
    EXPECT_TRUE (away.events.empty());
}

TEST_F (ModelledCabinet, AngleChoosesTheFramesOfBothFigures)
{
    struct Case
    {
        float angle;
        int microphone, pointer;
    };
    // The two strips run in opposite directions: as the angle goes from 0 to 1 the microphone goes
    // from frame 15 down to 0 and the pointer from 0 up to 44.
    for (const auto& c : { Case { 0.0f, 15, 0 }, Case { 1.0f, 0, 44 } })
    {
        automate (44, c.angle);
        view.tick();
        EXPECT_EQ (view.getMicrophone().getFrameIndex(), c.microphone) << c.angle;
        EXPECT_EQ (view.getPointer().getFrameIndex(), c.pointer) << c.angle;
    }
    // An idle tick moves nothing and repaints nothing.
    view.tick();
    (void)window.paintDirtyRegions();
    // The regions left by the angle changes were painted just before, so anything dirty now could
    // come only from this tick.
    view.tick();
    EXPECT_TRUE (window.takeDirtyRegions().isEmpty());
}

} // namespace
