/*
 * Supplies the colours, noise, surface textures, lettering and small hardware shapes from which
 * the art is composed. The textures write pixels directly and derive their variation from a seed
 * and the pixel position, so equal arguments give equal pixels. Text goes from a table of strokes
 * through textPath to drawText, while the hardware pieces paint layer upon layer through a
 * Graphics. knobAngle and filmStrip set the conventions for animated controls: which angle a frame
 * shows and where in the strip it lies.
 */
#include "Art.h"

#include "ui/look/KorvelColourTable.h"

#include <cmath>
#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvelArt
{
// Both palettes are built on the first call and live until the program ends, so callers may keep
// the returned reference.
const Palette& palette (bool dark)
{
    // Every colour from the looks' table, so the art agrees with the widgets drawn over it;
    // the materials are the background lifted towards the secondary grey.
    namespace table = Korvel::ColourTable;
    const auto make = [] (bool d)
    {
        const Colour background (table::pick (table::background, d)), secondary (table::pick (table::secondary, d));
        const Colour outline (table::pick (table::outline, d));
        // The values are matched to Palette's fields by position, so this list must follow the
        // order of declaration. The outline colour becomes panel, and a brighter or darker version
        // of it becomes line.
        return Palette { d,
                         background,
                         outline,
                         background.interpolatedWith (secondary, d ? 0.3f : 0.45f),
                         d ? background.brighter (0.08f) : background.darker (0.08f),
                         Colour (table::pick (table::text, d)),
                         secondary,
                         Colour (table::pick (table::accent, d)),
                         d ? outline.brighter (0.35f) : outline.darker (0.25f) };
    };
    static const Palette darkLook = make (true);
    static const Palette lightLook = make (false);
    return dark ? darkLook : lightLook;
}

Colour softAccent() { return Colour (Korvel::ColourTable::softAccent); }

uint64_t Random::next()
{
    // The state advances by an odd constant, so it runs through the whole 64-bit range before
    // repeating, whatever the seed, zero included. The steps below only scramble a copy of it.
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Keeps the top 24 bits, which a float holds exactly. The largest result is 16777215 / 16777216,
// so rounding can't lift it to 1.
float Random::uniform() { return float (next() >> 40) * (1.0f / 16777216.0f); }

// Keeps no state between calls: a pixel's value depends on its position and seed alone, not on the
// order of drawing. The arithmetic is unsigned, so it wraps harmlessly and accepts negative
// coordinates.
float hash (int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t (x) * 0x8da6b343u ^ uint32_t (y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float (h >> 8) * (1.0f / 16777216.0f);
}

float valueNoise (float x, float y, uint32_t seed)
{
    // floor, not a plain cast, picks the cell: -0.3 belongs to cell -1 with a fraction of 0.7,
    // whereas a cast would give cell 0 and a negative fraction.
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = int (fx), iy = int (fy);
    float tx = x - fx, ty = y - fy;
    // Smoothstep flattens the slope at the cell borders, so neighbouring cells meet without a
    // visible crease. A fraction of 0.25 becomes 0.0625 * 2.5 = 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hash (ix, iy, seed), b = hash (ix + 1, iy, seed);
    const float c = hash (ix, iy + 1, seed), d = hash (ix + 1, iy + 1, seed);
    // Bilinear blend of the four corners: with tx and ty both 0 it yields a, with both 1 the terms
    // cancel to d.
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

uint32_t seedOf (const std::string& text)
{
    uint32_t h = 2166136261u;
    // Unsigned bytes matter here: a signed char above 127 would be sign-extended and flip the
    // upper bits of the hash, giving other seeds on other platforms.
    for (unsigned char ch : text)
        h = (h ^ ch) * 16777619u;
    return h;
}

namespace
{
// Adding 0.5 before the cut rounds to the nearest value: 12.6 becomes 13 and 12.4 stays 12. The
// limit comes first, so -3 gives 0 and 300 gives 255 instead of wrapping.
inline uint8_t clampByte (float v) { return uint8_t (juce::jlimit (0.0f, 255.0f, v + 0.5f)); }

// Calls shade(x, y) for every pixel of the area, which returns a brightness offset in
// [-1, 1] scaled by 255 on top of the base colour.
template <typename Shade>
void fillShaded (Image& image, Rectangle<int> area, Colour base, Shade&& shade)
{
    area = area.getIntersection (image.getBounds());
    Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                            Image::BitmapData::writeOnly);
    const float r = base.getRed(), g = base.getGreen(), b = base.getBlue();
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The callback gets image coordinates, not coordinates within the area, so a texture
            // runs on unbroken across two adjoining areas filled with the same seed.
            const float d = shade (x + area.getX(), y + area.getY()) * 255.0f;
            // The cast expects four-byte ARGB pixels, so the image must have that format.
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            // Green and blue follow the offset a little less than red, which warms the highlights:
            // an offset of 50 adds 50, 48.5 and 46.
            p->setARGB (255, clampByte (r + d), clampByte (g + d * 0.97f), clampByte (b + d * 0.92f));
        }
}
} // namespace

void brushedMetal (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed)
{
    // Each row gets its own level and a slow streak along it: the look of a brushed plate.
    std::vector<float> rowLevel (size_t (image.getHeight()) + 1), rowPhase (rowLevel.size());
    // The rows are computed for the full image height, even for a small area, because the shader
    // indexes them by image row. A row thus looks the same whichever area it is drawn in.
    Random random (seed);
    float walk = 0.0f;
    for (size_t y = 0; y < rowLevel.size(); ++y)
    {
        // A damped random walk: the weights 0.7 and 0.3 add up to 1, so it stays within [-1, 1]
        // and nearby rows have related levels. The next line adds independent jitter of up to 0.5.
        walk = walk * 0.7f + random.signedUnit() * 0.3f;
        rowLevel[y] = walk + random.signedUnit() * 0.5f;
        rowPhase[y] = random.uniform() * 1000.0f;
    }
    fillShaded (image, area, base,
                [&] (int x, int y)
                {
                    // Noise cells are 90 pixels wide, which draws the streaks out along the row.
                    // The random phase moves each row to another stretch of the noise, so streaks
                    // don't line up from row to row.
                    const float streak =
                        valueNoise (float (x) / 90.0f + rowPhase[size_t (y)], float (y) * 0.37f, seed) - 0.5f;
                    const float fine = hash (x, y, seed + 7) - 0.5f;
                    return contrast * (0.45f * rowLevel[size_t (y)] + 0.9f * streak + 0.25f * fine);
                });
}

void tolex (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed)
{
    fillShaded (image, area, base,
                [&] (int x, int y)
                {
                    const float fx = float (x), fy = float (y);
                    const float pebble = valueNoise (fx / 2.3f, fy / 2.3f, seed) - 0.5f;
                    const float grainLarge = valueNoise (fx / 9.0f, fy / 9.0f, seed + 1) - 0.5f;
                    // The distance of the noise from its middle value is zero along winding
                    // contour lines. Where it is under 0.06 the last term darkens the pixel by
                    // about 0.17 to 0.23 of the contrast, leaving narrow creases between the
                    // pebbles.
                    const float ridge = std::abs (valueNoise (fx / 5.0f, fy / 5.0f, seed + 2) - 0.5f);
                    return contrast
                           * (0.8f * pebble + 0.5f * grainLarge
                              - 0.9f * (0.25f - ridge) * (ridge < 0.06f ? 1.0f : 0.0f));
                });
}

void grilleCloth (Image& image, Rectangle<int> area, Colour warp, Colour weft, uint32_t seed)
{
    // Coordinates below count from the corner of the clipped area, so the weave starts afresh
    // there, unlike the textures made by fillShaded.
    area = area.getIntersection (image.getBounds());
    Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                            Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // A diagonal basket weave of two thread colours with uneven threads.
            const int u = (x + y) / 4, v = (x - y + 100000) / 4;
            // Threads are four pixels wide along both diagonals, and the parity of u + v swaps the
            // upper one from crossing to crossing. The 100000 keeps x - y positive for any normal
            // image size, as division and remainder would otherwise fold around zero; being a
            // multiple of 4, it doesn't shift the pattern.
            const bool over = ((u + v) & 1) != 0;
            // The four positions across a thread give about 0.5, 0.85, 1 and 0.85, so it is dark
            // on one edge and bright in the middle, like a rounded cord.
            const float thread = std::sin (float ((over ? x + y : x - y + 100000) % 4) * 0.785f) * 0.5f + 0.5f;
            const Colour c = over ? warp : weft;
            // The hash takes u and v, so a whole crossing shares one deviation of up to 0.09,
            // while the slow noise adds broad patches of up to 0.04. Sums above 1 are caught by
            // clampByte.
            const float shade = 0.55f + 0.45f * thread + 0.18f * (hash (u, v, seed) - 0.5f)
                                + 0.08f * (valueNoise (float (x) / 40.0f, float (y) / 40.0f, seed) - 0.5f);
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            p->setARGB (255, clampByte (c.getRed() * shade), clampByte (c.getGreen() * shade),
                        clampByte (c.getBlue() * shade));
        }
}

void powderCoat (Image& image, Rectangle<int> area, Colour base, float contrast, uint32_t seed)
{
    fillShaded (image, area, base,
                [&] (int x, int y)
                {
                    const float fx = float (x), fy = float (y);
                    // Soft bumps about six pixels wide give the orange-peel surface and the hash
                    // adds per-pixel specks. Together they stay within half the contrast in either
                    // direction.
                    const float orange = valueNoise (fx / 6.0f, fy / 6.0f, seed) - 0.5f;
                    const float speck = hash (x, y, seed + 3) - 0.5f;
                    return contrast * (0.6f * orange + 0.4f * speck);
                });
}

void grain (Image& image, Rectangle<int> area, float amount, uint32_t seed)
{
    area = area.getIntersection (image.getBounds());
    Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                            Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            const float a = p->getAlpha();
            if (a == 0.0f)
                continue;
            // The stored channels are premultiplied, so the noise shrinks with alpha and the
            // result is capped at it; a channel above alpha would be an invalid pixel. With alpha
            // 128 and amount 0.1 the change is at most 6.4.
            const float d = (hash (x + area.getX(), y + area.getY(), seed) - 0.5f) * amount * a;
            p->setARGB (p->getAlpha(), clampByte (juce::jmin (a, p->getRed() + d)),
                        clampByte (juce::jmin (a, p->getGreen() + d)), clampByte (juce::jmin (a, p->getBlue() + d)));
        }
}

