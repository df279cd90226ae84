/*
 * Paints the artwork for the pedals, amp and cabinet pages, tuner, equaliser and smaller pictures
 * in code, returning each as a juce::Image. The functions outside the unnamed namespaces create a
 * cleared ARGB image, paint it from back to front and return it, keeping no state between calls.
 * Most derive a scale u, the pixels per design unit, and multiply their layout numbers by it, so a
 * picture can be rendered at another size without moving its parts relative to each other.
 * Surfaces such as metal and cloth are first painted into a scratch image by material(), then cut
 * to shape by fillWith(). Order matters throughout: shadows go under shapes, lighting over
 * textures, and lettering or vignettes near the end.
 */
#include "Drawings.h"

#include <cmath>

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvelArt
{
namespace
{
// Fills a shape with a material drawn into a scratch image of the whole picture.
void fillWith (Graphics& g, const Path& shape, const Image& material)
{
    // Restores the clip region on return. Without it each fill would narrow the clip further, and
    // later drawing on the same context would be cut to this shape.
    Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    // The material is placed at the origin, not at the shape, so it has to be painted in the
    // picture's own coordinates. Two shapes cut from one material therefore show different parts
    // of one continuous texture.
    g.drawImageAt (material, 0, 0);
}

Image material (int w, int h, const std::function<void (Image&)>& make)
{
    // The final true clears the pixels to transparent, so whatever make leaves unpainted lets the
    // background through when the material is used. Image is a handle to shared pixels, so
    // returning it by value copies no pixel data.
    Image image (Image::ARGB, w, h, true);
    make (image);
    return image;
}

void silkscreenFrame (Graphics& g, Rectangle<float> r, float corner, Colour colour, float width)
{
    // The outline is stroked centred on r, so half of width falls outside the rectangle.
    g.setColour (colour);
    g.drawRoundedRectangle (r, corner, width);
}

void plateWithScrews (Graphics& g, Rectangle<float> r, const Image& metal, float u, float corner)
{
    // Expects metal to be painted at least over r, in picture coordinates. The u passed in sets
    // the size of the shadow, bevel and screws but not of r, so a caller can pass a fraction of
    // its own unit to get finer hardware on a small plate.
    Path plate;
    plate.addRoundedRectangle (r, corner);
    // The int cast truncates, so the + 1 keeps the shadow size at 1 or more for small pictures: u
    // = 0.2 gives int (0.8) + 1 = 1.
    softShadow (g, plate, Colours::black.withAlpha (0.75f), int (u * 4.0f) + 1, { 0, int (u * 1.5f) });
    fillWith (g, plate, metal);
    ColourGradient sheen (Colours::white.withAlpha (0.14f), 0, r.getY(), Colours::black.withAlpha (0.2f), 0,
                          r.getBottom(), false);
    // The extra stop makes the sheen fade out at 45% of the height. Above it the plate is
    // lightened and below it darkened, leaving the metal's own colour around the middle.
    sheen.addColour (0.45, Colours::transparentWhite);
    g.setGradientFill (sheen);
    g.fillPath (plate);
    bevel (g, r, corner, u * 0.8f, 0.35f, 0.55f);
    // Every screw sits 7 units in from both edges of its corner. The comparison with the centre
    // picks the sign, so the top right corner moves left and down, for example.
    const float inset = u * 7.0f;
    // Counts the corners so that the last argument to screw differs for each: 0.4, 1.5, 2.6 and
    // 3.7. The four screws then do not look stamped from one drawing.
    int i = 0;
    for (auto p : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
        screw (g, p + Point<float> (p.x < r.getCentreX() ? inset : -inset, p.y < r.getCentreY() ? inset : -inset),
               u * 3.2f, 0.4f + float (i++) * 1.1f);
}

void pipedTolex (Graphics& g, Rectangle<float> r, const Image& tex, float u, float corner, Colour piping)
{
    // Same layering as the metal plate: shadow, texture, vertical light, then the edges. The light
    // goes on before the piping so that the trim keeps its full colour from top to bottom.
    Path box;
    box.addRoundedRectangle (r, corner);
    softShadow (g, box, Colours::black.withAlpha (0.8f), int (u * 8.0f) + 1, { 0, int (u * 3.0f) });
    fillWith (g, box, tex);
    ColourGradient light (Colours::white.withAlpha (0.1f), 0, r.getY(), Colours::black.withAlpha (0.35f), 0,
                          r.getBottom(), false);
    g.setGradientFill (light);
    g.fillPath (box);
    g.setColour (piping);
    // The piping runs 4 units inside the edge. Its corner radius is cut to 80% because a line
    // inside a rounded box needs a tighter curve to look parallel to the outer one.
    g.drawRoundedRectangle (r.reduced (u * 4.0f), corner * 0.8f, u * 1.2f);
    bevel (g, r, corner, u * 1.2f, 0.2f, 0.6f);
}
} // namespace

// ---- pedals ---------------------------------------------------------------------------------

namespace
{
// The enclosure common to the pedal faces; returns the pixels per design unit.
float pedalEnclosure (Graphics& g, int width, int height, Colour colour, uint32_t seed, float factor)
{
    // The scale comes from factor alone, not from the image size: 0.35 gives about 2.86 pixels per
    // unit and 0.285 about 3.51. Width and height must therefore be chosen to suit the factor, or
    // the fixed positions used by the callers will not fit the enclosure.
    const float u = 1.0f / factor;
    const float w = float (width), h = float (height);
    // Leaves 3 units free at the left, right and bottom but only 2 at the top. The shadow falls
    // downwards and needs the extra room inside the image.
    const Rectangle<float> box (u * 3.0f, u * 2.0f, w - u * 6.0f, h - u * 5.0f);
    Path shell;
    shell.addRoundedRectangle (box, u * 10.0f);
    softShadow (g, shell, Colours::black.withAlpha (0.75f), int (u * 3.0f), { 0, int (u * 1.5f) });
    const Image coat =
        material (width, height, [&] (Image& image) { powderCoat (image, image.getBounds(), colour, 0.05f, seed); });
    fillWith (g, shell, coat);
    ColourGradient light (Colours::white.withAlpha (0.16f), 0, box.getY(), Colours::black.withAlpha (0.32f), 0,
                          box.getBottom(), false);
    light.addColour (0.35, Colours::white.withAlpha (0.02f));
    g.setGradientFill (light);
    g.fillPath (shell);
    // Two horizontal gradients darken the outer 30 units at each side, on top of the vertical
    // light, which makes the flat shell look rounded. Both are painted before the bevel and
    // screws, so those stay crisp.
    ColourGradient side (Colours::black.withAlpha (0.22f), box.getX(), 0, Colours::transparentBlack,
                         box.getX() + u * 30.0f, 0, false);
    g.setGradientFill (side);
    g.fillPath (shell);
    ColourGradient side2 (Colours::black.withAlpha (0.22f), box.getRight(), 0, Colours::transparentBlack,
                          box.getRight() - u * 30.0f, 0, false);
    g.setGradientFill (side2);
    g.fillPath (shell);
    bevel (g, box, u * 10.0f, u * 1.6f, 0.45f, 0.6f);
    const float inset = u * 9.0f;
    int i = 0;
    for (auto p : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
        screw (g, p + Point<float> (p.x < box.getCentreX() ? inset : -inset, p.y < box.getCentreY() ? inset : -inset),
               u * 3.4f, 0.3f + float (i++) * 0.9f);
    // Callers must use this value for everything they draw on the enclosure, so that their
    // positions agree with the shell and screws already painted.
    return u;
}

// Chooses near-black ink for light faces and cream for dark ones. The grey of the graphic
// equaliser, 0xffb9bcbf, has a perceived brightness of about 0.74, which is above 0.62, so it gets
// the dark ink.
Colour inkOn (Colour face) { return face.getPerceivedBrightness() > 0.62f ? Colour (0xff1e1b18) : Colour (0xfff6efe2); }

void footswitchWell (Graphics& g, Point<float> c, float u)
{
    // All sizes here scale with the u that is passed in, not only the position. A caller that
    // wants a smaller well keeps its own unit for c and passes a reduced u.
    ring (g, c, u * 31.0f, u * 3.0f, Colours::black.withAlpha (0.45f), Colours::white.withAlpha (0.18f));
    g.setColour (Colours::black.withAlpha (0.18f));
    g.fillEllipse (c.x - u * 28.0f, c.y - u * 28.0f, u * 56.0f, u * 56.0f);
}

void nameplate (Graphics& g, const juce::String& name, float cx, float y, float width, float u, Colour ink)
{
    // Caps the lettering at 12 units, and shrinks long names so that they take about 80% of width,
    // counting each character as 5.6/6 of the text height. With a width of 120 units, 8 characters
    // would allow 12.9 and are capped at 12, while 9 characters come down to 11.4. The jmax avoids
    // a division by zero for an empty name.
    const float textHeight =
        juce::jmin (u * 12.0f, width * 0.8f * 6.0f / (5.6f * float (juce::jmax (1, name.length()))));
    // A darker copy is drawn first and 0.4 units lower than the ink, so it shows as a thin edge
    // below the letters. Swapping the two calls would put it over the name.
    drawText (g, name, { cx, y }, textHeight, ink.withAlpha (0.35f).darker (0.8f).withAlpha (0.5f), 0.17f);
    drawText (g, name, { cx, y - u * 0.4f }, textHeight, ink, 0.16f);
    // Half the measured text plus an 8 unit gap. The two rules fill what remains on each side,
    // from the ends of width up to this distance from cx, so they shorten as the name grows.
    const float half = textWidth (name, textHeight) * 0.5f + u * 8.0f;
    g.setColour (ink.withAlpha (0.7f));
    g.fillRect (cx - width * 0.5f, y - u * 0.5f, width * 0.5f - half, u * 1.0f);
    g.fillRect (cx + half, y - u * 0.5f, width * 0.5f - half, u * 1.0f);
    drawText (g, "KORVEL PELL", { cx, y + u * 13.0f }, u * 4.2f, ink.withAlpha (0.6f), 0.14f);
}
} // namespace

Image pedalFace (const PedalDesign& design, int width, int height)
{
    Image image (Image::ARGB, width, height, true);
    Graphics g (image);
    // The seed for the coat is taken from the name, so the speckle follows the name rather than
    // the colour or the size. This call must come first because it paints the whole enclosure and
    // supplies the scale.
    const float u = pedalEnclosure (g, width, height, design.colour, seedOf (design.name.toStdString()), 0.35f);
    const float w = float (width), c = w * 0.5f;
    const Colour ink = inkOn (design.colour);
    // Printed frame around the knob field, and the name plate below it. The wide faces carry
    // knobs down to y 209, so their name sits beside the footswitch instead.
    const Rectangle<float> field (u * 13.0f, u * 16.0f, w - u * 26.0f, u * (design.wide ? 212.0f : 162.0f));
    silkscreenFrame (g, field, u * 6.0f, ink.withAlpha (0.55f), u * 0.9f);
    // The two decorations are matched by substring and without regard to case, and are tested
    // independently. A name holding both words would get both. They are painted before the
    // captions so that the lettering stays on top.
    if (design.name.containsIgnoreCase ("SPACE"))
    {
        // A constant seed keeps the stars in the same places on each render. Adding or removing a
        // draw inside the loop shifts the values used by all the stars after it.
        Random random (7);
        for (int i = 0; i < 140; ++i)
        {
            const Point<float> p (field.getX() + random.uniform() * field.getWidth(),
                                  field.getY() + random.uniform() * field.getHeight());
            g.setColour (Colours::white.withAlpha (0.25f + 0.6f * random.uniform()));
            // Multiplying two draws favours small stars. Two draws of 0.5 give a radius of 0.525
            // units, where a single draw of 0.5 would give 0.75.
            const float r = u * (0.3f + 0.9f * random.uniform() * random.uniform());
            g.fillEllipse (p.x - r, p.y - r, r * 2.0f, r * 2.0f);
        }
    }
    if (design.name.containsIgnoreCase ("TRACER"))
    {
        // A waveform trace across the field: the neural pedals' mark.
        Path trace;
        for (int i = 0; i <= 200; ++i)
        {
            const float x = field.getX() + field.getWidth() * float (i) / 200.0f;
            const float t = float (i) / 200.0f;
            // The fast sine makes about six waves across the field, since 38 / 2 pi is 6.05. The
            // slow one is zero at both ends and largest in the middle, so the trace swells from a
            // flat line to at most 7 units and dies away again, centred 18 units above the bottom
            // of the frame.
            const float y = field.getBottom() - u * 18.0f + u * 7.0f * std::sin (t * 38.0f) * std::sin (t * pi);
            if (i == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }
        g.setColour (palette (true).accent.withAlpha (0.55f));
        g.strokePath (trace, PathStrokeType (u * 0.9f));
    }
    // Captions are given in design units, with dx measured from the centre line and y from the
    // top. The text goes 5 units below the control's radius: y 60 with radius 18 puts it at 83
    // units, or about 237 pixels at this scale.
    for (const auto& caption : design.captions)
        drawText (g, caption.text, { c + caption.dx * u, (caption.y + caption.radius + 5.0f) * u }, u * 4.2f,
                  ink.withAlpha (0.9f), 0.16f);
    // The delay has a status and a tap footswitch left and right of the centre; its name sits
    // between them.
    const bool tapSwitch = design.name == "DELAY";
    if (tapSwitch)
    {
        drawText (g, design.name, { c, u * 238.0f }, u * 11.0f, ink, 0.16f);
        drawText (g, "KORVEL PELL", { c, u * 256.0f }, u * 5.0f, ink.withAlpha (0.7f), 0.14f);
        drawText (g, "TAP", { c + u * 100.0f, u * 281.0f }, u * 4.2f, ink.withAlpha (0.9f), 0.16f);
    }
    else if (design.wide)
    {
        // Centres the name between 6 units from the left edge and 30 units left of the middle,
        // which keeps it beside the footswitch well. On a face 300 units wide this is (150 - 36) /
        // 2 + 6 = 63, and the second text mirrors it at 237.
        const float side = (w * 0.5f - u * 36.0f) * 0.5f + u * 6.0f;
        drawText (g, design.name, { side, u * 240.0f }, u * 11.0f, ink, 0.16f);
        drawText (g, "KORVEL PELL", { w - side, u * 240.0f }, u * 5.0f, ink.withAlpha (0.7f), 0.14f);
    }
    else
    {
        g.setColour (ink.withAlpha (0.55f));
        g.fillEllipse (c + u * 1.0f - u * 7.0f, u * 32.0f - u * 7.0f, u * 14.0f, u * 14.0f);
        g.setColour (Colours::black.withAlpha (0.5f));
        g.fillEllipse (c + u * 1.0f - u * 5.8f, u * 32.0f - u * 5.8f, u * 11.6f, u * 11.6f);
        nameplate (g, design.name, c, u * 196.0f, w - u * 40.0f, u, ink);
    }
    // The wells are not symmetrical: the left one is 97 units from the centre and the right one
    // 100. The TAP caption above uses the same 100, so the two have to be moved together.
    if (tapSwitch)
    {
        footswitchWell (g, { c - u * 97.0f, u * 245.0f }, u);
        footswitchWell (g, { c + u * 100.0f, u * 245.0f }, u);
    }
    else
    {
        footswitchWell (g, { c, u * 245.0f }, u);
    }
    // Works on the finished pixels, so lettering and wells get the same texture as the paint. Run
    // earlier, it would be covered by whatever is drawn afterwards.
    grain (image, image.getBounds(), 0.03f, 11);
    return image;
}

Image graphicEqFace (int width, int height)
{
    Image image (Image::ARGB, width, height, true);
    Graphics g (image);
    const Colour colour (0xffb9bcbf);
    const float u = pedalEnclosure (g, width, height, colour, 99, 0.35f);
    const float c = float (width) * 0.5f;
    const Colour ink = inkOn (colour);
    // Slider positions in units from the centre line. The gaps are 20, 20, 25, 20 and 21, so they
    // cannot be replaced by a start and a constant step.
    const float offsets[] = { -53.0f, -33.0f, -13.0f, 12.0f, 32.0f, 53.0f };
    const char* bands[] = { "100", "250", "500", "1K", "2K", "4K" };
    const float top = u * 80.0f, bottom = u * 168.0f;
    // Despite its name, db is a fraction of the slider travel: 0 is the +18 line, 0.5 the zero
    // line and 1 the -18 line. The test for 0.5 is exact because it compares the same literal,
    // which a float holds without rounding.
    for (float db : { 0.0f, 0.5f, 1.0f })
    {
        const float y = top + (bottom - top) * db;
        g.setColour (ink.withAlpha (db == 0.5f ? 0.7f : 0.4f));
        g.fillRect (c - u * 66.0f, y - u * 0.4f, u * 132.0f, u * 0.8f);
    }
    drawText (g, "+18", { c - u * 78.0f, top }, u * 4.0f, ink, 0.15f);
    drawText (g, "0", { c - u * 75.0f, (top + bottom) * 0.5f }, u * 4.0f, ink, 0.15f);
    drawText (g, "-18", { c - u * 78.0f, bottom }, u * 4.0f, ink, 0.15f);
    for (int i = 0; i < 6; ++i)
    {
        const float x = c + offsets[i] * u;
        g.setColour (Colour (0xff101010));
        // The slots reach 4 units past both ends of the scale. They are painted after the scale
        // lines, so the lines appear to pass behind them.
        g.fillRoundedRectangle (x - u * 1.8f, top - u * 4.0f, u * 3.6f, bottom - top + u * 8.0f, u * 1.8f);
        g.setColour (Colours::white.withAlpha (0.3f));
        g.drawRoundedRectangle (x - u * 1.8f, top - u * 4.0f + 1.0f, u * 3.6f, bottom - top + u * 8.0f, u * 1.8f, 1.0f);
        drawText (g, bands[i], { x, bottom + u * 12.0f }, u * 4.0f, ink, 0.15f);
    }
    silkscreenFrame (g, { u * 13.0f, u * 16.0f, float (width) - u * 26.0f, u * 170.0f }, u * 6.0f, ink.withAlpha (0.5f),
                     u * 0.9f);
    nameplate (g, "GRAPHIC EQ", c, u * 200.0f, float (width) - u * 40.0f, u, ink);
    footswitchWell (g, { c, u * 245.0f }, u);
    grain (image, image.getBounds(), 0.03f, 12);
    return image;
}

Image expressionPedalFace (const juce::String& name, int width, int height, bool wah)
{
    Image image (Image::ARGB, width, height, true);
    Graphics g (image);
    const Colour colour (wah ? 0xff2d2f33 : 0xff1f1f20);
    // This face uses a smaller factor than the other pedals, giving about 3.51 pixels per unit, so
    // unit positions cannot be carried over from those faces.
    const float u = pedalEnclosure (g, width, height, colour, wah ? 31 : 32, 0.285f);
    const float c = float (width) * 0.5f, h = float (height);
    // Well of the treadle, centred a little above the middle.
    const Rectangle<float> well (c - u * 56.0f, h * 0.5f - u * 5.0f - u * 130.0f, u * 112.0f, u * 260.0f);
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (well, u * 10.0f);
    bevel (g, well, u * 10.0f, u * 1.5f, 0.0f, 0.0f);
    g.setColour (Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (well.translated (0, u * 0.8f), u * 10.0f, u * 0.8f);
    // The control column at the right.
    const float x = c + u * 73.0f;
    // Only the position uses the full unit. Passing 0.55 u shrinks the well itself, so its ring
    // radius is about 17 units instead of 31.
    footswitchWell (g, { x, u * 292.0f }, u * 0.55f);
    g.setColour (Colours::black.withAlpha (0.4f));
    g.fillEllipse (x - u * 8.0f, u * 80.0f - u * 8.0f, u * 16.0f, u * 16.0f);
    const Colour ink (0xffe8e0d2);
    // From here to the end everything is drawn through the rotation, so unrotated items have to be
    // added above this point. The state object removes the transform on return.
    Graphics::ScopedSaveState state (g);
    // A quarter turn anticlockwise around (x, 165), so the text reads from bottom to top. In the
    // rotated space a larger y moves right and a smaller x moves down.
    g.addTransform (AffineTransform::rotation (-pi * 0.5f, x, u * 165.0f));
    drawText (g, name, { x, u * 165.0f }, u * 9.0f, ink, 0.16f);
    drawText (g, "KORVEL PELL", { x, u * 165.0f + u * 11.0f }, u * 3.6f, ink.withAlpha (0.6f), 0.14f);
    // The offsets are rotated as well: 76 units less in x and 11 more in y put this word 76 units
    // below the pivot and 11 to its right.
    if (wah)
        drawText (g, "AUTO", { x - u * 76.0f, u * 165.0f + u * 11.0f }, u * 3.6f, ink.withAlpha (0.8f), 0.14f);
    return image;
}

// ---- pages and pictures ---------------------------------------------------------------------

Image editorBackground (int width, int height, bool dark)
{
    const Palette& p = palette (dark);
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), p.background, dark ? 0.018f : 0.014f, dark ? 3 : 4);
    Graphics g (image);
    // The layout is 1200 units wide and takes its scale from the width alone. At 2400 pixels u is
    // 2 and the header is 156 pixels high. The footer is measured up from the bottom edge, so
    // extra height goes to the area between the bands.
    const float w = float (width), h = float (height), u = w / 1200.0f;
    // Header and footer bands, a little darker (dark) or lighter (light), with fine edges.
    const Colour band = dark ? Colours::black.withAlpha (0.35f) : Colours::white.withAlpha (0.55f);
    g.setColour (band);
    g.fillRect (0.0f, 0.0f, w, u * 78.0f);
    g.fillRect (0.0f, h - u * 118.0f, w, u * 118.0f);
    g.setColour (p.accent.withAlpha (0.5f));
    // The jmax keeps the edge lines at least one pixel thick when the picture is narrower than
    // 1200 pixels.
    g.fillRect (0.0f, u * 78.0f, w, juce::jmax (1.0f, u * 1.0f));
    g.setColour (p.line.withAlpha (0.8f));
    g.fillRect (0.0f, h - u * 118.0f, w, juce::jmax (1.0f, u * 1.0f));
    vignette (g, image.getBounds().toFloat(), dark ? 0.45f : 0.12f);
    return image;
}

Image logo (int size, bool dark)
{
    const Palette& p = palette (dark);
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    const float s = float (size);
    g.setColour (p.accent);
    // The stroke is centred on the ellipse, so its outer edge lies at 6% - 3.5% = 2.5% of the size
    // from the border and is not clipped.
    g.drawEllipse (s * 0.06f, s * 0.06f, s * 0.88f, s * 0.88f, s * 0.07f);
    drawText (g, "P", { s * 0.5f, s * 0.5f }, s * 0.46f, p.text, 0.2f);
    return image;
}

Image ampCabView (int width, int height, bool dark, AmpViewKind kind)
{
    const Palette& p = palette (dark);
    // Vertical positions use the width-based unit too. The cabinet ends at y 630, so a picture 980
    // pixels wide has to be at least 630 high to show all of it.
    const float w = float (width), h = float (height), u = w / 980.0f;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), p.background, 0.015f, 21);
    Graphics g (image);
    vignette (g, image.getBounds().toFloat(), dark ? 0.5f : 0.15f);

    // The three materials are painted at full picture size even though only parts are used,
    // because fillWith places them at the origin. The head and cabinet share one covering, and
    // both kinds of plate share one metal.
    const Image tex = material (
        width, height,
        [&] (Image& m)
        { tolex (m, m.getBounds(), dark ? Colour (0xff1f1c1a) : Colour (0xffd9cfbd), dark ? 0.09f : 0.07f, 5); });
    const Image metal = material (width, height,
                                  [&] (Image& m) {
                                      brushedMetal (m, m.getBounds(), dark ? Colour (0xff8a7757) : Colour (0xffcfcbc4),
                                                    dark ? 0.05f : 0.045f, 6);
                                  });
    const Image cloth = material (width, height,
                                  [&] (Image& m)
                                  {
                                      grilleCloth (m, m.getBounds(), dark ? Colour (0xff3d3125) : Colour (0xffb8a684),
                                                   dark ? Colour (0xff1a1512) : Colour (0xff8c7a5c), 8);
                                  });
    const Colour piping = dark ? Colour (0xffb79a62) : Colour (0xff8d6b3c);
    const Colour ink = dark ? Colour (0xff1b1714) : Colour (0xff2b2724);

    // The amp head.
    pipedTolex (g, { u * 20.0f, u * 34.0f, w - u * 40.0f, u * 250.0f }, tex, u, u * 12.0f, piping);
    const Rectangle<float> plate (u * 130.0f, u * 118.0f, u * 780.0f, u * 142.0f);
    plateWithScrews (g, plate, metal, u, u * 4.0f);
    const bool modelled = kind == AmpViewKind::modelled;
    drawText (g, modelled ? "KORVEL PELL" : "NEURAL TRACER", { w * 0.5f, u * 76.0f }, u * 20.0f, piping.brighter (0.3f),
              0.16f);
    // Knob centres in design units, in the same order as names. The spacing varies between 80 and
    // 82, so each value stands on its own. The ring below has a radius of 35 around y 190, which
    // leaves the names at y 238 clear of it.
    const float xs[] = { 207, 287, 368, 449, 530, 612, 693, 774 };
    const char* names[] = { "GAIN", "BASS", "MIDDLE", "TREBLE", "PRESENCE", "RESONANCE", "MASTER", "LEVEL" };
    // A traced amp keeps all eight knobs, so its face names them too.
    for (int i = 0; i < 8; ++i)
    {
        drawText (g, names[i], { xs[i] * u, u * 238.0f }, u * 6.0f, ink, 0.16f);
        g.setColour (ink.withAlpha (0.35f));
        g.drawEllipse (xs[i] * u - u * 35.0f, u * 190.0f - u * 35.0f, u * 70.0f, u * 70.0f, u * 0.8f);
    }
    if (modelled)
    {
        drawText (g, "BIAS", { u * 882.0f, u * 172.0f }, u * 5.0f, ink, 0.16f);
        drawText (g, "SAG", { u * 882.0f, u * 219.0f }, u * 5.0f, ink, 0.16f);
    }
    g.setColour (ink.withAlpha (0.5f));
    g.fillRect (u * 170.0f, u * 136.0f, u * 700.0f, u * 0.8f);
    // Pilot jewel at the left of the plate.
    ColourGradient jewel (Colour (0xffffe0a0), u * 160.0f, u * 182.0f, Colour (0xffb04010), u * 168.0f, u * 196.0f,
                          true);
    g.setGradientFill (jewel);
    g.fillEllipse (u * 154.0f, u * 180.0f, u * 20.0f, u * 20.0f);
    ring (g, { u * 164.0f, u * 190.0f }, u * 12.0f, u * 3.0f, Colour (0xffe6e1da), Colour (0xff4d4843));

    // The cabinet part below.
    const Rectangle<float> cab (u * 20.0f, u * 300.0f, w - u * 40.0f, u * 330.0f);
    pipedTolex (g, cab, tex, u, u * 12.0f, piping);
    // Takes a rectangle already in pixels. The shade is laid over the cloth and the dark outline
    // is stroked last to cover the cut edge.
    auto grille = [&] (Rectangle<float> r)
    {
        Path baffle;
        baffle.addRoundedRectangle (r, u * 6.0f);
        fillWith (g, baffle, cloth);
        ColourGradient shade (Colours::white.withAlpha (0.08f), 0, r.getY(), Colours::black.withAlpha (0.45f), 0,
                              r.getBottom(), false);
        g.setGradientFill (shade);
        g.fillPath (baffle);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.strokePath (baffle, PathStrokeType (u * 1.5f));
    };
    // The two arguments use different units: r is in pixels, while the label positions are in
    // design units and are multiplied by u here. Scaling the labels in the call as well would
    // apply u twice.
    auto controls = [&] (Rectangle<float> r, const std::vector<std::pair<juce::String, Point<float>>>& labels)
    {
        plateWithScrews (g, r, metal, u, u * 4.0f);
        for (const auto& [text, at] : labels)
            drawText (g, text, at * u, u * 5.0f, ink, 0.16f);
    };
    // The layouts share outer margins: grilles start at x 44 and end at x 936. There is no
    // default, so a new kind would get the covered box with nothing in it until a case is added.
    switch (kind)
    {
        case AmpViewKind::modelled:
            grille ({ u * 44.0f, u * 322.0f, u * 460.0f, u * 286.0f });
            controls ({ u * 530.0f, u * 414.0f, u * 148.0f, u * 200.0f }, { { "ANGLE", { 571, 482 } },
                                                                            { "DISTANCE", { 637, 482 } },
                                                                            { "HI-PASS", { 571, 547 } },
                                                                            { "LO-PASS", { 637, 547 } },
                                                                            { "RESO", { 604, 607 } } });
            grille ({ u * 700.0f, u * 322.0f, u * 236.0f, u * 286.0f });
            break;
        case AmpViewKind::tracedWithCabinet:
            grille ({ u * 44.0f, u * 322.0f, w - u * 88.0f, u * 286.0f });
            drawText (g, "CABINET IN TRACE", { w * 0.5f, u * 465.0f }, u * 9.0f, piping.withAlpha (0.9f), 0.16f);
            break;
        case AmpViewKind::tracedTwoCabinets:
            grille ({ u * 44.0f, u * 322.0f, u * 362.0f, u * 286.0f });
            grille ({ u * 574.0f, u * 322.0f, u * 362.0f, u * 286.0f });
            // The plate spans 414 to 566, centred on 490, which is half of the 980 unit width. The
            // grilles on either side mirror each other, and all five labels sit on that centre
            // line.
            controls ({ u * 414.0f, u * 372.0f, u * 152.0f, u * 250.0f }, { { "DISTANCE", { 490, 404 } },
                                                                            { "ANGLE", { 490, 454 } },
                                                                            { "HIPASS", { 490, 504 } },
                                                                            { "LOPASS", { 490, 554 } },
                                                                            { "RESO", { 490, 604 } } });
            break;
    }
    juce::ignoreUnused (h);
    return image;
}

Image tunerView (int width, int height)
{
    const Palette& p = palette (true);
    const float w = float (width), h = float (height), u = w / 980.0f;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), Colour (0xff1e1b19), 0.02f, 41);
    Graphics g (image);
    // The key art sits in the middle half, which is all the compact tuner shows.
    const Rectangle<float> window (u * 150.0f, h * 0.27f, u * 680.0f, h * 0.46f);
    Path glass;
    glass.addRoundedRectangle (window, u * 12.0f);
    softShadow (g, glass, Colours::black.withAlpha (0.8f), int (u * 8.0f), { 0, int (u * 3.0f) });
    ColourGradient face (Colour (0xff14110f), 0, window.getY(), Colour (0xff0a0908), 0, window.getBottom(), false);
    g.setGradientFill (face);
    g.fillPath (glass);
    // The cents scale is the page's to draw, along its meter in either layout.
    drawText (g, "CENTS", { window.getCentreX(), window.getBottom() - u * 22.0f }, u * 6.0f, p.dimText, 0.16f);
    bevel (g, window, u * 12.0f, u * 2.0f, 0.1f, 0.5f);
    g.setColour (Colours::white.withAlpha (0.04f));
    // A faint reflection over the upper 45% of the glass. withHeight keeps the top edge in place,
    // and the reduction afterwards holds it 4 units off the rim.
    g.fillRoundedRectangle (window.withHeight (window.getHeight() * 0.45f).reduced (u * 4.0f), u * 10.0f);
    // This title is placed above the window. Its centre falls outside the middle half of the
    // picture unless the height exceeds 1100 units, because 2% of the height has to make up for
    // the 22 units.
    drawText (g, "CHROMATIC TUNER", { w * 0.5f, h * 0.27f - u * 22.0f }, u * 9.0f, p.text.withAlpha (0.75f), 0.16f);
    vignette (g, image.getBounds().toFloat(), 0.5f);
    return image;
}

