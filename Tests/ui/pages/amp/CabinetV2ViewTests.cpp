// The traced cabinets: the enable and alpha table, the balance texts, the pointers' centres,
// the pad drag and its learn menu, the double click and the balance slider.

#include "AmpTestSupport.h"

namespace
{
using namespace AmpTesting;
using Korvel::Testing::pumpPendingMessages;

class TracedCabinets : public AmpTest
{
protected:
    CabinetV2View view { processor };
    HeadlessWindow window { view };

    void SetUp() override { view.tick(); }

    juce::Point<float> at (juce::Point<float> p) { return window.root().getLocalPoint (&view, p); }
    juce::Point<float> pointerCentre (int c)
    {
        // The bounds in the parent include the pointer's scale transform, so this is the centre as
        // drawn at the current distance.
        return at (view.cabinet (c).pointer->getBoundsInParent().toFloat().getCentre());
    }
    // Sets the on/off parameter (50 or 60) and the source text of one cabinet, counted from 0. The
    // view shows neither until the next tick.
    void setCabinet (int c, bool on, bool internal)
    {
        automate (c == 0 ? 50 : 60, on ? 1.0f : 0.0f);
        setText (c == 0 ? "TracerAmpCabIRMode1" : "TracerAmpCabIRMode2",
                 internal ? "TracerAmpCabIRModeInternal" : "TracerAmpCabIRModeExternal");
    }
};

TEST_F (TracedCabinets, EnabledStatesAndAlphaFollowStatusAndSource)
{
    struct Case
    {
        bool on1, internal1, on2;
        bool microphone, filters, external, balance;
    };
    // The expected columns follow from the inputs: microphone is on and internal, filters is on,
    // external is on and not internal, and balance is either cabinet on. The second row has only
    // cabinet 2 on, so the balance is live while all of cabinet 1's controls are disabled.
    const Case cases[] = {
        { false, true, false, false, false, false, false },
        { false, true, true, false, false, false, true },
        { true, true, false, true, true, false, true },
        { true, false, false, false, true, true, true },
    };
    for (const auto& c : cases)
    {
        // Names the failing row by its three inputs; "011" is cabinet 1 off with the internal
        // source and cabinet 2 on.
        SCOPED_TRACE (juce::String ((int)c.on1) + juce::String ((int)c.internal1) + juce::String ((int)c.on2));
        setCabinet (0, c.on1, c.internal1);
        // Cabinet 2 keeps the internal source throughout, since here it matters only whether it is
        // on.
        setCabinet (1, c.on2, true);
        view.tick();
        auto cab = view.cabinet (0);
        // The two source buttons also show the on/off state: with the cabinet off neither is lit,
        // whatever source is stored.
        EXPECT_EQ (cab.internalButton->getToggleState(), c.on1 && c.internal1);
        EXPECT_EQ (cab.externalButton->getToggleState(), c.on1 && ! c.internal1);
        // The casts give the list one element type; the members are pointers to different
        // component classes.
        for (juce::Component* m :
             { (juce::Component*)cab.knobs[CabinetV2View::distance], (juce::Component*)cab.knobs[CabinetV2View::angle],
               (juce::Component*)cab.pointer, (juce::Component*)cab.picture, (juce::Component*)cab.internalBox,
               (juce::Component*)cab.internalCycle })
            EXPECT_EQ (m->isEnabled(), c.microphone) << m->getName();
        for (juce::Component* f : { (juce::Component*)cab.knobs[CabinetV2View::resonance],
                                    (juce::Component*)cab.knobs[CabinetV2View::highPass],
                                    (juce::Component*)cab.knobs[CabinetV2View::lowPass], (juce::Component*)cab.fader,
                                    (juce::Component*)cab.phase })
            EXPECT_EQ (f->isEnabled(), c.filters);
        EXPECT_EQ (cab.externalBox->isEnabled(), c.external);
        EXPECT_EQ (cab.externalCycle->isEnabled(), c.external);
        EXPECT_EQ (cab.captions[CabinetV2View::distance]->isEnabled(), c.microphone);
        EXPECT_EQ (cab.levelReadout->isEnabled(), c.filters);
        EXPECT_EQ (view.getBalance().isEnabled(), c.balance);
        EXPECT_EQ (view.getBalanceReadout (0).isEnabled(), c.balance);
        // Disabled controls stay visible but are dimmed to 0.4. One control of each group stands
        // for the rest here.
        EXPECT_FLOAT_EQ (cab.pointer->getAlpha(), c.microphone ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (cab.fader->getAlpha(), c.filters ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (view.getBalance().getAlpha(), c.balance ? 1.0f : 0.4f);
        // Source buttons are never disabled: a cabinet can always be switched on.
        EXPECT_TRUE (cab.internalButton->isEnabled());
        EXPECT_TRUE (cab.externalButton->isEnabled());
    }
}

TEST_F (TracedCabinets, BalanceReadoutsAndLevelTexts)
{
    struct Case
    {
        float balance;
        const char* left;
        const char* right;
    };
    // The balance is the right side's share and the left shows the remainder, so 1.0 reads 0% left
    // and 100% right.
    for (const auto& c : { Case { 0.5f, "50%", "50%" }, Case { 1.0f, "0%", "100%" }, Case { 0.0f, "100%", "0%" } })
    {
        automate (61, c.balance);
        view.tick();
        EXPECT_EQ (view.getBalanceReadout (0).getText(), c.left) << c.balance;
        EXPECT_EQ (view.getBalanceReadout (1).getText(), c.right) << c.balance;
    }
    // The expected text comes from the parameter itself, so the test does not depend on its
    // default. The readout puts a line break where the parameter's text has a space.
    const auto level = parameter (48).getCurrentValueAsText();
    EXPECT_EQ (view.cabinet (0).levelReadout->getText(), level.replace (" ", "\n"));
}

TEST_F (TracedCabinets, PointersSitOnTheirPadsAndGrowWithDistance)
{
    struct Case
    {
        int cabinet;
        float x, y;
        juce::Point<int> centre;
    };
    // Y 0.5 lies at 590 and Y 1.0 at 620, so half the range is 30 units. The last row brings
    // cabinet 1's pointer back from 620 to the middle.
    const Case cases[] = {
        { 0, 0.5f, 1.0f, { 225, 620 } },
        { 1, 1.0f, 0.5f, { 879, 590 } },
        { 0, 0.5f, 0.5f, { 225, 590 } },
    };
    for (const auto& c : cases)
    {
        // Each cabinet's parameters are consecutive: X, Y, distance, angle, from 41 for the first
        // and from 51 for the second.
        const int x = c.cabinet == 0 ? 41 : 51;
        automate (x, c.x);
        automate (x + 1, c.y);
        automate (x + 2, 1.0f);
        view.tick();
        auto& pointer = *view.cabinet (c.cabinet).pointer;
        const auto centre = pointer.getBoundsInParent().toFloat().getCentre();
        EXPECT_NEAR (centre.x, c.centre.x, 1.0) << c.cabinet << " " << c.x << "," << c.y;
        EXPECT_NEAR (centre.y, c.centre.y, 1.0) << c.cabinet << " " << c.x << "," << c.y;
        // A plain scale works about the parent's origin and so moves the component as well. To be
        // drawn centred at (225, 620) its untransformed centre has to be at (450, 1240), which is
        // why place and scale must be updated together.
        EXPECT_TRUE (pointer.getTransform() == juce::AffineTransform::scale (0.5f));
    }
    automate (54, 1.0f);
    view.tick();
    // The full angle does not run to the end of the pointer's range: parameter 1.0 gives the value
    // 0.4 and frame 18.
    EXPECT_FLOAT_EQ ((float)view.cabinet (1).pointer->getValue(), 0.4f);
    EXPECT_EQ (view.cabinet (1).pointer->getFrameIndex(), 18);
}

TEST_F (TracedCabinets, PadDragRotationMenuAndDoubleClickPerCabinet)
{
    setCabinet (0, true, true);
    setCabinet (1, true, true);
    for (int index : { 41, 42, 51, 52 })
        automate (index, 0.5f);
    view.tick();

    HostRecorder host (processor);
    // 590 is the height of Y 0.5, so the drag changes X and leaves Y. The target is far enough to
    // the left for X to reach 0.
    window.dragFromTo (pointerCentre (0), at ({ 100.0f, 590.0f }));
    EXPECT_NEAR (value (41), 0.0f, 1e-3);
    EXPECT_NEAR (value (42), 0.5f, 1e-3);
    EXPECT_EQ (host.count ("begin 41"), 1);
    EXPECT_EQ (host.count ("end 42"), 1);
    // The same drag must not reach the second cabinet's X.
    EXPECT_FLOAT_EQ (value (51), 0.5f);

    // Right drag of 71 units up turns cabinet 2's microphone fully; no menu.
    automate (54, 0.0f);
    // Taken once and reused for the turn and the later click. Turning changes the angle and not
    // the place, so the point stays on the pointer.
    const auto p2 = pointerCentre (1);
    window.down (p2, juce::ModifierKeys::rightButtonModifier);
    window.drag (p2 - juce::Point<float> (0.0f, 71.0f));
    window.up (p2 - juce::Point<float> (0.0f, 71.0f));
    pumpPendingMessages();
    EXPECT_NEAR (value (54), 1.0f, 1e-3);
    EXPECT_TRUE (seams.menus().empty());

    window.click (p2, juce::ModifierKeys::rightButtonModifier);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (seams.menus()[0].itemTexts().size(), 4);

    // Double click on pointer 2: 51, 52, 53, 54 in order, cabinet 1 untouched.
    view.tick();
    // Read back instead of assumed, because the first drag has already moved cabinet 1's X to
    // about 0.
    const float x1 = value (41);
    HostRecorder reset (processor);
    window.doubleClick (pointerCentre (1));
    // Cabinet 2's reset uses its own four parameters in the same order as the modelled cabinet: X,
    // Y, distance, angle.
    EXPECT_EQ (reset.gestureOrder(), (std::vector<int> { 51, 52, 53, 54 }));
    EXPECT_FLOAT_EQ (value (51), 0.5f);
    EXPECT_FLOAT_EQ (value (53), 0.0f);
    EXPECT_FLOAT_EQ (value (41), x1);
}

TEST_F (TracedCabinets, BalanceSliderSnapsToTheClickInOneGesture)
{
    // One cabinet has to be on, or the balance slider is disabled and ignores the click.
    setCabinet (0, true, true);
    view.tick();
    const auto b = view.getBalance().getBoundsInParent().toFloat();
    HostRecorder host (processor);
    // One unit inside the right edge, because the edge itself is already outside the slider. The
    // value is therefore only asked to pass 0.9, not to be exactly 1. A press without a drag still
    // has to make a complete gesture.
    window.click (at ({ b.getRight() - 1.0f, b.getCentreY() }));
    EXPECT_GT (value (61), 0.9f);
    EXPECT_EQ (host.count ("begin 61"), 1);
    EXPECT_EQ (host.count ("end 61"), 1);
}

} // namespace
