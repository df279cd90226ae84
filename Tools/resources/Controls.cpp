/*
 * Draws the moving and switching controls of the interface, mostly as vertical strips with one
 * picture per state. A public function turns its pixel size into fractions, so the art scales, and
 * hands filmStrip a callback that paints one frame. Parts that turn are built in a fixed pose and
 * then transformed, while most light and shadow stays put, so the light seems to come from one
 * place as a part moves. Knobs go furthest: their unchanging layers are rendered once and stacked
 * with the turning parts in each frame. Painting order matters throughout, from shadow over body
 * to highlight.
 */
#include "Drawings.h"

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvelArt
{
namespace
{
Path circle (Point<float> c, float r)
{
    Path p;
    p.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    return p;
}

void fillCircle (Graphics& g, Point<float> c, float r) { g.fillEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f); }

// Angles run clockwise from 12 o'clock, as in knobAngle: pi / 2 gives the point to the right of c.
// AffineTransform::rotation turns the same way on screen, so a rotated path and a polar point at
// the same angle coincide.
Point<float> polar (Point<float> c, float r, float angle)
{
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

// Starts from a fully transparent image, so the result can be laid over other layers.
Image layer (int w, int h, const std::function<void (Graphics&)>& draw)
{
    Image image (Image::ARGB, w, h, true);
    Graphics g (image);
    draw (g);
    return image;
}

// Concentric turning marks of a machined cap, drawn once (they look the same at any angle).
void machinedCap (Graphics& g, Point<float> c, float r, Colour light, Colour dark)
{
    ColourGradient base (light, c.x - r * 0.5f, c.y - r * 0.8f, dark, c.x + r * 0.4f, c.y + r, false);
    g.setGradientFill (base);
    fillCircle (g, c, r);
    // Seeding from the radius gives a cap of the same size the same marks on each call and each
    // run.
    Random random (uint64_t (r * 1000.0f));
    // The step is at least 0.6 pixels, which keeps rings on small caps from piling up and the loop
    // short. For r = 20 the step is 0.7 and about 26 rings are drawn, from 19.2 inwards.
    for (float rr = r * 0.96f; rr > r * 0.06f; rr -= juce::jmax (0.6f, r * 0.035f))
    {
        g.setColour (
            (random.uniform() > 0.5f ? Colours::white : Colours::black).withAlpha (0.05f + 0.06f * random.uniform()));
        g.drawEllipse (c.x - rr, c.y - rr, rr * 2.0f, rr * 2.0f, juce::jmax (0.5f, r * 0.02f));
    }
    // Conical sheen of a turned surface: light at the top-left and bottom-right.
    ColourGradient sheen (Colours::white.withAlpha (0.28f), c.x - r * 0.7f, c.y - r * 0.7f, Colours::transparentWhite,
                          c.x, c.y, false);
    g.setGradientFill (sheen);
    fillCircle (g, c, r);
    g.setColour (Colours::black.withAlpha (0.35f));
    g.drawEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f, juce::jmax (0.7f, r * 0.04f));
}

// Describes one knob style for knobStrip, which does the drawing.
struct KnobLook
{
    // lookOf fills these six by position, so their order here must match its lists.
    Colour body, bodyDark, capLight, capDark, pointer, tick;
    // Radii are fractions of the frame size, so 0.34 in a 100-pixel frame is 34 pixels. A skirt or
    // cap of zero is left out altogether.
    float bodyRadius = 0.34f, capRadius = 0.22f, skirtRadius = 0.0f;
    // pointerOnCap puts the pointer on the cap rather than on the body round it. chickenHead
    // replaces the round body with a tapered selector, and ticks asks for the printed scale of a
    // continuous knob.
    bool pointerOnCap = true, chickenHead = false, ticks = true;
};

KnobLook lookOf (KnobStyle style)
{
    KnobLook k;
    switch (style)
    {
        case KnobStyle::amp:
            // Assigning the braced list replaces the whole struct and sets the members it doesn't
            // name back to their defaults. Any radius or flag must therefore be set after it, here
            // and in the other cases.
            k = { Colour (0xff2a2624), Colour (0xff0c0b0a), Colour (0xfff3eee6),
                  Colour (0xff8d877f), Colour (0xff141211), Colour (0xffd8cbb5) };
            k.bodyRadius = 0.31f;
            k.capRadius = 0.2f;
            // This wider disc beneath the body also gets a mark of its own, drawn in the tick
            // colour.
            k.skirtRadius = 0.4f;
            break;
        case KnobStyle::ampSmall:
            k = { Colour (0xff2a2624), Colour (0xff0c0b0a), Colour (0xfff3eee6),
                  Colour (0xff8d877f), Colour (0xff141211), Colour (0xffd8cbb5) };
            k.bodyRadius = 0.36f;
            k.capRadius = 0.23f;
            break;
        case KnobStyle::pedal:
            k = { Colour (0xff2d2b2a), Colour (0xff0a0a0a), Colour (0xffe6e6e6),
                  Colour (0xff77777a), Colour (0xfff8f4ec), Colour (0xffe8e0d0) };
            k.capRadius = 0.16f;
            // The pointer lies on the body, between the small cap and the rim, and no scale is
            // printed round the knob.
            k.pointerOnCap = false;
            k.ticks = false;
            break;
        case KnobStyle::cab:
            k = { Colour (0xffe9e0cf), Colour (0xff9c917e), Colour (0xfff7f2e8),
                  Colour (0xffc2b8a6), Colour (0xff1d1a17), Colour (0xffd8cbb5) };
            k.capRadius = 0.26f;
            break;
        case KnobStyle::footerDark:
            // The pointer takes the accent of the dark theme; footerLight does the same with the
            // light one. The style alone decides this, as knobStrip isn't told about a theme.
            k = { Colour (0xff34302d), Colour (0xff100e0d),   Colour (0xff4a4541),
                  Colour (0xff1c1a18), palette (true).accent, Colour (0xff6f665d) };
            k.bodyRadius = 0.36f;
            k.capRadius = 0.27f;
            break;
        case KnobStyle::footerLight:
            k = { Colour (0xfff7f5f1), Colour (0xffb7b1a8),    Colour (0xffffffff),
                  Colour (0xffd3cec6), palette (false).accent, Colour (0xff9d958a) };
            k.bodyRadius = 0.36f;
            k.capRadius = 0.27f;
            break;
        case KnobStyle::tuner:
            k = { Colour (0xffcfcac3), Colour (0xff4f4b47), Colour (0xfffbfaf8),
                  Colour (0xff8f8a83), softAccent(),        Colour (0xff9b9186) };
            k.bodyRadius = 0.38f;
            k.capRadius = 0.3f;
            break;
        case KnobStyle::eq:
            k = { Colour (0xff55514d), Colour (0xff1a1817), Colour (0xffc9c5bf),
                  Colour (0xff6b6763), softAccent(),        Colour (0xffb5aca0) };
            k.capRadius = 0.2f;
            break;
        case KnobStyle::stepped:
            k = { Colour (0xff2a2624), Colour (0xff0c0b0a), Colour (0xffe6e6e6),
                  Colour (0xff77777a), Colour (0xfff8f4ec), Colour (0xffe8e0d0) };
            k.bodyRadius = 0.22f;
            // With no cap the top layer stays empty, and the body radius serves as the size of the
            // pointer's hub.
            k.capRadius = 0.0f;
            k.chickenHead = true;
            k.pointerOnCap = false;
            break;
    }
    return k;
}
} // namespace

