#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_UI

#include <chrono>
#include <functional>
#include <memory>

#include "BenchTeardown.h"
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

// JUCE's GUI without a display, as the UI tests have it, for the run: it shuts down after the
// fixtures made with it and before the statics of ours that its shutdown still reaches.
void headlessGui()
{
    [[maybe_unused]] static const auto* const gui = Korvel::Bench::freedAtEnd (new Korvel::Testing::HeadlessGui());
}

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

#if KORVEL_BENCH_WITH_EDITOR

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "amps/tubes/TubeCurveTable.h"
#include "core/io/File.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "framework/juce_ext/WindowCaches.h"
#include "neural_tracer/player/SincResampler.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

// The plug-in window with the pages it holds today. Goals: a window opens (construction to
// its first full paint) within 300 ms, a later window of the process; the message thread
// spends under 2 ms on a tick with its repaint; an idle tick repaints nothing but moving
// meters; a full repaint at 1.25 fits in one 33 ms tick.
namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using Korvel::KorvelProfilerAudioProcessorEditor;

// One processor for every window, as a host keeps it while windows come and go; the build's
// installed data (archive and packs) in place of the installed plug-in's.
struct EditorBench
{
    EditorBench()
    {
        headlessGui();
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (KORVEL_BENCH_INSTALLED_DATA_DIR));
        KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
        seams.setShowing (true);
    }
    Korvel::Testing::SeamRecorder seams;
    KorvelProfilerAudioProcessor processor;

    static EditorBench& get()
    {
        static EditorBench* const bench = Korvel::Bench::freedAtEnd (new EditorBench());
        return *bench;
    }

    // A window as the host opens it, at a scale given in percent.
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> open (int scalePercent)
    {
        (void)processor.setSessionMetadataValue ("GUIScalingFactor", Tavrin::Variant (scalePercent / 100.0));
        return std::unique_ptr<KorvelProfilerAudioProcessorEditor> (
            dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// A run of timed ticks as counters: mean_ms, p99_ms, and (when named) the pixels a tick
// repainted.
void reportTicks (benchmark::State& state, std::vector<double>& ticks, double repaintedPixels = 0.0,
                  const char* pixelsCounter = nullptr)
{
    std::sort (ticks.begin(), ticks.end());
    double sum = 0.0;
    for (double t : ticks)
        sum += t;
    state.counters["mean_ms"] = sum / (double)ticks.size();
    state.counters["p99_ms"] = ticks[std::min (ticks.size() - 1, (size_t)((double)ticks.size() * 0.99))];
    if (pixelsCounter != nullptr)
        state.counters[pixelsCounter] = repaintedPixels / (double)ticks.size();
}

// Argument: scale in percent. "first_ms" is the first window of the process (whichever scale
// ran first); the timed figure is a later window's.
void BM_EditorOpening (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    static double firstMs = -1.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto editor = bench.open ((int)state.range (0));
        Korvel::Testing::HeadlessWindow window (*editor);
        benchmark::DoNotOptimize (window.cachedImage());
        const double ms = millisecondsSince (start);
        if (firstMs < 0.0)
            firstMs = ms;
        state.SetIterationTime (ms / 1000.0);
        bench.processor.editorBeingDeleted (editor.get());
    }
    state.counters["first_ms"] = firstMs;
}
BENCHMARK (BM_EditorOpening)->Arg (75)->Arg (100)->Arg (125)->UseManualTime()->Unit (benchmark::kMillisecond);

// A tick with its repaint; mean and 99th percentile, and the pixels an idle tick repaints.
void BM_EditorTick (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto editor = bench.open ((int)state.range (0));
    Korvel::Testing::HeadlessWindow window (*editor);
    window.cachedImage();
    std::vector<double> ticks;
    double repaintedPixels = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        editor->timerCallback();
        const auto painted = window.paintDirtyRegions();
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
        for (const auto& r : painted)
            repaintedPixels += (double)r.getWidth() * r.getHeight();
    }
    reportTicks (state, ticks, repaintedPixels, "idle_repaint_px");
    bench.processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_EditorTick)->Arg (75)->Arg (100)->Arg (125)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The whole window repainted, as after a theme change or a resize.
void BM_EditorFullRepaint (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto editor = bench.open ((int)state.range (0));
    Korvel::Testing::HeadlessWindow window (*editor);
    window.cachedImage();
    for (auto _ : state)
    {
        editor->repaint();
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
    bench.processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_EditorFullRepaint)->Arg (75)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);

// The process's memory in MB, glibc asked to hand freed pages back first: all that is resident;
// the anonymous part (heap, thread arenas and stacks, private maps), what the process itself holds,
// the rest being program and library pages read from their files, which the system shares and
// takes back under pressure; and what of the heap is handed out and not freed, live objects, the
// rest of the anonymous part being what glibc keeps of freed memory.
struct Memory
{
    double resident = 0.0, anonymous = 0.0, live = 0.0;

    static Memory now()
    {
        ::malloc_trim (0);
        Memory m;
        long pages = 0, residentPages = 0;
        if (FILE* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &residentPages) != 2)
                residentPages = 0;
            std::fclose (f);
        }
        m.resident = (double)residentPages * (double)::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
        if (FILE* f = std::fopen ("/proc/self/smaps_rollup", "r"))
        {
            char line[256];
            long kb = 0;
            while (std::fgets (line, sizeof line, f) != nullptr)
                if (std::sscanf (line, "Anonymous: %ld kB", &kb) == 1)
                    m.anonymous = (double)kb / 1024.0;
            std::fclose (f);
        }
        const auto info = ::mallinfo2();
        m.live = (double)(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
        return m;
    }
};

double residentMb() { return Memory::now().resident; }

// The names of the process's threads, sorted.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        if (std::getline (comm, name))
            names.push_back (name);
    }
    std::sort (names.begin(), names.end());
    return names;
}

// A processor as a host has it: prepared, a few blocks played.
void play (KorvelProfilerAudioProcessor& processor)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
        processor.processBlock (buffer, midi);
}

// Memory of a window over its processor alone (prepared and playing): opened and drawn at 1.0,
// after it has closed, and what stays once the instance has gone. Goals: window_mb within 80,
// left_mb and left_held_mb 0; left_anon_mb and left_live_mb tell what of left_mb the process
// holds and what of that is live objects. tube_tables, kernels and fft_plans count the tables the
// instances share (built with the first, let go with the last), the same after the last instance as at
// the start, and left_threads the threads running then that were not at the start (named on the
// error stream); left_faces (embedded typefaces) and left_library (the pack library) are 0 when
// the last instance took them. Then the cost of an instance: the first of the process (first_ms), one made again
// after the last had gone (again_ms) and one made beside it (beside_ms), and what building every
// tube table again costs alone (tube_tables_ms). Run alone (--benchmark_filter=EditorMemory):
// its instance is the only one. After another benchmark's instance it measures a window whose
// pictures are already held, so it says so instead.
void BM_EditorMemory (benchmark::State& state)
{
    if (Tavrin::juce_ext::WindowCaches::getNumInstances() != 0)
        state.SkipWithError ("another instance holds the window's pictures: run alone "
                             "(--benchmark_filter=EditorMemory)");
    Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                              Tavrin::File (KORVEL_BENCH_INSTALLED_DATA_DIR));
    KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    Korvel::Testing::SeamRecorder seams;
    seams.setShowing (true);
    for (auto _ : state)
    {
        const Memory start = Memory::now();
        const auto threadsAtStart = threadNames();
        const int tablesAtStart = Tavrin::TubeCurves::heldCount(), kernelsAtStart = Tavrin::sharedSincKernelCount();
        const int plansAtStart =
            Tavrin::FFTWRealTransform<float>::sharedPlanSizes() + Tavrin::FFTWRealTransform<double>::sharedPlanSizes();
        double alone = 0.0, opened = 0.0, closed = 0.0, heldMb = 0.0, firstMs = 0.0;
        {
            // JUCE's GUI held as a host's instances hold it: the plug-in's wrappers start it with
            // the first instance and shut it down with the last, and what it caches goes then.
            const Korvel::Testing::HeadlessGui gui;
            const auto made = std::chrono::steady_clock::now();
            KorvelProfilerAudioProcessor processor;
            firstMs = millisecondsSince (made);
            play (processor);
            alone = residentMb();
            {
                std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor (
                    dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
                {
                    Korvel::Testing::HeadlessWindow window (*editor);
                    benchmark::DoNotOptimize (window.cachedImage());
                    opened = residentMb();
                    heldMb = (double)Korvel::KorvelResourceLoader::getHeldBytes() / (1024.0 * 1024.0);
                }
                processor.editorBeingDeleted (editor.get());
            }
            closed = residentMb();
        }
        const Memory left = Memory::now();
        state.counters["processor_mb"] = alone - start.resident;
        state.counters["window_mb"] = opened - alone;
        state.counters["held_mb"] = heldMb;
        state.counters["closed_mb"] = closed - alone;
        state.counters["left_mb"] = left.resident - start.resident;
        state.counters["left_anon_mb"] = left.anonymous - start.anonymous;
        state.counters["left_live_mb"] = left.live - start.live;
        state.counters["left_held_mb"] = (double)Korvel::KorvelResourceLoader::getHeldBytes() / (1024.0 * 1024.0);
        state.counters["tube_tables"] = Tavrin::TubeCurves::heldCount() - tablesAtStart;
        state.counters["kernels"] = Tavrin::sharedSincKernelCount() - kernelsAtStart;
        state.counters["fft_plans"] = Tavrin::FFTWRealTransform<float>::sharedPlanSizes()
                                      + Tavrin::FFTWRealTransform<double>::sharedPlanSizes() - plansAtStart;
        state.counters["first_ms"] = firstMs;
        std::vector<std::string> threadsLeft;
        const auto threadsAfter = threadNames();
        std::set_difference (threadsAfter.begin(), threadsAfter.end(), threadsAtStart.begin(), threadsAtStart.end(),
                             std::back_inserter (threadsLeft));
        state.counters["left_threads"] = (double)threadsLeft.size();
        state.counters["left_faces"] = Korvel::EmbeddedFonts::getNumSharedFaces();
        state.counters["left_library"] = Korvel::KorvelProfilesManager::isShared() ? 1.0 : 0.0;
        for (const auto& name : threadsLeft)
            std::fprintf (stderr, "thread left after the last instance: %s\n", name.c_str());

        {
            const Tavrin::TubeCurves::Lease lease;
            const auto built = std::chrono::steady_clock::now();
            for (int k = 0; k < Tavrin::TubeCurves::count(); ++k)
                benchmark::DoNotOptimize (Tavrin::TubeCurves::get (Tavrin::TubeCurves::nameOf (k)));
            state.counters["tube_tables_ms"] = millisecondsSince (built);
        }
        const Korvel::Testing::HeadlessGui gui;
        auto made = std::chrono::steady_clock::now();
        auto again = std::make_unique<KorvelProfilerAudioProcessor>();
        state.counters["again_ms"] = millisecondsSince (made);
        made = std::chrono::steady_clock::now();
        auto beside = std::make_unique<KorvelProfilerAudioProcessor>();
        state.counters["beside_ms"] = millisecondsSince (made);
    }
}
BENCHMARK (BM_EditorMemory)->Iterations (1)->Unit (benchmark::kMillisecond);

// The theme switched from the settings while the amp page shows: the switch with its repaint,
// then the ticks after it; the longest of them, first to Light and back. Goal: none over 50 ms.
void BM_EditorThemeSwitch (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto editor = bench.open (100);
    Korvel::Testing::HeadlessWindow window (*editor);
    window.cachedImage();
    double longest = 0.0, firstSwitch = -1.0;
    for (auto _ : state)
    {
        for (const char* theme : { "Light", "Dark" })
        {
            const auto start = std::chrono::steady_clock::now();
            (void)bench.processor.setSessionMetadataValue ("GUITheme", Tavrin::Variant (theme));
            window.paintDirtyRegions();
            const double ms = millisecondsSince (start);
            if (firstSwitch < 0.0)
                firstSwitch = ms;
            longest = std::max (longest, ms);
            for (int tick = 0; tick < 5; ++tick)
            {
                const auto tickStart = std::chrono::steady_clock::now();
                editor->timerCallback();
                window.paintDirtyRegions();
                longest = std::max (longest, millisecondsSince (tickStart));
            }
        }
    }
    state.counters["first_switch_ms"] = firstSwitch;
    state.counters["longest_tick_ms"] = longest;
    bench.processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_EditorThemeSwitch)->Iterations (3)->Unit (benchmark::kMillisecond);

