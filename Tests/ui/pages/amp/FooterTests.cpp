// The footer on the real window and processor: section clicks and their status toggles, the
// tuner button's round trip, routing and its lock, locks, knob texts, meters, the tuner
// module's status and mute, and the mini tuner.

#include "AmpPagesTestSupport.h"
#include "support/ui/HeadlessWindow.h"

namespace
{
using namespace AmpPagesTesting;
using Korvel::FooterComponent;
using Korvel::Testing::HeadlessWindow;

constexpr int stompsStatus = 3, eqStatus = 9, effectsStatus = 10;

// Runs the footer inside a real editor. Clicks go through the headless window and the editor's
// timer is called by hand, so a test decides exactly when the footer picks up changed values.
class FooterTest : public AmpPagesTest
{
protected:
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<HeadlessWindow> window;

    void SetUp() override
    {
        editor = open();
        window = std::make_unique<HeadlessWindow> (*editor);
    }
    void TearDown() override
    {
        // The window was built on the editor, so it has to go before the editor is closed.
        window.reset();
        close (editor);
    }
    FooterComponent& footer() { return editor->getFooter(); }
    // Stands in for the timer, so no test has to wait for it.
    void tick() { editor->timerCallback(); }

    void clickOn (juce::Component& c)
    {
        // The conversion goes from the component up to the editor, so it also holds for buttons
        // nested deeper than the footer.
        window->click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }
};

TEST_F (FooterTest, AClickOnTheShownSectionTogglesItsStatusInOneGesture)
{
    struct Case
    {
        Korvel::EditorSection section;
        int parameter;
        // A getter instead of a reference, so the table does not depend on a particular footer;
        // the lambdas capture nothing and convert to this pointer type.
        juce::Component& (*button) (FooterComponent&);
    };
    const Case cases[] = {
        { Korvel::stompsSection, stompsStatus,
          [] (FooterComponent& f) -> juce::Component& { return f.getStompsButton(); } },
        { Korvel::eqSection, eqStatus, [] (FooterComponent& f) -> juce::Component& { return f.getEqButton(); } },
        { Korvel::effectsSection, effectsStatus,
          [] (FooterComponent& f) -> juce::Component& { return f.getEffectsButton(); } },
    };
    for (const auto& c : cases)
    {
        for (float before : { 1.0f, 0.0f })
        {
            // The click toggles the status only when its section is already shown, so the section
            // comes first.
            editor->showSection (c.section);
            setHostValue (c.parameter, before);
            tick();
            // Created after the value is set, so that it counts the click's gesture and not the
            // preparation.
            GestureCounter gestures (*processor.getHostParameter (c.parameter));
            clickOn (c.button (footer()));
            EXPECT_EQ (hostValue (c.parameter), before < 0.5f ? 1.0f : 0.0f) << c.section;
            EXPECT_EQ (gestures.begins, 1);
            EXPECT_EQ (gestures.ends, 1);
            EXPECT_EQ (editor->getCurrentSection(), c.section);
            tick();
            // The button's alpha shows the status, 1.0 for on and 0.2 for off, and is brought up
            // to date by the tick.
            EXPECT_FLOAT_EQ (c.button (footer()).getAlpha(), before < 0.5f ? 1.0f : 0.2f);
        }

        // From another page the click only brings the section.
        editor->showSection (Korvel::ampSection);
        // The last pass above started from 0 and toggled, so the value held here is 1.
        const float held = hostValue (c.parameter);
        clickOn (c.button (footer()));
        EXPECT_EQ (editor->getCurrentSection(), c.section);
        EXPECT_EQ (hostValue (c.parameter), held);
        // Checked without a tick: the toggle state has to change with the click itself.
        EXPECT_TRUE (((juce::Button&)c.button (footer())).getToggleState());

        // Under an overlay the click brings the section back and changes nothing.
        editor->showTracerView();
        // The footer learns of the overlay on a tick. Without it the click would count as one on
        // the shown section and toggle the status.
        tick();
        ASSERT_TRUE (footer().overlayShown);
        clickOn (c.button (footer()));
        EXPECT_EQ (hostValue (c.parameter), held);
        // Hides the overlay and lets the footer notice, so that the next case starts without it.
        editor->getTracerView().setVisible (false);
        tick();
    }
}

TEST_F (FooterTest, AmpAndMidiButtonsOnlySwitchPages)
{
    // Kept from before the clicks, so the test holds whatever the defaults are.
    const float stomps = hostValue (stompsStatus), eq = hostValue (eqStatus), fx = hostValue (effectsStatus);
    clickOn (footer().getMidiButton());
    // Sections are numbered in the order stomps 0, amp 1, EQ 2, effects 3, MIDI 4, tuner 5.
    EXPECT_EQ (editor->getCurrentSection(), 4);
    EXPECT_TRUE (footer().getMidiButton().getToggleState());
    clickOn (footer().getAmpCabButton());
    EXPECT_EQ (editor->getCurrentSection(), 1);
    EXPECT_TRUE (footer().getAmpCabButton().getToggleState());
    EXPECT_FALSE (footer().getMidiButton().getToggleState());
    EXPECT_EQ (hostValue (stompsStatus), stomps);
    EXPECT_EQ (hostValue (eqStatus), eq);
    EXPECT_EQ (hostValue (effectsStatus), fx);
}

TEST_F (FooterTest, TheTunerButtonGoesToTheTunerAndBack)
{
    editor->showSection (Korvel::ampSection);
    tick();
    clickOn (footer().getTunerButton());
    EXPECT_EQ (editor->getCurrentSection(), 5);
    EXPECT_TRUE (footer().getTunerButton().getToggleState());
    clickOn (footer().getTunerButton());
    // The second click returns to the page that was shown before the tuner, here the amp page.
    EXPECT_EQ (editor->getCurrentSection(), 1);

    // From the effects page and back there.
    editor->showSection (Korvel::effectsSection);
    clickOn (footer().getTunerButton());
    clickOn (footer().getTunerButton());
    EXPECT_EQ (editor->getCurrentSection(), 3);

    // Under an overlay it always shows the tuner.
    editor->showSection (Korvel::tunerSection);
    // The tuner is already the current section, so without the overlay the next click would leave
    // it. With the overlay up, the click has to stay on section 5.
    editor->showTracerView();
    tick();
    clickOn (footer().getTunerButton());
    EXPECT_EQ (editor->getCurrentSection(), 5);
}

TEST_F (FooterTest, TheFooterFollowsTheSectionTheEditorShows)
{
    using namespace Korvel;
    for (EditorSection section : { stompsSection, eqSection, effectsSection, midiSection, tunerSection, ampSection })
    {
        editor->showSection (section);
        tick();
        EXPECT_EQ (footer().getShownSection(), section);
        // The order must match the section numbers, since the loop below compares the index with
        // the section. Exactly one button may be lit.
        juce::Button* const buttons[] = { &footer().getStompsButton(), &footer().getAmpCabButton(),
                                          &footer().getEqButton(),     &footer().getEffectsButton(),
                                          &footer().getMidiButton(),   &footer().getTunerButton() };
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (buttons[i]->getToggleState(), i == section) << section << " " << i;
    }
}

TEST_F (FooterTest, TheRoutingSwitchStoresAndShowsTheRouting)
{
    // What a switch value stores, and what a stored routing shows.
    const std::pair<double, const char*> stored[] = { { 0.25, "Mono" }, { 0.5, "Mono/Stereo" }, { 0.75, "Stereo" } };
    // The switch rests at 0, 0.5 and 1. The values 0.25 and 0.75 lie halfway between two rests and
    // go to the outer one, Mono or Stereo.
    for (const auto& [value, text] : stored)
        EXPECT_EQ (FooterComponent::routingForSwitchValue (value), text);
    const std::pair<const char*, double> shown[] = {
        { "Mono", 0.0 }, { "Mono/Stereo", 0.5 }, { "Stereo", 1.0 }, { "", 1.0 }, { "Other", 1.0 }
    };
    // An empty or unknown routing is shown as Stereo, at 1.0.
    for (const auto& [text, value] : shown)
        EXPECT_EQ (FooterComponent::routingSwitchValue (text), value) << text;

    auto& routingSwitch = footer().getRoutingSwitch();
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Mono")).wasOk());
    tick();
    // With a single output the switch would be disabled and the clicks below would do nothing.
    ASSERT_GT (processor.getTotalNumOutputChannels(), 1);
    EXPECT_TRUE (routingSwitch.isEnabled());
    EXPECT_EQ (routingSwitch.getValue(), 0.0);
    // Each click steps on, wrapping round.
    for (const char* next : { "Mono/Stereo", "Stereo", "Mono" })
    {
        clickOn (routingSwitch);
        // The click stores the routing at once, while the switch position is checked after a tick
        // has read the stored text back.
        EXPECT_EQ (routing(), next);
        tick();
        EXPECT_EQ (routingSwitch.getValue(), FooterComponent::routingSwitchValue (next));
    }
}

TEST_F (FooterTest, TheRoutingLockHoldsThePathInForce)
{
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    tick();
    // Locking copies the routing in force, Stereo, into the session, apart from the value a preset
    // may replace.
    clickOn (footer().getRoutingLock());
    EXPECT_EQ (sessionText ("LockedRouting"), "Stereo");
    tick();
    auto& routingSwitch = footer().getRoutingSwitch();
    EXPECT_FALSE (routingSwitch.isEnabled());
    EXPECT_FLOAT_EQ (routingSwitch.getAlpha(), 0.2f);
    EXPECT_FLOAT_EQ (footer().getRoutingCaption (0).getAlpha(), 0.2f);
    EXPECT_TRUE (footer().getRoutingLock().getToggleState());
    // A preset changing the routing does not move the locked switch.
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Mono")).wasOk());
    tick();
    // Still Stereo's position: while locked, the switch shows the session's copy and not the
    // stored "Mono".
    EXPECT_EQ (routingSwitch.getValue(), 1.0);

    clickOn (footer().getRoutingLock());
    // Unlocking writes the locked routing back, so the "Mono" stored in the meantime is replaced
    // by "Stereo".
    EXPECT_EQ (routing(), "Stereo");
    // "No lock" is stored as a text of its own, not as an empty value.
    EXPECT_EQ (sessionText ("LockedRouting"), "LockedRoutingNone");
    tick();
    EXPECT_TRUE (routingSwitch.isEnabled());
    EXPECT_FALSE (footer().getRoutingLock().getToggleState());
}

TEST_F (FooterTest, ASingleOutputHostShowsMonoDisabled)
{
    // Window and editor are closed before the bus layout changes and opened again on the new one.
    // TearDown then closes this second pair.
    window.reset();
    close (editor);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    editor = open();
    window = std::make_unique<HeadlessWindow> (*editor);
    // Stereo would normally show as 1.0, so the 0.0 below comes from the single output and not
    // from the stored routing.
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    tick();
    EXPECT_EQ (footer().getRoutingSwitch().getValue(), 0.0);
    EXPECT_FALSE (footer().getRoutingSwitch().isEnabled());
    EXPECT_FLOAT_EQ (footer().getRoutingSwitch().getAlpha(), 0.2f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (footer().getRoutingCaption (i).getAlpha(), 0.2f);
    EXPECT_FALSE (footer().getRoutingLock().isEnabled());
}

TEST_F (FooterTest, SectionLocksStoreAndFollowTheirSessionValues)
{
    const std::pair<juce::DrawableButton*, const char*> locks[] = { { &footer().getStompsLock(), "SectionLockStomps" },
                                                                    { &footer().getEqLock(), "SectionLockEq" },
                                                                    { &footer().getEffectsLock(),
                                                                      "SectionLockEffects" } };
    for (const auto& [lock, key] : locks)
    {
        clickOn (*lock);
        // The fallback is false, so a click that stored nothing fails here too.
        EXPECT_TRUE (processor.getSessionMetadataValue (key).getBool (false)) << key;
        // Now the other direction: the session value changes from outside and the button has to
        // follow on the tick.
        setSession (key, Variant (false));
        tick();
        EXPECT_FALSE (lock->getToggleState()) << key;
    }
}

TEST_F (FooterTest, KnobTextsAndTheInputKnob)
{
    // The texts are asked of the label's mapper directly, so no knob has to move and the label
    // need not be visible.
    const auto& gate = footer().getGateLabel().getMapper();
    // Above zero the text runs linearly from -92 dB to 0 dB: 0.75 gives -92 + 0.75 × 92 = -23.
    // Only an exact zero reads "OFF"; the smallest step above it already reads -92.0 dB.
    const std::pair<float, const char*> gateTexts[] = {
        { 0.0f, "OFF" }, { 0.00000001f, "-92.0 dB" }, { 0.5f, "-46.0 dB" }, { 0.75f, "-23.0 dB" }, { 1.0f, "0 dB" }
    };
    for (const auto& [p, text] : gateTexts)
        EXPECT_EQ (Tavrin::juce_ext::toJuce (gate.proportionToTextWithUnit (p)), text) << p;
    // The framework prints an exact zero as "0".
    for (auto* label : { &footer().getInputLabel(), &footer().getOutputLabel() })
    {
        // The middle of the knob is unity gain, and a further quarter of the travel adds 12 dB.
        EXPECT_EQ (Tavrin::juce_ext::toJuce (label->getMapper().proportionToTextWithUnit (0.5f)), "0 dB");
        EXPECT_EQ (Tavrin::juce_ext::toJuce (label->getMapper().proportionToTextWithUnit (0.75f)), "12.0 dB");
    }
    EXPECT_FALSE (footer().getGateLabel().isVisible());

    // The input knob writes "InputLevel" and follows it.
    footer().getInputKnob().setValue (0.75, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (sessionDouble ("InputLevel"), 0.75);
    setSession ("InputLevel", Variant (0.25));
    tick();
    EXPECT_DOUBLE_EQ (footer().getInputKnob().getValue(), 0.25);
    // The output and gate knobs follow their parameters.
    setHostValue (113, 0.3f);
    setHostValue (2, 0.6f);
    tick();
    // The parameter is a float and the knob value a double, so 0.3f does not compare equal to 0.3.
    EXPECT_NEAR (footer().getOutputKnob().getValue(), 0.3, 1e-6);
    EXPECT_NEAR (footer().getGateKnob().getValue(), 0.6, 1e-6);
}

TEST_F (FooterTest, MetersShowTheCurveOfTheLevels)
{
    // The curve lifts low levels, so half level already fills 0.9 of the meter. Finite levels are
    // limited to 0..1.
    EXPECT_FLOAT_EQ (Korvel::meterCurve (0.5f), 0.9f);
    EXPECT_FLOAT_EQ (Korvel::meterCurve (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (Korvel::meterCurve (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (Korvel::meterCurve (4.0f), 1.0f);
    EXPECT_FLOAT_EQ (Korvel::meterCurve (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (Korvel::meterCurve (std::nanf ("")), 0.0f);
    // Infinity gives 0 and not 1, although 4.0 gives 1: values that are not finite count as
    // silence and are not clamped.
    EXPECT_FLOAT_EQ (Korvel::meterCurve (std::numeric_limits<float>::infinity()), 0.0f);

    // Input meters show twice the level's share of the output meters.
    const float levels[] = { 1.0f, 0.5f, 0.5f, 0.0f };
    // The processor hands out its meters as const. The cast lets the test set the levels that the
    // audio side would otherwise supply.
    for (int i = 0; i < 4; ++i)
        const_cast<Korvel::LevelMeter&> (processor.getMeter (i)).setValue (levels[i]);
    tick();
    // Meters 0 and 1 are the inputs, and their level is halved before the curve: 1.0 becomes 0.5
    // and shows 0.9. Output meter 2 shows the same from a level of 0.5, because it is not halved.
    EXPECT_DOUBLE_EQ (footer().getMeter (0).getRawValue(), Korvel::meterCurve (0.5f));
    EXPECT_DOUBLE_EQ (footer().getMeter (1).getRawValue(), Korvel::meterCurve (0.25f));
    // The float 0.9f is meant: the curve is computed in float, and its widened value differs from
    // the double 0.9.
    EXPECT_DOUBLE_EQ (footer().getMeter (2).getRawValue(), 0.9f);
    EXPECT_DOUBLE_EQ (footer().getMeter (3).getRawValue(), 0.0);
}

TEST_F (FooterTest, TheTunerModuleRunsAndMutesByWhatIsShown)
{
    auto& tuner = processor.guitarTuner;
    using Tuner = Tavrin::GuitarTuner;
    // Set before the first tick, to show that the session's wish to mute has no effect while no
    // tuner is shown.
    setSession ("TunerMute", Variant (true));
    editor->showSection (Korvel::ampSection);
    tick();
    EXPECT_EQ (tuner.getParameterValue (Tuner::Status), 0.0f);
    EXPECT_EQ (tuner.getParameterValue (Tuner::Mute), 0.0f);

    editor->showSection (Korvel::tunerSection);
    tick();
    EXPECT_EQ (tuner.getParameterValue (Tuner::Status), 1.0f);
    // Muting needs both the tuner page and "TunerMute"; the page alone only runs the module.
    EXPECT_EQ (tuner.getParameterValue (Tuner::Mute), 1.0f);

    // The mini tuner runs the module but never mutes it.
    editor->showSection (Korvel::ampSection);
    clickOn (footer().getMiniTunerEnable());
    EXPECT_TRUE (processor.getSessionMetadataValue ("MiniTunerStatus").getBool (false));
    // The mini tuner appears with the click, while the module's status follows on the next tick.
    EXPECT_TRUE (footer().getTunerButton().isMiniTunerShown());
    tick();
    EXPECT_EQ (tuner.getParameterValue (Tuner::Status), 1.0f);
    // "TunerMute" is still true, so this 0 is written by the footer on leaving the tuner page.
    EXPECT_EQ (tuner.getParameterValue (Tuner::Mute), 0.0f);
    EXPECT_TRUE (footer().getTunerButton().getNoteLabel().isVisible());
    EXPECT_TRUE (footer().getMiniTunerEnable().getToggleState());

    // Without "TunerMute" the footer leaves the mute alone.
    setSession ("TunerMute", Variant (false));
    (void)tuner.setParameterValue (Tuner::Mute, 1.0f);
    tick();
    // The page is still the amp page, where the footer would write 0 if "TunerMute" were set. The
    // 1 set by hand stays because the footer does not write the mute at all.
    EXPECT_EQ (tuner.getParameterValue (Tuner::Mute), 1.0f);
}

TEST_F (FooterTest, TheMiniTunerIsHiddenOnTheTunerPage)
{
    editor->showSection (Korvel::tunerSection);
    tick();
    clickOn (footer().getMiniTunerEnable());
    // The click is stored even though the mini tuner cannot appear on this page, so it shows on
    // the amp page without a second click.
    EXPECT_TRUE (processor.getSessionMetadataValue ("MiniTunerStatus").getBool (false));
    EXPECT_FALSE (footer().getTunerButton().isMiniTunerShown());
    editor->showSection (Korvel::ampSection);
    tick();
    EXPECT_TRUE (footer().getTunerButton().isMiniTunerShown());
    clickOn (footer().getMiniTunerEnable());
    EXPECT_FALSE (footer().getTunerButton().isMiniTunerShown());
    // Switching off also hides the note label, without waiting for a tick.
    EXPECT_FALSE (footer().getTunerButton().getNoteLabel().isVisible());
}

TEST_F (FooterTest, TheListenerDialogTakesTheListenerAndGivesItBack)
{
    auto& listener = footer().getInputLevelListener();
    EXPECT_FALSE (listener.isVisible());
    clickOn (footer().getListenerButton());
    ASSERT_TRUE (footer().getDialogHolder().isHoldingDialog());
    // The dialog borrows the footer's own listener component and does not make a second one, so
    // the parent changes while it is open.
    EXPECT_NE (listener.getParentComponent(), &footer());
    tick();
    // The button's state follows the dialog holder on the tick, both on opening and on closing.
    EXPECT_TRUE (footer().getListenerButton().getToggleState());
    // The footer keeps the listener's size at the window's scale but leaves its place alone.
    const auto placed = listener.getPosition();
    footer().onResize();
    EXPECT_EQ (listener.getPosition(), placed);
    // The listener is 798 units wide at a footer width of 987 and scales with it; a footer of 1974
    // would give 1596.
    EXPECT_EQ (listener.getWidth(), juce::roundToInt (798.0 * footer().getWidth() / 987.0));
    footer().getDialogHolder().closeDialog();
    tick();
    EXPECT_FALSE (footer().getListenerButton().getToggleState());
}
} // namespace
