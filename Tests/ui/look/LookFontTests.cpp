// The embedded faces: one typeface each, let go when nothing else holds them, the panel look's
// choice by style, the text-button font rule, and the characters the tuner readouts show.

#include <gtest/gtest.h>

#include "RecordingContext.h"
#include "support/ui/HeadlessGui.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

using Korvel::EmbeddedFonts;

namespace
{
class LookFonts : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
};
} // namespace

TEST_F (LookFonts, EachFaceIsOneSharedTypefaceOfItsOwn)
{
    const std::pair<juce::Typeface::Ptr (*)(), const char*> faces[] = {
        { &EmbeddedFonts::getInterRegular, "Regular" },
        { &EmbeddedFonts::getInterBold, "Bold" },
        { &EmbeddedFonts::getInterItalic, "Italic" },
        { &EmbeddedFonts::getDigitalClock, "Regular" },
    };
    for (const auto& [get, style] : faces)
    {
        const auto face = get();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face.get(), get().get());
        EXPECT_EQ (face->getStyle(), juce::String (style)) << face->getName();
    }
    EXPECT_EQ (EmbeddedFonts::getInterBold()->getName(), "Inter");
    EXPECT_EQ (EmbeddedFonts::getDigitalClock()->getName(), "DSEG7 Classic");
    // The main look draws JUCE's default sans-serif text in Inter Regular.
    EXPECT_EQ (Korvel::KorvelLookAndFeel::getInstance().getTypefaceForFont (juce::Font (12.0f)),
               EmbeddedFonts::getInterRegular());
}

// Letting the faces go: one still held elsewhere (a font, or JUCE's cache of laid-out texts,
// emptied only when JUCE's GUI shuts down) stays the shared one, never made twice; one held by
// nothing else goes, and the next use makes it again from the same bytes, drawing the same
// outlines. The digital face is drawn here only glyph by glyph, never through that cache.
TEST_F (LookFonts, AFaceGoesWhenNothingElseHoldsItAndComesBackTheSame)
{
    const auto outline = [] (const juce::Typeface::Ptr& face)
    {
        juce::Image image (juce::Image::ARGB, 160, 40, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (EmbeddedFonts::font (face, 24.0f), "-440.0 Hz", 2.0f, 30.0f);
            glyphs.draw (g);
        }
        juce::MemoryOutputStream pixels;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            pixels.write (data.getLinePointer (y), (size_t)(data.width * data.pixelStride));
        return pixels.getMemoryBlock();
    };
    auto held = EmbeddedFonts::getDigitalClock();
    const auto drawn = outline (held);
    EmbeddedFonts::releaseShared();
    EXPECT_EQ (EmbeddedFonts::getDigitalClock(), held) << "held elsewhere, made again";
    const int shared = EmbeddedFonts::getNumSharedFaces();

    held = nullptr;
    EmbeddedFonts::releaseShared();
    EXPECT_EQ (EmbeddedFonts::getNumSharedFaces(), shared - 1);
    EXPECT_EQ (outline (EmbeddedFonts::getDigitalClock()), drawn);
    EXPECT_EQ (EmbeddedFonts::getNumSharedFaces(), shared);
}

TEST_F (LookFonts, PanelLookPicksTheFaceByStyleWords)
{
    auto& panel = Korvel::PanelComponentsLookAndFeel::getInstance();
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const std::pair<const char*, juce::Typeface::Ptr> cases[] = {
        { "Bold", EmbeddedFonts::getInterBold() },        { "bold", EmbeddedFonts::getInterBold() },
        { "Bold Italic", EmbeddedFonts::getInterBold() }, { "Italic", EmbeddedFonts::getInterItalic() },
        { "Oblique", EmbeddedFonts::getInterItalic() },   { "Regular", EmbeddedFonts::getInterRegular() },
        { "Boldish", EmbeddedFonts::getInterRegular() },  { "", EmbeddedFonts::getInterRegular() },
    };
    for (const auto& [style, face] : cases)
        EXPECT_EQ (panel.getTypefaceForFont (juce::Font (sans, style, 14.0f)), face) << style;
    // Another family is the base look's business.
    const juce::Font serif (juce::Font::getDefaultSerifFontName(), "Bold", 14.0f);
    EXPECT_NE (panel.getTypefaceForFont (serif), EmbeddedFonts::getInterBold());
}

