#include "ui/pages/amp/AmplifierComponent.h"

#include <cmath>

#include "framework/juce_ext/JuceConversions.h"
#include "framework/parameters/GenericParameter.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
struct KnobRow
{
    const char* strip;
    int parameter;
    const char* unit;
    float maximum;
    double doubleClick;
    juce::Point<int> centre;
    float scale;
};

// In member order.
const KnobRow knobRows[AmplifierComponent::numKnobs] = {
    { "KnobAmpGainV2.png", HostParameter::ampGain, "", 10.0f, 0.5, { 207, 190 }, 0.46f },
    { "KnobAmpBassV2.png", HostParameter::ampBass, "", 10.0f, 0.5, { 287, 190 }, 0.46f },
    { "KnobAmpMidsV2.png", HostParameter::ampMids, "", 10.0f, 0.5, { 368, 190 }, 0.46f },
    { "KnobAmpTrebleV2.png", HostParameter::ampTreble, "", 10.0f, 0.5, { 449, 190 }, 0.46f },
    { "KnobAmpMasterV2.png", HostParameter::ampMaster, "", 10.0f, 0.5, { 693, 190 }, 0.46f },
    { "KnobAmpResonanceV2.png", HostParameter::ampResonance, "", 10.0f, 0.5, { 612, 190 }, 0.46f },
    { "KnobAmpPresenceV2.png", HostParameter::ampPresence, "", 10.0f, 0.5, { 530, 190 }, 0.46f },
    { "KnobAmpLevelV2.png", HostParameter::ampLevel, "", 10.0f, 0.5, { 774, 190 }, 0.46f },
    { "KnobAmpBiasV2.png", HostParameter::ampBias, "%", 100.0f, 0.5, { 841, 172 }, 0.26f },
    { "KnobAmpSagV2.png", HostParameter::ampSag, "%", 100.0f, 0.0, { 841, 219 }, 0.26f },
};

int nearest (double v) { return (int)std::nearbyint (v); }

} // namespace

int AmplifierComponent::parameterOf (int knob) noexcept { return knobRows[knob].parameter; }

AmplifierComponent::AmplifierComponent (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "AmpView")
    , knobs { { KorvelResourceLoader::getImage (knobRows[0].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[1].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[2].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[3].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[4].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[5].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[6].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[7].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[8].strip), 129, false, {} },
              { KorvelResourceLoader::getImage (knobRows[9].strip), 129, false, {} } }
    , powerButton ("buttonNeuralTracerAmpStatus")
    , cabinetV1 (p)
    , cabinetV2 (p)
    , processor (p)
{
    powerButton.setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    addAndMakeVisible (cabinetV1);
    cabinetV1.toBack();
    addAndMakeVisible (cabinetV2);
    cabinetV2.toBack();

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setValueLabel (&labels[k], { 0, 1, knobRows[k].unit, 0.0f, knobRows[k].maximum });
    // Bound in parameter order: Level before Bias and Sag.
    for (int k : { gain, bass, mids, treble, master, resonance, presence, level, bias, sag })
        addMakeVisibleAndBind (knobs[k], knobRows[k].parameter, -1);
    addMakeVisibleAndBind (powerButton, ampStatusParameter, -1);

    powerButton.setEdgeIndent (0);
    powerButton.setClickingTogglesState (true);
    powerButton.setSize (18, 18);
    powerButton.setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());

    addMakeVisibleAndListen (traceNameButton, -1);
    traceNameButton.setVisible (false);

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setDoubleClickReturnValue (true, knobRows[k].doubleClick, juce::ModifierKeys::altModifier);

    for (auto& label : labels)
        addChildComponent (label);
    traceNameButton.setLookAndFeel (&KorvelAltLargeTextButtonLookAndFeel::getInstance());

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setMidiLearnTarget (&processor, { knobRows[k].parameter, 0.0f, 1.0f, {}, false });
    powerButton.setMidiLearnTarget (&processor, { ampStatusParameter, 0.0f, 1.0f, {}, false });

    setOpaque (true);
    enableResizeHelper (CabinetPad::viewDesignWidth, CabinetPad::viewDesignHeight);
    updateTheme();
}

AmplifierComponent::~AmplifierComponent()
{
    powerButton.setLookAndFeel (nullptr);
    traceNameButton.setLookAndFeel (nullptr);
}

juce::String AmplifierComponent::metadataText (const char* key) const
{
    const auto value = processor.getMetadataValue (key);
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}

bool AmplifierComponent::isTracedAmp() const { return metadataText ("AmpType") == "TracerAmp"; }

juce::String AmplifierComponent::getBackgroundName() const
{
    return CabinetPad::ampBackground (processor.isLoadedTraceWithoutCabinet(), isTracedAmp(),
                                      KorvelLookAndFeel::getInstance().isDarkMode());
}