Image postEqView (int width, int height, bool on)
{
    const Palette& p = palette (true);
    const float w = float (width), h = float (height), u = w / 980.0f;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), Colour (0xff24201d), 0.02f, 51);
    Graphics g (image);
    // The rack follows the height, but the control names further down are placed in width-based
    // units. The lower row of names is at 413 units, so at 980 pixels wide the height must be
    // above about 558 for it to stay on the rack, which ends at 74%.
    const Rectangle<float> rack (u * 40.0f, h * 0.26f, w - u * 80.0f, h * 0.48f);
    const Image metal =
        material (width, height, [&] (Image& m) { brushedMetal (m, m.getBounds(), Colour (0xff3a3632), 0.04f, 52); });
    plateWithScrews (g, rack, metal, u, u * 5.0f);
    // One colour carries the on or off state into the title, the grid and the state text. The grid
    // lines also pick their own alpha from on, so the graph dims more than the lettering.
    const Colour ink = on ? p.accent : p.dimText.withAlpha (0.6f);
    drawText (g, "POST EQ", { rack.getX() + u * 70.0f, rack.getY() + u * 24.0f }, u * 10.0f, ink, 0.16f);
    const Rectangle<float> graph (rack.getX() + u * 150.0f, rack.getY() + u * 30.0f, rack.getWidth() - u * 300.0f,
                                  rack.getHeight() - u * 60.0f);
    g.setColour (Colour (0xff0b0a09));
    g.fillRoundedRectangle (graph, u * 6.0f);
    for (int i = 1; i < 10; ++i)
    {
        const float x = graph.getX() + graph.getWidth() * float (i) / 10.0f;
        g.setColour (ink.withAlpha (on ? 0.25f : 0.12f));
        g.drawLine (x, graph.getY() + u * 4.0f, x, graph.getBottom() - u * 4.0f, u * 0.8f);
    }
    for (int i = 1; i < 6; ++i)
    {
        const float y = graph.getY() + graph.getHeight() * float (i) / 6.0f;
        g.setColour (ink.withAlpha (i == 3 ? (on ? 0.6f : 0.25f) : (on ? 0.2f : 0.1f)));
        g.drawLine (graph.getX() + u * 4.0f, y, graph.getRight() - u * 4.0f, y, u * (i == 3 ? 1.2f : 0.8f));
    }
    bevel (g, graph, u * 6.0f, u * 1.5f, 0.0f, 0.6f);
    if (on)
    {
        // Radial, brightest at the centre and fading to nothing at the distance of the corners. It
        // is drawn after the grid and the bevel, so it tints them as well.
        ColourGradient glow (p.accent.withAlpha (0.18f), graph.getCentreX(), graph.getCentreY(),
                             p.accent.withAlpha (0.0f), graph.getX(), graph.getY(), true);
        g.setGradientFill (glow);
        g.fillRoundedRectangle (graph, u * 6.0f);
    }
    drawText (g, on ? "ON" : "OFF", { rack.getRight() - u * 70.0f, rack.getY() + u * 24.0f }, u * 8.0f, ink, 0.16f);
    // Each control's name under it; the page centres its knob rows on y 260 and 368 (also
    // inside the middle half that the compact page shows).
    struct Name
    {
        const char* text;
        float x, y;
    };
    const Name names[] = { { "HI-PASS", 216, 260 },     { "LOW FREQ", 318, 260 },    { "PEAK 1 FREQ", 423, 260 },
                           { "PEAK 1 GAIN", 528, 260 }, { "PEAK 1 Q", 640, 260 },    { "HIGH FREQ", 744, 260 },
                           { "LEVEL", 851, 260 },       { "LO-PASS", 216, 368 },     { "LOW GAIN", 318, 368 },
                           { "PEAK 2 FREQ", 423, 368 }, { "PEAK 2 GAIN", 528, 368 }, { "PEAK 2 Q", 640, 368 },
                           { "HIGH GAIN", 744, 368 } };
    const Colour label = p.text.withAlpha (on ? 0.8f : 0.45f);
    for (const auto& n : names)
        drawText (g, n.text, { u * n.x, u * (n.y + 45.0f) }, u * 5.5f, label, 0.16f);
    // Fills the place under LEVEL that the table leaves empty in the second row. It sits at y 395,
    // where the names beside it are at 368 + 45 = 413.
    drawText (g, "EQ ON / OFF", { u * 851.0f, u * 395.0f }, u * 5.5f, label, 0.16f);
    vignette (g, image.getBounds().toFloat(), 0.5f);
    return image;
}

