/*
 * Turns one row of face data into a working pedal: the constructor loads the pictures, builds the
 * controls, binds them to host parameters and hangs labels and MIDI learn on them. From then on
 * the bindings carry the user's moves out to the processor, while the slow tick carries parameter
 * values back in without notification. Layout runs in design units taken from the background
 * picture and is scaled to pixels on resize. The built controls and the row's control list run
 * side by side, so one index must mean the same control in both.
 */
#include "ui/pages/pedals/PedalFace.h"

#include <cmath>

#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/ImageSlider.h"
#include "ui/look/AlertManager.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

namespace
{
// Nearest integer, halves to even.
int nearest (double v) { return (int)std::nearbyint (v); }

juce::Image picture (const char* name) { return KorvelResourceLoader::getImage (name); }
} // namespace

// The cast drops the fraction: a picture of 575 by 850 at 0.35 gives 201 by 297.
juce::Point<int> PedalFace::designSizeOf (const juce::Image& image, float factor) noexcept
{
    if (! image.isValid())
        return {};
    return { (int)((float)image.getWidth() * factor), (int)((float)image.getHeight() * factor) };
}

// The row is held by reference, so it must outlive the face. The initialisers lean on the member
// order in the class: background is loaded before painted can fall back to it, and both switches
// exist before their frames are measured.
PedalFace::PedalFace (KorvelProfilerAudioProcessor& p, const juce::String& name, const PedalFaceRow& faceDesign,
                      int offset)
    : AudioApplicationEditor (p, name)
    , processor (p)
    , design (faceDesign)
    , parameterOffset (offset)
    , background (picture (faceDesign.background))
    , painted (faceDesign.painted != nullptr ? picture (faceDesign.painted) : background)
    , footswitch (picture (faceDesign.footswitch.strip), faceDesign.footswitch.inverted, {})
    , led (picture (faceDesign.led.strip), faceDesign.led.inverted, {})
    , footswitchFrame (footswitch.getWidth(), footswitch.getHeight())
    , ledFrame (led.getWidth(), led.getHeight())
{
    controls.reserve (design.controls.size());
    for (const auto& row : design.controls)
    {
        Control control;
        switch (row.kind)
        {
            case FaceControlKind::knob:
            {
                auto knob = std::make_unique<FilmStripKnob> (picture (row.strip), row.frames, false, juce::String());
                // The typed pointer is taken before ownership moves into component, as knob is
                // null after the move. One of slider and toggle is set per control and the other
                // stays null, which the later loops use to tell them apart.
                control.slider = knob.get();
                control.component = std::move (knob);
                break;
            }
            case FaceControlKind::fader:
            {
                auto fader = std::make_unique<ImageSlider> (picture (row.strip), juce::String());
                control.slider = fader.get();
                control.component = std::move (fader);
                break;
            }
            case FaceControlKind::toggle:
            {
                auto toggle =
                    std::make_unique<FilmStripToggleButton> (picture (row.strip), row.inverted, juce::String());
                control.toggle = toggle.get();
                control.component = std::move (toggle);
                break;
            }
        }
        // Measured before a layout has changed the bounds. Resizes scale from this frame and not
        // from the current size, so rounding does not build up from one resize to the next.
        control.frame = { control.component->getWidth(), control.component->getHeight() };
        if (control.slider != nullptr && row.text.kind != PedalValueText::Kind::none)
            control.label = std::make_unique<PedalValueLabel> (row.text);
        controls.push_back (std::move (control));
    }

    // The LED only shows: it never takes a click and offers no learn menu.
    addAndMakeVisible (led);
    led.setEnabled (false);

    // Child order is also stacking order: the footswitch lies over the LED, and where two controls
    // share a spot the later row lies on top.
    addMakeVisibleAndBind (footswitch, getStatusParameter(), -1);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const int index = getParameterOf ((int)i);
        if (auto* slider = controls[i].slider)
            addMakeVisibleAndBind (slider, index, -1);
        else
            addMakeVisibleAndBind (controls[i].toggle, index, -1);
    }

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto* label = controls[i].label.get();
        if (label == nullptr)
            continue;
        const auto& text = design.controls[i].text;
        if (auto* knob = dynamic_cast<FilmStripKnob*> (controls[i].slider))
        {
            // A stepped label makes its own text, so its knob takes it without a mapper.
            if (text.kind == PedalValueText::Kind::steps)
                knob->setValueLabel (label);
            else
                knob->setValueLabel (label, text.makeMapper());
        }
        else if (auto* fader = dynamic_cast<ImageSlider*> (controls[i].slider))
        {
            fader->setValueLabel (label, text.makeMapper());
        }
    }
    // Over the knobs, so an open label is never covered.
    for (auto& control : controls)
        if (control.label != nullptr)
            addChildComponent (*control.label);

    // Takes the same index as the binding, offset included, so a learned controller moves the
    // parameter that the control shows.
    const auto learn = [this] (MidiConfigurableControl& control, int index) {
        control.setMidiLearnTarget (&processor,
                                    MidiConfigurableControl::MidiLearnTarget { index, 0.0f, 1.0f, {}, false });
    };
    learn (footswitch, getStatusParameter());
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // juce::Slider itself knows nothing of MIDI learn, so a knob or fader is reached through a
        // cast at run time, and one that does not offer it is passed over.
        auto* target = controls[i].toggle != nullptr ? static_cast<MidiConfigurableControl*> (controls[i].toggle)
                                                     : dynamic_cast<MidiConfigurableControl*> (controls[i].slider);
        if (target != nullptr)
            learn (*target, getParameterOf ((int)i));
    }

    // The design size follows the background even when another picture is painted, so a row's
    // coordinates are in units of the background.
    const auto size = designSizeOf (background, design.designFactor);
    enableResizeHelper (size.x, size.y);
}

