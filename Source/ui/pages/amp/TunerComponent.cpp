#include "ui/pages/amp/TunerComponent.h"

#include <cmath>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/amp/CentredPlacement.h"
#include "ui/pages/amp/InputLevelListenerComponent.h"

namespace Korvel
{

namespace
{
constexpr double lowestReference = 200.0;
constexpr double highestReference = 600.0;
// Three digits of the box's font (0.65 of its height) take about 1.6 box heights across: the
// box leaves room round them, so none is cut or scrolled out of sight.
constexpr int referenceBoxWidth = 112, referenceBoxHeight = 56;
const juce::Colour outOfTune (0x80c78bd5);
const juce::Colour inTune (0x80adff2f);
} // namespace

TunerComponent::TunerComponent (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "TunerView")
    , processor (p)
    , meter (outOfTune, inTune, juce::Colour (0xffffffff), juce::Colour (0x00000000), juce::Colour (0x00000000))
    , sensitivityKnob (KorvelResourceLoader::getImage ("KnobTuner.png"), 129, false, {})
    , background (KorvelResourceLoader::getImage ("TunerView.png"))
{
    auto& look = KorvelLookAndFeel::getInstance();
    meter.setSize (562, 34);

    noteLabel.setSize (86, 86);
    noteLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getDigitalClock(), 68.8f), 0.8f);
    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setColour (juce::Label::textColourId, look.getTextColour (true));
    noteLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    noteLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));

    frequencyBox.setSize (referenceBoxWidth, referenceBoxHeight);
    frequencyBox.setJustification (juce::Justification::centred);
    frequencyBox.setInputRestrictions (3, "1234567890");
    frequencyBox.setIndents (0, 0);
    frequencyBox.setSelectAllWhenFocused (true);
    frequencyBox.setColour (juce::TextEditor::textColourId, look.getTextColour (true));
    frequencyBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    frequencyBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    frequencyBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    frequencyBox.setColour (juce::TextEditor::highlightColourId, look.getOutlineColour (true).contrasting (0.1f));
    frequencyBox.setColour (juce::CaretComponent::caretColourId, juce::Colour (0x80c78bd5));
    showFrequencyInForce (juce::dontSendNotification);

    muteButton.setEdgeIndent (0);
    muteButton.setClickingTogglesState (true);
    auto off = KorvelResourceLoader::getDrawable ("IconTunerMuteOff.svg");
    auto on = KorvelResourceLoader::getDrawable ("IconTunerMuteOn.svg");
    if (off != nullptr && on != nullptr)
    {
        off->replaceColour (juce::Colour (0xff000000), look.getTextColour (true));
        on->replaceColour (juce::Colour (0xff000000), juce::Colour (0xffc78bd5));
        muteButton.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    }
    muteButton.setColour (juce::DrawableButton::backgroundOnColourId, look.getTransparentColour (true));
    muteButton.setSize (27, 27);

    sensitivityKnob.setRange (0.0, 1.0);

    addAndMakeVisible (meter);
    addAndMakeVisible (noteLabel);
    addAndMakeVisible (frequencyBox);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (sensitivityKnob);
    muteButton.setExplicitFocusOrder (1);

    frequencyBox.onReturnKey = [this] { frequencyReturned(); };
    frequencyBox.onEscapeKey = [this]
    {
        showFrequencyInForce (juce::sendNotification);
        frequencyBox.giveAwayKeyboardFocus();
    };
    frequencyBox.onFocusLost = [this] { frequencyBox.setHighlightedRegion ({ 0, 0 }); };
    muteButton.onClick = [this]
    { (void)processor.setSessionMetadataValue ("TunerMute", Tavrin::Variant (muteButton.getToggleState())); };
    sensitivityKnob.onValueChange = [this]
    { (void)processor.setSessionMetadataValue ("TunerSensitivity", Tavrin::Variant (sensitivityKnob.getValue())); };
    setOpaque (true);
    enableResizeHelper (designWidth, designHeight);
}

std::optional<double> TunerComponent::parseReference (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.")
        || trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.') || trimmed == ".")
        return std::nullopt;
    const double value = trimmed.getDoubleValue();
    if (! std::isfinite (value) || value < lowestReference || value > highestReference)
        return std::nullopt;
    return value;
}

void TunerComponent::frequencyReturned()
{
    // A reference out of range or not a number is refused; the box shows the one in force.
    if (const auto reference = parseReference (frequencyBox.getText()))
    {
        (void)processor.setSessionMetadataValue ("TunerFrequency", Tavrin::Variant (*reference));
        frequencyBox.giveAwayKeyboardFocus();
    }
    showFrequencyInForce (juce::dontSendNotification);
}