// Renders a continuous knob when numSteps is 0, or a selector with numSteps marked positions.
// Frames sweep the same 300 degrees in both cases, so giving a selector as many frames as steps
// makes the pointer meet one mark per frame.
Image knobStrip (KnobStyle style, int size, int numFrames, int numSteps)
{
    const KnobLook k = lookOf (style);
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    const float body = s * k.bodyRadius, cap = s * k.capRadius, skirt = s * k.skirtRadius;
    // A continuous knob gets 11 ticks, 30 degrees apart. Five steps would sit at -150, -75, 0, 75
    // and 150 degrees.
    const int steps = numSteps > 0 ? numSteps : 11;

    // Static layers: the printed scale, the shadow and the body below; the sheen above.
    const Image base = layer (
        size, size,
        [&] (Graphics& g)
        {
            // Steps bring out the scale even for a style whose ticks are off, since a selector
            // needs its positions marked.
            if (k.ticks || numSteps > 0)
                for (int i = 0; i < steps; ++i)
                {
                    const float a = knobAngle (i, steps);
                    const float outer = s * 0.485f, inner = s * (numSteps > 0 ? 0.43f : 0.445f);
                    // Step dots are almost opaque. On a continuous scale the two end ticks stand
                    // out at 0.9 against 0.6 for those between.
                    g.setColour (k.tick.withAlpha (numSteps > 0 ? 0.95f : (i == 0 || i == steps - 1 ? 0.9f : 0.6f)));
                    if (numSteps > 0)
                        fillCircle (g, polar (c, (outer + inner) * 0.5f, a), s * 0.024f);
                    else
                        g.drawLine ({ polar (c, inner, a), polar (c, outer, a) }, s * 0.014f);
                }
            // The ground shadow has to surround whichever part is widest; a skirt then receives a
            // second, smaller shadow from the body that stands on it.
            const float outerRadius = juce::jmax (body, skirt);
            softShadow (g, circle (c.translated (0.0f, s * 0.03f), outerRadius), Colours::black.withAlpha (0.7f),
                        juce::jmax (2, int (s * 0.05f)), { 0, int (s * 0.02f) });
            if (skirt > 0.0f)
            {
                ColourGradient skirtFill (k.body.brighter (0.3f), c.x, c.y - skirt, k.bodyDark, c.x, c.y + skirt,
                                          false);
                g.setGradientFill (skirtFill);
                fillCircle (g, c, skirt);
                g.setColour (Colours::white.withAlpha (0.12f));
                g.drawEllipse (c.x - skirt, c.y - skirt, skirt * 2.0f, skirt * 2.0f, s * 0.008f);
                softShadow (g, circle (c, body), Colours::black.withAlpha (0.6f), int (s * 0.03f) + 1,
                            { 0, int (s * 0.01f) });
            }
            // The selector's body isn't round, so it can't be part of a layer that is the same in
            // every frame. It is built and turned in the frame callback instead.
            if (k.chickenHead)
                return;
            ColourGradient bodyFill (k.body, c.x - body * 0.4f, c.y - body, k.bodyDark, c.x + body * 0.3f, c.y + body,
                                     false);
            g.setGradientFill (bodyFill);
            fillCircle (g, c, body);
        });
    const Image top = layer (size, size,
                             [&] (Graphics& g)
                             {
                                 // A separate layer, because the cap must cover parts of the
                                 // turning detail that is drawn between it and the base.
                                 if (cap > 0.0f)
                                 {
                                     softShadow (g, circle (c, cap), Colours::black.withAlpha (0.45f),
                                                 juce::jmax (1, int (s * 0.02f)), { 0, 1 });
                                     machinedCap (g, c, cap, k.capLight, k.capDark);
                                 }
                             });
    const Image sheen =
        layer (size, size,
               [&] (Graphics& g)
               {
                   // The highlight is sized to the widest part, whereas the dark rim below follows
                   // the body. For a selector both use the hub.
                   const float r = k.chickenHead ? body : juce::jmax (body, skirt);
                   ColourGradient light (Colours::white.withAlpha (k.body.getBrightness() > 0.5f ? 0.35f : 0.22f),
                                         c.x - r * 0.35f, c.y - r * 0.75f, Colours::transparentWhite, c.x - r * 0.1f,
                                         c.y + r * 0.1f, true);
                   g.setGradientFill (light);
                   g.fillEllipse (c.x - r * 0.85f, c.y - r * 0.95f, r * 1.3f, r * 1.0f);
                   g.setColour (Colours::black.withAlpha (0.22f));
                   g.drawEllipse (c.x - body, c.y - body, body * 2.0f, body * 2.0f, juce::jmax (0.8f, s * 0.01f));
               });

    return filmStrip (
        size, size, numFrames,
        [&] (Graphics& g, int frame)
        {
            const float angle = numSteps > 0 ? knobAngle (frame, numFrames) : knobAngle (frame, numFrames);
            // The base goes down first, and what turns is painted over it. The cap, the pointer
            // and the sheen follow in that order.
            g.drawImageAt (base, 0, 0);
            const auto rotate = AffineTransform::rotation (angle, c.x, c.y);
            if (k.chickenHead)
            {
                // A tapered pointer with a round hub, the classic selector.
                Path head;
                // The pointer is built facing 12 o'clock, its tip at 0.4 of the frame size above
                // the centre, and rotated as a whole afterwards.
                head.startNewSubPath (c.x - body * 0.55f, c.y + body * 0.55f);
                head.quadraticTo (c.x - body * 0.62f, c.y - body * 0.9f, c.x - body * 0.12f, c.y - s * 0.4f);
                head.lineTo (c.x + body * 0.12f, c.y - s * 0.4f);
                head.quadraticTo (c.x + body * 0.62f, c.y - body * 0.9f, c.x + body * 0.55f, c.y + body * 0.55f);
                head.closeSubPath();
                head.addEllipse (c.x - body, c.y - body, body * 2.0f, body * 2.0f);
                // Non-zero winding merges the hub with the taper it overlaps; even-odd filling
                // would cut a hole where they cross.
                head.setUsingNonZeroWinding (true);
                head.applyTransform (rotate);
                softShadow (g, head, Colours::black.withAlpha (0.6f), int (s * 0.04f) + 1, { 0, int (s * 0.02f) });
                // The gradient isn't rotated with the path, so the selector stays lit from above
                // at any angle.
                ColourGradient fill (k.body.brighter (0.4f), c.x, c.y - s * 0.4f, k.bodyDark, c.x, c.y + body, false);
                g.setGradientFill (fill);
                g.fillPath (head);
                g.setColour (Colours::black.withAlpha (0.5f));
                g.strokePath (head, PathStrokeType (s * 0.008f));
                g.setColour (k.pointer);
                // Drawn after the outline from 0.6 of the hub's radius to just short of the tip.
                // polar with the frame's angle lands on the middle line of the rotated head.
                g.drawLine ({ polar (c, body * 0.6f, angle), polar (c, s * 0.37f, angle) }, s * 0.028f);
            }
            else
            {
                // Grip flutes turn with the knob.
                const int flutes = 40;
                for (int i = 0; i < flutes; ++i)
                {
                    // The 40 lines are 9 degrees apart, and the knob's angle is added to each, so
                    // the pattern turns with it. Dark and light alternate, giving a groove and a
                    // ridge every 18 degrees.
                    const float a = angle + 2.0f * pi * float (i) / float (flutes);
                    g.setColour ((i % 2) != 0 ? Colours::black.withAlpha (0.35f) : Colours::white.withAlpha (0.08f));
                    g.drawLine ({ polar (c, body * 0.8f, a), polar (c, body * 0.99f, a) },
                                juce::jmax (0.8f, body * 0.045f));
                }
                if (skirt > 0.0f)
                {
                    g.setColour (k.tick);
                    // Continues the direction of the pointer onto the skirt, from just outside the
                    // body to just inside the skirt's edge.
                    g.drawLine ({ polar (c, body * 1.02f, angle), polar (c, skirt * 0.96f, angle) }, s * 0.022f);
                }
            }
            // Covers the middle of the body with the unrotated cap. Its rings look alike at any
            // angle, so one image serves all frames.
            g.drawImageAt (top, 0, 0);
            if (! k.chickenHead)
            {
                // On the cap the pointer runs from 0.15 to 0.92 of the cap's radius; otherwise it
                // begins just past the cap and ends inside the body. For the pedal style at size
                // 100 that is 16.8 to 31.6 pixels from the centre.
                const float from = k.pointerOnCap ? cap * 0.15f : cap * 1.05f;
                const float to = k.pointerOnCap ? cap * 0.92f : body * 0.93f;
                // A fainter, slightly thicker copy one pixel lower gives the pointer a soft edge.
                // The shift is in screen pixels, so it stays below the pointer as the knob turns.
                g.setColour (k.pointer.withAlpha (0.35f));
                g.drawLine ({ polar (c, from, angle).translated (0, 1), polar (c, to, angle).translated (0, 1) },
                            s * 0.03f);
                g.setColour (k.pointer);
                g.drawLine ({ polar (c, from, angle), polar (c, to, angle) }, s * 0.024f);
            }
            // The sheen comes last and unrotated, over pointer and cap alike. If it turned with
            // the knob, the light would appear to circle it.
            g.drawImageAt (sheen, 0, 0);
        });
}