Image speaker (int size)
{
    Image image (Image::ARGB, size, size, true);
    Graphics g (image);
    const float s = float (size);
    const Point<float> c (s * 0.5f, s * 0.5f);
    // Builds a circle around the speaker's centre. The parts are painted from the largest radius
    // to the smallest, each covering the middle of the one before, so the order of the blocks
    // below sets what is visible.
    auto disc = [&] (float r)
    {
        Path p;
        p.addEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);
        return p;
    };
    softShadow (g, disc (s * 0.48f), Colours::black.withAlpha (0.8f), int (s * 0.02f) + 1, { 0, int (s * 0.01f) });
    // Basket rim with its mounting holes.
    ColourGradient rim (Colour (0xff5c5854), c.x, c.y - s * 0.48f, Colour (0xff181615), c.x, c.y + s * 0.48f, false);
    g.setGradientFill (rim);
    g.fillPath (disc (s * 0.48f));
    for (int i = 0; i < 8; ++i)
    {
        // With sine for x and minus cosine for y, angle 0 points straight up and angles grow
        // clockwise. The added pi / 8 turns the eight holes by 22.5 degrees, so none sits exactly
        // at the top.
        const float a = 2.0f * pi * float (i) / 8.0f + pi / 8.0f;
        g.setColour (Colour (0xff0b0a0a));
        g.fillEllipse (c.x + s * 0.445f * std::sin (a) - s * 0.014f, c.y - s * 0.445f * std::cos (a) - s * 0.014f,
                       s * 0.028f, s * 0.028f);
    }
    // Surround, then the paper cone with its pressed ribs.
    ring (g, c, s * 0.42f, s * 0.04f, Colour (0xff3a3735), Colour (0xff121110));
    ColourGradient cone (Colour (0xff2c2a28), c.x, c.y, Colour (0xff4d4946), c.x, c.y - s * 0.38f, true);
    cone.addColour (0.6, Colour (0xff232120));
    g.setGradientFill (cone);
    g.fillPath (disc (s * 0.38f));
    Random random (77);
    // One rib every 2 degrees, alternately dark and light. Only the light ones draw a random
    // number, because the conditional evaluates just the branch it selects, so the sequence
    // advances 90 times.
    for (int i = 0; i < 180; ++i)
    {
        const float a = 2.0f * pi * float (i) / 180.0f;
        g.setColour ((i % 2) != 0 ? Colours::black.withAlpha (0.12f)
                                  : Colours::white.withAlpha (0.03f + 0.03f * random.uniform()));
        g.drawLine ({ { c.x + s * 0.13f * std::sin (a), c.y - s * 0.13f * std::cos (a) },
                      { c.x + s * 0.375f * std::sin (a), c.y - s * 0.375f * std::cos (a) } },
                    juce::jmax (0.7f, s * 0.003f));
    }
    for (float r : { 0.2f, 0.27f, 0.33f })
    {
        g.setColour (Colours::black.withAlpha (0.25f));
        g.drawEllipse (c.x - s * r, c.y - s * r, s * r * 2.0f, s * r * 2.0f, s * 0.004f);
    }
    ColourGradient light (Colours::white.withAlpha (0.16f), c.x - s * 0.2f, c.y - s * 0.3f, Colours::transparentWhite,
                          c.x, c.y, true);
    g.setGradientFill (light);
    g.fillPath (disc (s * 0.38f));
    // Dust cap, glossy.
    softShadow (g, disc (s * 0.12f), Colours::black.withAlpha (0.6f), int (s * 0.02f) + 1, { 0, int (s * 0.01f) });
    ColourGradient dome (Colour (0xff6e6a66), c.x - s * 0.04f, c.y - s * 0.06f, Colour (0xff141312), c.x + s * 0.05f,
                         c.y + s * 0.12f, true);
    g.setGradientFill (dome);
    g.fillPath (disc (s * 0.12f));
    g.setColour (Colours::white.withAlpha (0.3f));
    g.fillEllipse (c.x - s * 0.06f, c.y - s * 0.085f, s * 0.06f, s * 0.035f);
    drawText (g, "KORVEL", { c.x, c.y + s * 0.05f }, s * 0.014f, Colour (0xffb79a62), 0.16f);
    return image;
}

