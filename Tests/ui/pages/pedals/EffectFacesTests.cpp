// The effects page's faces: the modulations' value texts, the delay's divisions, tap, readouts
// and sync swap, the reverb's algorithm knob on the program metadata, and the space reverb's
// shimmer row.

#include "PedalsTestSupport.h"

#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/juce_ext/JuceConversions.h"
#include "processor/SharedNames.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/look/AlertManager.h"
#include "ui/pages/pedals/EffectsComponent.h"

namespace
{
using namespace PedalsTesting;
using Tavrin::Variant;

class EffectFaces : public PedalsTest
{
protected:
    juce::String metadata (const char* key)
    {
        return Tavrin::juce_ext::toJuce (processor.getMetadataValue (key).toString());
    }
    int undoSteps() { return processor.getUndoRedoHandler().getNumActions(); }
};

// Rates at one half through their tapers, and the ends of the ranges.
TEST_F (EffectFaces, ModulationLabelsShowTheirRates)
{
    PedalChorusComponent chorus (processor);
    PedalFlangerComponent flanger (processor);
    PedalPhaserComponent phaser (processor);
    PedalTremoloComponent tremolo (processor);
    PedalDoublerComponent doubler (processor);
    struct Case
    {
        PedalFace* face;
        int control;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { &chorus, 0, 0.5f, "0.6 Hz" },   { &chorus, 0, 0.0f, "0.1 Hz" },    { &chorus, 0, 1.0f, "5.0 Hz" },
        { &chorus, 1, 0.5f, "50 %" },     { &flanger, 0, 0.5f, "1.01 Hz" },  { &phaser, 0, 0.5f, "2.01 Hz" },
        { &phaser, 0, 0.0f, "0.01 Hz" },  { &phaser, 0, 1.0f, "20.00 Hz" },  { &tremolo, 0, 0.5f, "5.50 Hz" },
        { &tremolo, 0, 0.0f, "1.00 Hz" }, { &tremolo, 0, 1.0f, "10.00 Hz" }, { &tremolo, 1, 0.5f, "50 %" },
        { &doubler, 4, 0.5f, "50 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.face->getName() + " " + juce::String (c.control) + " at " + juce::String (c.value));
        ASSERT_NE (c.face->getValueLabel (c.control), nullptr);
        EXPECT_EQ (c.face->getValueLabel (c.control)->textFor (c.value), c.text);
    }
    // The doubler's small spread knob sits between its four.
    EXPECT_FLOAT_EQ (doubler.getDesign().controls[4].scale, 0.26f);
}

// Every flanger knob moved: its delay (104), which no knob shows, keeps what a preset set.
TEST_F (EffectFaces, TheFlangerNeverWritesItsDelay)
{
    PedalFlangerComponent flanger (processor);
    automate (104, 0.3f);
    ParameterEvents delayEvents (processor, 104);
    HeadlessWindow window (flanger);
    for (int i = 0; i < flanger.getNumControls(); ++i)
    {
        EXPECT_NE (flanger.getParameterOf (i), 104);
        const auto at = centreOf (window, flanger.getControl (i));
        window.dragFromTo (at, at.translated (0.0f, -40.0f), 4);
    }
    window.click (centreOf (window, flanger.getFootswitch()));
    flanger.onSlowTimerTick();
    EXPECT_TRUE (delayEvents.events.empty());
    EXPECT_FLOAT_EQ (value (104), 0.3f);
}

// The division names come from the one table the host texts use too.
TEST_F (EffectFaces, DelayDivisionsAndTimeTexts)
{
    const std::pair<float, const char*> divisions[] = {
        { 0.0f, "1/32 T" }, { 0.5f, "1/4" }, { 0.96f, "2 D" }, { 1.0f, "2 D" }, { 1.0f / 21.0f, "1/32" }
    };
    for (const auto& [v, text] : divisions)
    {
        EXPECT_EQ (PedalDelayComponent::divisionText (v), text) << v;
    }
    EXPECT_EQ (tempoNoteValueNames().size(), 21);
    const std::pair<float, const char*> times[] = {
        { 0.0f, "1 ms" }, { 1.0f, "2000 ms" }, { 0.25f, "500 ms" }, { 0.5f, "1000 ms" }
    };
    for (const auto& [v, text] : times)
    {
        EXPECT_EQ (PedalDelayComponent::timeText (v), text) << v;
    }
}

// Two taps 500 ms apart set a quarter of the travel; the first tap, or one after more than
// the longest time, only starts the count. Each write is one gesture.
TEST_F (EffectFaces, TappingSetsTheTimeFromTheInterval)
{
    PedalDelayComponent delay (processor);
    double now = 10000.0;
    delay.setClock ([&] { return now; });
    automate (76, 0.8f);
    HeadlessWindow window (delay);
    const auto tap = centreOf (window, delay.getTapButton());
    ParameterEvents events (processor, 76);

    window.click (tap);
    EXPECT_TRUE (events.events.empty());
    EXPECT_FLOAT_EQ (value (76), 0.8f);

    now += 500.0;
    window.click (tap);
    EXPECT_FLOAT_EQ (value (76), 0.25f);
    EXPECT_EQ (events.events, (std::vector<std::string> { "begin", "value 0.250", "end" }));
    delay.onSlowTimerTick();
    EXPECT_EQ (delay.getTimeReadout().getText(), "500 ms");

    now += 2500.0; // too long: a new count
    window.click (tap);
    EXPECT_FLOAT_EQ (value (76), 0.25f);
    now += 2000.0; // exactly the longest time
    window.click (tap);
    EXPECT_FLOAT_EQ (value (76), 1.0f);

    // A MIDI control learnt on the tap taps the time.
    const auto& target = delay.getTapButton().getMidiLearnTarget();
    EXPECT_EQ (target.target, 76);
    EXPECT_TRUE (target.tap);
}

// Sync swaps the time knob and readout for the tempo ones, and dims the tap.
TEST_F (EffectFaces, SyncSwapsTimeAndTempo)
{
    PedalDelayComponent delay (processor);
    HeadlessWindow window (delay);
    auto* time = delay.getSlider (PedalDelayComponent::timeKnob);
    auto* tempo = delay.getSlider (PedalDelayComponent::tempoKnob);
    automate (78, 0.0f);
    automate (77, 0.5f);
    delay.onSlowTimerTick();
    EXPECT_TRUE (time->isVisible());
    EXPECT_TRUE (delay.getTimeReadout().isVisible());
    EXPECT_FALSE (tempo->isVisible());
    EXPECT_FALSE (delay.getTempoReadout().isVisible());
    EXPECT_FLOAT_EQ (delay.getTapButton().getAlpha(), 1.0f);

    // Clicking the sync toggle writes 78; the next tick swaps.
    window.click (centreOf (window, *delay.getToggle (PedalDelayComponent::syncToggle)));
    EXPECT_FLOAT_EQ (value (78), 1.0f);
    delay.onSlowTimerTick();
    EXPECT_FALSE (time->isVisible());
    EXPECT_FALSE (delay.getTimeReadout().isVisible());
    EXPECT_TRUE (tempo->isVisible());
    EXPECT_TRUE (delay.getTempoReadout().isVisible());
    EXPECT_EQ (delay.getTempoReadout().getText(), "1/4");
    EXPECT_FLOAT_EQ (delay.getTapButton().getAlpha(), 0.4f);
    EXPECT_TRUE (delay.getTapButton().isEnabled());
    // The toggles' frames run the other way round: frame 0 while on.
    EXPECT_EQ (delay.getToggle (PedalDelayComponent::syncToggle)->getFrameIndex(), 0);

    // Automation of the division moves the readout within a tick.
    automate (77, 0.0f);
    delay.onSlowTimerTick();
    EXPECT_EQ (delay.getTempoReadout().getText(), "1/32 T");
}

// While the time knob is dragged the readout shows what the knob shows, with the tick's own
// formula, so drag and tick never disagree.
TEST_F (EffectFaces, TheTimeReadoutFollowsTheKnob)
{
    PedalDelayComponent delay (processor);
    automate (78, 0.0f);
    HeadlessWindow window (delay);
    delay.onSlowTimerTick();
    auto* time = delay.getSlider (PedalDelayComponent::timeKnob);
    const auto at = centreOf (window, *time);
    window.dragFromTo (at, at.translated (0.0f, -30.0f), 3);
    const auto dragged = delay.getTimeReadout().getText();
    EXPECT_EQ (dragged, PedalDelayComponent::timeText ((float)time->getValue()));
    delay.onSlowTimerTick();
    EXPECT_EQ (delay.getTimeReadout().getText(), dragged);
    EXPECT_TRUE (delay.getTimeReadout().isVisible());
    // Readouts are never opened for typing.
    EXPECT_FALSE (delay.getTimeReadout().isEditableOnSingleClick());
    EXPECT_FALSE (delay.getTimeReadout().isEditableOnDoubleClick());
}

// Across one half the algorithm knob writes "Hall", below it "LongPlate"; a drag that stays
// on one step writes nothing more, so it leaves one undo step per change of step.
TEST_F (EffectFaces, TheAlgorithmKnobWritesTheProgramsReverb)
{
    PedalReverbComponent reverb (processor);
    auto& knob = reverb.getAlgorithmKnob();
    EXPECT_EQ (knob.getMidiLearnTarget().target, -1);
    ASSERT_TRUE (processor.setMetadataValue ("ReverbAlgorithm", Variant ("LongPlate")).wasOk());
    reverb.onSlowTimerTick();
    EXPECT_EQ (knob.getFrameIndex(), 0);

    const int before = undoSteps();
    for (const double v : { 0.2, 0.49, 0.5, 0.7, 1.0 })
        knob.setValue (v, juce::sendNotificationSync);
    EXPECT_EQ (metadata ("ReverbAlgorithm"), "Hall");
    EXPECT_EQ (undoSteps(), before + 1);
    knob.setValue (0.49, juce::sendNotificationSync);
    EXPECT_EQ (metadata ("ReverbAlgorithm"), "LongPlate");
    EXPECT_EQ (undoSteps(), before + 2);

    // Dragged with the mouse across the middle and back.
    knob.setValue (0.0, juce::dontSendNotification);
    HeadlessWindow window (reverb);
    const auto at = centreOf (window, knob);
    window.dragFromTo (at, at.translated (0.0f, -400.0f), 8);
    EXPECT_EQ (metadata ("ReverbAlgorithm"), "Hall");
    EXPECT_EQ (knob.getFrameIndex(), 1);
}

// The tick follows the metadata and never writes it; texts the knob has no step for leave it.
TEST_F (EffectFaces, TheAlgorithmKnobFollowsTheProgram)
{
    PedalReverbComponent reverb (processor);
    auto& knob = reverb.getAlgorithmKnob();
    struct Case
    {
        const char* stored;
        double knobBefore;
        double knobAfter;
    };
    const Case cases[] = {
        { "Hall", 0.0, 1.0 },  { "LongPlate", 1.0, 0.0 }, { "", 1.0, 0.0 },
        { "Plate", 1.0, 1.0 }, { "Plate", 0.0, 0.0 },     { "Spring", 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        ASSERT_TRUE (processor.setMetadataValue ("ReverbAlgorithm", Variant (c.stored)).wasOk());
        knob.setValue (c.knobBefore, juce::dontSendNotification);
        const int before = undoSteps();
        reverb.onSlowTimerTick();
        EXPECT_DOUBLE_EQ (knob.getValue(), c.knobAfter);
        EXPECT_EQ (metadata ("ReverbAlgorithm"), c.stored);
        EXPECT_EQ (undoSteps(), before);
    }
    // The position toggle reads on from one half, frame 0 while on.
    automate (95, 0.5f);
    reverb.onSlowTimerTick();
    EXPECT_TRUE (reverb.getToggle (0)->getToggleState());
    EXPECT_EQ (reverb.getToggle (0)->getFrameIndex(), 0);
}

// A processor that refuses the algorithm: the face says so with "Error" and the program keeps
// what it had.
class RefusingReverbProcessor final : public KorvelProfilerAudioProcessor
{
public:
    Tavrin::Result canSetMetadata (const Tavrin::String& key, const Tavrin::Variant& value) override
    {
        if (key == Tavrin::String ("ReverbAlgorithm"))
            return Tavrin::Result::fail ("the effects are locked");
        return KorvelProfilerAudioProcessor::canSetMetadata (key, value);
    }
};

TEST_F (EffectFaces, ARefusedAlgorithmRaisesAnError)
{
    RefusingReverbProcessor refusing;
    PedalReverbComponent reverb (refusing);
    HeadlessWindow window (reverb);
    const auto stored = refusing.getMetadataValue ("ReverbAlgorithm").toString();
    reverb.getAlgorithmKnob().setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (refusing.getMetadataValue ("ReverbAlgorithm").toString(), stored);
    juce::AlertWindow* alert = nullptr;
    for (auto* child : reverb.getChildren())
        if (auto* a = dynamic_cast<juce::AlertWindow*> (child))
            alert = a;
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error");
    EXPECT_EQ (AlertManager::closeAlertsIn (reverb), 1);
}

// The shimmer mode knob is a bound two-step knob without a label; the shimmer row sits small
// between the two rows.
TEST_F (EffectFaces, TheSpaceReverbsShimmerRow)
{
    PedalSpaceverbComponent spaceverb (processor);
    auto* mode = dynamic_cast<FilmStripKnob*> (spaceverb.getSlider (0));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (spaceverb.getParameterOf (0), 144);
    EXPECT_EQ (spaceverb.getValueLabel (0), nullptr);
    for (const auto& [v, frame] : { std::pair (0.49f, 0), std::pair (0.5f, 1), std::pair (1.0f, 1) })
    {
        automate (144, v);
        spaceverb.onSlowTimerTick();
        EXPECT_EQ (mode->getFrameIndex(), frame) << v;
    }
    // A design width of 300 puts the row at x 85, 151 and 215, y 115.
    const auto& rows = spaceverb.getDesign().controls;
    const std::pair<int, int> shimmer[] = { { 9, 85 }, { 0, 151 }, { 10, 215 } };
    for (const auto& [row, x] : shimmer)
    {
        EXPECT_EQ (PedalFace::designPointFor (rows[(size_t)row].centre, { 300, 294 }), juce::Point<int> (x, 115))
            << row;
        EXPECT_FLOAT_EQ (rows[(size_t)row].scale, 0.26f);
    }
    EXPECT_EQ (spaceverb.getValueLabel (9)->textFor (0.5f), "50 %");
    EXPECT_EQ (spaceverb.getValueLabel (8)->textFor (0.0f), "1.0 KHz");
}

} // namespace
