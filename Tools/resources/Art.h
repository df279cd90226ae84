#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// Drawing kit of the resource generator: seeded noise, materials, a stroke font of our own
// (so no installed font changes a byte) and the shared pieces of hardware.
namespace KorvelArt
{
using juce::AffineTransform;
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using juce::Rectangle;
namespace Colours = juce::Colours;
constexpr float pi = juce::MathConstants<float>::pi;

// The looks' colours (Source/ui/look/KorvelColourTable.h): background, text, secondary grey and
// accent of each theme, with materials derived from them.
struct Palette
{
    bool dark;
    Colour background, panel, metal, tolex, text, dimText, accent, line;
};
const Palette& palette (bool dark);
// The looks' soft accent: marks on art that has no theme.
Colour softAccent();

// Small deterministic generator (splitmix64).
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed) {}
    uint64_t next();
    float uniform(); // [0, 1)
    float signedUnit() { return uniform() * 2.0f - 1.0f; }

private:
    uint64_t state;
};

float hash (int x, int y, uint32_t seed);           // [0, 1)
float valueNoise (float x, float y, uint32_t seed); // smooth, [0, 1)
uint32_t seedOf (const std::string& text);

// Materials, written straight into the pixels of `area` (opaque).
void brushedMetal (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed);
void tolex (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed);
void grilleCloth (Image& image, Rectangle<int> area, Colour warp, Colour weft, uint32_t seed);
void powderCoat (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed);
// Adds fine noise to the pixels that are already there, keeping alpha.
void grain (Image& image, Rectangle<int> area, float amount, uint32_t seed);

// Capital letters, digits and a few signs drawn as strokes; height is the cap height.
float textWidth (const juce::String& text, float height);
void drawText (Graphics& g, const juce::String& text, Point<float> centre, float height, Colour colour,
               float weight = 0.13f);
juce::Path textPath (const juce::String& text, Point<float> centre, float height);

// Hardware pieces shared by pedals, panels and controls.
void screw (Graphics& g, Point<float> centre, float radius, float slotAngle);
void bevel (Graphics& g, Rectangle<float> r, float corner, float width, float lightAlpha, float darkAlpha);
void softShadow (Graphics& g, const juce::Path& shape, Colour colour, int radius, Point<int> offset);
void vignette (Graphics& g, Rectangle<float> r, float amount);
void ring (Graphics& g, Point<float> centre, float radius, float width, Colour inner, Colour outer);

// Angle of frame k of n for a knob turning from 7 o'clock to 5 o'clock (radians, 0 at 12).
float knobAngle (int frame, int numFrames);

// Builds a vertical film strip: draws each frame into its own slot.
Image filmStrip (int frameWidth, int frameHeight, int numFrames, const std::function<void (Graphics&, int)>& drawFrame);

} // namespace KorvelArt