namespace
{
// Microphone from the side, pointing left at angle 0, turned about its capsule.
void microphoneSide (Graphics& g, Point<float> c, float s, float tilt)
{
    // All sizes are fractions of s, with c as the pivot. The body begins 0.1 to the right of c,
    // and the head ends at 0.12, so it hides the joint once it is painted over the body.
    Path body;
    body.addRoundedRectangle (c.x + s * 0.1f, c.y - s * 0.07f, s * 0.34f, s * 0.14f, s * 0.03f);
    Path cable;
    cable.startNewSubPath (c.x + s * 0.44f, c.y);
    cable.quadraticTo (c.x + s * 0.5f, c.y + s * 0.02f, c.x + s * 0.55f, c.y + s * 0.1f);
    Path head;
    head.addRoundedRectangle (c.x - s * 0.14f, c.y - s * 0.1f, s * 0.26f, s * 0.2f, s * 0.07f);
    // One transform serves all three paths, so they stay together. It is applied before the
    // shadows are drawn, which keeps those falling downwards at any tilt.
    const auto turn = AffineTransform::rotation (tilt, c.x, c.y);
    body.applyTransform (turn);
    head.applyTransform (turn);
    cable.applyTransform (turn);
    softShadow (g, body, Colours::black.withAlpha (0.6f), int (s * 0.04f) + 1, { 0, int (s * 0.03f) });
    g.setColour (Colour (0xff151413));
    g.strokePath (cable, PathStrokeType (s * 0.03f, PathStrokeType::curved, PathStrokeType::rounded));
    ColourGradient metal (Colour (0xff55514d), c.x, c.y - s * 0.1f, Colour (0xff161412), c.x, c.y + s * 0.1f, false);
    metal.addColour (0.3, Colour (0xff8f8983));
    juce::FillType metalFill (metal);
    // Here the shading has to follow the part: the gradient models a cylinder lying along the
    // microphone. Without the transform its bands would stay horizontal while the body tilted.
    metalFill.transform = turn;
    g.setFillType (metalFill);
    g.fillPath (body);
    softShadow (g, head, Colours::black.withAlpha (0.5f), int (s * 0.03f) + 1, { 0, int (s * 0.02f) });
    ColourGradient grille (Colour (0xffe8e5e0), c.x, c.y - s * 0.1f, Colour (0xff6d6963), c.x, c.y + s * 0.1f, false);
    juce::FillType grilleFill (grille);
    grilleFill.transform = turn;
    g.setFillType (grilleFill);
    g.fillPath (head);
    // The mesh of the grille.
    g.saveState();
    // The mesh lines below are longer than the head, and this clip trims them to its already
    // rotated outline. The state must be restored before the outline is stroked, or its outer half
    // would be cut off.
    g.reduceClipRegion (head);
    g.setColour (Colours::black.withAlpha (0.22f));
    // Moves a crossing pair of lines sideways in small steps. They lean 0.78 radians, about 45
    // degrees, to either side of the tilt, so together they form a diamond mesh that turns with
    // the head.
    for (float d = -s * 0.3f; d < s * 0.3f; d += s * 0.022f)
    {
        g.drawLine ({ polar (c, s * 0.3f, tilt + 0.78f).translated (d, 0),
                      polar (c, s * 0.3f, tilt + 0.78f + pi).translated (d, 0) },
                    juce::jmax (0.5f, s * 0.004f));
        g.drawLine ({ polar (c, s * 0.3f, tilt - 0.78f).translated (d, 0),
                      polar (c, s * 0.3f, tilt - 0.78f + pi).translated (d, 0) },
                    juce::jmax (0.5f, s * 0.004f));
    }
    g.restoreState();
    g.setColour (Colours::black.withAlpha (0.45f));
    g.strokePath (head, PathStrokeType (juce::jmax (0.7f, s * 0.006f)));
}
} // namespace

