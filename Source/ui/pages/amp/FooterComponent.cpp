#include "ui/pages/amp/FooterComponent.h"

#include <cmath>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/amp/CentredPlacement.h"
#include "ui/pages/amp/ParameterGestures.h"

namespace Korvel
{

namespace
{
using Tavrin::Variant;

constexpr int gateSlot = HostParameter::noiseGateThreshold;
constexpr int stompsStatusSlot = HostParameter::stompsStatus;
constexpr int eqStatusSlot = HostParameter::postEqStatus;
constexpr int effectsStatusSlot = HostParameter::effectsStatus;
constexpr int outputSlot = HostParameter::outputLevel;
constexpr int tunerShowHideTarget = 0x10003;
const char* const lockedNone = "LockedRoutingNone";
const char* const routingNames[] = { "Mono", "Mono/Stereo", "Stereo" };

// Column centres: 89 c + 88 in single precision, truncated.
float column (float c) { return (float)(int)(89.0f * c + 88.0f); }

bool sessionFlag (KorvelProfilerAudioProcessor& p, const char* key)
{
    return p.getSessionMetadataValue (key).getBool (false);
}

juce::String sessionText (KorvelProfilerAudioProcessor& p, const char* key)
{
    const auto v = p.getSessionMetadataValue (key);
    return v.isString() ? Tavrin::juce_ext::toJuce (v.getString()) : juce::String();
}

juce::String routingText (KorvelProfilerAudioProcessor& p)
{
    const auto v = p.getMetadataValue ("Routing");
    return v.isString() ? Tavrin::juce_ext::toJuce (v.getString()) : juce::String();
}

bool isRoutingName (const juce::String& text)
{
    for (const char* name : routingNames)
        if (text == name)
            return true;
    return false;
}

// The drawable with black replaced by a colour; null when the archive lacks it.
std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable* icon, juce::Colour colour)
{
    if (icon == nullptr)
        return nullptr;
    auto copy = icon->createCopy();
    copy->replaceColour (juce::Colour (0xff000000), colour);
    return copy;
}

} // namespace

const Tavrin::ParameterTextToValueMapper& FooterComponent::gateMapper()
{
    static const Tavrin::ParameterTextToValueMapper mapper = []
    {
        using Range = Tavrin::ParameterRange;
        Tavrin::ParameterTextToValueMapper m (0, 1, "dB", -92.0f, 0.0f);
        static_cast<Tavrin::GenericParameter<float>&> (m) = Tavrin::GenericParameter<float> (
            "ParameterTextToValueMapper",
            { new Tavrin::LabeledParameterRangeSlice<float> (0.0f, 0.000000001f, false, Range (0.0f, 1.0f), "OFF"),
              new Tavrin::NumericParameterRangeSlice<float> (0.000000001f, 1.0f, true, Range (-92.0f, 0.0f), "dB",
                                                             "%.1f") },
            0.5f);
        return m;
    }();
    return mapper;
}

double FooterComponent::routingSwitchValue (const juce::String& routing) noexcept
{
    if (routing == "Mono")
        return 0.0;
    if (routing == "Mono/Stereo")
        return 0.5;
    return 1.0;
}

juce::String FooterComponent::routingForSwitchValue (double v)
{
    return v < 0.5 ? "Mono" : v > 0.5 ? "Stereo" : "Mono/Stereo";
}