void TunerComponent::showFrequencyInForce (juce::NotificationType notification)
{
    // The session value rounded, as the tick shows it, so Return and the tick agree.
    const double hz = sessionNumber (processor, "TunerFrequency");
    frequencyBox.setText (juce::String (juce::roundToInt (hz)), notification == juce::sendNotification);
}

void TunerComponent::onSlowTimerTick()
{
    auto& tuner = processor.guitarTuner;
    Tavrin::GuitarTuner::Reading reading;
    tuner.getReading (reading);
    const double y = tuner.smoothPosition (reading.position);
    meter.setValue ((float)y);
    // With no note heard the needle would rest at -50 cents beside an "A", which reads as a
    // flat A: show neither until a note comes.
    meter.setVisible (reading.hasNote);
    noteLabel.setText (reading.hasNote ? tunerNoteName (reading.pitchClass) : juce::String(),
                       juce::dontSendNotification);
    muteButton.setToggleState (processor.getSessionMetadataValue ("TunerMute").getBool (false),
                               juce::dontSendNotification);
    if (! frequencyBox.hasKeyboardFocus (true))
        showFrequencyInForce (juce::dontSendNotification);
    sensitivityKnob.setValue (sessionNumber (processor, "TunerSensitivity"), juce::dontSendNotification);
}

void TunerComponent::paint (juce::Graphics& g)
{
    if (! background.isValid())
        return;
    const int h = background.getHeight();
    const int sourceY = compact ? h / 4 : 0;
    const int sourceHeight = compact ? h * 3 / 4 - h / 4 : h;
    g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, sourceY, background.getWidth(), sourceHeight);
    paintCentsScale (g);
}

void TunerComponent::paintCentsScale (juce::Graphics& g) const
{
    // Along the meter's track in either layout: the meter puts the needle's centre at its value
    // times its width, so -50 cents is its left end (where the needle rests while no note is
    // heard), 0 its middle and +50 its right end.
    const auto track = meter.getBounds().toFloat();
    if (track.isEmpty())
        return;
    const float unit = track.getHeight() / 34.0f;
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 11.0f * unit));
    for (int cents = -50; cents <= 50; ++cents)
    {
        const float x = track.getX() + track.getWidth() * (float)(cents + 50) / 100.0f;
        const bool major = cents % 10 == 0;
        const float length = unit * (major ? 9.0f : 4.0f), thickness = unit * (major ? 1.5f : 1.0f);
        g.setColour (cents == 0 ? inTune.withAlpha (1.0f) : juce::Colours::white.withAlpha (major ? 0.6f : 0.25f));
        g.drawLine (x, track.getY() - length, x, track.getY(), thickness);
        g.drawLine (x, track.getBottom(), x, track.getBottom() + length, thickness);
        if (major)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.drawText (
                (cents > 0 ? "+" : "") + juce::String (cents),
                juce::Rectangle<float> (x - 20.0f * unit, track.getY() - 26.0f * unit, 40.0f * unit, 14.0f * unit),
                juce::Justification::centred, false);
        }
    }
}

void TunerComponent::onResize()
{
    if (getResizeHelper() == nullptr)
        return;
    const double s = getResizeHelper()->getScale();
    const float w = (float)designWidth, h = (float)(compact ? compactDesignHeight : designHeight);
    // Centres are fractions of the design size, truncated.
    auto centre = [] (float v) { return (float)(int)v; };
    placeCentred (meter, s, 562, 34, centre (0.5f * w), centre ((compact ? 0.1755f : 0.426f) * h));
    placeCentred (sensitivityKnob, s, 0.3f * (float)sensitivityKnob.getFrameWidth(),
                  0.3f * (float)sensitivityKnob.getFrameHeight(), centre (0.877f * w),
                  centre ((compact ? 0.25f : 0.5f) * h));
    placeCentred (noteLabel, s, 86, 86, centre (0.5f * w), centre ((compact ? 0.31f : 0.558f) * h));
    placeCentred (muteButton, s, 27, 27, centre (0.235f * w), centre ((compact ? 0.31f : 0.56f) * h));
    placeCentred (frequencyBox, s, referenceBoxWidth, referenceBoxHeight, centre (0.749f * w),
                  centre ((compact ? 0.31f : 0.56f) * h));
    frequencyBox.applyFontToAllText (
        EmbeddedFonts::font (EmbeddedFonts::getDigitalClock(), 0.65f * (float)frequencyBox.getHeight()));
}

} // namespace Korvel