// Needs at least two frames, as the tilt is divided by numFrames - 1. With 11 frames, frame 0 is
// tilted by -50 degrees, frame 5 by -25 and frame 10 by none.
Image microphoneSideStrip (int size, int numFrames)
{
    const float s = float (size);
    return filmStrip (size, size, numFrames,
                      [&] (Graphics& g, int frame)
                      {
                          // The strip is read reversed: the last frame is the mic straight on.
                          const float tilt =
                              juce::degreesToRadians (-50.0f) * float (numFrames - 1 - frame) / float (numFrames - 1);
                          // A faint circle round the pivot, the same in each frame and drawn
                          // beneath the microphone.
                          g.setColour (Colours::white.withAlpha (0.08f));
                          g.drawEllipse (s * 0.5f - s * 0.44f, s * 0.5f - s * 0.44f, s * 0.88f, s * 0.88f, s * 0.01f);
                          microphoneSide (g, { s * 0.5f, s * 0.5f }, s, tilt);
                      });
}

// The model name chooses proportions and colours; a name that isn't matched keeps the defaults set
// at the top of the callback. At least two frames are needed, because the turn divides by
// numFrames - 1.
Image microphonePointerStrip (const juce::String& model, int size, int numFrames)
{
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    return filmStrip (
        size, size, numFrames,
        [&] (Graphics& g, int frame)
        {
            // Covers a quarter turn clockwise: the body hangs straight down in the first frame and
            // points left in the last.
            const float turn = juce::degreesToRadians (90.0f) * float (frame) / float (numFrames - 1);
            const auto rotate = AffineTransform::rotation (turn, c.x, c.y);
            // Seen from above: the capsule at the centre, the body trailing away to the bottom.
            Path body, head;
            // Fractions of the frame size for the width and depth of the head, the width and
            // length of the body, and the rounding of the head. The branches below overwrite what
            // differs.
            float headW = 0.2f, headH = 0.2f, bodyW = 0.12f, bodyL = 0.36f, corner = 0.1f;
            Colour headColour (0xffd7d3cc), bodyColour (0xff3a3633);
            if (model == "U87")
            {
                headW = 0.26f, headH = 0.22f, bodyW = 0.2f, bodyL = 0.34f, corner = 0.11f;
                headColour = Colour (0xffd9d6cf), bodyColour = Colour (0xffb9b5ae);
            }
            else if (model == "R121")
            {
                headW = 0.3f, headH = 0.12f, bodyW = 0.14f, bodyL = 0.32f, corner = 0.03f;
                headColour = Colour (0xff8d8984);
            }
            else if (model == "MD421")
            {
                headW = 0.28f, headH = 0.18f, bodyW = 0.13f, bodyL = 0.34f, corner = 0.05f;
                headColour = Colour (0xff2c2a28);
            }
            else if (model == "KM184")
                headW = 0.1f, headH = 0.1f, bodyW = 0.1f, bodyL = 0.4f, corner = 0.05f;
            else if (model == "D112")
            {
                headW = 0.3f, headH = 0.3f, bodyW = 0.12f, bodyL = 0.3f, corner = 0.15f;
                headColour = Colour (0xff2e2c2a);
            }
            // The body starts at the centre, under the head. The head is painted later and hides
            // that end, so the two need no exact fit.
            body.addRoundedRectangle (c.x - s * bodyW * 0.5f, c.y, s * bodyW, s * bodyL, s * 0.03f);
            head.addRoundedRectangle (c.x - s * headW * 0.5f, c.y - s * headH * 0.5f, s * headW, s * headH, s * corner);
            // This model's body leaves the head at an angle of 0.35 radians, about 20 degrees. The
            // bend is applied before the common rotation, so it is carried round with the frame.
            if (model == "SM57")
                body.applyTransform (AffineTransform::rotation (0.35f, c.x, c.y + s * 0.08f));
            body.applyTransform (rotate);
            head.applyTransform (rotate);
            softShadow (g, body, Colours::black.withAlpha (0.55f), int (s * 0.04f) + 1,
                        { int (s * 0.03f), int (s * 0.04f) });
            g.setColour (bodyColour);
            g.fillPath (body);
            g.setColour (Colours::white.withAlpha (0.18f));
            g.strokePath (body, PathStrokeType (juce::jmax (0.6f, s * 0.008f)));
            softShadow (g, head, Colours::black.withAlpha (0.55f), int (s * 0.04f) + 1,
                        { int (s * 0.03f), int (s * 0.04f) });
            ColourGradient headFill (headColour.brighter (0.4f), c.x - s * 0.1f, c.y - s * 0.1f,
                                     headColour.darker (0.6f), c.x + s * 0.12f, c.y + s * 0.12f, false);
            // The colours keep their place on screen while the head turns, which holds the light
            // at the top left.
            g.setGradientFill (headFill);
            g.fillPath (head);
            g.saveState();
            g.reduceClipRegion (head);
            // Picks the grille lines against the head's own brightness, so they show on light and
            // dark heads.
            g.setColour ((headColour.getBrightness() > 0.5f ? Colours::black : Colours::white).withAlpha (0.2f));
            // The lines run across the microphone and are stepped along its axis: the ends lie a
            // quarter turn to either side, and the polar offset moves both along the turn
            // direction. The clip cuts them to the head's shape.
            for (float d = -s * 0.2f; d <= s * 0.2f; d += s * 0.025f)
                g.drawLine ({ polar (c, s * 0.25f, turn + pi * 0.5f) + polar ({}, d, turn),
                              polar (c, s * 0.25f, turn - pi * 0.5f) + polar ({}, d, turn) },
                            juce::jmax (0.5f, s * 0.006f));
            g.restoreState();
            g.setColour (softAccent());
            // A small marker on the side the body leaves from, just past the edge of the head. At
            // size 100 with the default head it sits 10 + 2 pixels from the centre and circles
            // with the turn.
            fillCircle (g, polar (c, s * headH * 0.5f + s * 0.02f, turn + pi), s * 0.018f);
        });
}