FooterComponent::FooterComponent (KorvelProfilerAudioProcessor& p, const juce::String& name)
    : AudioApplicationEditor (p, name)
    , processor (p)
    , stompsButton (KorvelLookAndFeel::getStompsViewSelectorButtonImage(), true, {})
    , ampCabButton (KorvelLookAndFeel::getAmpCabViewSelectorButtonImage(), true, {})
    , eqButton (KorvelLookAndFeel::getEqViewSelectorButtonImage(), true, {})
    , effectsButton (KorvelLookAndFeel::getFxViewSelectorButtonImage(), true, {})
    , midiButton (KorvelLookAndFeel::getMidiButtonImage(), true, {})
    , tunerButton (KorvelLookAndFeel::getTunerButtonImage(), true, p)
    , routingSwitch (KorvelLookAndFeel::getThreeWayToggleButtonImage(), 3, false, {})
    , inputKnob (KorvelLookAndFeel::getKnobFooterImage(), 111, false, {})
    , outputKnob (KorvelLookAndFeel::getKnobFooterImage(), 111, false, {})
    , gateKnob (KorvelLookAndFeel::getKnobFooterImage(), 111, false, {})
    , inputMeterLeft (KorvelLookAndFeel::getInstance().getTextColour (true),
                      juce::Colours::black.withBrightness (0.07f))
    , inputMeterRight (KorvelLookAndFeel::getInstance().getTextColour (true),
                       juce::Colours::black.withBrightness (0.07f))
    , outputMeterLeft (KorvelLookAndFeel::getInstance().getTextColour (true),
                       juce::Colours::black.withBrightness (0.07f))
    , outputMeterRight (KorvelLookAndFeel::getInstance().getTextColour (true),
                        juce::Colours::black.withBrightness (0.07f))
    , inputLevelListener (p)
{
    auto& noteLabel = tunerButton.getNoteLabel();
    noteLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getDigitalClock(), 12.0f), 0.7f);
    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setInterceptsMouseClicks (false, false);
    tunerButton.setMiniTunerShown (sessionFlag (processor, "MiniTunerStatus"));

    for (auto* b : { (juce::Button*)&stompsButton, (juce::Button*)&ampCabButton, (juce::Button*)&eqButton,
                     (juce::Button*)&effectsButton, (juce::Button*)&midiButton, (juce::Button*)&tunerButton })
        addMakeVisibleAndListen (*b, -1);
    addMakeVisibleAndListen (routingSwitch, -1);
    addMakeVisibleAndListen (inputKnob, -1);
    addMakeVisibleAndBind (outputKnob, outputSlot, -1);
    addMakeVisibleAndBind (gateKnob, gateSlot, -1);
    gateKnob.setValueLabel (&gateLabel, gateMapper());

    addMakeVisibleAndListen (listenerButton, -1);
    listenerButton.setEdgeIndent (0);
    listenerButton.setClickingTogglesState (true);
    listenerButton.setTooltip ("Configure input level with input signal");
    listenerButton.setSize (13, 13);

    const Tavrin::ParameterTextToValueMapper levelMapper (0, 1, "dB", -24.0f, 24.0f);
    inputKnob.setValueLabel (&inputLabel, levelMapper);
    outputKnob.setValueLabel (&outputLabel, levelMapper);

    addChildComponent (outputLabel);
    addChildComponent (gateLabel);
    for (auto* m : meters)
    {
        m->setEnabled (false);
        m->setOpaque (true);
        addAndMakeVisible (*m);
    }

    for (const char* text :
         { "INPUT", "GATE", "TUNER", "STOMPS", "AMP & CAB", "EQ", "EFFECTS", "MIDI", "ROUTING", "OUTPUT" })
    {
        auto* label = columnCaptions.add (new AutoResizableLabel ({}, text));
        label->setJustificationType (juce::Justification::centred);
        label->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 12.0f), 0.52f);
        addAndMakeVisible (*label);
    }
    for (const char* text : { "MONO", "M->S", "STEREO" })
    {
        auto* label = routingCaptions.add (new AutoResizableLabel ({}, text));
        label->setJustificationType (juce::Justification::centred);
        label->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 12.0f), 0.4f);
        label->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*label);
    }

    const std::pair<juce::DrawableButton*, const char*> smallButtons[] = {
        { &lockStomps, "Lock all Stomps parameters when loading pack presets" },
        { &lockEq, "Lock all EQ parameters when loading pack presets" },
        { &lockEffects, "Lock all Effects parameters when loading pack presets" },
        { &lockRouting, "Lock Routing value when loading user presets" },
        { &enableMiniTuner, "Enable mini tuner display" },
    };
    for (const auto& [button, tip] : smallButtons)
    {
        addMakeVisibleAndListen (*button, -1);
        button->setEdgeIndent (0);
        button->setClickingTogglesState (true);
        button->setTooltip (tip);
        button->setSize (13, 13);
    }

    auto learn = [this] (MidiConfigurableControl& control, int target)
    {
        MidiConfigurableControl::MidiLearnTarget t;
        t.target = target;
        control.setMidiLearnTarget (&processor, t);
    };
    learn (stompsButton, stompsStatusSlot);
    learn (effectsButton, effectsStatusSlot);
    learn (eqButton, eqStatusSlot);
    learn (gateKnob, gateSlot);
    learn (outputKnob, outputSlot);
    learn (tunerButton, tunerShowHideTarget);
    tunerButton.setMenuItemStatusChecker (MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker());

    addChildComponent (inputLabel);
    addChildComponent (inputLevelListener);

    setSelectedSection (processor.getRememberedSection());
    enableResizeHelper (designWidth, designHeight);
    updateTheme();
}

