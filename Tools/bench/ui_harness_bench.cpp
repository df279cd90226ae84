#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_UI

#include <vector>

#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"

// How window benchmarks time a tick with its repaint: the headless window's root records what
// the tick asks to repaint, and paintDirtyRegions draws just that at the window's scale. Here
// a 980 x 637 page of 48 level meters, four of which move per tick.
namespace
{

struct Meter : juce::Component
{
    float level = 0.0f;
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff161616));
        const auto lit = getLocalBounds().toFloat().withTrimmedTop ((1.0f - level) * (float)getHeight());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe03030), 0.0f, 0.0f, juce::Colour (0xff30e060), 0.0f,
                                                 (float)getHeight(), false));
        g.fillRect (lit);
    }
};

struct MeterPage : juce::Component
{
    std::vector<std::unique_ptr<Meter>> meters;
    MeterPage()
    {
        setSize (980, 637);
        for (int i = 0; i < 48; ++i)
        {
            auto& m = *meters.emplace_back (std::make_unique<Meter>());
            addAndMakeVisible (m);
            m.setBounds (10 + (i % 24) * 40, 40 + (i / 24) * 300, 20, 260);
        }
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2b2b2b)); }
};

void BM_UiHarnessTickWithRepaint (benchmark::State& state)
{
    Korvel::Testing::HeadlessGui gui;
    MeterPage page;
    Korvel::Testing::HeadlessWindow window (page, (float)state.range (0) / 100.0f);
    window.paintDirtyRegions();
    int tick = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto& m = *page.meters[(size_t)((tick * 4 + k) % 48)];
            m.level = (float)((tick + k) % 10) / 10.0f;
            m.repaint();
        }
        ++tick;
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
}
BENCHMARK (BM_UiHarnessTickWithRepaint)->Arg (75)->Arg (100)->Arg (125)->Unit (benchmark::kMicrosecond);

} // namespace

#endif
