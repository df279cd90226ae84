#include "ui/pages/pedals/PedalDelayComponent.h"

#include <algorithm>
#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"

namespace Korvel
{

namespace
{
constexpr FacePoint tapCentre { 100, 245 };
constexpr FacePoint readoutCentre { 0, 141 };

void makeReadout (KnobListeningValueLabel& label)
{
    // Always shown beside its knob, never opened for typing.
    label.alwaysVisible = true;
    label.setEditable (false, false, false);
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

int PedalDelayComponent::divisionIndex (float v) noexcept
{
    const int n = (int)(21.0f * std::clamp (v, 0.0f, 1.0f));
    return n >= 21 ? 20 : n;
}

juce::String PedalDelayComponent::divisionText (float v) { return tempoNoteValueNames()[divisionIndex (v)]; }

juce::String PedalDelayComponent::timeText (float v)
{
    return juce::String ((int)(1999.0f * std::clamp (v, 0.0f, 1.0f) + 1.0f)) + " ms";
}

PedalDelayComponent::PedalDelayComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : PedalFace (p, name, pedalFaceRow (PedalFaceKind::delay))
    , tap (KorvelResourceLoader::getImage ("ButtonFootswitchV2.png"), {})
    , tapFrame (tap.getWidth(), tap.getHeight())
    , clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    addMakeVisibleAndListen (tap, -1);
    // A MIDI control learnt on the tap taps the delay time.
    tap.setMidiLearnTarget (&processor,
                            MidiConfigurableControl::MidiLearnTarget { timeParameter, 0.0f, 1.0f, {}, true });

    for (auto* readout : { &timeReadout, &tempoReadout })
    {
        makeReadout (*readout);
        readout->setSize (48, 20);
        addChildComponent (*readout);
    }
    // The readouts follow their knobs while they are dragged, from the knob's own value.
    getSlider (timeKnob)->addListener (this);
    getSlider (tempoKnob)->addListener (this);

    updateReadouts();
    onResize();
}

PedalDelayComponent::~PedalDelayComponent()
{
    getSlider (timeKnob)->removeListener (this);
    getSlider (tempoKnob)->removeListener (this);
}

void PedalDelayComponent::updateReadouts()
{
    // One formula for drag and tick, from the knob, so the text neither lags nor flickers.
    timeReadout.setText (timeText ((float)getSlider (timeKnob)->getValue()), juce::dontSendNotification);
    tempoReadout.setText (divisionText ((float)getSlider (tempoKnob)->getValue()), juce::dontSendNotification);
    timeReadout.setVisible (getSlider (timeKnob)->isVisible());
    tempoReadout.setVisible (getSlider (tempoKnob)->isVisible());
}

void PedalDelayComponent::onSlowTimerTick()
{
    PedalFace::onSlowTimerTick();
    // Tapping still works under sync (it sets the millisecond time the synced delay ignores).
    tap.setAlpha (readsOn (parameterValue (syncParameter)) ? 0.4f : 1.0f);
    updateReadouts();
}

void PedalDelayComponent::onResize()
{
    PedalFace::onResize();
    auto* helper = getResizeHelper();
    if (helper == nullptr || helper->getDesignWidth() <= 0)
        return;
    const double r = helper->getScale();
    placeScaled (tap, tapFrame, 0.35f, designPoint (tapCentre), r);
    const auto at = designPoint (readoutCentre);
    for (auto* readout : { &timeReadout, &tempoReadout })
        readout->setCentrePosition ((int)std::nearbyint (at.x * r), (int)std::nearbyint (at.y * r));
}

void PedalDelayComponent::buttonClicked (juce::Button* button)
{
    if (button == &tap)
        tapTime();
}

void PedalDelayComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == getSlider (timeKnob) || slider == getSlider (tempoKnob))
        updateReadouts();
}

void PedalDelayComponent::tapTime()
{
    const double now = clock();
    const double interval = now - lastTapMs;
    const bool first = lastTapMs < 0.0;
    lastTapMs = now;
    // The first tap, and one after more than the longest time, only start a new count.
    if (first || interval > longestTapMs || interval < 0.0)
        return;
    auto* parameter = processor.getParameters()[timeParameter];
    if (parameter == nullptr)
        return;
    const float v = std::clamp ((float)(interval / longestTapMs), 0.0f, 1.0f);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (v);
    parameter->endChangeGesture();
}

} // namespace Korvel
