#include "ui/pages/amp/CabinetV2View.h"

#include <cmath>

#include "ui/pages/amp/CabinetControls.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
const char* const captionTexts[] = { "DISTANCE", "ANGLE", "RESO", "HIPASS", "LOPASS" };

// Design y of each knob's centre, by knob.
constexpr int knobY[] = { 404, 454, 604, 504, 554 };

int nearest (double v) { return (int)std::nearbyint (v); }

void setAlphaFromEnabled (juce::Component& c)
{
    const float alpha = c.isEnabled() ? 1.0f : 0.4f;
    if (c.getAlpha() != alpha)
        c.setAlpha (alpha);
}

// The icon in the theme's text colour (normal) and accent colour (on); unchanged when missing.
void setIconImages (const juce::String& entry, std::initializer_list<juce::DrawableButton*> buttons)
{
    auto icon = KorvelResourceLoader::getDrawable (entry);
    if (icon == nullptr)
        return;
    const auto& look = KorvelLookAndFeel::getInstance();
    auto normal = icon->createCopy();
    auto on = icon->createCopy();
    normal->replaceColour (juce::Colour (0xff000000), look.getTextColour());
    on->replaceColour (juce::Colour (0xff000000), look.getAccentColour());
    for (auto* button : buttons)
        button->setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
}
} // namespace

CabinetV2View::CabinetV2View (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "CabinetV2View")
    , knobs { { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} },
              { KorvelLookAndFeel::getKnobFooterImage(), 111, false, {} } }
    , pointer1 (KorvelResourceLoader::getImage ("KnobMicrophonePointerSM57Tilted.png"), 45, false, {})
    , pointer2 (KorvelResourceLoader::getImage ("KnobMicrophonePointerSM57Tilted.png"), 45, false, {})
    , processor (p)
    , gestures (p)
{
    for (auto* picture : { &picture1, &picture2 })
    {
        picture->setImage (KorvelResourceLoader::getImage ("CabSpeakerFull.png"), juce::RectanglePlacement::centred);
        picture->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*picture);
    }

    for (int i = 0; i < 2 * knobsPerCabinet; ++i)
    {
        auto* caption = captions.add (new AutoResizableLabel());
        caption->setSize (100, 20);
        caption->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 20.0f), 0.65f);
        caption->setMinimumHorizontalScale (1.0f);
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
        caption->setText (captionTexts[i % knobsPerCabinet], juce::dontSendNotification);
    }

    for (auto* readout : { &levelReadout1, &levelReadout2 })
    {
        readout->setSize (50, 40);
        readout->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 40.0f), 0.37f);
    }
    for (auto* readout : { &balanceLeft, &balanceRight })
    {
        readout->setSize (50, 20);
        readout->setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 20.0f), 0.73f);
    }
    for (auto* readout : { &levelReadout1, &levelReadout2, &balanceLeft, &balanceRight })
    {
        readout->setMinimumHorizontalScale (1.0f);
        readout->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*readout);
    }

    for (int i = 0; i < 2 * knobsPerCabinet; ++i)
        knobs[i].setValueLabel (&labels[i], cabinetKnobMapper (i % knobsPerCabinet));

    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < knobsPerCabinet; ++k)
            addMakeVisibleAndBind (knobs[c * knobsPerCabinet + k], parameterOf (c, k), -1);
        addMakeVisibleAndBind (c == 0 ? fader1 : fader2, parameterOf (c, 5), -1);
    }
    addMakeVisibleAndBind (balance, balanceParameter, -1);
    for (auto& label : labels)
        addChildComponent (label);

    for (auto* fader : { &fader1, &fader2 })
    {
        fader->setSize (20, 180);
        fader->setSliderSnapsToMousePosition (true);
    }
    balance.setSize (200, 20);
    balance.setSliderSnapsToMousePosition (true);
    balance.setSliderStyle (juce::Slider::LinearHorizontal);

    for (int c = 0; c < 2; ++c)
    {
        auto& phase = c == 0 ? phase1 : phase2;
        addMakeVisibleAndBind (phase, parameterOf (c, 6), -1);
        phase.setButtonStyle (juce::DrawableButton::ImageFitted);
        phase.setClickingTogglesState (true);
        phase.setSize (20, 20);
        phase.setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());
    }

    for (auto* pointer : { &pointer1, &pointer2 })
    {
        addAndMakeVisible (*pointer);
        pointer->setInterceptsMouseClicks (false, false);
    }

    const auto learn = [this] (MidiConfigurableControl& control, int index) {
        control.setMidiLearnTarget (&processor, { index, 0.0f, 1.0f, {}, false });
    };
    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        for (int k = 0; k < knobsPerCabinet; ++k)
            learn (*cab.knobs[k], parameterOf (c, k));
        learn (c == 0 ? fader1 : fader2, parameterOf (c, 5));
        learn (c == 0 ? phase1 : phase2, parameterOf (c, 6));
        learn (c == 0 ? internalButton1 : internalButton2, parameterOf (c, 7));
        learn (c == 0 ? externalButton1 : externalButton2, parameterOf (c, 7));
    }
    learn (balance, balanceParameter);

    const auto setUpSource = [this] (juce::DrawableButton& button)
    {
        addMakeVisibleAndListen (button, -1);
        button.setButtonStyle (juce::DrawableButton::ImageFitted);
        button.setClickingTogglesState (true);
        button.setSize (20, 20);
        button.setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance());
    };
    const auto setUpBox = [this] (juce::ComboBox& box, std::function<void()> action)
    {
        addAndMakeVisible (box);
        box.setSize (250, 20);
        box.onChange = std::move (action);
    };
    setUpSource (internalButton1);
    setUpSource (externalButton1);
    setUpBox (internalBox1, [this] { internalBoxChanged (0); });
    setUpBox (internalBox2, [this] { internalBoxChanged (1); });
    setUpSource (internalButton2);
    setUpSource (externalButton2);
    setUpBox (externalBox1, [this] { externalIRComboBoxChanged (externalBox1, "TracerAmpExternalCabIR1"); });
    setUpBox (externalBox2, [this] { externalIRComboBoxChanged (externalBox2, "TracerAmpExternalCabIR2"); });
    for (auto* cycle : { &internalCycle1, &externalCycle1, &internalCycle2, &externalCycle2 })
    {
        addAndMakeVisible (*cycle);
        cycle->setSize (40, 20);
    }

    phase1.setTooltip ("Invert phase");
    phase2.setTooltip ("Invert phase");
    internalBox1.setTooltip ("Internal cabinet 1");
    internalBox2.setTooltip ("Internal cabinet 2");
    externalBox1.setTooltip ("External impulse response 1");
    externalBox2.setTooltip ("External impulse response 2");

    setOpaque (false);
    enableResizeHelper (CabinetPad::viewDesignWidth, CabinetPad::viewDesignHeight);
    updateTheme();
}