// The two frames show the same switch up and down. onFirst tells which comes first, so a strip can
// suit a reader that expects either order.
Image footswitchStrip (int size, bool onFirst)
{
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    return filmStrip (
        size, size, 2,
        [&] (Graphics& g, int frame)
        {
            // True for frame 0 when onFirst is set and for frame 1 when it isn't; the LED and the
            // metal toggle use the same comparison.
            const bool on = (frame == 0) == onFirst;
            // Hex nut.
            Path nut;
            nut.addPolygon (c, 6, s * 0.45f, pi / 6.0f);
            softShadow (g, nut, Colours::black.withAlpha (0.7f), int (s * 0.04f) + 1, { 0, int (s * 0.03f) });
            ColourGradient nutFill (Colour (0xffd9d6d1), c.x - s * 0.3f, c.y - s * 0.4f, Colour (0xff45413d),
                                    c.x + s * 0.3f, c.y + s * 0.4f, false);
            nutFill.addColour (0.5, Colour (0xff8f8a84));
            g.setGradientFill (nutFill);
            g.fillPath (nut);
            g.setColour (Colours::black.withAlpha (0.4f));
            g.strokePath (nut, PathStrokeType (s * 0.01f));
            // The collar runs from 0.31 to 0.36 of the size. The raised plunger has a radius of
            // exactly 0.31, so it fills the opening, and the pressed one leaves a thin gap.
            ring (g, c, s * 0.36f, s * 0.05f, Colour (0xff2a2725), Colour (0xff77726c));
            // The plunger: raised when off, pressed down (smaller, darker, light lower) when on.
            const float r = on ? s * 0.285f : s * 0.31f;
            // Negative is upwards. The raised plunger is shifted by this amount in the shadow,
            // dome, cap and highlight alike; leaving one out would pull the parts asunder.
            const float lift = on ? 0.0f : -s * 0.02f;
            // Height is told by the shadow: a raised plunger throws a wider, darker one further
            // down than a pressed one.
            softShadow (g, circle (c.translated (0, lift), r), Colours::black.withAlpha (on ? 0.4f : 0.7f),
                        int (s * (on ? 0.02f : 0.05f)) + 1, { 0, int (s * (on ? 0.01f : 0.04f)) });
            ColourGradient dome (on ? Colour (0xffb9b4ad) : Colour (0xfffbfaf7), c.x - r * 0.4f, c.y - r * 0.6f + lift,
                                 on ? Colour (0xff3b3835) : Colour (0xff5f5a55), c.x + r * 0.5f, c.y + r + lift, true);
            g.setGradientFill (dome);
            fillCircle (g, c.translated (0, lift), r);
            // The turned face covers 0.7 of the plunger, leaving the dome visible as a rounded
            // shoulder.
            machinedCap (g, c.translated (0, lift), r * 0.7f, on ? Colour (0xffcdc9c2) : Colour (0xffffffff),
                         on ? Colour (0xff57534e) : Colour (0xff8a857f));
            g.setColour (Colours::white.withAlpha (on ? 0.15f : 0.45f));
            g.fillEllipse (c.x - r * 0.5f, c.y - r * 0.75f + lift, r * 0.6f, r * 0.3f);
        });
}

Image ledStrip (int size, bool litFirst)
{
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    return filmStrip (size, size, 2,
                      [&] (Graphics& g, int frame)
                      {
                          const bool lit = (frame == 0) == litFirst;
                          if (lit)
                          {
                              // Both stops have the same red and differ in alpha alone, so the
                              // glow fades without a dark fringe and is gone at the edge of the
                              // frame.
                              ColourGradient glow (Colour (0xccff2a14), c.x, c.y, Colour (0x00ff2a14), c.x + s * 0.5f,
                                                   c.y, true);
                              g.setGradientFill (glow);
                              fillCircle (g, c, s * 0.5f);
                          }
                          // The bezel lies over the glow. Its inner edge is at 0.3 - 0.07 = 0.23,
                          // the radius of the lens drawn next, so the two meet without a gap.
                          ring (g, c, s * 0.3f, s * 0.07f, Colour (0xffe9e6e1), Colour (0xff4b4743));
                          ColourGradient lens (lit ? Colour (0xffffc2b0) : Colour (0xff8a2a22), c.x - s * 0.06f,
                                               c.y - s * 0.08f, lit ? Colour (0xffe01008) : Colour (0xff2b0806),
                                               c.x + s * 0.1f, c.y + s * 0.18f, true);
                          g.setGradientFill (lens);
                          fillCircle (g, c, s * 0.23f);
                          g.setColour (Colours::white.withAlpha (lit ? 0.8f : 0.35f));
                          g.fillEllipse (c.x - s * 0.12f, c.y - s * 0.16f, s * 0.1f, s * 0.07f);
                      });
}

