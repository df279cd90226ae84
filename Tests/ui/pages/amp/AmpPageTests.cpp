// The amp page on a real processor: what each amp state shows, the tone-stack rule, the power
// button's threshold, the knobs' double-click values and the trace-name button.

#include "AmpTestSupport.h"

#include <string>

#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

namespace
{
using namespace AmpTesting;
using Korvel::Testing::pumpPendingMessages;

// Holds an amp page in a headless window and refreshes it by calling its tick by hand, so a test
// decides when the page picks up a changed state. The window is built on the page, so the page
// must be declared first; destruction runs in reverse and the page outlives the window.
class AmpPage : public AmpTest
{
protected:
    AmplifierComponent page { processor };
    HeadlessWindow window { page };

    void tick() { page.tick(); }
};

// Visibility and background over amp type, trace with or without cabinet, and theme.
TEST_F (AmpPage, EachAmpStateShowsItsControlsCabinetViewAndBackground)
{
    enum State
    {
        modelled,
        tracedWithCabinet,
        tracedWithoutCabinet
    };
    struct Case
    {
        State state;
        const char* theme;
        const char* background;
    };
    const Case cases[] = {
        { modelled, "Light", "Amp&CabViewLightMode.png" },
        { modelled, "Dark", "Amp&CabViewDarkMode.png" },
        { tracedWithCabinet, "Dark", "Amp&CabViewDarkModeNeuralTracer.png" },
        { tracedWithCabinet, "Light", "Amp&CabViewLightModeNeuralTracer.png" },
        { tracedWithoutCabinet, "Dark", "Amp&CabViewDarkModeNeuralTracer2.png" },
        { tracedWithoutCabinet, "Light", "Amp&CabViewLightModeNeuralTracer2.png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int)c.state) + " " + c.theme);
        // The look is a single shared instance, so each case sets its theme before the tick
        // instead of relying on what the case before left.
        KorvelLookAndFeel::getInstance().setTheme (c.theme);
        if (c.state == modelled)
            setText ("AmpType", "KorvelAmp");
        else
            loadAmpTrace (c.state == tracedWithCabinet ? "Amp + Cab" : "Amp");
        tick();
        const bool traced = c.state != modelled;
        EXPECT_EQ (page.getKnob (AmplifierComponent::bias).isVisible(), ! traced);
        EXPECT_EQ (page.getKnob (AmplifierComponent::sag).isVisible(), ! traced);
        EXPECT_EQ (page.getPowerButton().isVisible(), traced);
        EXPECT_EQ (page.getTraceNameButton().isVisible(), traced);
        // A trace that includes its cabinet shows neither cabinet view; the traced cabinets appear
        // only when the trace is of the amp alone.
        EXPECT_EQ (page.getModelledCabinet().isVisible(), c.state == modelled);
        EXPECT_EQ (page.getTracedCabinets().isVisible(), c.state == tracedWithoutCabinet);
        EXPECT_EQ (page.getBackgroundName(), c.background);
        // The name check alone would pass for an image that cannot be loaded.
        EXPECT_TRUE (KorvelResourceLoader::getImage (c.background).isValid());
    }
}

// Bass with one or two tone controls, Mids with two; the disabled ones drawn at 0.3.
TEST_F (AmpPage, TheTraceToneStackEnablesBassAndMids)
{
    struct Case
    {
        const char* tonestack;
        bool bass, mids;
    };
    const Case cases[] = {
        { "TonestackModelOrangeRockerverbClean", true, false }, // tone controls 1
        { "TonestackModelJCM800", true, true },                 // 2
        { "TonestackModelGenericStomp", false, false },         // 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tonestack);
        loadAmpTrace ("Amp + Cab", c.tonestack);
        tick();
        auto& bass = page.getKnob (AmplifierComponent::bass);
        auto& mids = page.getKnob (AmplifierComponent::mids);
        EXPECT_EQ (bass.isEnabled(), c.bass);
        EXPECT_EQ (mids.isEnabled(), c.mids);
        // JUCE keeps the alpha in 8 bits.
        EXPECT_NEAR (bass.getAlpha(), c.bass ? 1.0f : 0.3f, 0.01f);
        // 0.3 of 255 is 76.5, so the stored step is 76 or 77, which reads back as 0.298 or 0.302
        // and stays within the tolerance. Full opacity is exactly 255, so Treble below can be
        // compared without one.
        EXPECT_NEAR (mids.getAlpha(), c.mids ? 1.0f : 0.3f, 0.01f);
        EXPECT_FLOAT_EQ (page.getKnob (AmplifierComponent::treble).getAlpha(), 1.0f);
    }
    // The last case left both knobs disabled and dimmed, so these checks prove that a return to
    // the modelled amp restores them.
    setText ("AmpType", "KorvelAmp");
    tick();
    for (int k : { AmplifierComponent::bass, AmplifierComponent::mids })
    {
        EXPECT_TRUE (page.getKnob (k).isEnabled());
        EXPECT_FLOAT_EQ (page.getKnob (k).getAlpha(), 1.0f);
    }
}

// The modelled AC30's stack has no middle pot: its Mids knob shows disabled; any other
// modelled stack has all three.
TEST_F (AmpPage, AModelledStackWithoutAMiddlePotDisablesMids)
{
    for (const char* stack : { "VoxAC30", "JCM800", "AmpegSVT" })
    {
        SCOPED_TRACE (stack);
        // Each stack starts from a fresh default profile, so nothing but the stack's name differs
        // between the rounds. The AC30 comes first, so the next stack also has to switch Mids back
        // on.
        auto profile = KorvelProfilerAudioProcessor::makeDefaultProfile();
        profile.setMetadataValue ("TonestackModel", Variant (stack));
        ASSERT_TRUE (processor.loadProfile (profile, false, true).wasOk());
        setText ("AmpType", "KorvelAmp");
        tick();
        // The conversion to std::string compares the text; comparing the two char pointers would
        // compare addresses.
        const bool middle = std::string (stack) != "VoxAC30";
        EXPECT_TRUE (page.getKnob (AmplifierComponent::bass).isEnabled());
        EXPECT_EQ (page.getKnob (AmplifierComponent::mids).isEnabled(), middle);
        EXPECT_NEAR (page.getKnob (AmplifierComponent::mids).getAlpha(), middle ? 1.0f : 0.3f, 0.01f);
    }
}

TEST_F (AmpPage, AmpStatusTurnsOnAtOneHalfAndTheTickWritesNothing)
{
    loadAmpTrace ("Amp + Cab");
    for (float status : { 0.49f, 0.5f })
    {
        automate (AmplifierComponent::ampStatusParameter, status);
        // Created after the automation, so the recorder holds only what the tick itself sends to
        // the host.
        HostRecorder host (processor);
        tick();
        EXPECT_TRUE (host.events.empty()) << status;
        // The threshold is inclusive: 0.49 is off and 0.5 is on. The name button can be used only
        // while the amp is on.
        const bool on = status >= 0.5f;
        EXPECT_EQ (page.getPowerButton().getToggleState(), on) << status;
        EXPECT_EQ (page.getTraceNameButton().isEnabled(), on) << status;
    }
    EXPECT_EQ (page.getTraceNameButton().getButtonText(), "Plexi Crunch");
    // An empty trace text must show a placeholder on the button, and the tick is what brings the
    // new text there.
    setText ("TracerAmpTrace", "");
    tick();
    EXPECT_EQ (page.getTraceNameButton().getButtonText(), "<Empty>");
}

TEST_F (AmpPage, KnobsFollowTheirParametersAndReturnToTheirDefaults)
{
    for (int k = 0; k < AmplifierComponent::numKnobs; ++k)
    {
        const int index = AmplifierComponent::parameterOf (k);
        // Every knob gets its own value, 0.25 for knob 0 and 0.40 for knob 3, so two knobs wired
        // to each other's parameters would fail.
        automate (index, 0.25f + 0.05f * (float)k);
        // Checked before the tick, so the double-click values must already be set when the page is
        // built.
        EXPECT_DOUBLE_EQ (page.getKnob (k).getDoubleClickReturnValue(), k == AmplifierComponent::sag ? 0.0 : 0.5) << k;
    }
    tick();
    for (int k = 0; k < AmplifierComponent::numKnobs; ++k)
        EXPECT_NEAR (page.getKnob (k).getValue(), 0.25 + 0.05 * k, 1e-6) << k;
    // The value texts: 0 to 10 with one decimal, Bias and Sag in percent.
    for (int k = 0; k < AmplifierComponent::numKnobs; ++k)
        EXPECT_EQ (page.getKnob (k).getValueLabel(), &page.getValueLabel (k)) << k;
    // The synchronous notification runs the listeners before setValue returns, so the label can be
    // read without a tick or a message loop.
    page.getKnob (AmplifierComponent::gain).setValue (0.31, juce::sendNotificationSync);
    page.getKnob (AmplifierComponent::sag).setValue (0.65, juce::sendNotificationSync);
    EXPECT_EQ (page.getValueLabel (AmplifierComponent::gain).getText(), "3.1");
    EXPECT_EQ (page.getValueLabel (AmplifierComponent::sag).getText(), "65.0 %");
}

// The row order on screen: Gain, Bass, Mids, Treble, Presence, Resonance, Master, Level.
TEST_F (AmpPage, KnobsSitAtTheirDesignCentresAtAnyWidth)
{
    for (int width : { 980, 735, 1225 })
    {
        // The design size is 980 by 637. At 735 wide the integer division gives a height of 477,
        // from 477.75.
        page.setSize (width, width * 637 / 980);
        const double r = width / 980.0;
        const auto centre = [&] (int k) { return page.getKnob (k).getBoundsInParent().toFloat().getCentre(); };
        // At 735 wide r is 0.75, which puts the Gain centre at 155.25. The tolerance of one pixel
        // absorbs the rounding of bounds to whole pixels.
        EXPECT_NEAR (centre (AmplifierComponent::gain).x, 207 * r, 1.0) << width;
        EXPECT_NEAR (centre (AmplifierComponent::presence).x, 530 * r, 1.0) << width;
        EXPECT_NEAR (centre (AmplifierComponent::level).y, 190 * r, 1.0) << width;
        EXPECT_NEAR (centre (AmplifierComponent::sag).y, 219 * r, 1.0) << width;
        EXPECT_EQ (page.getModelledCabinet().getBounds(), page.getLocalBounds());
    }
}

// A theme change gives the cabinets the theme's knob strip and the buttons its colours.
TEST_F (AmpPage, ThemeChangeReloadsStripsAndColours)
{
    for (const char* theme : { "Light", "Dark" })
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        // Setting the theme changes the shared look; the page is then told to take over the new
        // strips and colours.
        page.updateTheme();
        const auto& look = KorvelLookAndFeel::getInstance();
        auto cab = page.getTracedCabinets().cabinet (1);
        // Image equality in JUCE means the same shared pixel data, not equal pixels, so the knob
        // must hold the very image the look hands out.
        EXPECT_TRUE (cab.knobs[CabinetV2View::lowPass]->getFilmStrip() == KorvelLookAndFeel::getKnobFooterImage())
            << theme;
        EXPECT_EQ (cab.internalBox->findColour (juce::ComboBox::backgroundColourId), look.getBackgroundColour());
        EXPECT_EQ (cab.captions[0]->findColour (juce::Label::textColourId), look.getTextColour());
        EXPECT_EQ (page.getPowerButton().findColour (juce::ComboBox::outlineColourId),
                   look.getTextColour().withAlpha ((juce::uint8)0x80));
        EXPECT_EQ (page.getTraceNameButton().findColour (juce::TextButton::textColourOffId), look.getTextColour());
        EXPECT_NE (page.getPowerButton().getNormalImage(), nullptr);
    }
}

// In the real window: the trace browser opens on the amp slot with the trace selected.
TEST_F (AmpTest, TheTraceNameOpensTheTraceBrowserOnTheAmpTrace)
{
    loadAmpTrace ("Amp");
    // Must come before createEditorIfNeeded, so that the processor creates this editor type. With
    // another type the cast gives null and the assertion below ends the test.
    KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor (
        dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    // Closes the browser first, so that its visibility at the end can only come from the click.
    editor->showTraceBrowser (false, 0);
    editor->showSection (Korvel::ampSection);
    // Runs the timer's work directly, so the page shows the loaded trace without waiting for a
    // real timer.
    editor->timerCallback();
    auto& page = editor->getAmpPage();
    ASSERT_TRUE (page.getTraceNameButton().isVisible());
    ASSERT_TRUE (page.getTracedCabinets().isVisible());
    // triggerClick only posts the click as a message, so nothing has happened until the pending
    // messages are pumped.
    page.getTraceNameButton().triggerClick();
    pumpPendingMessages();
    EXPECT_TRUE (editor->getTraceBrowser().isVisible());
    EXPECT_EQ (editor->getTraceBrowser().filterMode, 4);
    EXPECT_EQ (editor->getTraceBrowser().requestedTraceId, "uuid-amp-1");
    // The processor keeps a pointer to its active editor, so it has to be told before the editor
    // is destroyed.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

} // namespace