FooterComponent::~FooterComponent()
{
    // The dialog borrows the listener: it goes first.
    dialogHolder.closeDialog();
}

void FooterComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &inputKnob)
        (void)processor.setSessionMetadataValue ("InputLevel", Variant (inputKnob.getValue()));
    else if (slider == &routingSwitch)
        (void)processor.setMetadataValue (
            "Routing", Variant (Tavrin::juce_ext::fromJuce (routingForSwitchValue (routingSwitch.getValue()))));
}

void FooterComponent::showSection (EditorSection section)
{
    auto* editor = processor.getActiveEditor();
    auto* sections = dynamic_cast<KorvelEditorSections*> (editor);
    if (sections == nullptr)
        return;
    sections->showSection (section);
    if (auto* host = dynamic_cast<EditorPageHost*> (editor); host != nullptr && host->isTraceBrowserShown())
        host->showTraceBrowser (false, 0);
}

void FooterComponent::toggleParameter (int index)
{
    writeParameterGesture (processor, index, parameterValue (processor, index) < 0.5f ? 1.0f : 0.0f);
}

void FooterComponent::clickSectionWithStatus (EditorSection section, int parameterIndex)
{
    auto* sections = dynamic_cast<KorvelEditorSections*> (processor.getActiveEditor());
    if (sections != nullptr && sections->getCurrentSection() == section && ! overlayShown)
    {
        toggleParameter (parameterIndex);
        setSelectedSection (section);
        return;
    }
    setSelectedSection (section);
    showSection (section);
}

void FooterComponent::buttonClicked (juce::Button* button)
{
    if (button == &stompsButton)
        clickSectionWithStatus (stompsSection, stompsStatusSlot);
    else if (button == &ampCabButton || button == &midiButton)
    {
        const EditorSection section = button == &ampCabButton ? ampSection : midiSection;
        setSelectedSection (section);
        showSection (section);
    }
    else if (button == &eqButton)
        clickSectionWithStatus (eqSection, eqStatusSlot);
    else if (button == &effectsButton)
        clickSectionWithStatus (effectsSection, effectsStatusSlot);
    else if (button == &tunerButton)
    {
        EditorSection target = tunerSection;
        if (! overlayShown)
        {
            processor.syncEditorPage();
            auto* sections = dynamic_cast<KorvelEditorSections*> (processor.getActiveEditor());
            if (sections != nullptr && sections->getCurrentSection() == tunerSection)
                target = processor.getRememberedSection();
        }
        setSelectedSection (target);
        showSection (target);
    }
    else if (button == &listenerButton)
        openListenerDialog();
    else if (button == &lockStomps)
        (void)processor.setSessionMetadataValue ("SectionLockStomps", Variant (lockStomps.getToggleState()));
    else if (button == &lockEq)
        (void)processor.setSessionMetadataValue ("SectionLockEq", Variant (lockEq.getToggleState()));
    else if (button == &lockEffects)
        (void)processor.setSessionMetadataValue ("SectionLockEffects", Variant (lockEffects.getToggleState()));
    else if (button == &lockRouting)
    {
        if (lockRouting.getToggleState())
        {
            // The path in force, so the lock never holds an empty or foreign text.
            const int routing = juce::jlimit<int> (RoutingPath::mono, RoutingPath::stereo, processor.getRouting());
            (void)processor.setSessionMetadataValue ("LockedRouting", Variant (routingNames[routing]));
        }
        else
        {
            const auto locked = sessionText (processor, "LockedRouting");
            if (isRoutingName (locked))
                (void)processor.setMetadataValue ("Routing", Variant (Tavrin::juce_ext::fromJuce (locked)));
            (void)processor.setSessionMetadataValue ("LockedRouting", Variant (lockedNone));
        }
    }
    else if (button == &enableMiniTuner)
    {
        const bool shown = sessionFlag (processor, "MiniTunerStatus");
        (void)processor.setSessionMetadataValue ("MiniTunerStatus", Variant (! shown));
        auto* sections = dynamic_cast<KorvelEditorSections*> (processor.getActiveEditor());
        if (sections == nullptr || sections->getCurrentSection() != tunerSection)
            tunerButton.setMiniTunerShown (! shown);
    }
}

