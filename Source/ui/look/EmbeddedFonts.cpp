#include "ui/look/EmbeddedFonts.h"

#include <cstddef>

namespace Korvel::EmbeddedFontData
{
// Written at build time from the installed font files (Source/ui/look/EmbeddedFonts.cmake).
extern const unsigned char InterRegular[];
extern const std::size_t InterRegularSize;
extern const unsigned char InterBold[];
extern const std::size_t InterBoldSize;
extern const unsigned char InterItalic[];
extern const std::size_t InterItalicSize;
extern const unsigned char DigitalClock[];
extern const std::size_t DigitalClockSize;
} // namespace Korvel::EmbeddedFontData

namespace Korvel
{
EmbeddedFonts::Data EmbeddedFonts::data (Face face) noexcept
{
    using namespace EmbeddedFontData;
    switch (face)
    {
        case Face::interRegular: return { InterRegular, InterRegularSize };
        case Face::interBold: return { InterBold, InterBoldSize };
        case Face::interItalic: return { InterItalic, InterItalicSize };
        case Face::digitalClock: break;
    }
    return { DigitalClock, DigitalClockSize };
}

juce::Typeface::Ptr EmbeddedFonts::makeTypeface (Face face)
{
    const auto bytes = data (face);
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (bytes.bytes, bytes.size);
    // FreeType refused the bytes: its typeface has no name and draws nothing.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return juce::Font::getDefaultTypefaceForFont (juce::Font());
    return typeface;
}

juce::Typeface::Ptr EmbeddedFonts::getInterRegular()
{
    static const juce::Typeface::Ptr face = makeTypeface (Face::interRegular);
    return face;
}

juce::Typeface::Ptr EmbeddedFonts::getInterBold()
{
    static const juce::Typeface::Ptr face = makeTypeface (Face::interBold);
    return face;
}

juce::Typeface::Ptr EmbeddedFonts::getInterItalic()
{
    static const juce::Typeface::Ptr face = makeTypeface (Face::interItalic);
    return face;
}

juce::Typeface::Ptr EmbeddedFonts::getDigitalClock()
{
    static const juce::Typeface::Ptr face = makeTypeface (Face::digitalClock);
    return face;
}

juce::Font EmbeddedFonts::font (const juce::Typeface::Ptr& face, float height)
{
    juce::Font f (face);
    f.setHeight (height);
    return f;
}

void EmbeddedFonts::drawDigitalText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                     float height, juce::Justification justification)
{
    const juce::Font digital = font (getDigitalClock(), height);
    const juce::Font sharp = font (getInterBold(), height);
    juce::GlyphArrangement glyphs;
    float x = 0.0f;
    for (auto piece : juce::StringArray::fromTokens (text.replace ("#", "\n#\n"), "\n", {}))
    {
        if (piece.isEmpty())
            continue;
        const juce::Font& f = piece == "#" ? sharp : digital;
        glyphs.addLineOfText (f, piece, x, 0.0f);
        x = glyphs.getBoundingBox (0, -1, true).getRight();
    }
    if (glyphs.getNumGlyphs() == 0)
        return;
    // Place the run as one line of the digital face's height.
    const juce::Rectangle<float> run (0.0f, -digital.getAscent(), x, digital.getHeight());
    const auto placed = justification.appliedToRectangle (run, area);
    glyphs.moveRangeOfGlyphs (0, -1, placed.getX() - run.getX(), placed.getY() - run.getY());
    glyphs.draw (g);
}

bool EmbeddedFonts::covers (const juce::Typeface::Ptr& face, const juce::String& text)
{
    if (face == nullptr)
        return false;
    // FreeType gives a character the face lacks the face's missing-glyph box.
    const auto outlineOf = [&face] (juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path outline;
        if (! glyphs.isEmpty())
            face->getOutlineForGlyph (glyphs[0], outline);
        return outline;
    };
    const juce::Path missing = outlineOf (0x10fffd);
    for (auto c : text)
    {
        if (c == ' ')
            continue;
        const juce::Path outline = outlineOf (c);
        if (outline.isEmpty() || outline == missing)
            return false;
    }
    return true;
}

} // namespace Korvel