TEST_F (LookFonts, PanelTextButtonFontFollowsTheProportionProperty)
{
    auto& panel = Korvel::PanelComponentsLookAndFeel::getInstance();
    struct Case
    {
        int height;
        juce::var proportion;
        float expected;
    };
    const Case cases[] = {
        { 30, {}, 14.0f },
        { 20, {}, 12.0f },
        { 30, juce::var (0.622), 0.622f * 30.0f * 0.6f },
        { 60, juce::var (1.5), 54.0f }, // no upper limit
        { 30, juce::var (1), 14.0f },   // an integer does not count
        { 30, juce::var ("0.5"), 14.0f },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("b");
        if (! c.proportion.isVoid())
            button.getProperties().set ("TextButtonFontProportion", c.proportion);
        const auto font = panel.getTextButtonFont (button, c.height);
        EXPECT_NEAR (font.getHeight(), c.expected, 1e-4f) << c.height << " " << c.proportion.toString();
        EXPECT_EQ (font.getTypefacePtr(), EmbeddedFonts::getInterBold());
    }
}

TEST_F (LookFonts, TheFacesCoverWhatTheReadoutsShow)
{
    const juce::String notes = "ABCDEFG", digits = "0123456789";
    const auto digital = EmbeddedFonts::getDigitalClock();
    EXPECT_TRUE (EmbeddedFonts::covers (digital, notes));
    EXPECT_TRUE (EmbeddedFonts::covers (digital, digits));
    EXPECT_TRUE (EmbeddedFonts::covers (digital, "Error"));
    EXPECT_TRUE (EmbeddedFonts::covers (digital, "-."));
    // The digital face has no sharp: the readouts take it from Inter Bold.
    EXPECT_FALSE (EmbeddedFonts::covers (digital, "#"));
    for (auto face :
         { EmbeddedFonts::getInterRegular(), EmbeddedFonts::getInterBold(), EmbeddedFonts::getInterItalic() })
        EXPECT_TRUE (EmbeddedFonts::covers (face, notes + digits + "#Error")) << face->getStyle();
}

TEST_F (LookFonts, AReadoutDrawsItsSharpInInterBoldAtTheSameHeight)
{
    RecordingContext context ({ 0, 0, 200, 60 });
    {
        juce::Graphics g (context);
        EmbeddedFonts::drawDigitalText (g, "C#4", { 0.0f, 0.0f, 200.0f, 60.0f }, 40.0f, juce::Justification::centred);
    }
    const auto glyphs = context.glyphs();
    ASSERT_EQ (glyphs.size(), 3u);
    EXPECT_EQ (glyphs[0]->font.getTypefacePtr(), EmbeddedFonts::getDigitalClock());
    EXPECT_EQ (glyphs[1]->font.getTypefacePtr(), EmbeddedFonts::getInterBold());
    EXPECT_EQ (glyphs[2]->font.getTypefacePtr(), EmbeddedFonts::getDigitalClock());
    for (const auto* g : glyphs)
        EXPECT_FLOAT_EQ (g->font.getHeight(), 40.0f);
    // Left to right without overlap, and centred as one run.
    EXPECT_LT (glyphs[0]->path.getBounds().getRight(), glyphs[1]->path.getBounds().getX() + 1.0f);
    EXPECT_LT (glyphs[1]->path.getBounds().getRight(), glyphs[2]->path.getBounds().getX() + 1.0f);
    EXPECT_NEAR (context.textBounds().getCentreX(), 100.0f, 4.0f);
    // Nothing to draw is nothing drawn.
    RecordingContext empty ({ 0, 0, 10, 10 });
    juce::Graphics g (empty);
    EmbeddedFonts::drawDigitalText (g, "", { 0.0f, 0.0f, 10.0f, 10.0f }, 8.0f, juce::Justification::centred);
    EXPECT_TRUE (empty.fills.empty());
}

TEST_F (LookFonts, BytesThatAreNoFontGiveTheDefaultFaceWhichStillDraws)
{
    const char junk[] = "this is no font file at all";
    const juce::MemoryBlock truncated (EmbeddedFonts::data (EmbeddedFonts::Face::interBold).bytes, 64);
    for (const auto& [bytes, size] : { std::pair<const void*, size_t> { junk, sizeof (junk) },
                                       { truncated.getData(), truncated.getSize() },
                                       { nullptr, 0 } })
    {
        const auto face = EmbeddedFonts::typefaceFrom (bytes, size);
        ASSERT_NE (face, nullptr);
        EXPECT_FALSE (face->getName().isEmpty());
        RecordingContext context ({ 0, 0, 100, 30 });
        juce::Graphics g (context);
        g.setFont (EmbeddedFonts::font (face, 14.0f));
        g.drawText ("A#4", 0, 0, 100, 30, juce::Justification::centred);
    }
}