void FooterComponent::openListenerDialog()
{
    dialogHolder.showDialog ("Input Level Listener", &inputLevelListener, getTopLevelComponent(),
                             juce::Colour (0xff000000), true, false, false);
    if (inputLevelListener.isVisible())
        inputLevelListener.onSlowTimerTick();
}

void FooterComponent::setSelectedSection (int section)
{
    for (auto* b : { (juce::Button*)&stompsButton, (juce::Button*)&ampCabButton, (juce::Button*)&eqButton,
                     (juce::Button*)&effectsButton, (juce::Button*)&midiButton, (juce::Button*)&tunerButton })
        b->setToggleState (false, juce::dontSendNotification);
    tunerButton.setMiniTunerShown (sessionFlag (processor, "MiniTunerStatus"));
    juce::Button* const buttons[] = { &stompsButton, &ampCabButton, &eqButton, &effectsButton, &midiButton };
    if (section >= 0 && section < 5)
        buttons[section]->setToggleState (true, juce::dontSendNotification);
    else if (section == tunerSection)
    {
        tunerButton.setToggleState (true, juce::dontSendNotification);
        tunerButton.setMiniTunerShown (false);
    }
}

void FooterComponent::onSlowTimerTick()
{
    auto* sections = dynamic_cast<KorvelEditorSections*> (processor.getActiveEditor());
    if (sections != nullptr && sections->getCurrentSection() != shownSection)
    {
        shownSection = sections->getCurrentSection();
        setSelectedSection (shownSection);
    }

    const std::pair<juce::Component*, int> statusButtons[] = { { &stompsButton, stompsStatusSlot },
                                                               { &eqButton, eqStatusSlot },
                                                               { &effectsButton, effectsStatusSlot } };
    for (const auto& [button, slot] : statusButtons)
        button->setAlpha (parameterValue (processor, slot) >= 0.5f ? 1.0f : 0.2f);

    inputKnob.setValue (sessionNumber (processor, "InputLevel"), juce::dontSendNotification);
    outputKnob.setValue (parameterValue (processor, outputSlot), juce::dontSendNotification);
    gateKnob.setValue (parameterValue (processor, gateSlot), juce::dontSendNotification);

    inputMeterLeft.setValue (meterCurve (0.5f * processor.getMeter (0).getValue()));
    inputMeterRight.setValue (meterCurve (0.5f * processor.getMeter (1).getValue()));
    outputMeterLeft.setValue (meterCurve (processor.getMeter (2).getValue()));
    outputMeterRight.setValue (meterCurve (processor.getMeter (3).getValue()));

    const bool listening = inputLevelListener.isShowing();
    listenerButton.setToggleState (listening, juce::dontSendNotification);
    if (listening)
        inputLevelListener.tick();

    lockStomps.setToggleState (sessionFlag (processor, "SectionLockStomps"), juce::dontSendNotification);
    lockEq.setToggleState (sessionFlag (processor, "SectionLockEq"), juce::dontSendNotification);
    lockEffects.setToggleState (sessionFlag (processor, "SectionLockEffects"), juce::dontSendNotification);

    tickRouting();
    tickTuner();
    enableMiniTuner.setToggleState (sessionFlag (processor, "MiniTunerStatus"), juce::dontSendNotification);
}

void FooterComponent::tickRouting()
{
    const auto locked = sessionText (processor, "LockedRouting");
    const bool unlocked = locked == lockedNone;
    const bool multiChannel = processor.getTotalNumOutputChannels() > 1;
    const bool enabled = multiChannel && unlocked;
    const juce::String shown = ! multiChannel ? juce::String ("Mono") : unlocked ? routingText (processor) : locked;
    routingSwitch.setEnabled (enabled);
    const float alpha = enabled ? 1.0f : 0.2f;
    routingSwitch.setAlpha (alpha);
    for (auto* caption : routingCaptions)
        caption->setAlpha (alpha);
    lockRouting.setEnabled (multiChannel);
    routingSwitch.setValue (routingSwitchValue (shown), juce::dontSendNotification);
    lockRouting.setToggleState (! unlocked, juce::dontSendNotification);
}