// Paints a lever switch for either orientation. The lever is one shape that is turned into place,
// so up, down, left and right share the same drawing.
Image metalToggleStrip (int width, int height, bool vertical, bool onFirst)
{
    const float w = float (width), h = float (height);
    const Point<float> c (w * 0.5f, h * 0.5f);
    // The nut follows the shorter side, so it fits a tall frame as well as a wide one.
    const float nutR = juce::jmin (w, h) * 0.32f;
    return filmStrip (
        width, height, 2,
        [&] (Graphics& g, int frame)
        {
            const bool on = (frame == 0) == onFirst;
            // On is the lever up (vertical) or to the right (horizontal).
            const float direction = vertical ? (on ? 0.0f : pi) : (on ? pi * 0.5f : -pi * 0.5f);
            // The lever's length follows the side along which it is thrown. In a vertical frame 80
            // high it is 36.8, which puts the tip 3.2 pixels from the edge.
            const float reach = (vertical ? h : w) * 0.46f;
            Path nut;
            nut.addPolygon (c, 6, nutR, pi / 6.0f);
            softShadow (g, nut, Colours::black.withAlpha (0.6f), int (nutR * 0.2f) + 1, { 0, int (nutR * 0.1f) });
            ColourGradient nutFill (Colour (0xffe2dfda), c.x - nutR, c.y - nutR, Colour (0xff4a4642), c.x + nutR,
                                    c.y + nutR, false);
            g.setGradientFill (nutFill);
            g.fillPath (nut);
            ring (g, c, nutR * 0.62f, nutR * 0.14f, Colour (0xff35312e), Colour (0xff9a958f));
            // The bat: a tapered chrome lever in perspective, its tip a rounded bulb.
            Path bat;
            const float base = nutR * 0.3f, tip = nutR * 0.26f;
            // Drawn upwards from the origin, which is the pivot, so the rotation below swings it
            // about its foot.
            bat.startNewSubPath (-base, 0.0f);
            bat.lineTo (-tip * 0.7f, -reach + tip);
            bat.quadraticTo (0.0f, -reach - tip * 0.6f, tip * 0.7f, -reach + tip);
            bat.lineTo (base, 0.0f);
            bat.closeSubPath();
            bat.addEllipse (-tip, -reach, tip * 2.0f, tip * 2.0f);
            // The bulb overlaps the end of the lever; non-zero winding fuses them into one outline
            // area.
            bat.setUsingNonZeroWinding (true);
            bat.applyTransform (AffineTransform::rotation (direction).translated (c.x, c.y));
            softShadow (g, bat, Colours::black.withAlpha (0.55f), int (nutR * 0.25f) + 1,
                        { int (nutR * 0.08f), int (nutR * 0.2f) });
            // The end of the lever after rotation. The shading and the glint are placed from it,
            // so the bright end moves with the tip even though the gradient itself isn't rotated.
            const auto tipPoint = polar (c, reach, direction);
            ColourGradient chrome (Colour (0xffffffff), tipPoint.x - tip, tipPoint.y - tip, Colour (0xff54504c),
                                   c.x + base, c.y + base, false);
            chrome.addColour (0.45, Colour (0xffa7a29c));
            g.setGradientFill (chrome);
            g.fillPath (bat);
            g.setColour (Colours::black.withAlpha (0.35f));
            g.strokePath (bat, PathStrokeType (juce::jmax (0.6f, nutR * 0.03f)));
            g.setColour (Colours::white.withAlpha (0.7f));
            fillCircle (g, tipPoint.translated (-tip * 0.3f, -tip * 0.3f), tip * 0.3f);
        });
}

Image eqButtonStrip (int width, int height)
{
    const float w = float (width), h = float (height);
    return filmStrip (width, height, 2,
                      [&] (Graphics& g, int frame)
                      {
                          // Frame 1 is the pressed view here; unlike the switches above, the order
                          // is fixed.
                          const bool on = frame == 1;
                          // The margin is wider below than above, 0.14 against 0.1 of the height,
                          // which leaves room for the shadow inside the frame.
                          const Rectangle<float> r (w * 0.06f, h * 0.1f, w * 0.88f, h * 0.76f);
                          Path pad;
                          pad.addRoundedRectangle (r, h * 0.14f);
                          softShadow (g, pad, Colours::black.withAlpha (0.7f), int (h * 0.08f) + 1,
                                      { 0, int (h * (on ? 0.02f : 0.06f)) });
                          ColourGradient fill (Colour (on ? 0xff3a3633 : 0xff4a4541), 0, r.getY(), Colour (0xff191716),
                                               0, r.getBottom(), false);
                          g.setGradientFill (fill);
                          g.fillPath (pad);
                          // A pressed button loses most of its light edge and its shadow moves
                          // closer, so it seems to sink even before the lamp is noticed.
                          bevel (g, r, h * 0.14f, h * 0.04f, on ? 0.1f : 0.25f, 0.5f);
                          const Rectangle<float> lamp (r.getX() + r.getWidth() * 0.2f, r.getCentreY() - h * 0.06f,
                                                       r.getWidth() * 0.6f, h * 0.12f);
                          if (on)
                          {
                              ColourGradient glow (Colour (0x99e0a341), lamp.getCentreX(), lamp.getCentreY(),
                                                   Colour (0x00e0a341), lamp.getCentreX(), lamp.getCentreY() + h * 0.3f,
                                                   true);
                              g.setGradientFill (glow);
                              // The glow is painted under the lamp and extends beyond it, so the
                              // lit bar sits in a soft halo.
                              g.fillRoundedRectangle (lamp.expanded (h * 0.12f), h * 0.1f);
                          }
                          g.setColour (on ? Colour (0xffffd08a) : Colour (0xff24211f));
                          g.fillRoundedRectangle (lamp, h * 0.05f);
                          g.setColour (Colours::black.withAlpha (0.5f));
                          g.drawRoundedRectangle (lamp, h * 0.05f, juce::jmax (0.6f, h * 0.015f));
                      });
}