Image packPicture (int width, int height)
{
    const float w = float (width), h = float (height);
    Image image (Image::ARGB, width, height, true);
    tolex (image, image.getBounds(), Colour (0xff24201d), 0.09f, 61);
    Graphics g (image);
    const Image metal =
        material (width, height, [&] (Image& m) { brushedMetal (m, m.getBounds(), Colour (0xff8a7757), 0.05f, 62); });
    // The plate is sized in fractions of the picture, while w / 330 scales only its shadow, bevel
    // and screws. At 330 pixels wide those are drawn at their nominal size.
    plateWithScrews (g, { w * 0.08f, h * 0.3f, w * 0.84f, h * 0.4f }, metal, w / 330.0f, w * 0.01f);
    drawText (g, "KORVEL PELL", { w * 0.5f, h * 0.45f }, h * 0.07f, Colour (0xff1b1714), 0.16f);
    drawText (g, "TONE PACK", { w * 0.5f, h * 0.58f }, h * 0.035f, Colour (0xff1b1714), 0.16f);
    g.setColour (Colour (0xffb79a62));
    g.drawRect (image.getBounds().toFloat().reduced (w * 0.03f), w * 0.006f);
    vignette (g, image.getBounds().toFloat(), 0.5f);
    return image;
}

Image tracerAmpPicture (int width, int height)
{
    const float w = float (width), h = float (height), u = w / 330.0f;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), Colour (0xff1d1a18), 0.02f, 71);
    Graphics g (image);
    const Image tex =
        material (width, height, [&] (Image& m) { tolex (m, m.getBounds(), Colour (0xff1f1c1a), 0.09f, 72); });
    const Image metal =
        material (width, height, [&] (Image& m) { brushedMetal (m, m.getBounds(), Colour (0xff8a7757), 0.05f, 73); });
    pipedTolex (g, { w * 0.07f, h * 0.18f, w * 0.86f, h * 0.6f }, tex, u, u * 6.0f, Colour (0xffb79a62));
    const Rectangle<float> plate (w * 0.14f, h * 0.46f, w * 0.72f, h * 0.22f);
    // Half the unit is passed so that the screws and bevel suit this small plate. The knobs below
    // keep using the full u.
    plateWithScrews (g, plate, metal, u * 0.5f, u * 2.0f);
    for (int i = 0; i < 6; ++i)
    {
        // Six knobs from 15% to 85% of the plate's width in steps of 14%, which leaves equal
        // margins at both ends.
        const Point<float> k (plate.getX() + plate.getWidth() * (0.15f + 0.14f * float (i)), plate.getCentreY());
        g.setColour (Colour (0xff141211));
        g.fillEllipse (k.x - u * 9.0f, k.y - u * 9.0f, u * 18.0f, u * 18.0f);
        g.setColour (Colour (0xffe6e1da));
        g.fillEllipse (k.x - u * 5.0f, k.y - u * 5.0f, u * 10.0f, u * 10.0f);
    }
    // A traced waveform over the head: the tracer's mark.
    Path wave;
    for (int i = 0; i <= 120; ++i)
    {
        const float t = float (i) / 120.0f;
        // About four waves under an envelope that is zero at both ends. The swing of at most 7%
        // around 33% of the height keeps the curve between 26% and 40%, above the plate that
        // starts at 46%.
        const float y = h * 0.33f + h * 0.07f * std::sin (t * 26.0f) * std::sin (t * pi);
        if (i == 0)
            wave.startNewSubPath (w * 0.14f + t * w * 0.72f, y);
        else
            wave.lineTo (w * 0.14f + t * w * 0.72f, y);
    }
    g.setColour (palette (true).accent);
    g.strokePath (wave, PathStrokeType (u * 2.0f));
    drawText (g, "TRACED AMP", { w * 0.5f, h * 0.88f }, h * 0.05f, palette (true).text, 0.16f);
    return image;
}