// ---- stroke font ----------------------------------------------------------------------------

namespace
{
// Glyphs on a 4 x 6 grid, y down; strokes separated by '|'.
const std::map<juce::juce_wchar, const char*>& glyphs()
{
    // Each stroke is a list of "x,y" points separated by spaces. The full stop is a stroke just
    // 0.2 units long, which the round caps of drawText turn into a dot.
    static const std::map<juce::juce_wchar, const char*> table {
        { 'A', "0,6 2,0 4,6|0.7,4 3.3,4" },
        { 'B', "0,3 3,3 4,4 4,5 3,6 0,6 0,0 3,0 4,1 4,2 3,3" },
        { 'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5" },
        { 'D', "0,0 0,6 2.4,6 4,4.4 4,1.6 2.4,0 0,0" },
        { 'E', "4,0 0,0 0,6 4,6|0,3 3,3" },
        { 'F', "4,0 0,0 0,6|0,3 3,3" },
        { 'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.4 2.4,3.4" },
        { 'H', "0,0 0,6|4,0 4,6|0,3 4,3" },
        { 'I', "1,0 3,0|2,0 2,6|1,6 3,6" },
        { 'J', "4,0 4,5 3,6 1,6 0,5" },
        { 'K', "0,0 0,6|4,0 0,3.6|1.4,2.6 4,6" },
        { 'L', "0,0 0,6 4,6" },
        { 'M', "0,6 0,0 2,3.6 4,0 4,6" },
        { 'N', "0,6 0,0 4,6 4,0" },
        { 'O', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0" },
        { 'P', "0,6 0,0 3,0 4,1 4,2 3,3 0,3" },
        { 'Q', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.6,4.6 4,6.2" },
        { 'R', "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6" },
        { 'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5" },
        { 'T', "0,0 4,0|2,0 2,6" },
        { 'U', "0,0 0,5 1,6 3,6 4,5 4,0" },
        { 'V', "0,0 2,6 4,0" },
        { 'W', "0,0 1,6 2,2.4 3,6 4,0" },
        { 'X', "0,0 4,6|4,0 0,6" },
        { 'Y', "0,0 2,3 4,0|2,3 2,6" },
        { 'Z', "0,0 4,0 0,6 4,6" },
        { '0', "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|0.6,4.8 3.4,1.2" },
        { '1', "0.8,1.2 2,0 2,6|0.8,6 3.2,6" },
        { '2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6" },
        { '3', "0,1 1,0 3,0 4,1 4,2 3,3 1.6,3|3,3 4,4 4,5 3,6 1,6 0,5" },
        { '4', "3,6 3,0 0,4 4,4" },
        { '5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6" },
        { '6', "3.4,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3" },
        { '7', "0,0 4,0 1.4,6" },
        { '8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3" },
        { '9', "0.6,6 3,6 4,5 4,1 3,0 1,0 0,1 0,2 1,3 4,3" },
        { '-', "1,3 3,3" },
        { '>', "1,1 3,3 1,5" },
        { '<', "3,1 1,3 3,5" },
        { '/', "0.5,6 3.5,0" },
        { '.', "2,5.8 2,6" },
        { '+', "2,1.6 2,4.4|0.6,3 3.4,3" },
        { '&', "4,6 1,2 1,1 2,0 3,1 3,2 0,4 0,5 1,6 2.5,6 4,4" },
    };
    return table;
}

constexpr float glyphAdvance = 5.6f; // grid units per letter, space included
} // namespace

// A letter is 4 units wide with a gap of 1.6, and the gap after the last one is taken off. "AB" at
// height 12 has a unit of 2 and measures (11.2 - 1.6) * 2 = 19.2.
float textWidth (const juce::String& text, float height)
{
    const float unit = height / 6.0f;
    return text.isEmpty() ? 0.0f : (float (text.length()) * glyphAdvance - 1.6f) * unit;
}

// Lays the strokes out from the left edge that centres the text. "A" at height 6 round (10, 10)
// starts at x = 8, y = 7, so its first stroke runs from (8, 13) over (10, 7) to (12, 13).
juce::Path textPath (const juce::String& text, Point<float> centre, float height)
{
    juce::Path path;
    const float unit = height / 6.0f;
    float x = centre.x - textWidth (text, height) * 0.5f;
    const float y = centre.y - height * 0.5f;
    for (auto ch : text)
    {
        // Lower-case letters take the shape of their capitals. A character without a glyph, such
        // as a space, draws nothing but still moves x on, which keeps the result in step with
        // textWidth.
        const auto found = glyphs().find (juce::CharacterFunctions::toUpperCase (ch));
        if (found != glyphs().end())
        {
            juce::StringArray strokes = juce::StringArray::fromTokens (found->second, "|", "");
            for (const auto& stroke : strokes)
            {
                juce::StringArray points = juce::StringArray::fromTokens (stroke, " ", "");
                for (int i = 0; i < points.size(); ++i)
                {
                    const float px = x + points[i].upToFirstOccurrenceOf (",", false, false).getFloatValue() * unit;
                    const float py = y + points[i].fromFirstOccurrenceOf (",", false, false).getFloatValue() * unit;
                    if (i == 0)
                        path.startNewSubPath (px, py);
                    else
                        path.lineTo (px, py);
                }
            }
        }
        x += glyphAdvance * unit;
    }
    return path;
}

void drawText (Graphics& g, const juce::String& text, Point<float> centre, float height, Colour colour, float weight)
{
    const juce::Path path = textPath (text, centre, height);
    g.setColour (colour);
    g.strokePath (path,
                  juce::PathStrokeType (height * weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// ---- hardware -------------------------------------------------------------------------------

void screw (Graphics& g, Point<float> c, float radius, float slotAngle)
{
    // The layers go from bottom to top: shadow, domed head, rim, slot, and a light edge at the
    // slot's lower right.
    const Rectangle<float> head (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (head.translated (radius * 0.12f, radius * 0.18f).expanded (radius * 0.12f));
    juce::ColourGradient body (Colour (0xffe4e1dc), c.x - radius * 0.6f, c.y - radius * 0.7f, Colour (0xff5d5954),
                               c.x + radius * 0.7f, c.y + radius * 0.8f, true);
    g.setGradientFill (body);
    g.fillEllipse (head);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (head, juce::jmax (0.6f, radius * 0.08f));
    juce::Path slot;
    // Built round the origin so that the rotation turns the slot about its own middle before it is
    // moved to the head.
    slot.addRoundedRectangle (-radius * 0.78f, -radius * 0.13f, radius * 1.56f, radius * 0.26f, radius * 0.1f);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (c.x, c.y));
    g.setColour (Colour (0xff2a2725));
    g.fillPath (slot);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.strokePath (slot, juce::PathStrokeType (radius * 0.05f),
                  juce::AffineTransform::translation (radius * 0.03f, radius * 0.06f));
}

void bevel (Graphics& g, Rectangle<float> r, float corner, float width, float lightAlpha, float darkAlpha)
{
    juce::ColourGradient edge (juce::Colours::white.withAlpha (lightAlpha), r.getX(), r.getY(),
                               juce::Colours::black.withAlpha (darkAlpha), r.getRight(), r.getBottom(), false);
    // A clear middle stop leaves light at the top left and dark at the bottom right, with the two
    // other corners fading out between them.
    edge.addColour (0.5, juce::Colours::transparentWhite);
    g.setGradientFill (edge);
    // The stroke is centred on its outline, so pulling that in by half the width keeps the whole
    // edge inside r.
    g.drawRoundedRectangle (r.reduced (width * 0.5f), corner, width);
}

// Call this before painting the shape itself, or the shadow lands on top of it. The radius must be
// above zero, which is why callers round it up or add 1.
void softShadow (Graphics& g, const juce::Path& shape, Colour colour, int radius, Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

void vignette (Graphics& g, Rectangle<float> r, float amount)
{
    juce::ColourGradient shade (juce::Colours::transparentBlack, r.getCentreX(), r.getCentreY(),
                                juce::Colours::black.withAlpha (amount), r.getX(), r.getY(), true);
    // The gradient reaches from the centre to a corner and stays clear for the first 55 percent.
    // In a 100 by 100 area that is about 39 pixels of 71, so the edges darken and the corners get
    // the full amount.
    shade.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (r);
}

// The colours run vertically: `inner` is at the top and `outer` at the bottom. The width is
// measured inwards from the radius.
void ring (Graphics& g, Point<float> c, float radius, float width, Colour inner, Colour outer)
{
    juce::ColourGradient fill (inner, c.x, c.y - radius, outer, c.x, c.y + radius, false);
    g.setGradientFill (fill);
    juce::Path p;
    p.addEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    p.addEllipse (c.x - radius + width, c.y - radius + width, (radius - width) * 2.0f, (radius - width) * 2.0f);
    // Even-odd filling turns the smaller ellipse into a hole, leaving whatever lies under the ring
    // visible.
    p.setUsingNonZeroWinding (false);
    g.fillPath (p);
}

// The sweep is 300 degrees with both ends included: of 11 frames, frame 0 is at -150, frame 5 at 0
// and frame 10 at 150 degrees. A single frame stays at the start instead of dividing by zero.
float knobAngle (int frame, int numFrames)
{
    const float t = numFrames > 1 ? float (frame) / float (numFrames - 1) : 0.0f;
    return juce::degreesToRadians (-150.0f + 300.0f * t);
}

Image filmStrip (int frameWidth, int frameHeight, int numFrames, const std::function<void (Graphics&, int)>& drawFrame)
{
    Image strip (Image::ARGB, frameWidth, frameHeight * numFrames, true);
    Graphics g (strip);
    for (int k = 0; k < numFrames; ++k)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip is set while coordinates still refer to the strip, then the origin moves, so
        // drawFrame works from (0, 0). With 64-pixel frames, frame 2 covers rows 128 to 191, and a
        // shadow that runs over can't spill into its neighbours.
        g.reduceClipRegion (0, k * frameHeight, frameWidth, frameHeight);
        g.setOrigin (0, k * frameHeight);
        drawFrame (g, k);
    }
    return strip;
}

} // namespace KorvelArt
