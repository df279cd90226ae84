#pragma once

#include "Art.h"

// Every picture of the archive, by kind. Sizes are in pixels; the window scales them by the
// design-size factors of its pages.
namespace KorvelArt
{
enum class KnobStyle
{
    amp,         // black bakelite with a brushed aluminium cap and a skirt
    ampSmall,    // the same, without the skirt
    pedal,       // black pedal knob with a silver top and a white line
    cab,         // cream chicken-head-free knob of the cabinet controls
    footerDark,  // smoked knob with an amber line
    footerLight, // satin white knob with a dark line
    tuner,       // large chrome knob
    eq,          // grey rack knob
    stepped      // pointer knob with its positions printed around it
};

Image knobStrip (KnobStyle style, int size, int numFrames, int numSteps = 0);
Image microphoneSideStrip (int size, int numFrames);
Image microphonePointerStrip (const juce::String& model, int size, int numFrames);
Image footswitchStrip (int size, bool onFirst);
Image ledStrip (int size, bool litFirst);
Image metalToggleStrip (int width, int height, bool vertical, bool onFirst);
Image eqButtonStrip (int width, int height);
Image selectorButtonStrip (const juce::String& label, int width, int height, bool dark);
Image threeWayToggleStrip (int width, int height, bool dark);
Image faderThumb (int width, int height);
Image loadingStrip (int size, int numFrames);
Image treadleStrip (int width, int height, int numFrames, bool wah);

// A printed caption under a control: x from the face's centre line and y of the control's
// centre in design units, and the control's half height.
struct Caption
{
    const char* text;
    float dx, y, radius;
};

struct PedalDesign
{
    juce::String name;
    Colour colour;
    bool wide;
    std::vector<Caption> captions;
};
Image pedalFace (const PedalDesign& design, int width, int height);
Image graphicEqFace (int width, int height);
Image expressionPedalFace (const juce::String& name, int width, int height, bool wah);

Image editorBackground (int width, int height, bool dark);
Image logo (int size, bool dark);
enum class AmpViewKind
{
    modelled,
    tracedWithCabinet,
    tracedTwoCabinets
};
Image ampCabView (int width, int height, bool dark, AmpViewKind kind);
Image tunerView (int width, int height);
Image postEqView (int width, int height, bool on);
Image speaker (int size);
Image packPicture (int width, int height);
Image tracerAmpPicture (int width, int height);
Image tracerCabSettings (int width, int height);
Image hardwareSetup (int width, int height, bool stomp, bool amp, bool cab);

// SVG text of an icon; every stroke and fill is pure black so that the window can recolour it.
std::string iconSvg (const std::string& name);
std::vector<std::string> iconNames();

} // namespace KorvelArt