CabinetV2View::~CabinetV2View()
{
    gestures.endAll();
    for (auto* button : { &phase1, &phase2, &internalButton1, &externalButton1, &internalButton2, &externalButton2 })
        button->setLookAndFeel (nullptr);
}

CabinetV2View::Cabinet CabinetV2View::cabinet (int c) noexcept
{
    Cabinet cab {};
    for (int k = 0; k < knobsPerCabinet; ++k)
    {
        cab.knobs[k] = &knobs[c * knobsPerCabinet + k];
        cab.captions[k] = captions[c * knobsPerCabinet + k];
        cab.labels[k] = &labels[c * knobsPerCabinet + k];
    }
    const bool first = c == 0;
    cab.fader = first ? &fader1 : &fader2;
    cab.levelReadout = first ? &levelReadout1 : &levelReadout2;
    cab.phase = first ? &phase1 : &phase2;
    cab.picture = first ? &picture1 : &picture2;
    cab.pointer = first ? &pointer1 : &pointer2;
    cab.internalButton = first ? &internalButton1 : &internalButton2;
    cab.externalButton = first ? &externalButton1 : &externalButton2;
    cab.internalBox = first ? &internalBox1 : &internalBox2;
    cab.externalBox = first ? &externalBox1 : &externalBox2;
    cab.internalCycle = first ? &internalCycle1 : &internalCycle2;
    cab.externalCycle = first ? &externalCycle1 : &externalCycle2;
    return cab;
}

void CabinetV2View::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double s = scale();
    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        const bool left = c == 0;
        const auto& image = cab.picture->getImage();
        cab.picture->setSize ((int)(image.getWidth() * 0.33), (int)(image.getHeight() * 0.33));
        helper->placeCentred (*cab.picture, left ? 225 : 754, 590);
        cab.picture->setFrame ((FramedPicture::cabinetInside.toDouble() * s).toNearestInt());
        const int x = left ? 450 : 530;
        for (int k = 0; k < knobsPerCabinet; ++k)
        {
            cab.knobs[k]->setTransform (juce::AffineTransform::scale (0.2f));
            helper->placeCentred (*cab.knobs[k], x, knobY[k]);
            helper->placeCentred (*cab.captions[k], x, knobY[k] + 21);
            cab.labels[k]->setCentrePosition (nearest (x * s), nearest ((knobY[k] - 30) * s));
        }
        helper->placeCentred (*cab.levelReadout, left ? 24 : 956, 420);
        helper->placeCentred (*cab.fader, left ? 24 : 956, 520);
        helper->placeCentred (*cab.phase, left ? 24 : 956, 620);
        helper->placeCentred (*cab.internalButton, left ? 40 : 939, 364);
        helper->placeCentred (*cab.internalCycle, left ? 75 : 904, 364);
        helper->placeCentred (*cab.internalBox, left ? 225 : 754, 364);
        helper->placeCentred (*cab.externalButton, left ? 40 : 939, 389);
        helper->placeCentred (*cab.externalCycle, left ? 75 : 904, 389);
        helper->placeCentred (*cab.externalBox, left ? 225 : 754, 389);
        const auto& state = press[c];
        if (state.x >= 0.0f)
        {
            const auto centre = CabinetPad::tracedPointerCentre (c, { state.x, state.y });
            helper->placeCentred (*cab.pointer, centre.x, centre.y);
        }
    }
    helper->placeCentred (balance, 490, 364);
    helper->placeCentred (balanceLeft, 377, 364);
    helper->placeCentred (balanceRight, 603, 364);
}

