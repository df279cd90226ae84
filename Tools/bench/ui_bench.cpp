#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_UI

#include <chrono>
#include <memory>

#include "support/ui/HeadlessGui.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/look/LookGallery.h"

// The looks: the first use of the four embedded faces and a full paint of the look gallery.
// Goals: the faces ready within 50 ms together; a gallery paint at 1.25 within 16 ms.
// Run alone (--benchmark_filter=Looks) for a true first use: other benchmarks build the main look.
namespace
{
using Korvel::EmbeddedFonts;

// JUCE's GUI without a display, as the UI tests have it.
void headlessGui() { static Korvel::Testing::HeadlessGui gui; }

// What a readout and a page ask of a face: its glyphs laid out.
void layOut (const juce::Typeface::Ptr& face)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (EmbeddedFonts::font (face, 24.0f), "ABCDEFG # Error 0123456789", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    benchmark::DoNotOptimize (outline);
}

void BM_LooksTypefacesFirstUse (benchmark::State& state)
{
    headlessGui();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto face : { EmbeddedFonts::getInterRegular(), EmbeddedFonts::getInterBold(),
                           EmbeddedFonts::getInterItalic(), EmbeddedFonts::getDigitalClock() })
            layOut (face);
        state.counters["ms"] =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK (BM_LooksTypefacesFirstUse)->Iterations (1)->Unit (benchmark::kMillisecond);

// The same work from the bytes again, as often as the library likes: what a first use costs
// once JUCE's list of installed fonts exists.
void BM_LooksTypefacesFromData (benchmark::State& state)
{
    headlessGui();
    using Face = EmbeddedFonts::Face;
    for (auto _ : state)
        for (auto face : { Face::interRegular, Face::interBold, Face::interItalic, Face::digitalClock })
            layOut (EmbeddedFonts::makeTypeface (face));
}
BENCHMARK (BM_LooksTypefacesFromData)->Unit (benchmark::kMillisecond);

// Arguments: scale in percent, 0 for the main look (dark), 1 for the panel look.
void BM_LooksGalleryPaint (benchmark::State& state)
{
    headlessGui();
    const float scale = (float)state.range (0) / 100.0f;
    juce::LookAndFeel& look = state.range (1) == 0
                                  ? (juce::LookAndFeel&)Korvel::KorvelLookAndFeel::getInstance()
                                  : (juce::LookAndFeel&)Korvel::PanelComponentsLookAndFeel::getInstance();
    Korvel::Testing::LookGallery gallery (look);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)gallery.getWidth() * scale),
                       juce::roundToInt ((float)gallery.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        gallery.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_LooksGalleryPaint)->ArgsProduct ({ { 75, 100, 125 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
} // namespace

#endif