Image tracerCabSettings (int width, int height)
{
    const Palette& p = palette (true);
    const float w = float (width), h = float (height);
    const float scale = 0.37f;
    // The image shows a part of a larger page, centred on page point (490, 310). At 0.37 page
    // units per pixel, a width of 1200 covers 444 units, so ox is 490 - 222 = 268.
    const float ox = 490.0f - w * scale * 0.5f, oy = 310.0f - h * scale * 0.5f;
    // Converts page coordinates to image pixels. Point (490, 310) always lands in the middle of
    // the image, and with a width of 1200 page x 347 becomes (347 - 268) / 0.37, or about 213.5.
    auto at = [&] (float x, float y) { return Point<float> ((x - ox) / scale, (y - oy) / scale); };
    // Pixels per page unit, the inverse of the scale used by at(). Lengths are multiplied by u and
    // positions go through at(), so both follow when scale is changed.
    const float u = 1.0f / scale;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), Colour (0xff221e1b), 0.02f, 81);
    Graphics g (image);
    const Image cloth =
        material (width, height,
                  [&] (Image& m) { grilleCloth (m, m.getBounds(), Colour (0xff3d3125), Colour (0xff1a1512), 82); });
    // The speaker the pointer moves over, and the microphone's travel.
    const Point<float> sc = at (347.0f, 364.0f);
    Path baffle;
    baffle.addRoundedRectangle (sc.x - u * 150.0f, sc.y - u * 150.0f, u * 300.0f, u * 300.0f, u * 10.0f);
    fillWith (g, baffle, cloth);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.strokePath (baffle, PathStrokeType (u * 1.5f));
    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillEllipse (sc.x - u * 132.0f, sc.y - u * 132.0f, u * 264.0f, u * 264.0f);
    g.setColour (p.accent.withAlpha (0.5f));
    g.drawEllipse (sc.x - u * 132.0f, sc.y - u * 132.0f, u * 264.0f, u * 264.0f, u * 1.0f);
    g.drawEllipse (sc.x - u * 45.0f, sc.y - u * 45.0f, u * 90.0f, u * 90.0f, u * 0.7f);
    const Point<float> a = at (632.0f, 330.0f), b = at (728.0f, 378.0f);
    const Rectangle<float> strip (a, b);
    g.setColour (Colour (0xff0d0c0b));
    g.fillRoundedRectangle (strip.expanded (u * 8.0f), u * 6.0f);
    bevel (g, strip.expanded (u * 8.0f), u * 6.0f, u * 1.2f, 0.0f, 0.6f);
    // Five marks at the quarters of the travel, ends included. They start 10 units below the strip
    // because its painted background already extends 8 units past it.
    for (int i = 0; i <= 4; ++i)
    {
        const float x = strip.getX() + strip.getWidth() * float (i) / 4.0f;
        g.setColour (p.dimText.withAlpha (0.6f));
        g.drawLine (x, strip.getBottom() + u * 10.0f, x, strip.getBottom() + u * 15.0f, u * 0.8f);
    }
    drawText (g, "MIC POSITION", at (680.0f, 404.0f), u * 5.0f, p.dimText, 0.16f);
    // The plate behind the cabinet knobs.
    const Image metal = material (
        width, height,
        [&] (Image& m)
        {
            // Paints only the area under the plate and leaves the rest of the scratch image
            // transparent. Rounding outwards to whole pixels makes sure the plate's edges are
            // covered. These two corners must match those passed to plateWithScrews, or part of
            // the plate would have no metal.
            brushedMetal (m, Rectangle<float> (at (520.0f, 244.0f), at (614.0f, 382.0f)).getSmallestIntegerContainer(),
                          Colour (0xff3a3632), 0.04f, 83);
        });
    plateWithScrews (g, { at (520.0f, 244.0f), at (614.0f, 382.0f) }, metal, u * 0.6f, u * 3.0f);
    drawText (g, "CABINET", { w * 0.5f, u * 16.0f }, u * 7.0f, p.text.withAlpha (0.8f), 0.16f);
    vignette (g, image.getBounds().toFloat(), 0.4f);
    return image;
}