PedalFace::~PedalFace()
{
    // Labels leave their sliders before the sliders go.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        it->label.reset();
}

// The index is not checked: it must lie from 0 to getNumControls() - 1. With an offset of 12, a
// row on parameter 40 answers 52.
int PedalFace::getParameterOf (int control) const noexcept
{
    return design.controls[(size_t)control].parameter + parameterOffset;
}

// The range test has to come first because getUnchecked makes none. An index out of range gives 0,
// which readsOn takes as off.
float PedalFace::parameterValue (int index) const
{
    const auto& parameters = processor.getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index)->getValue() : 0.0f;
}

// On a 200 by 400 face, { 0, -5 } from the middle lands on (100, 195).
juce::Point<int> PedalFace::designPointFor (FacePoint point, juce::Point<int> size) noexcept
{
    // c and the middle in integer division: a width of 201 puts c at 100.
    return { size.x / 2 + point.dx, point.fromMiddle ? size.y / 2 + point.y : point.y };
}

juce::Point<int> PedalFace::designPoint (FacePoint point) const noexcept
{
    const auto* helper = getResizeHelper();
    return designPointFor (point, helper != nullptr
                                      ? juce::Point<int> (helper->getDesignWidth(), helper->getDesignHeight())
                                      : juce::Point<int>());
}

void PedalFace::raiseError (juce::Component& host, const juce::String& message)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Error", message, &host,
                                                   &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
}

// Climbs to the topmost component, failing at the first hidden one below it; the top itself is
// left to the desktop seams. A face without a parent is its own top.
bool PedalFace::isShowingForTicks() const
{
    const juce::Component* c = this;
    while (c->getParentComponent() != nullptr)
    {
        if (! c->isVisible())
            return false;
        c = c->getParentComponent();
    }
    return desktopSeams().isShowing (*c);
}

void PedalFace::paint (juce::Graphics& g)
{
    if (! painted.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Width and height scale separately, so the painted picture fills the bounds whatever its own
    // size is.
    g.drawImageTransformed (painted, juce::AffineTransform::scale ((float)getWidth() / (float)painted.getWidth(),
                                                                   (float)getHeight() / (float)painted.getHeight()));
}

// Sending no notification keeps a refresh from travelling back through the bindings as if the user
// had moved the control.
void PedalFace::onSlowTimerTick()
{
    const bool on = readsOn (parameterValue (getStatusParameter()));
    footswitch.setToggleState (on, juce::dontSendNotification);
    led.setToggleState (on, juce::dontSendNotification);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& control = controls[i];
        const float value = parameterValue (getParameterOf ((int)i));
        if (control.slider != nullptr)
            control.slider->setValue (value, juce::dontSendNotification);
        else
            control.toggle->setToggleState (readsOn (value), juce::dontSendNotification);

        // With the octaver's semitone mode at 0, readsOn gives false: the continuous knob wants
        // false and shows, the stepped one wants true and hides.
        const auto& row = design.controls[i];
        if (row.shownWhen >= 0)
            control.component->setVisible (readsOn (parameterValue (row.shownWhen + parameterOffset))
                                           == row.shownWhenOn);
        // Values set without notification reach no label: the shown and the stepped ones
        // follow here (a stepped label's text is its own, not the slider's).
        if (control.label != nullptr && (control.label->isVisible() || row.text.kind == PedalValueText::Kind::steps))
            control.label->refresh();
    }
}

void PedalFace::placeScaled (juce::Component& control, juce::Point<int> frame, float scale, juce::Point<int> p,
                             double r)
{
    // Drawn at its size on screen: a strip frame shrunk by a transform would be resampled at
    // every paint, a frame of the size it shows is drawn as it is.
    const int w = nearest (frame.x * (double)scale * r), h = nearest (frame.y * (double)scale * r);
    // The centre is rounded to a pixel before half the rounded size is taken off. At r = 1.5 a
    // frame 200 wide at scale 0.36 becomes 108, and a design x of 63 becomes 94.5, rounded to 94,
    // so the left edge is 40.
    control.setBounds (nearest (nearest (p.x * r) - w * 0.5), nearest (nearest (p.y * r) - h * 0.5), w, h);
}

void PedalFace::onResize()
{
    auto* helper = getResizeHelper();
    // Without a background there is no design size to scale from.
    if (helper == nullptr || helper->getDesignWidth() <= 0 || helper->getDesignHeight() <= 0)
        return;
    const double r = helper->getScale();

    placeScaled (footswitch, footswitchFrame, design.footswitch.scale, designPoint (design.footswitch.centre), r);
    placeScaled (led, ledFrame, design.led.scale, designPoint (design.led.centre), r);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& row = design.controls[i];
        auto& control = controls[i];
        placeScaled (*control.component, control.frame, row.scale, designPoint (row.centre), r);
        if (control.label != nullptr)
        {
            // A label is moved by its centre and keeps its size, whatever the scale.
            const auto l = designPoint (row.labelCentre);
            control.label->setCentrePosition (nearest (l.x * r), nearest (l.y * r));
        }
    }
}

} // namespace Korvel
