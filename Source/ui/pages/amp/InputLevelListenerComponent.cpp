#include "ui/pages/amp/InputLevelListenerComponent.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/amp/CentredPlacement.h"

namespace Korvel
{

float meterCurve (float level) noexcept
{
    const float c = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    return 9.0f * c / (8.0f * c + 1.0f);
}

double inputLevelForPeak (int pickupId, float peak) noexcept
{
    const double target = pickupId == 1 ? 0.5 : pickupId == 3 ? 2.0 : 1.0;
    const double e = 20.0 * std::log10 (target / (double)peak) - 6.0;
    if (e >= 24.0)
        return 1.0;
    if (e <= -24.0)
        return 0.0;
    return (e + 24.0) / 48.0;
}

double sessionNumber (KorvelProfilerAudioProcessor& processor, const char* key)
{
    const auto v = processor.getSessionMetadataValue (key);
    return v.isDouble() ? v.getDouble() : v.isInt() ? (double)v.getInt() : 0.0;
}

namespace
{
const char* const instructionsText =
    "1. Select your pickup type\n\n2. Set your guitar volume potentiometer to max\n\n3. Adjust your soundcard input "
    "level to peak around -6dB\n\n4. Play a few chords (5-10 seconds), the software will automatically adjust the "
    "Input Level for best performances";
} // namespace

InputLevelListenerComponent::InputLevelListenerComponent (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "InputLevelListenerView")
    , processor (p)
    , meter (KorvelLookAndFeel::getInstance().getTextColour (true), juce::Colours::black.withBrightness (0.07f))
    , knob (KorvelResourceLoader::getImage ("KnobFooterDarkMode.png"), 111, false, {})
{
    pickupList.addItem ("Low Output", 1);
    pickupList.addItem ("Medium Output", 2);
    pickupList.addItem ("High Output", 3);
    pickupList.setSelectedId (2, juce::dontSendNotification);
    knob.setEnabled (false);
    readout.setJustificationType (juce::Justification::centred);
    meter.setEnabled (false);
    meter.setOpaque (true);
    instructions.setText (instructionsText, juce::dontSendNotification);
    instructions.setJustificationType (juce::Justification::topLeft);
    instructions.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 14.0f));
    caption.setText ("PICKUP TYPE", juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 12.0f));

    addAndMakeVisible (meter);
    addMakeVisibleAndListen (pickupList, -1);
    addAndMakeVisible (knob);
    addAndMakeVisible (readout);
    addAndMakeVisible (instructions);
    addAndMakeVisible (caption);

    knob.setValue (sessionNumber (processor, "InputLevel"), juce::dontSendNotification);
    enableResizeHelper (designWidth, designHeight);
}

void InputLevelListenerComponent::onSlowTimerTick()
{
    const double v = sessionNumber (processor, "InputLevel");
    const float level = (float)(48.0 * v - 24.0);
    meter.setValue (meterCurve (processor.getMeter (0).getValue() / 3.0f));
    knob.setValue (v, juce::dontSendNotification);
    if (level != shownLevel)
    {
        readout.setText (juce::String (level, 1) + " dB", juce::dontSendNotification);
        shownLevel = level;
    }

    // A peak that is not a number is no peak; zero never exceeds what was recorded.
    const float peak = processor.getInputPeak();
    if (std::isfinite (peak) && peak > recordedPeak && isVisible())
    {
        recordedPeak = peak;
        (void)processor.setSessionMetadataValue ("InputLevel", Tavrin::Variant (inputLevelForPeak (pickupId, peak)));
    }

    if (pickupList.getSelectedId() != pickupId && ! pickupList.isPopupActive())
        pickupList.setSelectedId (pickupId, juce::dontSendNotification);
}

void InputLevelListenerComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &pickupList)
        return;
    pickupId = pickupList.getSelectedId();
    restartMeasurement();
}

void InputLevelListenerComponent::parentHierarchyChanged()
{
    AudioApplicationEditor::parentHierarchyChanged();
    if (getParentComponent() != nullptr)
        restartMeasurement();
}

void InputLevelListenerComponent::restartMeasurement()
{
    // By exchange: a block raising the peak at the same time cannot bring the old one back.
    (void)processor.resetInputPeak();
    recordedPeak = 0.0f;
}

void InputLevelListenerComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double s = helper->getScale();
    placeCentred (meter, s, 24, 280, 36, 182);
    placeCentred (knob, s, 0.75f * (float)knob.getFrameWidth(), 0.75f * (float)knob.getFrameHeight(), 160, 158);
    placeCentred (readout, s, 128, 36, 160, 74);
    placeCentred (pickupList, s, 200, 36, 160, 302);
    placeCentred (caption, s, 200, 16, 160, 266);
    placeCentred (instructions, s, 512, 280, 532, 168);
}

} // namespace Korvel