// A processor as the offline host makes one, with no window: construction and its first block.
void BM_ProcessorStartupWithoutWindow (benchmark::State& state)
{
    headlessGui();
    for (auto _ : state)
    {
        KorvelProfilerAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (BM_ProcessorStartupWithoutWindow)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

#endif

#endif

#if KORVEL_BENCH_WITH_EDITOR
// The tracer wizard. Goals: no message-thread block over 50 ms while a recording is imported
// or a run trains (the check of a recording runs on a worker: its wall time is reported for
// 3-minute stereo recordings at 44.1, 48 and 96 kHz); the Tracing page's tick with its
// repaint within the window's 2 ms.
#include <juce_audio_formats/juce_audio_formats.h>

#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

namespace
{
const std::string& tracerTone()
{
    static const std::string tone =
        std::string (KORVEL_BENCH_INSTALLED_DATA_DIR) + "/Zelv/Korvel Pell/Audio/TracerTone.wav";
    return tone;
}

// The tone at -10 dBFS on both channels at `rate`, 180 s as the tone is; written once a rate.
std::string stereoRecording (int rate)
{
    static KorvelTest::TemporaryFolder folder ("korvel-tracer-bench");
    const auto path = folder.path ("recording-" + std::to_string (rate) + ".wav").string();
    if (juce::File (path).existsAsFile())
        return path;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (tracerTone()).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> tone (1, (int)reader->lengthInSamples);
    reader->read (&tone, 0, (int)reader->lengthInSamples, 0, true, false);
    const float gain = 0.316f / std::max (1.0e-6f, tone.getMagnitude (0, 0, tone.getNumSamples()));
    const double step = reader->sampleRate / (double)rate;
    const int n = (int)((double)tone.getNumSamples() / step);
    juce::AudioBuffer<float> out (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double at = (double)i * step;
        const int k = std::min ((int)at, tone.getNumSamples() - 2);
        const float f = (float)(at - k);
        const float v = gain * (tone.getSample (0, k) * (1.0f - f) + tone.getSample (0, k + 1) * f);
        out.setSample (0, i, v);
        out.setSample (1, i, v);
    }
    auto stream = juce::File (path).createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (out, 0, n))
        return {};
    return path;
}

// The check of a recording, on the worker that runs it. Argument: the recording's rate.
void BM_TracerImportAnalysis (benchmark::State& state)
{
    const auto recording = stereoRecording ((int)state.range (0));
    for (auto _ : state)
    {
        const auto analysis = Tavrin::NeuralTraceManager::analyseRecording (tracerTone(), recording, 48000);
        if (! analysis.ok)
            state.SkipWithError (analysis.message.c_str());
        benchmark::DoNotOptimize (analysis.headroomDb);
    }
}
BENCHMARK (BM_TracerImportAnalysis)
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// Delivers messages until `done`, ticking the window every 33 ms; the longest single message
// or tick (with its repaint) in milliseconds.
double longestBlockUntil (KorvelProfilerAudioProcessorEditor& editor, Korvel::Testing::HeadlessWindow& window,
                          const std::function<bool()>& done, int timeoutMs, double* longestTick = nullptr,
                          double* longestMessage = nullptr)
{
    double longest = 0.0;
    auto lastTick = std::chrono::steady_clock::now();
    const auto end = lastTick + std::chrono::milliseconds (timeoutMs);
    while (! done() && std::chrono::steady_clock::now() < end)
    {
        auto start = std::chrono::steady_clock::now();
        const bool delivered = juce::dispatchNextMessageOnSystemQueue (true);
        longest = std::max (longest, millisecondsSince (start));
        if (longestMessage != nullptr)
            *longestMessage = std::max (*longestMessage, millisecondsSince (start));
        if (millisecondsSince (lastTick) >= 33.0)
        {
            lastTick = start = std::chrono::steady_clock::now();
            editor.timerCallback();
            window.paintDirtyRegions();
            longest = std::max (longest, millisecondsSince (start));
            if (longestTick != nullptr)
                *longestTick = std::max (*longestTick, millisecondsSince (start));
        }
        else if (! delivered)
        {
            juce::Thread::sleep (1);
        }
    }
    return longest;
}

// A window at 1.0 whose tracer view opens on `page`.
std::unique_ptr<KorvelProfilerAudioProcessorEditor> openOnTracerPage (EditorBench& bench, int page)
{
    bench.processor.editorViewValues[KorvelProfilerAudioProcessor::EditorView::tracerPageIndex] = page;
    auto editor = bench.open (100);
    editor->showTracerView();
    return editor;
}

// An import through the Setup page: the click, the chooser's answer, the check's progress
// alert and its result. Argument: the recording's rate.
void BM_TracerImportLongestBlock (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    const auto recording = stereoRecording ((int)state.range (0));
    bench.processor.getNeuralTraceManager().resetTrace();
    bench.processor.getNeuralTraceManager().referenceAudioFile = tracerTone();
    auto editor = openOnTracerPage (bench, 1);
    Korvel::Testing::HeadlessWindow window (*editor);
    auto& tracer = editor->getTracerView();
    auto* setup = dynamic_cast<Korvel::NeuralTracerPageSetupComponent*> (tracer.pages[1]);
    double longest = 0.0;
    for (auto _ : state)
    {
        bench.processor.getNeuralTraceManager().setTrainedModel (nullptr);
        bench.seams.answerFileChooserWith ({ juce::File (recording) });
        const auto start = std::chrono::steady_clock::now();
        setup->onImportClicked();
        longest = std::max (longest, millisecondsSince (start));
        // the chooser answers later; the check starts then and ends with its result applied
        bool started = false;
        longest = std::max (longest, longestBlockUntil (
                                         *editor, window,
                                         [setup, &started]
                                         {
                                             started = started || setup->importRunning;
                                             return started && ! setup->importRunning;
                                         },
                                         60000));
        Korvel::Testing::pumpPendingMessages();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["accepted"] = bench.processor.getNeuralTraceManager().levelsOk ? 1.0 : 0.0;
    tracer.setVisible (false);
    bench.processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_TracerImportLongestBlock)
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// A short local run (the smallest network, three epochs) followed by the Tracing page.
void BM_TracerRunLongestBlock (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto& manager = bench.processor.getNeuralTraceManager();
    manager.resetTrace();
    manager.referenceAudioFile = tracerTone();
    manager.sampleRate = 48000;
    (void)manager.takeAnalysis (stereoRecording (48000), Tavrin::NeuralTraceManager::analyseRecording (
                                                             tracerTone(), stereoRecording (48000), 48000));
    manager.trainingBackend = Tavrin::TrainingBackend::CPU;
    manager.predefinedConfigIndex = 0;
    manager.trainingOverrides = { { "override_stopping_criteria",
                                    { { "minimum_epochs", 3 }, { "maximum_epochs", 3 } } } };
    auto editor = openOnTracerPage (bench, 2);
    Korvel::Testing::HeadlessWindow window (*editor);
    double longest = 0.0;
    for (auto _ : state)
    {
        if (const auto error = manager.startTraining(); ! error.empty())
            state.SkipWithError (error.c_str());
        longest =
            std::max (longest, longestBlockUntil (
                                   *editor, window,
                                   [&manager] { return ! manager.trainingWrapper.getState().inProgress; }, 600000));
        state.counters["finished"] = manager.trainingWrapper.getState().succeeded ? 1.0 : 0.0;
    }
    state.counters["longest_block_ms"] = longest;
    manager.trainingOverrides = nullptr;
    editor->getTracerView().setVisible (false);
    bench.processor.editorBeingDeleted (editor.get());
    manager.resetTrace();
}
BENCHMARK (BM_TracerRunLongestBlock)->Iterations (1)->Unit (benchmark::kMillisecond);

// The window's tick while the Tracing page follows a run whose progress moves, with its repaint.
void BM_TracerTracingTick (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto& manager = bench.processor.getNeuralTraceManager();
    manager.resetTrace();
    manager.levelsOk = true;
    auto editor = openOnTracerPage (bench, 2);
    Korvel::Testing::HeadlessWindow window (*editor);
    auto& training = manager.trainingWrapper.getTrainingState();
    (void)training.begin (Tavrin::TrainingBackend::CPU, "Local Tracing in progress...");
    window.cachedImage();
    std::vector<double> ticks;
    int tick = 0;
    for (auto _ : state)
    {
        training.setProgress ((double)(++tick % 100) / 100.0);
        const auto start = std::chrono::steady_clock::now();
        editor->timerCallback();
        window.paintDirtyRegions();
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }
    reportTicks (state, ticks);
    state.counters["tracer_ticks"] = (double)editor->getTracerView().getTickCount();
    training.endRun ("done", false);
    editor->getTracerView().setVisible (false);
    bench.processor.editorBeingDeleted (editor.get());
    manager.resetTrace();
}
BENCHMARK (BM_TracerTracingTick)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

#include "core/io/File.h"
#include "library/KorvelResourceLoader.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/IconStripSlider.h"

// The film-strip widgets: a 129-frame amp knob's paint, a page of 30 of them repainted whole,
// and the rating column's stars (100 rows, each recoloured on and off as it paints). The window
// scales by resizing its children, so at 1.25 a 64-unit knob is 80 pixels, painted untransformed.
// Goal: the 30 knobs repaint within the editor's 2 ms tick at 1.25.
namespace
{
// JUCE's GUI without a display and the build's archive in place of the installed one.
void widgetBench()
{
    headlessGui();
    static const bool located = []
    {
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (KORVEL_BENCH_INSTALLED_DATA_DIR));
        return true;
    }();
    juce::ignoreUnused (located);
}

void paintWhole (juce::Component& component, juce::Image& target)
{
    juce::Graphics g (target);
    component.paintEntireComponent (g, false);
}

juce::Image canvasFor (const juce::Component& component)
{
    return juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
}

int scaled (int units, const benchmark::State& state)
{
    return juce::roundToInt ((float)units * (float)state.range (0) / 100.0f);
}

// Arguments: scale in percent, then 0 when the value rests (a repaint of what did not change),
// 1 when it moves to another frame before every paint (as under automation), 2 when no frame
// has been drawn at that size before (the first paint after the window opens or is scaled).
// The rescaled frames are kept per strip and size, so 0 and 1 draw kept frames, 2 resamples.
void BM_WidgetsKnobPaint (benchmark::State& state)
{
    widgetBench();
    Korvel::FilmStripKnob knob (Korvel::KorvelResourceLoader::getImage ("KnobAmpGainV2.png"), 129, false, "Gain");
    knob.setSize (scaled (64, state), scaled (64, state));
    auto canvas = canvasFor (knob);
    const bool moving = state.range (1) != 0, cold = state.range (1) == 2;
    double value = 0.5;
    for (auto _ : state)
    {
        if (moving)
            value = value >= 1.0 ? 0.0 : value + 1.0 / 129.0;
        if (cold)
            Korvel::RescaledFrameCache::getInstance()->clear();
        knob.setValue (value, juce::dontSendNotification);
        paintWhole (knob, canvas);
    }
}
BENCHMARK (BM_WidgetsKnobPaint)->ArgsProduct ({ { 100, 125 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);

// Thirty knobs in rows of six, 81 units apart as on the amp row. Arguments as above.
void BM_WidgetsKnobPagePaint (benchmark::State& state)
{
    widgetBench();
    const auto strip = Korvel::KorvelResourceLoader::getImage ("KnobAmpGainV2.png");
    juce::Component page;
    page.setSize (scaled (6 * 81, state), scaled (5 * 81, state));
    std::vector<std::unique_ptr<Korvel::FilmStripKnob>> knobs;
    for (int i = 0; i < 30; ++i)
    {
        knobs.push_back (std::make_unique<Korvel::FilmStripKnob> (strip, 129, false, "knob"));
        knobs.back()->setBounds (scaled ((i % 6) * 81, state), scaled ((i / 6) * 81, state), scaled (64, state),
                                 scaled (64, state));
        knobs.back()->setValue ((double)i / 29.0, juce::dontSendNotification);
        page.addAndMakeVisible (*knobs.back());
    }
    auto canvas = canvasFor (page);
    const bool moving = state.range (1) != 0, cold = state.range (1) == 2;
    int step = 0;
    for (auto _ : state)
    {
        if (cold)
            Korvel::RescaledFrameCache::getInstance()->clear();
        if (moving)
        {
            ++step;
            for (int i = 0; i < 30; ++i)
                knobs[(size_t)i]->setValue ((double)((i * 4 + step) % 129) / 129.0, juce::dontSendNotification);
        }
        paintWhole (page, canvas);
    }
}
BENCHMARK (BM_WidgetsKnobPagePaint)->ArgsProduct ({ { 100, 125 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);

// The preset table's rating column: 100 rows of five stars at 1.0. Argument: 1 when the lit
// and unlit stars take their colours (each row recolours its star twice a paint), 0 when both
// keep the icon's black: the paint without the recolouring.
void BM_WidgetsStarColumnPaint (benchmark::State& state)
{
    widgetBench();
    const auto star = Korvel::KorvelResourceLoader::getDrawable ("IconStar.svg");
    juce::Component column;
    column.setSize (140, 100 * 20);
    std::vector<std::unique_ptr<Korvel::IconStripSlider>> rows;
    for (int i = 0; i < 100; ++i)
    {
        rows.push_back (
            std::make_unique<Korvel::IconStripSlider> (star.get(), 5, juce::Colours::black, juce::Colours::black));
        auto& stars = *rows.back();
        stars.setBounds (0, i * 20, 140, 20);
        if (state.range (0) != 0)
        {
            stars.setColour (Korvel::IconStripSlider::onColourId, juce::Colours::white);
            stars.setColour (Korvel::IconStripSlider::offColourId, juce::Colours::white.withAlpha ((juce::uint8)0x33));
        }
        stars.setValue ((double)(i % 6), juce::dontSendNotification);
        column.addAndMakeVisible (stars);
    }
    auto canvas = canvasFor (column);
    for (auto _ : state)
        paintWhole (column, canvas);
}
BENCHMARK (BM_WidgetsStarColumnPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_EDITOR

// ---- Widget kit: resampled images and meters ----------------------------------------------
// The resampler in destination megapixels per second beside JUCE's Image::rescaled (high
// quality) for the avatar's sizes; a cache hit (goal: under 1 µs); a level meter's tick with
// its repaint (goal: a moving meter repaints only its band, a steady one nothing).

#include <random>

#include "ui/editor/widgets/CachedResampledImage.h"
#include "ui/editor/widgets/LanczosResizer.h"
#include "ui/editor/widgets/VectorVerticalMeter.h"

namespace
{
juce::Image::PixelFormat formatWith (int channels)
{
    return channels == 1 ? juce::Image::SingleChannel : (channels == 3 ? juce::Image::RGB : juce::Image::ARGB);
}

juce::Image noisePicture (int side, int channels)
{
    std::mt19937 random (1);
    juce::Image image (formatWith (channels), side, side, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * channels; ++x)
            pixels.getLinePointer (y)[x] = (uint8_t)(random() & 0xFF);
    return image;
}

void megapixels (benchmark::State& state, int width, int height)
{
    state.counters["MPix/s"] =
        benchmark::Counter ((double)width * height * (double)state.iterations() / 1.0e6, benchmark::Counter::kIsRate);
}

// Arguments: source side, destination side, channels.
void BM_WidgetsLanczosResize (benchmark::State& state)
{
    const int sw = (int)state.range (0), w = (int)state.range (1), c = (int)state.range (2);
    std::mt19937 random (1);
    std::vector<uint8_t> source ((size_t)(sw * sw * c)), out ((size_t)(w * w * c));
    for (auto& b : source)
        b = (uint8_t)(random() & 0xFF);
    for (auto _ : state)
    {
        Korvel::LanczosResizer().resize (source.data(), sw, sw, out.data(), w, w, c);
        benchmark::DoNotOptimize (out.data());
    }
    megapixels (state, w, w);
}

// The same through the cache on a miss: packing, resize, copy into a new image.
void BM_WidgetsCachedResampleMiss (benchmark::State& state)
{
    const int sw = (int)state.range (0), w = (int)state.range (1), c = (int)state.range (2);
    const auto picture = noisePicture (sw, c);
    for (auto _ : state)
        benchmark::DoNotOptimize (
            Korvel::CachedResampledImage::create (picture)->getResampled (picture.getBounds(), w, w));
    megapixels (state, w, w);
}

void BM_WidgetsJuceRescaled (benchmark::State& state)
{
    headlessGui();
    const int sw = (int)state.range (0), w = (int)state.range (1), c = (int)state.range (2);
    const auto picture = noisePicture (sw, c);
    for (auto _ : state)
        benchmark::DoNotOptimize (picture.rescaled (w, w, juce::Graphics::highResamplingQuality));
    megapixels (state, w, w);
}

void resizeCases (benchmark::internal::Benchmark* b)
{
    for (const auto& [from, to] :
         { std::pair { 440, 220 }, std::pair { 512, 220 }, std::pair { 64, 220 }, std::pair { 300, 200 } })
        for (int channels : { 1, 3, 4 })
            b->Args ({ from, to, channels });
    b->Unit (benchmark::kMicrosecond);
}
BENCHMARK (BM_WidgetsLanczosResize)->Apply (resizeCases);
BENCHMARK (BM_WidgetsCachedResampleMiss)
    ->Args ({ 440, 220, 4 })
    ->Args ({ 512, 220, 4 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WidgetsJuceRescaled)->Apply (resizeCases);

// An avatar painter asking again for the size it has.
void BM_WidgetsCachedResampleHit (benchmark::State& state)
{
    const auto picture = noisePicture (440, 4);
    auto images = Korvel::CachedResampledImage::create (picture);
    images->getResampled (picture.getBounds(), 220, 220);
    for (auto _ : state)
        benchmark::DoNotOptimize (images->getResampled (picture.getBounds(), 220, 220));
}
BENCHMARK (BM_WidgetsCachedResampleHit)->Unit (benchmark::kNanosecond);

// A footer-sized level meter ticked with its repaint. Argument: 1 moving a step each tick
// (0.5 and 0.75 in turn), 0 steady. Pixels repainted per tick beside the meter's own.
void BM_WidgetsMeterTick (benchmark::State& state)
{
    headlessGui();
    Korvel::VectorVerticalMeter meter (juce::Colours::white, juce::Colour (0xff121212), "Level");
    meter.setSize (12, 96);
    Korvel::Testing::HeadlessWindow window (meter);
    window.cachedImage();
    const bool moving = state.range (0) != 0;
    double repainted = 0.0;
    int tick = 0;
    for (auto _ : state)
    {
        meter.setValue (moving && (++tick % 2) != 0 ? 0.75f : 0.5f);
        for (const auto& r : window.paintDirtyRegions())
            repainted += (double)r.getWidth() * r.getHeight();
    }
    state.counters["repaint_px"] = repainted / (double)state.iterations();
    state.counters["meter_px"] = 12.0 * 96.0;
}
BENCHMARK (BM_WidgetsMeterTick)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

#include "ui/pages/amp/FooterComponent.h"
#include "ui/pages/amp/TunerComponent.h"

// The footer and the tuner page: the footer's tick with its repaint while all four meters move
// and while idle, the tuner page's tick, and the tuner page's full paint at 1.25. Goals: each
// tick within the editor's 2 ms with its repaint; moving meters repaint only their bands, an
// idle footer nothing; a full paint within one 33 ms tick.
namespace
{
void setLevels (KorvelProfilerAudioProcessor& processor, float level)
{
    for (int i = 0; i < 4; ++i)
        const_cast<Korvel::LevelMeter&> (processor.getMeter (i)).setValue (level);
}

// Argument: 1 while the meters move, 0 idle.
void BM_FooterTick (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    Korvel::FooterComponent footer (bench.processor, "Footer");
    footer.setSize (987, 104);
    Korvel::Testing::HeadlessWindow window (footer);
    setLevels (bench.processor, 0.2f);
    footer.onSlowTimerTick();
    window.cachedImage();
    const bool moving = state.range (0) != 0;
    double repainted = 0.0;
    int tick = 0;
    for (auto _ : state)
    {
        if (moving)
            setLevels (bench.processor, (++tick % 2) != 0 ? 0.6f : 0.2f);
        footer.onSlowTimerTick();
        for (const auto& r : window.paintDirtyRegions())
            repainted += (double)r.getWidth() * r.getHeight();
    }
    state.counters["repaint_px"] = repainted / (double)state.iterations();
    state.counters["footer_px"] = 987.0 * 104.0;
    setLevels (bench.processor, 0.0f);
}
BENCHMARK (BM_FooterTick)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

void BM_TunerPageTick (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    Korvel::TunerComponent page (bench.processor);
    page.setSize (980, 637);
    Korvel::Testing::HeadlessWindow window (page);
    window.cachedImage();
    double repainted = 0.0;
    for (auto _ : state)
    {
        page.onSlowTimerTick();
        for (const auto& r : window.paintDirtyRegions())
            repainted += (double)r.getWidth() * r.getHeight();
    }
    state.counters["repaint_px"] = repainted / (double)state.iterations();
}
BENCHMARK (BM_TunerPageTick)->Unit (benchmark::kMicrosecond);

void BM_TunerPageFullPaint (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    Korvel::TunerComponent page (bench.processor);
    page.setSize (1225, 796);
    Korvel::Testing::HeadlessWindow window (page);
    window.cachedImage();
    for (auto _ : state)
    {
        page.repaint();
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
}
BENCHMARK (BM_TunerPageFullPaint)->Unit (benchmark::kMillisecond);
} // namespace

#endif

//==============================================================================
// The stomps page in the window's viewport: fourteen faces, about sixty controls. Goals: a
// tick with its repaint within the window's 2 ms, idle or with every control's parameter
// moving; an idle tick repaints nothing; a full paint at 1.25 and a scroll step each within
// one 33 ms tick.
#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

namespace
{
struct StompsBench
{
    explicit StompsBench (int scalePercent, Korvel::EditorSection section = Korvel::stompsSection)
        : bench (EditorBench::get())
        , editor (bench.open (scalePercent))
    {
        editor->showPresetBrowser (false);
        editor->showTraceBrowser (false, 0);
        editor->showSection (section);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*editor);
        window->cachedImage();
    }
    ~StompsBench()
    {
        window.reset();
        bench.processor.editorBeingDeleted (editor.get());
    }

    // Every parameter a stomp face shows, as host automation moves it.
    void moveEveryControl (int step)
    {
        auto& parameters = bench.processor.getParameters();
        for (const auto& [first, last] :
             { std::pair (11, 29), std::pair (114, 132), std::pair (145, 155), std::pair (162, 179) })
            for (int i = first; i <= last; ++i)
                parameters[i]->setValue ((float)((step + i) % 10) / 9.0f);
    }

    EditorBench& bench;
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

// Arguments: scale in percent; 0 idle, 1 every control moving. mean_ms and p99_ms of a tick
// with its repaint, repaint_px the pixels a tick repaints.
// Timed window ticks with their repaints on the shown section; move (when given) changes
// the parameters before each tick, untimed.
void timePageTicks (benchmark::State& state, StompsBench& page, const std::function<void (int)>& move)
{
    std::vector<double> ticks;
    double repaintedPixels = 0.0;
    int step = 0;
    page.editor->timerCallback();
    page.window->paintDirtyRegions();
    for (auto _ : state)
    {
        if (move)
            move (++step);
        const auto start = std::chrono::steady_clock::now();
        page.editor->timerCallback();
        const auto painted = page.window->paintDirtyRegions();
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
        for (const auto& r : painted)
            repaintedPixels += (double)r.getWidth() * r.getHeight();
    }
    reportTicks (state, ticks, repaintedPixels, "repaint_px");
}

void BM_StompsTick (benchmark::State& state)
{
    StompsBench stomps ((int)state.range (0));
    std::function<void (int)> move;
    if (state.range (1) != 0)
        move = [&] (int step) { stomps.moveEveryControl (step); };
    timePageTicks (state, stomps, move);
}
BENCHMARK (BM_StompsTick)->ArgsProduct ({ { 100, 125 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMicrosecond);

// The whole board in view repainted, as after a resize.
void BM_StompsFullPaint (benchmark::State& state)
{
    StompsBench stomps ((int)state.range (0));
    for (auto _ : state)
    {
        stomps.editor->getStompsPage().repaint();
        benchmark::DoNotOptimize (stomps.window->paintDirtyRegions());
    }
}
BENCHMARK (BM_StompsFullPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);

// One wheel notch's worth of scrolling of the shown board, down and up, with its repaint.
void timeScrollSteps (benchmark::State& state, StompsBench& page, juce::Component& board)
{
    auto& viewport = page.editor->getPageViewport();
    int direction = 1;
    for (auto _ : state)
    {
        const int y = viewport.getViewPositionY();
        const int limit = board.getHeight() - viewport.getViewHeight();
        if (y + 40 * direction > limit || y + 40 * direction < 0)
            direction = -direction;
        viewport.setViewPosition (0, y + 40 * direction);
        benchmark::DoNotOptimize (page.window->paintDirtyRegions());
    }
}

void BM_StompsScrollStep (benchmark::State& state)
{
    StompsBench stomps ((int)state.range (0));
    timeScrollSteps (state, stomps, stomps.editor->getStompsPage());
}
BENCHMARK (BM_StompsScrollStep)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
} // namespace

// ---- Effects and post-EQ pages ------------------------------------------------------------
// Goals: each page's tick within the editor's 2 ms with its repaint, and an idle page
// repaints nothing; hovering the post-EQ status button repaints only the button; a scroll
// step of the effects board and either page's full paint within one 33 ms tick.
namespace
{
constexpr Korvel::EditorSection effectsSection = Korvel::effectsSection, postEqSection = Korvel::eqSection;

// Every parameter an effect face or the post equaliser shows, as host automation moves it.
void moveParameters (KorvelProfilerAudioProcessor& processor, int first, int last, int step)
{
    auto& parameters = processor.getParameters();
    for (int i = first; i <= last; ++i)
        parameters[i]->setValue ((float)((step + i) % 10) / 9.0f);
}

// Arguments: scale in percent; 0 idle, 1 every control moving.
void BM_EffectsTick (benchmark::State& state)
{
    StompsBench effects ((int)state.range (0), effectsSection);
    std::function<void (int)> move;
    if (state.range (1) != 0)
        move = [&] (int step)
        {
            // Leaves 78 (sync) and 150 (spill-over) alone: 75 to 77, 79 to 149, 151 to 161.
            moveParameters (effects.bench.processor, 75, 77, step);
            moveParameters (effects.bench.processor, 79, 149, step);
            moveParameters (effects.bench.processor, 151, 161, step);
        };
    timePageTicks (state, effects, move);
}
BENCHMARK (BM_EffectsTick)->ArgsProduct ({ { 100, 125 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMicrosecond);

// Arguments: scale in percent; 0 idle, 1 the knobs moving, 2 the status flipping too.
void BM_PostEqTick (benchmark::State& state)
{
    StompsBench postEq ((int)state.range (0), postEqSection);
    const auto mode = state.range (1);
    std::function<void (int)> move;
    if (mode != 0)
        move = [&, mode] (int step)
        {
            moveParameters (postEq.bench.processor, 62, 74, step);
            if (mode == 2)
                postEq.bench.processor.getParameters()[9]->setValue ((float)(step % 2));
        };
    timePageTicks (state, postEq, move);
    postEq.bench.processor.getParameters()[9]->setValue (1.0f);
}
BENCHMARK (BM_PostEqTick)->ArgsProduct ({ { 100, 125 }, { 0, 1, 2 } })->UseManualTime()->Unit (benchmark::kMicrosecond);

// The pointer entering and leaving the status button, with the repaint; hover_px is what
// one move repaints.
void BM_PostEqHover (benchmark::State& state)
{
    StompsBench postEq ((int)state.range (0), postEqSection);
    auto& button = postEq.editor->getPostEqPage().getStatusButton();
    const auto centre = postEq.window->root().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
    double pixels = 0.0;
    bool inside = false;
    for (auto _ : state)
    {
        inside = ! inside;
        postEq.window->move (inside ? centre : centre.translated (0.0f, 120.0f));
        for (const auto& r : postEq.window->paintDirtyRegions())
            pixels += (double)r.getWidth() * r.getHeight();
    }
    state.counters["hover_px"] = pixels / (double)state.iterations();
    state.counters["button_px"] = (double)button.getWidth() * button.getHeight();
}
BENCHMARK (BM_PostEqHover)->Arg (100)->Arg (125)->Unit (benchmark::kMicrosecond);

// One wheel notch's worth of scrolling of the effects board, down and up, with its repaint.
void BM_EffectsScrollStep (benchmark::State& state)
{
    StompsBench effects ((int)state.range (0), effectsSection);
    timeScrollSteps (state, effects, effects.editor->getEffectsPage());
}
BENCHMARK (BM_EffectsScrollStep)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);

// Either page in view repainted whole. Arguments: scale in percent, then the section.
void BM_EffectsPagesFullPaint (benchmark::State& state)
{
    const auto section = (Korvel::EditorSection)state.range (1);
    StompsBench page ((int)state.range (0), section);
    juce::Component& shown = section == effectsSection ? (juce::Component&)page.editor->getEffectsPage()
                                                       : (juce::Component&)page.editor->getPostEqPage();
    for (auto _ : state)
    {
        shown.repaint();
        benchmark::DoNotOptimize (page.window->paintDirtyRegions());
    }
}
BENCHMARK (BM_EffectsPagesFullPaint)
    ->ArgsProduct ({ { 100, 125 }, { effectsSection, postEqSection } })
    ->Unit (benchmark::kMillisecond);
} // namespace

#endif

//==============================================================================
// The amp page in the window: its tick with the repaint in each amp state, a pad drag step
// on each cabinet view, and a full paint at 1.25 with the 2x background. Goals: a tick or a
// drag step within the window's 2 ms with its repaint; an idle tick repaints nothing; a full
// paint at 1.25 within one 33 ms tick.
#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

namespace
{
struct AmpBench
{
    // state: 0 modelled amp, 1 traced amp with its cabinet, 2 traced amp without one.
    AmpBench (int scalePercent, int state) : bench (EditorBench::get())
    {
        auto& processor = bench.processor;
        if (state == 0)
            (void)processor.setMetadataValue ("AmpType", Tavrin::Variant ("KorvelAmp"));
        else
        {
            Tavrin::Program trace = processor.getNeuralTraceManager().getSchemaProgram();
            trace.setName ("Bench Amp");
            trace.setMetadataValue ("TraceType", Tavrin::Variant (state == 1 ? "Amp + Cab" : "Amp"));
            processor.exportProgramFile (trace, "TracerAmpTrace");
            (void)processor.setMetadataValue ("AmpType", Tavrin::Variant ("TracerAmp"));
        }
        editor = bench.open (scalePercent);
        editor->showPresetBrowser (false);
        editor->showTraceBrowser (false, 0);
        editor->showSection (Korvel::ampSection);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*editor);
        editor->timerCallback();
        window->paintDirtyRegions();
    }
    ~AmpBench()
    {
        window.reset();
        bench.processor.editorBeingDeleted (editor.get());
    }

    EditorBench& bench;
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

// Arguments: amp state; 0 idle, 1 the amp knobs and both cabinets' parameters moving.
void BM_AmpPageTick (benchmark::State& state)
{
    AmpBench amp (100, (int)state.range (0));
    const bool moving = state.range (1) != 0;
    auto& parameters = amp.bench.processor.getParameters();
    std::vector<double> ticks;
    double repaintedPixels = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            ++step;
            for (int i = 30; i <= 61; ++i)
                parameters[i]->setValue ((float)((step + i) % 10) / 9.0f);
        }
        const auto start = std::chrono::steady_clock::now();
        amp.editor->timerCallback();
        const auto painted = amp.window->paintDirtyRegions();
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
        for (const auto& r : painted)
            repaintedPixels += (double)r.getWidth() * r.getHeight();
    }
    reportTicks (state, ticks, repaintedPixels, "repaint_px");
}
BENCHMARK (BM_AmpPageTick)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->UseManualTime()->Unit (benchmark::kMicrosecond);

// One drag event on the microphone pointer with the next tick and its repaint. Argument: 0
// the modelled cabinet, 2 the traced cabinets.
void BM_AmpPadDragStep (benchmark::State& state)
{
    AmpBench amp (100, (int)state.range (0));
    auto& page = amp.editor->getAmpPage();
    juce::Component& view =
        state.range (0) == 0 ? (juce::Component&)page.getModelledCabinet() : (juce::Component&)page.getTracedCabinets();
    juce::Component& pointer = state.range (0) == 0 ? (juce::Component&)page.getModelledCabinet().getPointer()
                                                    : (juce::Component&)*page.getTracedCabinets().cabinet (0).pointer;
    const auto from = amp.window->root().getLocalPoint (&view, pointer.getBoundsInParent().getCentre()).toFloat();
    amp.window->down (from);
    std::vector<double> ticks;
    int step = 0;
    for (auto _ : state)
    {
        const float dx = (float)((++step % 20) - 10);
        const auto start = std::chrono::steady_clock::now();
        amp.window->drag (from + juce::Point<float> (dx, dx * 0.5f));
        amp.editor->timerCallback();
        benchmark::DoNotOptimize (amp.window->paintDirtyRegions());
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }
    amp.window->up (from);
    reportTicks (state, ticks, 0.0, "unused_px");
}
BENCHMARK (BM_AmpPadDragStep)->Arg (0)->Arg (2)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The whole page repainted at 1.25, as after a resize.
void BM_AmpPageFullPaint (benchmark::State& state)
{
    AmpBench amp (125, (int)state.range (0));
    for (auto _ : state)
    {
        amp.editor->getAmpPage().repaint();
        benchmark::DoNotOptimize (amp.window->paintDirtyRegions());
    }
}
BENCHMARK (BM_AmpPageFullPaint)->Arg (0)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

// ---- Preset browser: filters, filter lists, sorts, the all-packs rebuild, scrolling --------
// All-packs rows from generated packs of 100 presets (13 index values and the rating a row).
// Goals: a keystroke's filter pass (applyFilters with its filter-list refill) at 20,000 rows
// within one 33 ms tick; a scroll step with its repaint within 2 ms.

#include <filesystem>
#include <map>
#include <thread>

#include "library/KorvelProfilesManager.h"
#include "support/GeneratedPacks.h"
#include "ui/pages/browsers/PresetBrowserComponent.h"

namespace
{
// One generated library at a time: the previous bench goes before the next one writes its own.
// The window's bench first, so that it outlives these; they go at the end of the run, before it.
template <typename Bench>
Bench& oneLibraryAtATime (int packs)
{
    (void)EditorBench::get();
    using Benches = std::map<int, std::unique_ptr<Bench>>;
    static Benches* const benches = Korvel::Bench::freedAtEnd (new Benches());
    if (benches->count (packs) == 0)
    {
        benches->clear();
        (*benches)[packs] = std::make_unique<Bench> (packs);
    }
    return *(*benches)[packs];
}

struct BrowserBench
{
    explicit BrowserBench (int packs)
        : root ((std::filesystem::temp_directory_path() / ("korvel-browser-bench-" + std::to_string (packs))).string())
    {
        auto& editorBench = EditorBench::get();
        std::filesystem::remove_all (root);
        KorvelTest::writeGeneratedPacks (root, KorvelTest::numberedPacks (packs, 100));
        library = std::make_unique<Korvel::KorvelProfilesManager> (Tavrin::File (root.c_str()), 20001);
        while (library->getIndexesState() < 2)
            std::this_thread::yield();
        editorBench.processor.setProfilesManager (library.get());
        browser = std::make_unique<Korvel::PresetBrowserComponent> (editorBench.processor,
                                                                    Korvel::PresetBrowserComponent::allPacks);
        browser->setBounds (0, 0, 980, 318);
        while (! browser->isViewReady())
            browser->onSlowTimerTick();
    }
    ~BrowserBench()
    {
        browser.reset();
        EditorBench::get().processor.setProfilesManager (nullptr);
        std::filesystem::remove_all (root);
    }
    static BrowserBench& forRows (int rows) { return oneLibraryAtATime<BrowserBench> (rows / 100); }
    std::string root;
    std::unique_ptr<Korvel::KorvelProfilesManager> library;
    std::unique_ptr<Korvel::PresetBrowserComponent> browser;
};

// One keystroke: the search text changes and the rows and filter lists follow.
void BM_BrowserFilterPass (benchmark::State& state)
{
    auto& browser = *BrowserBench::forRows ((int)state.range (0)).browser;
    const juce::String searches[] = { "Amp 1", "Amp 10" };
    int i = 0;
    for (auto _ : state)
    {
        browser.searchText = searches[i++ & 1];
        browser.applyFilters (Korvel::BrowserFilterComponent::includeLastEditedList);
        browser.rebuildFilterLists (Korvel::BrowserFilterComponent::includeLastEditedList);
    }
    browser.searchText.clear();
    browser.applyFilters (0);
    state.counters["rows"] = (double)browser.getNumRows();
}
BENCHMARK (BM_BrowserFilterPass)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond);

void BM_BrowserFilterListRebuild (benchmark::State& state)
{
    auto& browser = *BrowserBench::forRows ((int)state.range (0)).browser;
    for (auto _ : state)
        browser.rebuildFilterLists (Korvel::BrowserFilterComponent::includeLastEditedList);
}
BENCHMARK (BM_BrowserFilterListRebuild)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond);

// The sort by each column at 20,000 rows.
void BM_BrowserSort (benchmark::State& state)
{
    auto& browser = *BrowserBench::forRows (20000).browser;
    bool forwards = true;
    for (auto _ : state)
    {
        browser.sortOrderChanged ((int)state.range (0), forwards);
        forwards = ! forwards;
    }
}
BENCHMARK (BM_BrowserSort)->DenseRange (1, 14)->Unit (benchmark::kMillisecond);

// The all-packs rows rebuilt from 200 packs' indexes.
void BM_BrowserAllPacksRebuild (benchmark::State& state)
{
    auto& browser = *BrowserBench::forRows (20000).browser;
    for (auto _ : state)
    {
        browser.forceRowsRebuild = true;
        browser.rebuildTableData();
    }
}
BENCHMARK (BM_BrowserAllPacksRebuild)->Unit (benchmark::kMillisecond);

// A browser's table scrolled a row at a time, back to the top at its end, each step with its
// repaint (the trace browser's bench uses it too).
void timeTableRowScrolls (benchmark::State& state, juce::Component& page, juce::TableListBox& table)
{
    Korvel::Testing::HeadlessWindow window (page);
    (void)window.cachedImage();
    auto& bar = table.getVerticalScrollBar();
    const double row = (double)table.getRowHeight();
    double position = 0.0;
    for (auto _ : state)
    {
        position = position + row > bar.getMaximumRangeLimit() - bar.getCurrentRangeSize() ? 0.0 : position + row;
        bar.setCurrentRangeStart (position, juce::sendNotificationSync);
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
}

// One row's scroll through 10,000 rows with its repaint.
void BM_BrowserScrollStep (benchmark::State& state)
{
    auto& browser = *BrowserBench::forRows (10000).browser;
    timeTableRowScrolls (state, browser, browser.table);
}
BENCHMARK (BM_BrowserScrollStep)->Unit (benchmark::kMicrosecond);
} // namespace

#endif

//==============================================================================
// The program manager and the user's trace library. Goals: a rebuild of the tree (openness
// kept) for 100 folders x 100 programs and a paint of 30 rows each within one 33 ms tick; a
// scroll step through that 10,000-item tree with its repaint within 2 ms; 1000 trace files
// registered in under 2 s, off the message thread (reported split into read, decrypt, parse
// and build).
#if KORVEL_BENCH_WITH_EDITOR

#include "core/crypto/AES128.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "ui/pages/manager/ProgramManagerComponent.h"
#include "ui/pages/manager/RegisterUserTracesJob.h"

namespace
{
class BenchManager final : public Korvel::ProgramManagerComponent
{
public:
    BenchManager (Tavrin::juce_ext::AudioApplication& app, Tavrin::ProgramBankAggregator& banks,
                  const juce::File& root = juce::File::getSpecialLocation (juce::File::tempDirectory))
        : ProgramManagerComponent (app, banks, root, "kvup", "Preset", false, {}, "UserPresetsManagerComponent")
    {
    }
    void loadProgram (int, int) override {}
};

// 100 folders "Folder <b>" of 100 programs "Preset <p>", the first current.
void addBenchBanks (Tavrin::ProgramBankAggregator& banks)
{
    const Tavrin::Program schema ("Default", 2, "KorvelBench");
    for (int b = 0; b < 100; ++b)
    {
        Tavrin::ProgramBank bank (Tavrin::String (("Folder " + std::to_string (b)).c_str()), schema, nullptr);
        for (int p = 0; p < 100; ++p)
            bank.addProgram (Tavrin::Program (Tavrin::String (("Preset " + std::to_string (p)).c_str()), schema),
                             false);
        banks.addProgramBank (bank, b == 0);
    }
}

// 100 folders of 100 programs, every tenth folder open.
struct ManagerBench
{
    ManagerBench() : bench (EditorBench::get())
    {
        addBenchBanks (banks);
        manager = std::make_unique<BenchManager> (bench.processor, banks);
        for (int b = 0; b < 100; b += 10)
            if (auto* item = manager->treeView.findItem (b, -1))
                item->setOpen (true);
        manager->setSize (182, 341);
        Korvel::Testing::pumpPendingMessages();
    }
    EditorBench& bench;
    Tavrin::ProgramBankAggregator banks;
    std::unique_ptr<BenchManager> manager;
};

void BM_ManagerRebuild (benchmark::State& state)
{
    ManagerBench m;
    for (auto _ : state)
        m.manager->rebuild (-1, -1);
}
BENCHMARK (BM_ManagerRebuild)->Unit (benchmark::kMillisecond);

void BM_ManagerScrollStep (benchmark::State& state)
{
    ManagerBench m;
    Korvel::Testing::HeadlessWindow window (*m.manager);
    window.cachedImage();
    auto* viewport = m.manager->treeView.getViewport();
    int y = 0, direction = 1;
    for (auto _ : state)
    {
        const int limit = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        if (y + 22 * direction > limit || y + 22 * direction < 0)
            direction = -direction;
        y += 22 * direction;
        viewport->setViewPosition (0, y);
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
}
BENCHMARK (BM_ManagerScrollStep)->Unit (benchmark::kMicrosecond);

// The page at 1.25 (30 rows of 27 pixels in view) painted whole.
void BM_ManagerPaint30Rows (benchmark::State& state)
{
    ManagerBench m;
    m.manager->setSize (228, 30 * 27 + 39);
    Korvel::Testing::pumpPendingMessages();
    juce::Image canvas (juce::Image::ARGB, m.manager->getWidth(), m.manager->getHeight(), true,
                        juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        m.manager->paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_ManagerPaint30Rows)->Unit (benchmark::kMicrosecond);

// n trace files in 10 folders, encrypted under the processor's key, registered on this thread
// (the job's worker does the same work).
void BM_TraceRegistration (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto& traceManager = bench.processor.getNeuralTraceManager();
    const int count = (int)state.range (0);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("korvel-bench-traces", {}, false);
    Tavrin::HeapBlock<unsigned char> key (16);
    std::memcpy (key.getData(), traceManager.programTextKey.data(),
                 std::min<size_t> (16, traceManager.programTextKey.size()));
    for (int i = 0; i < count; ++i)
    {
        Tavrin::Program program (Tavrin::String (("Trace " + std::to_string (i)).c_str()),
                                 traceManager.getSchemaProgram());
        Tavrin::Variant json;
        program.toJSON (json);
        const auto text = Tavrin::JSON::toString (json).toStdString();
        Tavrin::HeapBlock<unsigned char> out;
        (void)Tavrin::AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (text.data()),
                                                    (int64_t)text.size(), out, key);
        auto file = folder.getChildFile ("Folder " + juce::String (i % 10))
                        .getChildFile ("Trace " + juce::String (i) + ".zelvtrc");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (out.getData(), (size_t)out.getSize());
    }
    Korvel::RegisterUserTracesJob::Report total;
    int runs = 0;
    for (auto _ : state)
    {
        Tavrin::ProgramBankAggregator banks;
        Korvel::RegisterUserTracesJob::Report report;
        Korvel::RegisterUserTracesJob::readUserTraces (traceManager, folder, banks, report);
        total.readMs += report.readMs;
        total.decryptMs += report.decryptMs;
        total.parseMs += report.parseMs;
        total.buildMs += report.buildMs;
        ++runs;
        if (report.registered != count)
            state.SkipWithError ("traces left out");
    }
    state.counters["read_ms"] = total.readMs / runs;
    state.counters["decrypt_ms"] = total.decryptMs / runs;
    state.counters["parse_ms"] = total.parseMs / runs;
    state.counters["build_ms"] = total.buildMs / runs;
    folder.deleteRecursively();
}
BENCHMARK (BM_TraceRegistration)->Arg (10)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);

// ---- Sharing profiles: follower lists, scrolling, chosen pictures ----------------------------
// Goals: a followers list of 12 or 50 uncached users opens within one 33 ms tick however many
// pictures are pending (the stand-in answering after 200 ms, or a dead host); a scroll step of a
// list of 10,000 users with its repaint within the editor's 2 ms; decoding, cropping and
// resampling a 4000 x 3000 picture to 220 x 220 happens on a picture worker, so the message
// thread's share (message_ms) stays near nothing.
#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR
}

#include "StandinPictures.h"
#include "StandinService.h"
#include "sharing/SharingTestDoubles.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"
#include "ui/pages/sharing/UserProfilePictureCache.h"
#include "ui/pages/sharing/UserProfilesList.h"

namespace
{
struct ProfilesBench
{
    ProfilesBench()
    {
        EditorBench::get();
        folder.createDirectory();
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::userDocumentsDirectory,
                                                  Tavrin::File (folder.getFullPathName().toRawUTF8()));
        KorvelStandin::StandinOptions options;
        options.store = folder.getChildFile ("store").getFullPathName().toStdString();
        service = std::make_unique<KorvelStandin::StandinService> (options);
        std::string error;
        if (! service->start (error))
            throw std::runtime_error (error);
        (void)Korvel::SwapnelClient::setToken (juce::String (service->issueToken ("korvel_demo")));
        session = std::make_unique<KorvelTest::FakeAccountSession> (true, juce::String(), "account-korvel_demo");
        manager = std::make_unique<Korvel::SwapnelManager> (
            std::make_unique<KorvelTest::TestBinding> (binding, juce::String (service->baseUrl()), *session));
        page = std::make_unique<Korvel::SwapnelMainComponent> (
            *manager, [] {}, "Swapnel");
    }
    ~ProfilesBench()
    {
        page.reset();
        Korvel::UserProfilePictureCache::waitUntilIdle (40000);
        Korvel::Testing::pumpPendingMessages();
        manager.reset();
        service.reset();
        Tavrin::File::clearSpecialLocationOverrides();
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (KORVEL_BENCH_INSTALLED_DATA_DIR));
        folder.deleteRecursively();
    }

    juce::Array<Korvel::SwapnelUserInfo> followers (const std::string& name)
    {
        juce::var reply;
        const auto& client = manager->getClient();
        (void)client.performRequest (
            *Korvel::SwapnelClient::childUrl (client.getConfig().followersUrl, juce::String (name)),
            Korvel::SwapnelClient::requestOptions ("GET"), &reply);
        Korvel::SwapnelClient::UserListResponse list;
        (void)Korvel::SwapnelClient::parseUserInfoList (reply, list);
        return list.users;
    }

    juce::File folder = juce::File::createTempFile ("korvel-profiles-bench");
    Tavrin::NeuralTraceManager traces { "", "", "zelvtrc", {}, {}, nullptr };
    Korvel::KorvelSwapnelImpl binding { traces };
    std::unique_ptr<KorvelStandin::StandinService> service;
    std::unique_ptr<KorvelTest::FakeAccountSession> session;
    std::unique_ptr<Korvel::SwapnelManager> manager;
    std::unique_ptr<Korvel::SwapnelMainComponent> page;
};

// Building the pop-up's list and drawing it once, with every picture still to come: range(0)
// users, range(1) 0 for the stand-in answering after 200 ms, 1 for a dead host.
void BM_ProfilesFollowersOpen (benchmark::State& state)
{
    ProfilesBench bench;
    auto users = bench.followers ("crowd");
    users.resize ((int)state.range (0));
    if (state.range (1) == 1)
        for (auto& u : users)
            if (! u.imageUrl.empty())
                u.imageUrl = "http://127.0.0.1:9/storage/" + u.image;
    KorvelStandin::Fault slow;
    slow.method = "GET";
    slow.path = "/storage/*";
    slow.kind = KorvelStandin::Fault::Kind::none;
    slow.delayMs = 200;
    bench.service->addFault (slow);
    int pending = 0;
    for (auto _ : state)
    {
        Korvel::UserProfilePictureCache::getFolder().deleteRecursively();
        const auto start = std::chrono::steady_clock::now();
        Korvel::UserProfilesList list ("Followers", users, *bench.page, *bench.manager);
        Korvel::Testing::HeadlessWindow window (list);
        benchmark::DoNotOptimize (window.paintDirtyRegions());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        pending = Korvel::UserProfilePictureCache::getNumPending();
        state.PauseTiming();
        Korvel::UserProfilePictureCache::waitUntilIdle (40000);
        Korvel::Testing::pumpPendingMessages();
        state.ResumeTiming();
    }
    state.counters["pictures_pending"] = pending;
}
BENCHMARK (BM_ProfilesFollowersOpen)
    ->ArgsProduct ({ { 12, 50 }, { 0, 1 } })
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);

// One row's pitch of scrolling through 10,000 users (pictures pending against a dead host),
// down and up, with its repaint.
void BM_ProfilesListScrollStep (benchmark::State& state)
{
    ProfilesBench bench;
    juce::Array<Korvel::SwapnelUserInfo> users;
    for (int i = 0; i < 10000; ++i)
    {
        Korvel::SwapnelUserInfo u;
        u.name = "user_" + std::to_string (i);
        u.userType = i % 3 == 0 ? "artist" : "regular";
        u.numFollowers = i;
        users.add (u);
    }
    Korvel::UserProfilesList list ("Followers", users, *bench.page, *bench.manager);
    Korvel::Testing::HeadlessWindow window (list);
    (void)window.paintDirtyRegions();
    int direction = 1;
    for (auto _ : state)
    {
        const int y = list.viewport.getViewPositionY();
        const int limit = list.content.getHeight() - list.viewport.getViewHeight();
        if (y + 70 * direction > limit || y + 70 * direction < 0)
            direction = -direction;
        list.viewport.setViewPosition (0, y + 70 * direction);
        benchmark::DoNotOptimize (window.paintDirtyRegions());
    }
}
BENCHMARK (BM_ProfilesListScrollStep)->Unit (benchmark::kMicrosecond);

// A chosen 4000 x 3000 photo-like JPEG: decoded, cropped to its square and resampled to the
// 220 x 220 upload (and the capped square for drawing), as the picture worker does it; and the
// message thread's part of a choice (message_ms), which only hands the file over.
void BM_ProfilesChosenPicture (benchmark::State& state)
{
    ProfilesBench bench;
    juce::Image photo (juce::Image::RGB, 4000, 3000, false);
    {
        juce::Graphics g (photo);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 4000, 3000, false));
        g.fillAll();
        juce::Random random (7);
        for (int i = 0; i < 4000; ++i)
        {
            g.setColour (juce::Colour (random.nextInt()).withAlpha (0.5f));
            g.fillEllipse (random.nextFloat() * 4000, random.nextFloat() * 3000, 60, 60);
        }
    }
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        juce::JPEGImageFormat().writeImageToStream (photo, out);
    }
    const auto file = bench.folder.getChildFile ("photo.jpg");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    Korvel::UserProfileEditor editor (Korvel::SwapnelUserInfo {}, *bench.page, *bench.manager);
    double messageMs = 0;
    for (auto _ : state)
    {
        const auto picture = Korvel::UserProfileEditor::preparePicture (
            Korvel::UserProfilePictureCache::decode (bytes.getData(), bytes.getSize(), false));
        if (! picture)
            state.SkipWithError ("no picture");
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        editor.useImageFile (file);
        messageMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        Korvel::UserProfilePictureCache::waitUntilIdle (40000);
        Korvel::Testing::pumpPendingMessages();
        state.ResumeTiming();
    }
    state.counters["message_ms"] = messageMs;
    state.counters["file_kb"] = (double)bytes.getSize() / 1024.0;
}
BENCHMARK (BM_ProfilesChosenPicture)->Iterations (5)->Unit (benchmark::kMillisecond);
#endif
} // namespace

#endif

// ---- Sidebar: a search keystroke, a pack list scroll step, the slow tick -------------------
// Goals: a keystroke (pack rows and both folder trees rebuilt, openness kept) with 200 packs
// and 1,000 presets within one 33 ms tick; a scroll step through 10,000 pack rows and the
// sidebar's slow tick each within the editor's 2 ms, with their repaint.

#if KORVEL_BENCH_WITH_EDITOR

#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/pages/manager/SidebarComponent.h"

namespace
{
struct SidebarBench
{
    struct Host final : Korvel::EditorPageHost
    {
    };

    explicit SidebarBench (int packs)
        : root ((std::filesystem::temp_directory_path() / ("korvel-sidebar-bench-" + std::to_string (packs))).string())
    {
        (void)EditorBench::get(); // the build's archive in place
        std::filesystem::remove_all (root);
        KorvelTest::writeGeneratedPacks (root, KorvelTest::numberedPacks (packs, 1));
        library = std::make_unique<Korvel::KorvelProfilesManager> (Tavrin::File (root.c_str()), 20001);
        while (library->getIndexesState() < 2)
            std::this_thread::yield();
        processor = std::make_unique<KorvelProfilerAudioProcessor>();
        processor->setProfilesManager (library.get());

        // 1,000 presets and 1,000 traces in 10 folders each.
        const auto fill = [] (Tavrin::ProgramBankAggregator& banks, const Tavrin::Program& schema)
        {
            for (int b = 0; b < 10; ++b)
            {
                Tavrin::ProgramBank bank (Tavrin::String (("Folder " + std::to_string (b)).c_str()), schema, nullptr);
                for (int p = 0; p < 100; ++p)
                    bank.addProgram (
                        Tavrin::Program (Tavrin::String (("Preset " + std::to_string (b * 100 + p)).c_str()), schema),
                        false);
                banks.addProgramBank (bank, false);
            }
        };
        const Tavrin::Program schema ("Default", 2, "KorvelBench");
        fill (processor->getProgramBankAggregator(), schema);
        fill (processor->getNeuralTraceManager().traceBanks, schema);

        sidebar = std::make_unique<Korvel::SidebarComponent> (*processor, host, "Sidebar");
        sidebar->setSize (182, 758);
        sidebar->packList.onSlowTimerTick();
        sidebar->openSection (Korvel::SidebarComponent::packsSection, false);
        for (int b = 0; b < 10; b += 3)
            for (auto* manager : { (Korvel::ProgramManagerComponent*)&sidebar->userPresetsManager,
                                   (Korvel::ProgramManagerComponent*)&sidebar->tracesManager })
                if (auto* item = manager->treeView.findItem (b, -1))
                    item->setOpen (true);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*sidebar);
        window->cachedImage();
    }
    ~SidebarBench()
    {
        window.reset();
        sidebar.reset();
        processor->setProfilesManager (nullptr);
        processor.reset();
        std::filesystem::remove_all (root);
    }
    static SidebarBench& withPacks (int packs) { return oneLibraryAtATime<SidebarBench> (packs); }

    std::string root;
    Host host;
    std::unique_ptr<Korvel::KorvelProfilesManager> library;
    std::unique_ptr<KorvelProfilerAudioProcessor> processor;
    std::unique_ptr<Korvel::SidebarComponent> sidebar;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

// One keystroke: the text grows by one letter or is cleared, the rows and trees follow, and
// what changed is repainted.
void BM_SidebarSearchKeystroke (benchmark::State& state)
{
    auto& bench = SidebarBench::withPacks (200);
    auto& sidebar = *bench.sidebar;
    const char* const texts[] = { "P", "Pre", "Preset 1", "Pack 1", "" };
    std::vector<double> ticks;
    size_t next = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        sidebar.searchField.setText (texts[next++ % std::size (texts)], false);
        sidebar.searchTextChanged();
        benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }
    reportTicks (state, ticks);
}
BENCHMARK (BM_SidebarSearchKeystroke)->UseManualTime()->Unit (benchmark::kMillisecond);

// One row's step down through 10,000 pack rows (back to the top at the end), with its repaint.
void BM_SidebarPackListScrollStep (benchmark::State& state)
{
    auto& bench = SidebarBench::withPacks (10000);
    auto& list = bench.sidebar->packList;
    auto* viewport = list.packListBox.getViewport();
    const int step = list.packListBox.getRowHeight();
    std::vector<double> ticks;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto y = viewport->getViewPositionY() + step;
        if (y + viewport->getViewHeight() >= list.getNumRows() * step)
            y = 0;
        viewport->setViewPosition (0, y);
        benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
        const double ms = millisecondsSince (start);
        ticks.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }
    reportTicks (state, ticks);
    state.counters["rows"] = list.getNumRows();
}
BENCHMARK (BM_SidebarPackListScrollStep)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The editor's tick as the sidebar takes it, every fourth its slow work (the picture check,
// the pack list's and the trees' slow ticks), with the repaint.
void BM_SidebarSlowTick (benchmark::State& state)
{
    auto& bench = SidebarBench::withPacks (200);
    auto& sidebar = *bench.sidebar;
    std::vector<double> ticks, slowTicks;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        sidebar.tick();
        benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
        const double ms = millisecondsSince (start);
        (sidebar.getTickCount() % 4 == 0 ? slowTicks : ticks).push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }
    if (! slowTicks.empty())
        reportTicks (state, slowTicks);
}
BENCHMARK (BM_SidebarSlowTick)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace

#endif

//==============================================================================
// The program manager's item menus. Goal: a menu action with its rebuild within one 33 ms tick,
// on the 100 x 100 tree: building a program's menu, then "Close All Folders" (0) or moving
// the program to another folder (1), which writes its file, removes the old one and rebuilds.
#if KORVEL_BENCH_WITH_EDITOR

namespace
{
void BM_ManagerMenuAction (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("korvel-bench-menus", {}, false);
    Tavrin::ProgramBankAggregator banks;
    addBenchBanks (banks);
    const Tavrin::Program schema ("Default", 2, "KorvelBench");
    banks.getBank (1).addProgram (Tavrin::Program ("Moving", schema), false);
    Korvel::Testing::SeamRecorder seams;
    BenchManager manager (bench.processor, banks, root);
    manager.setSize (182, 341);
    const bool move = state.range (0) == 1;
    int step = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 100; b += 10)
            if (auto* item = manager.treeView.findItem (b, -1))
                item->setOpen (true);
        // One action an iteration; moves go to folder 2 and back on alternate iterations.
        const int from = step % 2 == 0 ? 1 : 2, to = step % 2 == 0 ? 2 : 1;
        ++step;
        const int program = banks.getBank (from).findProgramIndex (move ? "Moving" : "Preset 50");
        benchmark::DoNotOptimize (manager.createPopupMenu (from, program, false));
        if (move)
            manager.moveProgramToBank (from, program, to);
        else
        {
            manager.handlePopupMenuResult (Korvel::ProgramManagerComponent::closeAllFoldersItem, from, program);
            manager.rebuild (-1, -1);
        }
    }
    Korvel::Testing::pumpPendingMessages();
    if (! seams.boxes().empty())
        state.SkipWithError ("the action failed");
    root.deleteRecursively();
}
BENCHMARK (BM_ManagerMenuAction)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

#endif

// ---- MIDI settings page -------------------------------------------------------------------
// A refresh of the global table with 300 bindings (rows rebuilt from the learn handler, cells
// updated, the page repainted): within one 33 ms tick. A scroll step of one row through a
// table of 10,000 bindings with its repaint: within the window's 2 ms.
#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR
#include <cstdio>
#include <cstdlib>

#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiLearnHandler.h"
#include "ui/pages/manager/MidiSettingsComponent.h"

namespace
{
// `count` global parameter bindings, CC and PC, spread over every number.
void setMidiBindings (Korvel::KorvelProfilerAudioProcessor& processor, int count)
{
    auto& handler = *processor.getMidiLearnHandler();
    juce::StringArray lists[2];
    for (int i = 0; i < count; ++i)
    {
        const int number = i % 128, type = (i / 128) % 2, target = i / 256;
        lists[type].add ("{\"" + juce::String (number)
                         + "\": " + juce::JSON::toString (Tavrin::juce_ext::toJuce (handler.getTargetName (target)))
                         + ", \"Min\": 0.1, \"Max\": 0.9}"
                         // The reader's value budget grows with the text: room for 10,000 objects.
                         + juce::String::repeatedString (" ", 200));
    }
    const juce::String text =
        "{\"CC\": [" + lists[0].joinIntoString (",") + "], \"PC\": [" + lists[1].joinIntoString (",") + "]}";
    Tavrin::Variant json;
    auto result = Tavrin::JSON::parseDocument (Tavrin::juce_ext::fromJuce (text), json);
    if (result.wasOk())
        result = handler.fromJSON (json, false);
    if (result.failed())
    {
        std::fprintf (stderr, "MIDI bindings refused: %s\n", result.getMessage().toRawUTF8());
        std::abort();
    }
    processor.midiBindingsChanged();
}

// The page with `count` global bindings in a headless window; each timed step is `step`
// followed by the repaint it asked for.
void timeMidiPageSteps (benchmark::State& state, const std::function<void (Korvel::MidiSettingsComponent&)>& step)
{
    headlessGui();
    auto& bench = EditorBench::get();
    setMidiBindings (bench.processor, (int)state.range (0));
    Korvel::MidiSettingsComponent page (bench.processor);
    Korvel::Testing::HeadlessWindow window (page);
    window.cachedImage();
    std::vector<double> ticks;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        step (page);
        benchmark::DoNotOptimize (window.paintDirtyRegions());
        ticks.push_back (millisecondsSince (start));
        state.SetIterationTime (ticks.back() / 1000.0);
    }
    reportTicks (state, ticks);
    state.counters["rows"] = page.globalTable.getNumRows();
}

void BM_MidiTableRefresh (benchmark::State& state)
{
    timeMidiPageSteps (state,
                       [] (Korvel::MidiSettingsComponent& page)
                       {
                           page.globalTable.refresh();
                           page.globalTable.updateContent();
                           page.globalTable.repaint();
                       });
}
BENCHMARK (BM_MidiTableRefresh)->Arg (300)->UseManualTime()->Unit (benchmark::kMillisecond);

// One row down, back to the top at the end.
void BM_MidiTableScrollStep (benchmark::State& state)
{
    int y = 0;
    timeMidiPageSteps (state,
                       [&y] (Korvel::MidiSettingsComponent& page)
                       {
                           auto& viewport = *page.globalTable.getViewport();
                           const int step = page.globalTable.getRowHeight();
                           const int end = page.globalTable.getNumRows() * step - viewport.getViewHeight();
                           y = y + step > end ? 0 : y + step;
                           viewport.setViewPosition (0, y);
                       });
}
BENCHMARK (BM_MidiTableScrollStep)->Arg (10000)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
#endif

// ---- Sharing page (Source/ui/pages/sharing) ------------------------------------------------
#if KORVEL_BENCH_WITH_EDITOR

#include "StandinService.h"
#include "StandinStore.h"
#include "sharing/SharingTestDoubles.h"
#include "sharing/SwapnelTokenStore.h"
#include "ui/editor/InWindowSwapnelAlerts.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"

// The sharing page against the stand-in on loopback. Goals: a page of 33 cards is built, laid
// out and painted (shadows included) within one 33 ms tick; no message-thread block over 5 ms
// while a page loads with 200 ms of latency; a scroll step through 10,000 items, with its
// repaint, within 2 ms, and only the pages in view are fetched.
namespace
{
using Korvel::SwapnelMainComponent;

struct SharingBench
{
    // items: how many the stand-in holds (the seeded 70, or more copies of them).
    explicit SharingBench (int items)
    {
        EditorBench::get(); // the archive the cards draw from
        KorvelStandin::StandinStore seeded;
        std::string error;
        (void)seeded.open (store.path(), error);
        auto& list = seeded.items["items"];
        const auto seeds = list;
        for (int id = (int)list.size() + 1; id <= items; ++id)
        {
            auto copy = seeds[(size_t)(id % (int)seeds.size())];
            copy["id"] = id;
            list.push_back (copy);
        }
        seeded.items["next_id"] = items + 1;
        (void)seeded.save();
        KorvelStandin::StandinOptions options;
        options.store = store.path();
        service = std::make_unique<KorvelStandin::StandinService> (options);
        (void)service->start (error);
        manager = std::make_unique<Korvel::SwapnelManager> (
            std::make_unique<KorvelTest::TestBinding> (binding, juce::String (service->baseUrl()), account));
        alerts = std::make_unique<Korvel::InWindowSwapnelAlerts> (*manager);
        (void)Korvel::SwapnelClient::setToken (juce::String (service->issueToken ("korvel_demo")));
        page = std::make_unique<SwapnelMainComponent> (*manager, std::function<void()>(), "SwapnelMainComponent");
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*page);
    }
    ~SharingBench()
    {
        window.reset();
        page.reset();
        alerts.reset();
        manager.reset();
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
    }
    bool waitIdle()
    {
        Korvel::Testing::pumpPendingMessages();
        const bool idle = Korvel::Testing::pumpMessagesUntil (
            [this] { return manager->getNumPendingJobs() == 0 && ! page->itemList.isBuildingCards(); }, 20000);
        Korvel::Testing::pumpPendingMessages();
        return idle;
    }

    KorvelTest::TemporaryFolder store { "korvel-bench-standin" };
    std::unique_ptr<KorvelStandin::StandinService> service;
    Tavrin::NeuralTraceManager traces { "", "", "zelvtrc", {}, {}, nullptr };
    Korvel::KorvelSwapnelImpl binding { traces };
    KorvelTest::FakeAccountSession account { true, {}, "account-korvel_demo" };
    std::unique_ptr<Korvel::SwapnelManager> manager;
    std::unique_ptr<Korvel::InWindowSwapnelAlerts> alerts;
    std::unique_ptr<SwapnelMainComponent> page;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

// One reply's 33 cards built into a fresh list, laid out and painted whole: the time the
// message thread is busy with them, not the ticks it waits between lots.
void BM_SharingPageOfCards (benchmark::State& state)
{
    SharingBench bench (70);
    Korvel::SwapnelClient::ItemsResponse reply;
    Korvel::SwapnelClient::ItemsRequest request;
    request.sort = Korvel::SwapnelClient::sortPopularityDescending;
    if (bench.manager->getClient().listItems (request, reply).failed() || reply.items.size() != 33)
    {
        state.SkipWithError ("no page from the stand-in");
        return;
    }
    auto& list = bench.page->itemList;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        list.resetQuery();
        list.buildPage (reply);
        double busy = millisecondsSince (start);
        // the cards built after the first few, and their pictures
        const auto giveUp = start + std::chrono::seconds (5);
        while (list.isBuildingCards() && std::chrono::steady_clock::now() < giveUp)
        {
            start = std::chrono::steady_clock::now();
            if (juce::dispatchNextMessageOnSystemQueue (true))
                busy += millisecondsSince (start);
            else
                juce::Thread::sleep (1);
        }
        start = std::chrono::steady_clock::now();
        bench.page->repaint();
        benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
        busy += millisecondsSince (start);
        state.SetIterationTime (busy / 1000.0);
    }
    state.counters["cards"] = (double)list.pages.front()->items.size();
}
BENCHMARK (BM_SharingPageOfCards)->UseManualTime()->Unit (benchmark::kMillisecond);

// The longest message of the message thread (with the repaint it asks for) from showing the
// page until its first page of cards is in, the list answering after 200 ms.
void BM_SharingLoadLongestBlock (benchmark::State& state)
{
    SharingBench bench (70);
    // As in the window: the page is laid out hidden, and the window is open (and drawn) a moment
    // before the page is asked for.
    bench.page->setVisible (false);
    (void)bench.window->cachedImage();
    (void)Korvel::Testing::pumpMessagesUntil ([] { return false; }, 300);
    double longest = 0.0, total = 0.0, showMs = 0.0;
    for (auto _ : state)
    {
        bench.service->clearFaults();
        bench.service->addFault ({ "GET", "/v1/presets", KorvelStandin::Fault::Kind::none, 0, {}, 200, 1 });
        auto& list = bench.page->itemList;
        const auto begin = std::chrono::steady_clock::now();
        bench.page->setVisible (false);
        bench.page->setVisible (true);
        double block = millisecondsSince (begin);
        showMs = std::max (showMs, block);
        while (list.pages.empty() || list.pages.front()->loadState != Korvel::SinglePageItemViewer::filled)
        {
            const auto start = std::chrono::steady_clock::now();
            const bool handled = juce::dispatchNextMessageOnSystemQueue (true);
            benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
            block = std::max (block, millisecondsSince (start));
            if (! handled)
                juce::Thread::sleep (1);
        }
        total += millisecondsSince (begin);
        longest = std::max (longest, block);
        state.SetIterationTime (block / 1000.0);
        bench.waitIdle();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["load_ms"] = total / (double)state.iterations();
    state.counters["show_ms"] = showMs; // the show itself: the old page's cards go, the request starts
}
BENCHMARK (BM_SharingLoadLongestBlock)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);

// A wheel-sized scroll step down through 10,000 items (304 pages) with its repaint; pages in
// view are fetched between steps. "fetched_pages" of "total_pages" were asked for.
void BM_SharingScrollStep (benchmark::State& state)
{
    SharingBench bench (10000);
    bench.page->setVisible (true);
    bench.waitIdle();
    auto& list = bench.page->itemList;
    auto& view = *list.viewport;
    std::vector<double> steps;
    int y = 0;
    for (auto _ : state)
    {
        y += 120;
        if (y > view.getViewedComponent()->getHeight() - view.getViewHeight())
            y = 0;
        const auto start = std::chrono::steady_clock::now();
        view.setViewPosition (0, y);
        benchmark::DoNotOptimize (bench.window->paintDirtyRegions());
        const double ms = millisecondsSince (start);
        steps.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
        bench.waitIdle(); // a page that came into view arrives
    }
    int fetched = 0;
    for (const auto& p : list.pages)
        fetched += p->loadState != Korvel::SinglePageItemViewer::notRequested ? 1 : 0;
    reportTicks (state, steps);
    state.counters["fetched_pages"] = fetched;
    state.counters["total_pages"] = list.totalPages;
}
BENCHMARK (BM_SharingScrollStep)->Iterations (200)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_UI && KORVEL_BENCH_WITH_EDITOR

// ---- Trace browser and preset ratings ------------------------------------------------------
// Goals: a rating change (read, parse, write, rename of the pack's file) and the trace
// browser's rebuild within one 33 ms tick (a drag across the stars coalesced if a rating is
// not); a scroll step through 10,000 traces with its repaint within 2 ms.

#include <filesystem>

#include "library/ProfileRatingsStore.h"
#include "support/TemporaryFolder.h"
#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"

namespace
{
// A pack's file already holding 100 ratings.
struct RatingsBench
{
    RatingsBench()
    {
        for (int i = 0; i < 100; ++i)
            (void)Korvel::ProfileRatingsStore::setRating (ratings, folder.file(), "Bench Pack",
                                                          "Preset " + Tavrin::String (std::to_string (i)), i % 5 + 1);
    }
    KorvelTest::TemporaryFolder folder { "korvel-ratings-bench" };
    Korvel::ProfileRatingsStore::Ratings ratings;
};

void BM_RatingChange (benchmark::State& state)
{
    RatingsBench bench;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (Korvel::ProfileRatingsStore::setRating (bench.ratings, bench.folder.file(),
                                                                          "Bench Pack", "Preset 7", ++i % 5 + 1));
}
BENCHMARK (BM_RatingChange)->Unit (benchmark::kMillisecond);

// A drag across the five stars: one write a step.
void BM_RatingDragAcrossFiveStars (benchmark::State& state)
{
    RatingsBench bench;
    for (auto _ : state)
        for (int rating = 1; rating <= 5; ++rating)
            benchmark::DoNotOptimize (Korvel::ProfileRatingsStore::setRating (bench.ratings, bench.folder.file(),
                                                                              "Bench Pack", "Preset 7", rating));
}
BENCHMARK (BM_RatingDragAcrossFiveStars)->Unit (benchmark::kMillisecond);

// Traces in folders of 100, a fifth of them stomps, on a processor of their own.
struct TraceBrowserBench
{
    explicit TraceBrowserBench (int traces)
    {
        auto& manager = processor.getNeuralTraceManager();
        for (int b = 0; b < traces / 100; ++b)
        {
            const Tavrin::String bankName ("Folder " + std::to_string (b));
            Tavrin::ProgramBank bank (bankName, manager.getSchemaProgram(), nullptr);
            for (int i = 0; i < 100; ++i)
            {
                Tavrin::Program program (Tavrin::String ("Trace " + std::to_string (b * 100 + i)),
                                         manager.getSchemaProgram());
                program.setBank (bankName);
                program.setMetadataValue ("TraceType", Tavrin::Variant (i % 5 == 0 ? "Stomp" : "Amp + Cab"));
                program.setMetadataValue ("Amplifier", Tavrin::Variant (i % 2 == 0 ? "Plexi" : "Rectifier"));
                program.setMetadataValue ("Microphone", Tavrin::Variant ("Dynamic, Ribbon"));
                program.setMetadataValue ("TraceUuid", Tavrin::Variant (std::to_string (b * 100 + i).c_str()));
                bank.addProgram (program, false);
            }
            manager.traceBanks.addProgramBank (bank, false);
        }
        browser = std::make_unique<Korvel::NeuralTraceBrowserComponent> (processor);
        browser->setBounds (0, 0, 980, 318);
        browser->onSlowTimerTick();
    }
    static TraceBrowserBench& forTraces (int traces) { return oneLibraryAtATime<TraceBrowserBench> (traces); }
    KorvelProfilerAudioProcessor processor;
    std::unique_ptr<Korvel::NeuralTraceBrowserComponent> browser;
};

void BM_TraceBrowserRebuild (benchmark::State& state)
{
    auto& browser = *TraceBrowserBench::forTraces ((int)state.range (0)).browser;
    for (auto _ : state)
        browser.rebuildTableData();
    state.counters["rows"] = (double)browser.getNumRows();
}
BENCHMARK (BM_TraceBrowserRebuild)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

// A rebuild after a trace at the head of the library went: every row after it holds another
// trace's texts. (The trace comes back untimed.)
void BM_TraceBrowserRebuildAfterChange (benchmark::State& state)
{
    auto& bench = TraceBrowserBench::forTraces ((int)state.range (0));
    auto& browser = *bench.browser;
    auto& bank = bench.processor.getNeuralTraceManager().traceBanks.getBank (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        const Tavrin::Program first = bank.getProgram (0);
        state.ResumeTiming();
        (void)bank.removeProgram (0);
        browser.rebuildTableData();
        state.PauseTiming();
        bank.addProgram (first, false);
        browser.rebuildTableData();
        state.ResumeTiming();
    }
    state.counters["rows"] = (double)browser.getNumRows();
}
BENCHMARK (BM_TraceBrowserRebuildAfterChange)->Arg (10000)->Unit (benchmark::kMillisecond);

// The shown rows of every trace, unfiltered (a rebuild's second half).
void BM_TraceBrowserShowAll (benchmark::State& state)
{
    auto& browser = *TraceBrowserBench::forTraces ((int)state.range (0)).browser;
    for (auto _ : state)
        browser.applyFilters (0);
}
BENCHMARK (BM_TraceBrowserShowAll)->Arg (10000)->Unit (benchmark::kMillisecond);

// One keystroke: the search changes and the rows and filter lists follow.
void BM_TraceBrowserFilterPass (benchmark::State& state)
{
    auto& browser = *TraceBrowserBench::forTraces ((int)state.range (0)).browser;
    const juce::String searches[] = { "Trace 1", "Trace 10" };
    int i = 0;
    for (auto _ : state)
    {
        browser.searchText = searches[i++ & 1];
        browser.applyFilters (Korvel::BrowserFilterComponent::includeLastEditedList);
        browser.rebuildFilterLists (Korvel::BrowserFilterComponent::includeLastEditedList);
    }
    browser.searchText.clear();
    browser.applyFilters (0);
}
BENCHMARK (BM_TraceBrowserFilterPass)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

void BM_TraceBrowserScrollStep (benchmark::State& state)
{
    auto& browser = *TraceBrowserBench::forTraces (10000).browser;
    timeTableRowScrolls (state, browser, browser.table);
}
BENCHMARK (BM_TraceBrowserScrollStep)->Unit (benchmark::kMicrosecond);
} // namespace

#endif

#if KORVEL_BENCH_WITH_EDITOR
// ---- Tracer: storing a trace and tone matching --------------------------------------------
// Goals: no message-thread block over 50 ms while Save stores a trace or a match runs. The
// model's text and the two checksums (a Deep-size model, a 3-minute 96 kHz stereo recording)
// and the match itself run on workers: their wall time is reported.
#include "chain/tracer/TraceModels.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "ui/pages/tracer/MatchJob.h"

namespace
{
const nlohmann::json& deepModel()
{
    static const auto model = nlohmann::json::parse (ChainFixtures::modelText (8, 3)); // "EWA_DEEP"
    return model;
}

constexpr const char* benchFolder = "Korvel Bench Traces";

// A trace about to be saved, or matched, with that model and the 96 kHz recording.
void readyBenchTrace (Tavrin::NeuralTraceManager& manager, const char* name = "Bench Trace")
{
    manager.resetTrace();
    manager.referenceAudioFile = tracerTone();
    manager.processedAudioFile = stereoRecording (96000);
    manager.setTrainedModel (deepModel());
    auto& trace = manager.traceProgram;
    trace.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
    trace.setMetadataValue ("InstrumentType", Tavrin::Variant ("Guitar"));
    trace.setMetadataValue ("GainType", Tavrin::Variant ("High Gain"));
    trace.setName (name);
    manager.traceFolderName = manager.newTraceFolderName = benchFolder;
}

// The worker's half of Save: the model as Base64 text and the MD5 of the tone and recording.
void BM_TracerSavePrepare (benchmark::State& state)
{
    if (! juce::File (tracerTone()).existsAsFile())
    {
        state.SkipWithError ("No tracer tone: build korvel_installed_tones first");
        return;
    }
    const auto recording = stereoRecording (96000);
    state.counters["model_bytes"] = (double)deepModel().dump().size();
    state.counters["recording_bytes"] = (double)juce::File (recording).getSize();
    for (auto _ : state)
    {
        Tavrin::NeuralTraceManager::TraceSavingData data;
        const auto prepared =
            Tavrin::NeuralTraceManager::prepareTraceForSaving (deepModel(), tracerTone(), recording, data);
        if (prepared.failed())
            state.SkipWithError (prepared.getMessage().toRawUTF8());
        benchmark::DoNotOptimize (data.traceData.getNumBytesAsUTF8());
    }
}
BENCHMARK (BM_TracerSavePrepare)->Unit (benchmark::kMillisecond);

// Save clicked on the Save page until the trace is stored and the wizard reset; the stored
// trace goes again afterwards. Argument: 1 when the page under the wizard was drawn before
// (the wizard opened from the window), 0 when the window opened on the wizard (the covered
// page's strips then decode on the window's worker: strips_ahead says whether they were done
// by the time Save was); run each in a process of its own, as pictures once decoded stay for
// the process.
void BM_TracerSaveLongestBlock (benchmark::State& state)
{
    if (! juce::File (tracerTone()).existsAsFile())
    {
        state.SkipWithError ("No tracer tone: build korvel_installed_tones first");
        return;
    }
    auto& bench = EditorBench::get();
    auto& manager = bench.processor.getNeuralTraceManager();
    double longest = 0.0, click = 0.0, stored = 1.0, tick = 0.0, message = 0.0, uncovered = 0.0, ahead = 1.0;
    int saves = 0;
    for (auto _ : state)
    {
        // a name of its own each time: a folder a registration read earlier may come back
        readyBenchTrace (manager, ("Bench Trace " + std::to_string (++saves)).c_str());
        auto editor = openOnTracerPage (bench, 4);
        Korvel::Testing::HeadlessWindow window (*editor);
        auto& tracer = editor->getTracerView();
        Korvel::Testing::pumpPendingMessages();
        // the window's first tick and paint belong to its opening, not to Save
        editor->timerCallback();
        window.cachedImage();
        if (state.range (0) != 0)
        {
            tracer.setVisible (false);
            window.paintDirtyRegions();
            editor->showTracerView();
            window.paintDirtyRegions();
        }
        const auto start = std::chrono::steady_clock::now();
        tracer.onNextClicked();
        click = std::max (click, millisecondsSince (start));
        longest =
            std::max (longest, longestBlockUntil (
                                   *editor, window, [&tracer] { return ! tracer.saving; }, 60000, &tick, &message));
        // whether the covered page's strips were decoded ahead by the time Save was done
        ahead = std::min (ahead, editor->isDecodingCoveredStrips() ? 0.0 : 1.0);
        // the tick after the store, which repaints what the hidden wizard covered, is Save's too
        const auto after = std::chrono::steady_clock::now();
        editor->timerCallback();
        window.paintDirtyRegions();
        uncovered = std::max (uncovered, millisecondsSince (after));
        stored = std::min (stored, tracer.isVisible() ? 0.0 : 1.0);
        if (tracer.isVisible() && ! bench.seams.boxes().empty())
            state.SkipWithError (bench.seams.boxes().back().options.getMessage().toRawUTF8());
        if (saves == (int)state.max_iterations)
        {
            // the folder these Saves made, and nothing else, goes again
            const auto folder = juce::File (manager.userTracesFolder).getChildFile (benchFolder);
            if (folder.getParentDirectory() == juce::File (manager.userTracesFolder))
                folder.deleteRecursively();
            editor->getSidebar().tracesManager.removeBank (benchFolder);
        }
        Korvel::Testing::pumpPendingMessages();
        bench.processor.editorBeingDeleted (editor.get());
    }
    state.counters["stored"] = stored;
    state.counters["click_ms"] = click;
    state.counters["longest_tick_ms"] = tick;       // a tick with its repaint, the alert's included
    state.counters["longest_message_ms"] = message; // the store itself, once the worker is done
    state.counters["uncovered_tick_ms"] = uncovered;
    state.counters["strips_ahead"] = ahead;
    state.counters["longest_block_ms"] = std::max ({ longest, click, uncovered });
    manager.resetTrace();
}
BENCHMARK (BM_TracerSaveLongestBlock)->Arg (0)->Arg (1)->Iterations (3)->Unit (benchmark::kMillisecond);

// The match itself, on the worker that runs it.
void BM_TracerMatchJob (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto& manager = bench.processor.getNeuralTraceManager();
    bench.processor.prepareToPlay (48000.0, 512);
    readyBenchTrace (manager);
    const auto files = Korvel::MatchJob::filesFor (bench.processor);
    for (auto _ : state)
        if (const auto result = Korvel::MatchJob::run (bench.processor, files); result.failed())
            state.SkipWithError (result.getMessage().toRawUTF8());
    bench.processor.releaseResources();
    manager.resetTrace();
}
BENCHMARK (BM_TracerMatchJob)->Iterations (3)->Unit (benchmark::kMillisecond);

// "Match Settings To Trace" from its request to the results in the trace program.
void BM_TracerMatchLongestBlock (benchmark::State& state)
{
    auto& bench = EditorBench::get();
    auto& manager = bench.processor.getNeuralTraceManager();
    bench.processor.prepareToPlay (48000.0, 512);
    readyBenchTrace (manager);
    auto editor = openOnTracerPage (bench, 3);
    Korvel::Testing::HeadlessWindow window (*editor);
    auto& tracer = editor->getTracerView();
    editor->timerCallback();
    window.cachedImage();
    double longest = 0.0;
    for (auto _ : state)
    {
        manager.traceProgram.setMetadataValue ("CompensationSpectrum", Tavrin::Variant (""));
        const auto boxes = bench.seams.boxes().size();
        const auto start = std::chrono::steady_clock::now();
        tracer.launchMatchJob ("Matching - please wait...");
        longest = std::max (longest, millisecondsSince (start));
        longest = std::max (longest, longestBlockUntil (
                                         *editor, window,
                                         [&]
                                         {
                                             return bench.seams.boxes().size() > boxes
                                                    || ! manager.traceProgram.getMetadataEntry ("CompensationSpectrum")
                                                             .value.toString()
                                                             .isEmpty();
                                         },
                                         600000));
        state.counters["matched"] = bench.seams.boxes().size() > boxes ? 0.0 : 1.0;
        Korvel::Testing::pumpMessages (300); // the progress alert goes with the job's next poll
    }
    state.counters["longest_block_ms"] = longest;
    tracer.setVisible (false);
    bench.processor.editorBeingDeleted (editor.get());
    bench.processor.releaseResources();
    manager.resetTrace();
}
BENCHMARK (BM_TracerMatchLongestBlock)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

#endif
