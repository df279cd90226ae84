#include "ui/look/EmbeddedFonts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "ui/look/JuceShutdown.h"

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
namespace
{
// JUCE's FreeType typeface dereferences a face that FreeType refused, or one without any
// character map: bytes go to it only once FreeType has read them here.
bool freeTypeReads (const void* bytes, std::size_t size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    const bool reads = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (bytes), (FT_Long)size, 0, &face) == 0
                       && face->num_charmaps > 0;
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return reads;
}
} // namespace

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
    return typefaceFrom (bytes.bytes, bytes.size);
}

juce::Typeface::Ptr EmbeddedFonts::typefaceFrom (const void* bytes, std::size_t size)
{
    juce::Typeface::Ptr typeface = bytes != nullptr && size > 0 && freeTypeReads (bytes, size)
                                       ? juce::Typeface::createSystemTypefaceFor (bytes, size)
                                       : nullptr;
    // FreeType refused the bytes: its typeface has no name and draws nothing.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return juce::Font::getDefaultTypefaceForFont (juce::Font());
    return typeface;
}

namespace
{
// The faces every look and page shares, each made on first use.
struct SharedFaces
{
    std::mutex lock;
    std::array<juce::Typeface::Ptr, 4> faces;
    bool watchingJuce = false;
};

// Never destroyed: JUCE's shutdown reaches it from whatever order the statics go in.
SharedFaces& sharedFaces()
{
    static auto* const shared = new SharedFaces();
    return *shared;
}

juce::Typeface::Ptr sharedFace (EmbeddedFonts::Face face)
{
    auto& shared = sharedFaces();
    const std::lock_guard<std::mutex> guard (shared.lock);
    auto& held = shared.faces[(std::size_t)face];
    if (held == nullptr)
        held = EmbeddedFonts::makeTypeface (face);
    // JUCE's caches, which may hold our faces when the last window goes, go down with its GUI
    // (a plug-in's last instance): the faces go then too.
    releaseAtJuceShutdown (shared.watchingJuce,
                           []
                           {
                               std::array<juce::Typeface::Ptr, 4> gone;
                               auto& faces = sharedFaces();
                               const std::lock_guard<std::mutex> guard (faces.lock);
                               gone.swap (faces.faces);
                               faces.watchingJuce = false;
                           });
    return held;
}

} // namespace

juce::Typeface::Ptr EmbeddedFonts::getInterRegular() { return sharedFace (Face::interRegular); }

juce::Typeface::Ptr EmbeddedFonts::getInterBold() { return sharedFace (Face::interBold); }

juce::Typeface::Ptr EmbeddedFonts::getInterItalic() { return sharedFace (Face::interItalic); }

juce::Typeface::Ptr EmbeddedFonts::getDigitalClock() { return sharedFace (Face::digitalClock); }

int EmbeddedFonts::getNumSharedFaces()
{
    auto& shared = sharedFaces();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return (int)std::count_if (shared.faces.begin(), shared.faces.end(),
                               [] (const juce::Typeface::Ptr& face) { return face != nullptr; });
}

void EmbeddedFonts::releaseShared()
{
    // JUCE's typeface and glyph caches hold our faces; they are used while painting, so only the
    // message thread empties them.
    if (juce::MessageManager::existsAndIsCurrentThread())
        juce::Typeface::clearTypefaceCache();
    // JUCE also keeps the last 128 texts laid out by each Graphics text call, fonts and all, with
    // no way to empty it: a face held there stays shared rather than be made a second time.
    std::array<juce::Typeface::Ptr, 4> gone;
    {
        auto& shared = sharedFaces();
        const std::lock_guard<std::mutex> guard (shared.lock);
        for (std::size_t i = 0; i < gone.size(); ++i)
            if (shared.faces[i] != nullptr && shared.faces[i]->getReferenceCount() == 1)
                gone[i] = std::move (shared.faces[i]);
    }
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
