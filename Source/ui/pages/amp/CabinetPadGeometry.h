#pragma once

// Where the microphone of a cabinet lies on its speaker: the mouse mapped onto a pad, the pad
// point kept on the cone, and where the pointer is drawn. Design units throughout.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::CabinetPad
{

// A pad point, each axis 0 to 1 across the pad's square.
struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

// The cone is the disk inscribed in the pad: a point outside it moves onto its rim along its
// direction from the centre.
Point ontoCone (Point p) noexcept;

// The lowest pad point the pointer is drawn at: the view ends above the cone's bottom.
inline constexpr float drawnYLimit = 0.62f;
// The pointer's point for a stored (X, Y): Y held at the drawn limit, then onto the cone.
Point drawnPoint (float x, float y) noexcept;

// The modelled cabinet's pad: 332 units square, top-left (109, 424).
Point modelledPadFromMouse (double x, double y) noexcept;
juce::Point<int> modelledPointerCentre (Point drawn) noexcept;
juce::Point<int> modelledMicrophoneCentre (Point drawn, float distance) noexcept;

// The traced cabinets' pads: 250 units square, cabinet 0 from x 100, cabinet 1 from x 629,
// both from y 465.
Point tracedPadFromMouse (int cabinet, double x, double y) noexcept;
juce::Point<int> tracedPointerCentre (int cabinet, Point drawn) noexcept;

// The design height of the amp page and its cabinet views: a drag never reaches below it.
inline constexpr int viewDesignWidth = 980;
inline constexpr int viewDesignHeight = 637;

// The microphone pointer strip for an internal cabinet's name: the first model number it holds.
juce::String microphonePointerStrip (const juce::String& cabinetName);

// The amp page's background for its state and the theme.
juce::String ampBackground (bool traceWithoutCabinet, bool tracedAmp, bool dark);

} // namespace Korvel::CabinetPad