Image hardwareSetup (int width, int height, bool stomp, bool amp, bool cab)
{
    const Palette& p = palette (true);
    const float w = float (width), h = float (height), u = w / 745.6f;
    Image image (Image::ARGB, width, height, true);
    brushedMetal (image, image.getBounds(), Colour (0xff24201d), 0.018f, 91);
    Graphics g (image);
    struct Box
    {
        juce::String title, sub;
    };
    // The chain starts and ends with the interface, so it holds at least two boxes whatever the
    // flags are. The gap calculation relies on that, since it divides by the number of boxes minus
    // one.
    std::vector<Box> chain { { "INTERFACE", "OUTPUT 1" } };
    if (stomp)
        chain.push_back ({ "STOMP", "PEDAL" });
    // The caption of the amp depends on whether a cabinet follows it. The flags are otherwise
    // independent, and a cabinet without an amp is drawn as well.
    if (amp)
        chain.push_back ({ "AMP", cab ? "HEAD OR COMBO" : "LINE OUT" });
    if (cab)
        chain.push_back ({ "CABINET", "MIC" });
    chain.push_back ({ "INTERFACE", "INPUT 1" });
    const float boxW = u * 108.0f, boxH = u * 92.0f, y = h * 0.5f;
    // Shares the space left between 30 unit margins. With all five boxes the gap is (745.6 - 60 -
    // 540) / 4 = 36.4 units, and with only the two interface boxes it is 469.6.
    const float gap = (w - u * 60.0f - boxW * float (chain.size())) / float (chain.size() - 1);
    std::vector<Rectangle<float>> boxes;
    for (size_t i = 0; i < chain.size(); ++i)
        boxes.push_back ({ u * 30.0f + float (i) * (boxW + gap), y - boxH * 0.5f, boxW, boxH });
    // Cables are drawn before the boxes, so the box shadows and the jacks cover their ends.
    // Writing i + 1 < size avoids subtracting from an unsigned count.
    for (size_t i = 0; i + 1 < boxes.size(); ++i)
    {
        // Cables between the boxes, with a plug at each end.
        const Point<float> from (boxes[i].getRight(), y + u * 12.0f), to (boxes[i + 1].getX(), y + u * 12.0f);
        Path cable;
        cable.startNewSubPath (from);
        // Both control points lie 28 units below the ends, so the cable sags by three quarters of
        // that, 21 units, at its middle. The sideways offsets scale with the gap, which keeps the
        // shape sensible for short and long cables.
        cable.cubicTo (from.translated (gap * 0.15f, u * 28.0f), to.translated (-gap * 0.15f, u * 28.0f), to);
        // Three strokes of the same path: a wider shadow shifted down, the dark sleeve, and a thin
        // accent line. The accent colour stays set and is also used to fill the arrow.
        g.setColour (Colours::black.withAlpha (0.6f));
        g.strokePath (cable, PathStrokeType (u * 5.0f, PathStrokeType::curved, PathStrokeType::rounded),
                      AffineTransform::translation (0, u * 3.0f));
        g.setColour (Colour (0xff0f0e0d));
        g.strokePath (cable, PathStrokeType (u * 4.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (p.accent);
        g.strokePath (cable, PathStrokeType (u * 1.0f, PathStrokeType::curved, PathStrokeType::rounded));
        Path arrow;
        // The curve is symmetrical, so half its length is its lowest point, where it runs level.
        // That is why the arrow can be drawn pointing right without being rotated.
        const Point<float> mid = cable.getPointAlongPath (cable.getLength() * 0.5f);
        arrow.addTriangle (mid.x - u * 6.0f, mid.y - u * 5.0f, mid.x - u * 6.0f, mid.y + u * 5.0f, mid.x + u * 6.0f,
                           mid.y);
        g.fillPath (arrow);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        Path shape;
        shape.addRoundedRectangle (boxes[i], u * 8.0f);
        softShadow (g, shape, Colours::black.withAlpha (0.7f), int (u * 6.0f) + 1, { 0, int (u * 3.0f) });
        // True for the boxes between the two interface ends. Those get the lighter fill and the
        // accent bar, which sets the user's gear apart from the interface.
        const bool device = i != 0 && i + 1 != boxes.size();
        ColourGradient fill (device ? Colour (0xff3b3531) : Colour (0xff2c2a29), 0, boxes[i].getY(),
                             Colour (0xff171514), 0, boxes[i].getBottom(), false);
        g.setGradientFill (fill);
        g.fillPath (shape);
        bevel (g, boxes[i], u * 8.0f, u * 1.5f, 0.25f, 0.6f);
        g.setColour (device ? p.accent : p.dimText);
        g.fillRect (boxes[i].getX() + u * 10.0f, boxes[i].getY() + u * 10.0f, boxes[i].getWidth() - u * 20.0f,
                    u * 2.0f);
        drawText (g, chain[i].title, { boxes[i].getCentreX(), boxes[i].getCentreY() - u * 8.0f }, u * 9.0f, p.text,
                  0.16f);
        drawText (g, chain[i].sub, { boxes[i].getCentreX(), boxes[i].getCentreY() + u * 16.0f }, u * 5.5f, p.dimText,
                  0.16f);
        // Jacks.
        for (float side : { 0.0f, 1.0f })
        {
            // Skips the left jack of the first box and the right jack of the last, where no cable
            // arrives. The others sit 12 units below the centre line, the same height as the cable
            // ends, so both values must change together.
            if ((i == 0 && side == 0.0f) || (i + 1 == boxes.size() && side == 1.0f))
                continue;
            ring (g, { boxes[i].getX() + boxes[i].getWidth() * side, y + u * 12.0f }, u * 6.0f, u * 2.0f,
                  Colour (0xffe6e1da), Colour (0xff5a5550));
        }
    }
    drawText (g, "SIGNAL ROUTING", { w * 0.5f, u * 40.0f }, u * 10.0f, p.text.withAlpha (0.85f), 0.16f);
    drawText (g, "KEEP LEVELS BELOW CLIPPING", { w * 0.5f, h - u * 40.0f }, u * 6.0f, p.dimText, 0.16f);
    vignette (g, image.getBounds().toFloat(), 0.45f);
    return image;
}

} // namespace KorvelArt