void AmplifierComponent::paint (juce::Graphics& g)
{
    const auto image = KorvelResourceLoader::getImage (getBackgroundName());
    if (! image.isValid())
        return;
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float)getWidth() / (float)image.getWidth(),
                                                                 (float)getHeight() / (float)image.getHeight()));
}

void AmplifierComponent::onSlowTimerTick()
{
    const bool traced = isTracedAmp();
    const bool on = parameterValue (processor, ampStatusParameter) >= 0.5f;
    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setValue (parameterValue (processor, knobRows[k].parameter), juce::dontSendNotification);

    knobs[bias].setVisible (! traced);
    knobs[sag].setVisible (! traced);
    powerButton.setVisible (traced);
    traceNameButton.setVisible (traced);
    powerButton.setToggleState (on, juce::dontSendNotification);

    const Tavrin::Program trace = processor.getTraceProgram (0);
    const juce::String name = metadataText ("TracerAmpTrace").isNotEmpty() ? Tavrin::juce_ext::toJuce (trace.getName())
                                                                           : juce::String ("<Empty>");
    if (traceNameButton.getButtonText() != name)
        traceNameButton.setButtonText (name);
    traceNameButton.setEnabled (on);

    // A knob over a stack that has no pot for it (the AC30's has no middle) shows as such.
    knobs[bass].setEnabled (! processor.isHostParameterDisabled (HostParameter::ampBass));
    knobs[mids].setEnabled (! processor.isHostParameterDisabled (HostParameter::ampMids));
    for (int k : { bass, mids })
    {
        const float alpha = knobs[k].isEnabled() ? 1.0f : 0.3f;
        if (knobs[k].getAlpha() != alpha)
            knobs[k].setAlpha (alpha);
    }

    // A trace that carries its cabinet plays no cabinet of ours (the chain runs the modelled
    // cabinet only behind the modelled amp): its art says so and no cabinet control shows.
    const bool withoutCabinet = processor.isLoadedTraceWithoutCabinet();
    cabinetV1.setVisible (! traced);
    cabinetV2.setVisible (withoutCabinet);
    // This page ticks only while it shows, so a visible view shows too.
    for (Tavrin::juce_ext::AudioApplicationEditor* view :
         { (AudioApplicationEditor*)&cabinetV1, (AudioApplicationEditor*)&cabinetV2 })
        if (view->isVisible())
            view->tick();
}

void AmplifierComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double r = (double)getWidth() / CabinetPad::viewDesignWidth;
    for (int k = 0; k < numKnobs; ++k)
    {
        const auto& row = knobRows[k];
        knobs[k].setTransform (juce::AffineTransform::scale (row.scale));
        helper->placeCentred (knobs[k], row.centre.x, row.centre.y);
        labels[k].setCentrePosition (nearest (row.centre.x * r), nearest (140 * r));
    }
    helper->placeCentred (powerButton, 980 / 2 - 163, 15);
    helper->setDesignBounds (traceNameButton, 0, 300, 18);
    helper->placeCentred (traceNameButton, 980 / 2, 15);
    cabinetV1.setBoundsInset (juce::BorderSize<int> (0));
    cabinetV2.setBoundsInset (juce::BorderSize<int> (0));
}

void AmplifierComponent::buttonClicked (juce::Button* button)
{
    if (button != &traceNameButton)
        return;
    // JUCE's active editor, read under its editor lock only.
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    if (host == nullptr)
        return;
    host->showTraceBrowser (true, 4);
    juce::String id;
    if (metadataText ("TracerAmpTrace").isNotEmpty())
    {
        const Tavrin::Program trace = processor.getTraceProgram (0);
        if (trace.hasMetadata ("TraceUuid"))
        {
            const auto& value = trace.getMetadataEntry ("TraceUuid").value;
            if (value.isString())
                id = Tavrin::juce_ext::toJuce (value.getString());
        }
    }
    host->showTraceInBrowser (id);
}

void AmplifierComponent::updateTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour();
    if (auto icon = KorvelResourceLoader::getDrawable ("IconPower.svg"))
    {
        auto on = icon->createCopy();
        icon->replaceColour (juce::Colours::black, text);
        on->replaceColour (juce::Colours::black, look.getAccentColour());
        powerButton.setImages (icon.get(), nullptr, nullptr, nullptr, on.get());
    }
    powerButton.setColour (juce::TextButton::buttonColourId, look.getBackgroundColour());
    powerButton.setColour (juce::TextButton::buttonOnColourId, look.getBackgroundColour());
    powerButton.setColour (juce::ComboBox::outlineColourId, text.withAlpha ((juce::uint8)0x80));
    traceNameButton.setColour (juce::TextButton::textColourOffId, text);
    traceNameButton.setColour (juce::ComboBox::outlineColourId, text.withAlpha ((juce::uint8)0x80));
    traceNameButton.setColour (juce::TextButton::buttonColourId, look.getBackgroundColour());
    cabinetV2.updateTheme();
    repaint();
}

} // namespace Korvel