Image selectorButtonStrip (const juce::String& label, int width, int height, bool dark)
{
    const Palette& p = palette (dark);
    const float w = float (width), h = float (height);
    return filmStrip (width, height, 2,
                      [&] (Graphics& g, int frame)
                      {
                          const bool selected = frame == 0; // read inverted: frame 0 is the selected view
                          const Rectangle<float> r (w * 0.04f, h * 0.08f, w * 0.92f, h * 0.8f);
                          Path shape;
                          shape.addRoundedRectangle (r, h * 0.16f);
                          softShadow (g, shape, Colours::black.withAlpha (dark ? 0.6f : 0.25f), int (h * 0.06f) + 1,
                                      { 0, int (h * 0.03f) });
                          ColourGradient fill (dark ? Colour (0xff3a3531) : Colour (0xfffdfcfa), 0, r.getY(),
                                               dark ? Colour (0xff1d1a18) : Colour (0xffdcd7cf), 0, r.getBottom(),
                                               false);
                          g.setGradientFill (fill);
                          g.fillPath (shape);
                          bevel (g, r, h * 0.16f, h * 0.03f, dark ? 0.14f : 0.8f, dark ? 0.6f : 0.18f);
                          if (selected)
                          {
                              // The accent rises from the bottom edge and fades out at the top.
                              // Filling the button's own path keeps the glow within its rounded
                              // corners.
                              ColourGradient glow (p.accent.withAlpha (0.35f), r.getCentreX(), r.getBottom(),
                                                   p.accent.withAlpha (0.0f), r.getCentreX(), r.getY(), false);
                              g.setGradientFill (glow);
                              g.fillPath (shape);
                              g.setColour (p.accent);
                              g.fillRoundedRectangle (r.getCentreX() - r.getWidth() * 0.3f, r.getBottom() - h * 0.13f,
                                                      r.getWidth() * 0.6f, h * 0.05f, h * 0.025f);
                          }
                          const float textHeight =
                              juce::jmin (h * 0.26f, r.getWidth() * 0.8f * 6.0f / (5.6f * float (label.length())));
                          // The height was limited so that the letters fit 0.8 of the button's
                          // width at 5.6 / 6 of a height per letter. Eight letters on a 100 by 40
                          // button allow 9.86 by width and 10.4 by height, so 9.86 is used.
                          drawText (g, label, { r.getCentreX(), r.getCentreY() - h * 0.03f }, textHeight,
                                    selected ? p.accent.brighter (dark ? 0.2f : 0.0f) : p.dimText, 0.16f);
                      });
}

Image threeWayToggleStrip (int width, int height, bool dark)
{
    const Palette& p = palette (dark);
    const float w = float (width), h = float (height);
    // Upright: the thumb steps down the slot, one state for each caption beside it, top to
    // bottom.
    return filmStrip (
        width, height, 3,
        [&] (Graphics& g, int frame)
        {
            // The slot spans 0.2 to 0.8 of the height. The thumb is wider than the slot and covers
            // it from side to side.
            const Rectangle<float> slot (w * 0.32f, h * 0.2f, w * 0.36f, h * 0.6f);
            g.setColour (dark ? Colour (0xff4a4744) : Colour (0xffb8b2a9));
            g.fillRoundedRectangle (slot, slot.getWidth() * 0.5f);
            g.setColour (Colours::black.withAlpha (dark ? 0.8f : 0.3f));
            g.drawRoundedRectangle (slot.translated (0, 1), slot.getWidth() * 0.5f, w * 0.03f);
            // The three centres are 0.2944, 0.5 and 0.7056 of the height, evenly spaced about the
            // middle. With a thumb 0.17 high, the outer positions end just inside the slot.
            const float y = h * (0.2944f + 0.2056f * float (frame));
            const Rectangle<float> thumb (w * 0.1f, y - h * 0.085f, w * 0.8f, h * 0.17f);
            Path t;
            t.addRoundedRectangle (thumb, w * 0.14f);
            softShadow (g, t, Colours::black.withAlpha (0.6f), int (w * 0.1f) + 1, { 0, int (w * 0.06f) });
            ColourGradient fill (Colour (0xfff4f1ec), 0, thumb.getY(), Colour (0xff7d7872), 0, thumb.getBottom(),
                                 false);
            g.setGradientFill (fill);
            g.fillPath (t);
            g.setColour (p.accent);
            g.fillRoundedRectangle (thumb.withSizeKeepingCentre (w * 0.5f, h * 0.02f), h * 0.01f);
        });
}

// A single picture rather than a strip, since a fader thumb looks the same wherever it stands.
Image faderThumb (int width, int height)
{
    return layer (
        width, height,
        [&] (Graphics& g)
        {
            const float w = float (width), h = float (height);
            const Rectangle<float> r (w * 0.08f, h * 0.06f, w * 0.84f, h * 0.84f);
            Path cap;
            cap.addRoundedRectangle (r, w * 0.12f);
            softShadow (g, cap, Colours::black.withAlpha (0.7f), int (w * 0.08f) + 1, { 0, int (h * 0.05f) });
            ColourGradient fill (Colour (0xff4c4743), 0, r.getY(), Colour (0xff121110), 0, r.getBottom(), false);
            // Two stops close together make a near step in brightness across the middle, which
            // reads as a ridge between an upper and a lower slope.
            fill.addColour (0.48, Colour (0xff2a2725));
            fill.addColour (0.52, Colour (0xff3b3734));
            g.setGradientFill (fill);
            g.fillPath (cap);
            // Five grip lines split the cap into sixths. The third falls on the centre, beneath
            // the bright index line drawn after the loop.
            for (int i = 1; i < 6; ++i)
            {
                const float y = r.getY() + r.getHeight() * float (i) / 6.0f;
                g.setColour (Colours::white.withAlpha (0.08f));
                g.drawLine (r.getX() + 2, y, r.getRight() - 2, y, 1.0f);
            }
            g.setColour (Colours::white.withAlpha (0.95f));
            g.fillRect (r.getX() + w * 0.06f, r.getCentreY() - h * 0.02f, r.getWidth() - w * 0.12f, h * 0.04f);
            bevel (g, r, w * 0.12f, w * 0.05f, 0.3f, 0.5f);
        });
}

