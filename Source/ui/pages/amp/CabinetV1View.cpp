#include "ui/pages/amp/CabinetV1View.h"

#include <cmath>

#include "ui/pages/amp/CabinetControls.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel
{

namespace
{
constexpr int xParameter = 41, yParameter = 42, zParameter = 43, angleParameter = 44;

int nearest (double v) { return (int)std::nearbyint (v); }
} // namespace

CabinetV1View::CabinetV1View (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "CabinetV1View")
    , knobs { { KorvelResourceLoader::getImage ("KnobCabV2.png"), 111, false, {} },
              { KorvelResourceLoader::getImage ("KnobCabV2.png"), 111, false, {} },
              { KorvelResourceLoader::getImage ("KnobCabV2.png"), 111, false, {} },
              { KorvelResourceLoader::getImage ("KnobCabV2.png"), 111, false, {} },
              { KorvelResourceLoader::getImage ("KnobCabV2.png"), 111, false, {} } }
    , microphone (KorvelResourceLoader::getImage ("KnobMicrophone.png"), 16, true, {})
    , pointer (KorvelResourceLoader::getImage ("KnobMicrophonePointer.png"), 45, false, {})
    , processor (p)
    , gestures (p)
{
    speaker.setImage (KorvelResourceLoader::getImage ("CabSpeakerFull.png"), juce::RectanglePlacement::centred);
    speaker.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (speaker);

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setValueLabel (&labels[k], cabinetKnobMapper (k));
    for (int k = 0; k < numKnobs; ++k)
        addMakeVisibleAndBind (knobs[k], parameterOf (k), -1);
    for (auto& label : labels)
        addChildComponent (label);

    for (auto* figure : { &microphone, &pointer })
    {
        addAndMakeVisible (*figure);
        figure->setInterceptsMouseClicks (false, false);
    }

    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setMidiLearnTarget (&processor, { parameterOf (k), 0.0f, 1.0f, {}, false });

    setOpaque (false);
    enableResizeHelper (CabinetPad::viewDesignWidth, CabinetPad::viewDesignHeight);
}

CabinetV1View::~CabinetV1View() { gestures.endAll(); }

CabinetPad::Point CabinetV1View::drawnNow() const
{
    return CabinetPad::drawnPoint (parameterValue (processor, xParameter), parameterValue (processor, yParameter));
}

void CabinetV1View::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    const bool onPointer = inside (pointer, at);
    if (! onPointer && ! inside (microphone, at))
        return;
    x0 = parameterValue (processor, xParameter);
    y0 = parameterValue (processor, yParameter);
    z0 = parameterValue (processor, zParameter);
    a0 = parameterValue (processor, angleParameter);
    if (e.mods.isLeftButtonDown())
        (onPointer ? padDrag : micDrag) = true;
    else if (e.mods.isRightButtonDown())
        angleDrag = true;
}

void CabinetV1View::mouseDrag (const juce::MouseEvent& e)
{
    const double s = scale();
    if (s <= 0.0)
        return;
    const auto offset = e.getOffsetFromDragStart();
    if (micDrag)
    {
        const float z = juce::jlimit (0.0f, 1.0f, z0 + (float)juce::jlimit (-1.0, 1.0, offset.y / (71.0 * s)));
        gestures.set (zParameter, z);
        const float x = juce::jlimit (0.0f, 1.0f, x0 + (float)juce::jlimit (-1.0, 1.0, offset.x / (140.0 * s)));
        const float u = 2.0f * (x - 0.5f), v = 2.0f * (y0 - 0.5f);
        if (std::sqrt (u * u + v * v) <= 1.0f)
            gestures.set (xParameter, x);
    }
    else if (angleDrag)
    {
        const float a = juce::jlimit (0.0f, 1.0f, a0 - (float)juce::jlimit (-1.0, 1.0, offset.y / (71.0 * s)));
        gestures.set (angleParameter, a);
        angleChanged = true;
    }
    else if (padDrag)
    {
        const auto at = e.getPosition();
        const auto point = CabinetPad::modelledPadFromMouse (at.x / s, at.y / s);
        gestures.set (xParameter, point.x);
        gestures.set (yParameter, point.y);
    }
}

void CabinetV1View::mouseUp (const juce::MouseEvent& e)
{
    if (! angleChanged && inside (pointer, e.getPosition()) && e.mods.isPopupMenu())
        showPadMenu();
    micDrag = padDrag = angleDrag = angleChanged = false;
    gestures.endAll();
}

void CabinetV1View::showPadMenu() { showPadLearnMenu (*this, processor, xParameter); }

void CabinetV1View::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (! inside (pointer, at) && ! inside (microphone, at))
        return;
    // A press of this click may have opened a drag's gesture: close it before the reset's own.
    gestures.endAll();
    writeParameterGesture (processor, xParameter, 0.5f);
    writeParameterGesture (processor, yParameter, 0.5f);
    writeParameterGesture (processor, zParameter, 0.0f);
    writeParameterGesture (processor, angleParameter, 0.0f);
}

void CabinetV1View::onSlowTimerTick()
{
    for (int k = 0; k < numKnobs; ++k)
        knobs[k].setValue (parameterValue (processor, parameterOf (k)), juce::dontSendNotification);
    const float z = parameterValue (processor, zParameter);
    const auto transform = juce::AffineTransform::scale (0.4f + 0.18f * z);
    if (pointer.getTransform() != transform)
        pointer.setTransform (transform);
    const auto drawn = drawnNow();
    const float a = parameterValue (processor, angleParameter);
    microphone.setValue (a, juce::dontSendNotification);
    pointer.setValue (a, juce::dontSendNotification);
    if (z == zp && drawn.y == yp && drawn.x == xp)
        return;
    if (auto* helper = getResizeHelper(); helper != nullptr && getWidth() > 0)
    {
        const auto p = CabinetPad::modelledPointerCentre (drawn);
        helper->placeCentred (pointer, p.x, p.y);
        const auto m = CabinetPad::modelledMicrophoneCentre (drawn, z);
        helper->placeCentred (microphone, m.x, m.y);
    }
    xp = drawn.x;
    yp = drawn.y;
    zp = z;
}

void CabinetV1View::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double r = scale();
    const auto& picture = speaker.getImage();
    speaker.setSize ((int)(picture.getWidth() * 0.37f), (int)(picture.getHeight() * 0.37f));
    helper->placeCentred (speaker, 275, 590);
    speaker.setFrame ((FramedPicture::cabinetInside.toDouble() * r).toNearestInt());

    static constexpr juce::Point<int> centres[numKnobs] = {
        { 637, 451 }, { 571, 451 }, { 604, 580 }, { 571, 516 }, { 637, 516 }
    };
    for (int k = 0; k < numKnobs; ++k)
    {
        knobs[k].setTransform (juce::AffineTransform::scale (0.36f));
        helper->placeCentred (knobs[k], centres[k].x, centres[k].y);
        labels[k].setCentrePosition (nearest (centres[k].x * r), nearest ((centres[k].y - 34) * r));
    }

    const float z = parameterValue (processor, zParameter);
    const auto drawn = drawnNow();
    microphone.setTransform (juce::AffineTransform::scale (0.5f));
    const auto m = CabinetPad::modelledMicrophoneCentre (drawn, z);
    helper->placeCentred (microphone, m.x, m.y);
    const auto p = CabinetPad::modelledPointerCentre (drawn);
    helper->placeCentred (pointer, p.x, p.y);
}

} // namespace Korvel