void CabinetV2View::onSlowTimerTick()
{
    const auto value = [this] (int index) { return parameterValue (processor, index); };
    bool on[2], internal[2];
    for (int c = 0; c < 2; ++c)
    {
        on[c] = value (parameterOf (c, 7)) >= 0.5f;
        internal[c] =
            metadataText (c == 0 ? "TracerAmpCabIRMode1" : "TracerAmpCabIRMode2") == "TracerAmpCabIRModeInternal";
    }

    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        for (int k = 0; k < knobsPerCabinet; ++k)
            cab.knobs[k]->setValue (value (parameterOf (c, k)), juce::dontSendNotification);
        cab.fader->setValue (value (parameterOf (c, 5)), juce::dontSendNotification);
        cab.phase->setToggleState (value (parameterOf (c, 6)) >= 0.5f, juce::dontSendNotification);
        if (auto* level = processor.getParameters()[parameterOf (c, 5)])
            cab.levelReadout->setText (level->getCurrentValueAsText().replace (" ", "\n"), juce::dontSendNotification);
    }
    balance.setValue (value (balanceParameter), juce::dontSendNotification);
    const double b = value (balanceParameter);
    balanceLeft.setText (juce::String (nearest ((1.0 - b) * 100.0)) + "%", juce::dontSendNotification);
    balanceRight.setText (juce::String (nearest (b * 100.0)) + "%", juce::dontSendNotification);

    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        cab.internalButton->setToggleState (on[c] && internal[c], juce::dontSendNotification);
        cab.externalButton->setToggleState (on[c] && ! internal[c], juce::dontSendNotification);

        const float d = value (parameterOf (c, 0));
        const auto transform = juce::AffineTransform::scale (0.45f + 0.05f * d);
        if (cab.pointer->getTransform() != transform)
            cab.pointer->setTransform (transform);
        const int x = c == 0 ? 41 : 51;
        const auto drawn = CabinetPad::drawnPoint (value (x), value (x + 1));
        cab.pointer->setValue (0.4f * value (parameterOf (c, 1)), juce::dontSendNotification);
        auto& state = press[c];
        if (drawn.x != state.x || drawn.y != state.y || d != state.distance)
        {
            if (auto* helper = getResizeHelper(); helper != nullptr && getWidth() > 0)
            {
                const auto centre = CabinetPad::tracedPointerCentre (c, drawn);
                helper->placeCentred (*cab.pointer, centre.x, centre.y);
            }
            state.x = drawn.x;
            state.y = drawn.y;
            state.distance = d;
        }

        const bool microphone = on[c] && internal[c];
        for (juce::Component* control :
             { (juce::Component*)cab.knobs[distance], (juce::Component*)cab.knobs[angle], (juce::Component*)cab.pointer,
               (juce::Component*)cab.picture, (juce::Component*)cab.internalBox, (juce::Component*)cab.internalCycle })
            control->setEnabled (microphone);
        for (juce::Component* control :
             { (juce::Component*)cab.knobs[resonance], (juce::Component*)cab.knobs[highPass],
               (juce::Component*)cab.knobs[lowPass], (juce::Component*)cab.fader, (juce::Component*)cab.phase })
            control->setEnabled (on[c]);
        cab.externalBox->setEnabled (on[c] && ! internal[c]);
        cab.externalCycle->setEnabled (on[c] && ! internal[c]);
        for (int k = 0; k < knobsPerCabinet; ++k)
            cab.captions[k]->setEnabled (cab.knobs[k]->isEnabled());
        cab.levelReadout->setEnabled (cab.fader->isEnabled());
    }
    balance.setEnabled (on[0] || on[1]);
    balanceLeft.setEnabled (balance.isEnabled());
    balanceRight.setEnabled (balance.isEnabled());

    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        for (auto* knob : cab.knobs)
            setAlphaFromEnabled (*knob);
        setAlphaFromEnabled (*cab.fader);
        setAlphaFromEnabled (*cab.pointer);
        setAlphaFromEnabled (*cab.picture);
    }
    setAlphaFromEnabled (balance);
}