void FooterComponent::tickTuner()
{
    auto& tuner = processor.guitarTuner;
    auto* sections = dynamic_cast<KorvelEditorSections*> (processor.getActiveEditor());
    const bool pageShown = sections != nullptr && sections->getCurrentSection() == tunerSection;
    const bool mini = tunerButton.isMiniTunerShown();
    const float status = tuner.getParameterValue (Tavrin::GuitarTuner::Status);
    if (status >= 0.5f && ! pageShown && ! mini)
        (void)tuner.setParameterValue (Tavrin::GuitarTuner::Status, 0.0f);
    else if (status < 0.5f && (pageShown || mini))
        (void)tuner.setParameterValue (Tavrin::GuitarTuner::Status, 1.0f);
    if (sessionFlag (processor, "TunerMute"))
    {
        const float mute = pageShown ? 1.0f : 0.0f;
        if (tuner.getParameterValue (Tavrin::GuitarTuner::Mute) != mute)
            (void)tuner.setParameterValue (Tavrin::GuitarTuner::Mute, mute);
    }
    if (! mini)
        return;

    Tavrin::GuitarTuner::Reading reading;
    tuner.getReading (reading);
    const double y = tuner.smoothPosition (reading.position);
    const bool moved = y != tunerButton.getDisplayPosition();
    tunerButton.setDisplayPosition (y);
    auto& label = tunerButton.getNoteLabel();
    label.setText (reading.hasNote ? tunerNoteName (reading.pitchClass) : juce::String(), juce::dontSendNotification);
    auto& look = KorvelLookAndFeel::getInstance();
    label.setColour (juce::Label::textColourId,
                     TunerDisplayButton::isInTune (y) ? look.getAccentColour() : look.getTextColour());
    if (moved)
        tunerButton.repaint();
}

void FooterComponent::placeStrip (juce::Component& child, int frameWidth, int frameHeight, float scale, float cx,
                                  float cy)
{
    placeCentred (child, getResizeHelper()->getScale(), scale * (float)frameWidth, scale * (float)frameHeight, cx, cy);
}

void FooterComponent::onResize()
{
    if (getResizeHelper() == nullptr)
        return;
    const double s = getResizeHelper()->getScale();
    placeCentred (inputMeterLeft, s, 4, 78, 19, 52);
    placeCentred (inputMeterRight, s, 4, 78, 25, 52);
    placeCentred (outputMeterLeft, s, 4, 78, 962, 52);
    placeCentred (outputMeterRight, s, 4, 78, 968, 52);
    placeStrip (inputKnob, inputKnob.getFrameWidth(), inputKnob.getFrameHeight(), 0.33f, column (0), 48);
    placeCentred (listenerButton, s, 13, 13, column (0.36f), 24);
    placeStrip (gateKnob, gateKnob.getFrameWidth(), gateKnob.getFrameHeight(), 0.26f, column (1), 48);
    placeStrip (tunerButton, tunerButton.getFrameWidth(), tunerButton.getFrameHeight(), 0.4f, column (2), 48);
    placeStrip (stompsButton, stompsButton.getFrameWidth(), stompsButton.getFrameHeight(), 0.35f, column (3), 48);
    placeStrip (ampCabButton, ampCabButton.getFrameWidth(), ampCabButton.getFrameHeight(), 0.35f, column (4), 48);
    placeStrip (eqButton, eqButton.getFrameWidth(), eqButton.getFrameHeight(), 0.4f, column (5), 48);
    placeStrip (effectsButton, effectsButton.getFrameWidth(), effectsButton.getFrameHeight(), 0.4f, column (6), 48);
    placeStrip (midiButton, midiButton.getFrameWidth(), midiButton.getFrameHeight(), 0.4f, column (7), 48);
    placeStrip (routingSwitch, routingSwitch.getFrameWidth(), routingSwitch.getFrameHeight(), 0.35f, column (7.83f),
                48);
    for (int i = 0; i < routingCaptions.size(); ++i)
        placeCentred (*routingCaptions[i], s, 89, 26, column (8.12f), 35.0f + 13.0f * (float)i);
    placeStrip (outputKnob, outputKnob.getFrameWidth(), outputKnob.getFrameHeight(), 0.33f, column (9), 48);
    for (int i = 0; i < columnCaptions.size(); ++i)
        placeCentred (*columnCaptions[i], s, 89, 26, column ((float)i), 84);
    // While the dialog holds the listener the footer keeps its size scaled, but the dialog places it.
    if (inputLevelListener.getParentComponent() == this)
        placeCentred (inputLevelListener, s, InputLevelListenerComponent::designWidth,
                      InputLevelListenerComponent::designHeight, 493, 52);
    else
        inputLevelListener.setSize (juce::roundToInt (InputLevelListenerComponent::designWidth * s),
                                    juce::roundToInt (InputLevelListenerComponent::designHeight * s));
    placeCentred (lockStomps, s, 13, 13, column (3.23f), 24);
    placeCentred (lockEq, s, 13, 13, column (5.34f), 24);
    placeCentred (lockEffects, s, 13, 13, column (6.34f), 24);
    placeCentred (lockRouting, s, 13, 13, column (8.38f), 24);
    placeCentred (enableMiniTuner, s, 13, 13, column (2.34f), 24);

    // The value labels keep their size; only their centres follow the scale.
    const std::pair<KnobListeningValueLabel*, float> labels[] = { { &inputLabel, 88.0f },
                                                                  { &gateLabel, 177.0f },
                                                                  { &outputLabel, 889.0f } };
    for (const auto& [label, x] : labels)
    {
        label->setSize (48, 20);
        label->setCentrePosition (juce::roundToInt (x * s), juce::roundToInt (13.0 * s));
    }
}