// The head's turn is divided by numFrames, not by one less, so the last frame stops one step short
// of the first and the loop runs on without a repeated picture.
Image loadingStrip (int size, int numFrames)
{
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    return filmStrip (size, size, numFrames,
                      [&] (Graphics& g, int frame)
                      {
                          // Played from the last frame down to the first, so the head turns clockwise.
                          const float head = -2.0f * pi * float (frame) / float (numFrames);
                          const int dots = 12;
                          for (int i = 0; i < dots; ++i)
                          {
                              // Grows with the distance behind the head and drives position,
                              // opacity and size together. The last dot has a lag of 11 / 12: it
                              // would fade to 0.08 but is held at 0.12, and its radius shrinks
                              // from 0.07 to 0.0425 of the size.
                              const float lag = float (i) / float (dots);
                              g.setColour (softAccent().withAlpha (juce::jmax (0.12f, 1.0f - lag)));
                              fillCircle (g, polar (c, s * 0.36f, head - lag * 2.0f * pi), s * (0.07f - 0.03f * lag));
                          }
                      });
}

// Renders a foot pedal's plate through its travel. At least two frames are needed, as the position
// t is the frame divided by numFrames - 1.
Image treadleStrip (int width, int height, int numFrames, bool wah)
{
    const float w = float (width), h = float (height);
    return filmStrip (
        width, height, numFrames,
        [&] (Graphics& g, int frame)
        {
            // Heel down at frame 0; the toe end comes nearer (wider, lighter) as it rises.
            const float t = float (frame) / float (numFrames - 1);
            // Falls from 1 to 0.5 over the travel and feeds the inset of the top edge alone.
            const float nearTop = 0.5f + 0.5f * (1.0f - t); // toe raised at heel-down
            // Moving both edges by different amounts gives the impression of perspective. At width
            // 200 the top inset goes from 8 to 14 pixels and the bottom one from 8 to 18.
            const float topInset = w * (0.04f + 0.06f * (1.0f - nearTop)), bottomInset = w * (0.04f + 0.05f * t);
            const float topY = h * (0.03f + 0.03f * t), bottomY = h * (0.97f - 0.02f * (1.0f - t));
            Path plate;
            plate.startNewSubPath (topInset, topY);
            plate.lineTo (w - topInset, topY);
            plate.lineTo (w - bottomInset, bottomY);
            plate.lineTo (bottomInset, bottomY);
            plate.closeSubPath();
            // The rounded copy is what gets filled and shadowed; the plain plate is kept for its
            // bounds, which the bevel uses at the end.
            Path rounded = plate.createPathWithRoundedCorners (w * 0.08f);
            softShadow (g, rounded, Colours::black.withAlpha (0.8f), int (w * 0.05f) + 1,
                        { 0, int (h * (0.01f + 0.015f * (1.0f - t))) });
            ColourGradient metal (Colour (wah ? 0xff3b3a39 : 0xff2f2e2d), 0, topY, Colour (0xff121212), 0, bottomY,
                                  false);
            // The bright band travels from 0.8 of the plate's height to 0.2 as the pedal moves, as
            // if the tilting metal caught the light elsewhere. The limits keep this stop between
            // the two end colours.
            metal.addColour (juce::jlimit (0.05, 0.95, 0.2 + 0.6 * (1.0 - t)), Colour (wah ? 0xff5a5857 : 0xff4a4847));
            g.setGradientFill (metal);
            g.fillPath (rounded);
            // Rubber tread: ribs that crowd together towards the far end.
            const Rectangle<float> pad (w * 0.16f, topY + h * 0.05f, w * 0.68f, (bottomY - topY) * 0.84f);
            g.setColour (Colour (0xff0d0d0d));
            g.fillRoundedRectangle (pad, w * 0.05f);
            const int ribs = 24;
            for (int i = 0; i < ribs; ++i)
            {
                const float u = float (i) / float (ribs - 1);
                // The exponent goes from 0.85 to 1.15 during the travel, while the first and last
                // ribs stay fixed. The middle of the pad is thereby mapped to 0.555 at the start
                // and 0.451 at the end, so the ribs shift and crowd differently as the plate
                // tilts.
                const float warp = std::pow (u, 0.85f + 0.3f * t);
                const float y = pad.getY() + pad.getHeight() * (0.03f + 0.94f * warp);
                g.setColour (Colour (0xff2e2d2c));
                g.fillRoundedRectangle (pad.getX() + w * 0.04f, y - h * 0.006f, pad.getWidth() - w * 0.08f, h * 0.012f,
                                        h * 0.006f);
                // A faint line along the top edge of the rib catches the light and sets it off
                // from the dark rubber.
                g.setColour (Colours::white.withAlpha (0.06f));
                g.drawLine (pad.getX() + w * 0.05f, y - h * 0.006f, pad.getRight() - w * 0.05f, y - h * 0.006f, 1.0f);
            }
            // The label is placed from the bottom edge, in the strip of metal left free below the
            // pad, and so moves with the plate.
            drawText (g, wah ? "WAH" : "VOLUME", { w * 0.5f, bottomY - h * 0.035f }, h * 0.018f, Colour (0xffbdb6ab),
                      0.16f);
            // The light edge strengthens from 0.125 to 0.375 over the travel. It follows the
            // plate's bounding box, not its slanted sides.
            bevel (g, plate.getBounds(), w * 0.08f, w * 0.012f, 0.25f * (0.5f + t), 0.6f);
        });
}

} // namespace KorvelArt