void CabinetV2View::mouseDown (const juce::MouseEvent& e)
{
    for (int c = 0; c < 2; ++c)
    {
        if (! insidePointer (c, e.getPosition()))
            continue;
        if (e.mods.isLeftButtonDown())
            press[c].move = true;
        else if (e.mods.isRightButtonDown())
        {
            press[c].rotate = true;
            press[c].angleAtPress = parameterValue (processor, parameterOf (c, 1));
        }
        return;
    }
}

void CabinetV2View::mouseDrag (const juce::MouseEvent& e)
{
    const double s = scale();
    if (s <= 0.0)
        return;
    for (int c = 0; c < 2; ++c)
    {
        auto& state = press[c];
        if (state.rotate)
        {
            const double r = 71.0 * s;
            const double dy = juce::jlimit (-r, r, (double)e.getDistanceFromDragStartY());
            gestures.set (parameterOf (c, 1), (float)juce::jlimit (0.0, 1.0, state.angleAtPress - dy / r));
            state.rotated = true;
        }
        else if (state.move)
        {
            const auto at = e.getMouseDownPosition() + e.getOffsetFromDragStart();
            const auto point = CabinetPad::tracedPadFromMouse (c, at.x / s, at.y / s);
            const int x = c == 0 ? 41 : 51;
            gestures.set (x, point.x);
            gestures.set (x + 1, point.y);
        }
    }
}

void CabinetV2View::mouseUp (const juce::MouseEvent& e)
{
    for (int c = 0; c < 2; ++c)
        if (! press[c].rotated && insidePointer (c, e.getPosition()) && e.mods.isPopupMenu())
        {
            showPadMenu (c);
            break;
        }
    for (auto& state : press)
        state.move = state.rotate = state.rotated = false;
    gestures.endAll();
}

void CabinetV2View::showPadMenu (int c) { showPadLearnMenu (*this, processor, c == 0 ? 41 : 51); }

void CabinetV2View::mouseDoubleClick (const juce::MouseEvent& e)
{
    for (int c = 0; c < 2; ++c)
    {
        if (! insidePointer (c, e.getPosition()))
            continue;
        gestures.endAll();
        const int x = c == 0 ? 41 : 51;
        writeParameterGesture (processor, x, 0.5f);
        writeParameterGesture (processor, x + 1, 0.5f);
        writeParameterGesture (processor, x + 2, 0.0f);
        writeParameterGesture (processor, x + 3, 0.0f);
        return;
    }
}

void CabinetV2View::updateTheme()
{
    const auto& look = KorvelLookAndFeel::getInstance();
    const auto text = look.getTextColour(), background = look.getBackgroundColour();
    const auto accent = look.getAccentColour(), secondary = look.getSecondaryColour();
    const auto halfText = text.withAlpha ((juce::uint8)0x80);
    for (auto* box : { &internalBox1, &internalBox2, &externalBox1, &externalBox2 })
    {
        box->setColour (juce::ComboBox::backgroundColourId, background);
        box->setColour (juce::ComboBox::textColourId, text);
        box->setColour (juce::ComboBox::arrowColourId, text);
        box->setColour (juce::ComboBox::focusedOutlineColourId, text);
        box->setColour (juce::ComboBox::outlineColourId, halfText);
    }
    const auto strip = KorvelLookAndFeel::getKnobFooterImage();
    for (auto& knob : knobs)
        knob.setFilmStrip (strip, 111);
    setIconImages ("IconNull.svg", { &phase1, &phase2 });
    for (auto* caption : captions)
        caption->setColour (juce::Label::textColourId, text);
    setIconImages ("IconPower.svg", { &internalButton1, &externalButton1, &internalButton2, &externalButton2 });
    for (auto* button : { &phase1, &phase2, &internalButton1, &externalButton1, &internalButton2, &externalButton2 })
    {
        button->setColour (juce::TextButton::buttonColourId, background);
        button->setColour (juce::TextButton::buttonOnColourId, background);
        button->setColour (juce::ComboBox::outlineColourId, halfText);
    }
    for (auto* readout : { &levelReadout1, &levelReadout2, &balanceLeft, &balanceRight })
        readout->setColour (juce::Label::textColourId, text);
    for (auto* slider : { &fader1, &fader2, &balance })
    {
        slider->setColour (juce::Slider::thumbColourId, accent);
        slider->setColour (juce::Slider::backgroundColourId, secondary);
        slider->setColour (juce::Slider::trackColourId, secondary);
    }
    for (auto* cycle : { &internalCycle1, &externalCycle1, &internalCycle2, &externalCycle2 })
        cycle->updateTheme();
    // A new strip keeps the knobs' frame size, so the layout stands.
    if (getWidth() > 0)
        resized();
}

} // namespace Korvel