void FooterComponent::updateTheme()
{
    auto& look = KorvelLookAndFeel::getInstance();
    auto setStrip = [] (FilmStripToggleButton& b, const juce::Image& strip) { b.setFilmStrip (strip); };
    setStrip (stompsButton, KorvelLookAndFeel::getStompsViewSelectorButtonImage());
    setStrip (ampCabButton, KorvelLookAndFeel::getAmpCabViewSelectorButtonImage());
    setStrip (eqButton, KorvelLookAndFeel::getEqViewSelectorButtonImage());
    setStrip (effectsButton, KorvelLookAndFeel::getFxViewSelectorButtonImage());
    setStrip (midiButton, KorvelLookAndFeel::getMidiButtonImage());
    setStrip (tunerButton, KorvelLookAndFeel::getTunerButtonImage());
    routingSwitch.setFilmStrip (KorvelLookAndFeel::getThreeWayToggleButtonImage(), 3);
    const auto knobStrip = KorvelLookAndFeel::getKnobFooterImage();
    for (auto* knob : { &inputKnob, &outputKnob, &gateKnob })
        knob->setFilmStrip (knobStrip, 111);

    onResize();

    const auto text = look.getTextColour();
    for (auto* caption : columnCaptions)
        caption->setColour (juce::Label::textColourId, text);
    for (auto* caption : routingCaptions)
        caption->setColour (juce::Label::textColourId, text);
    // The mini display's note follows the theme on the next tick; its frame at the next paint.
    tunerButton.getNoteLabel().setColour (juce::Label::textColourId, text);

    const auto transparent = look.getTransparentColour();
    if (auto icon = KorvelResourceLoader::getDrawable ("IconInputLevelListener.svg"))
    {
        auto normal = recoloured (icon.get(), text);
        auto on = recoloured (icon.get(), look.getAccentColour());
        listenerButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
        listenerButton.setColour (juce::DrawableButton::backgroundOnColourId, transparent);
    }

    auto open = KorvelResourceLoader::getDrawable ("IconLock2Open.svg");
    auto closed = KorvelResourceLoader::getDrawable ("IconLock2Closed.svg");
    if (open != nullptr && closed != nullptr)
    {
        auto faintOpen = recoloured (open.get(), text.withAlpha ((juce::uint8)0x33));
        auto closedIcon = recoloured (closed.get(), text);
        auto faintClosed = recoloured (closed.get(), text.withAlpha ((juce::uint8)0x33));
        for (auto* lock : { &lockStomps, &lockEq, &lockEffects, &lockRouting })
        {
            lock->setImages (faintOpen.get(), nullptr, nullptr, faintOpen.get(), closedIcon.get(), faintClosed.get());
            lock->setColour (juce::DrawableButton::backgroundOnColourId, transparent);
        }
    }

    if (auto power = KorvelResourceLoader::getDrawable ("IconPowerButton.svg"))
    {
        auto faint = recoloured (power.get(), text.withAlpha ((juce::uint8)0x33));
        auto lit = recoloured (power.get(), text);
        enableMiniTuner.setImages (faint.get(), nullptr, nullptr, nullptr, lit.get());
        enableMiniTuner.setColour (juce::DrawableButton::backgroundOnColourId, transparent);
    }
}

} // namespace Korvel
