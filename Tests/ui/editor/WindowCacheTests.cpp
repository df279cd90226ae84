// What the windows hold for the process (the rescaled frames, the archive and the pictures
// decoded from it, the embedded faces, JUCE's typeface and glyph caches, the pack library) goes
// with the last instance; and what a window decodes is what it draws.

#include <cstring>

#include "EditorTestSupport.h"
#include "framework/juce_ext/WindowCaches.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/widgets/FilmStrip.h"
#include "ui/look/EmbeddedFonts.h"

namespace
{
using namespace EditorTesting;
using Korvel::RescaledFrameCache;

juce::Image drawn (KorvelProfilerAudioProcessorEditor& editor)
{
    Korvel::Testing::HeadlessWindow window (editor);
    return window.cachedImage().createCopy();
}

bool sameImages (const juce::Image& one, const juce::Image& other)
{
    if (one.getBounds() != other.getBounds())
        return false;
    const juce::Image::BitmapData a (one, juce::Image::BitmapData::readOnly),
        b (other, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t)a.width * (size_t)a.pixelStride) != 0)
            return false;
    return true;
}

// Two instances, each with a window; a window closed and opened again finds the pictures ready
// while an instance lives, and the last instance's going leaves nothing of the window.
TEST (WindowCaches, TheLastInstanceLeavesNoWindowCacheBehind)
{
    ResourcesLinked resources;
    Korvel::Testing::SeamRecorder seams;
    seams.setShowing (true);
    KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    const auto openOn = [] (KorvelProfilerAudioProcessor& processor)
    {
        return std::unique_ptr<KorvelProfilerAudioProcessorEditor> (
            dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    };
    const auto closeOn =
        [] (KorvelProfilerAudioProcessor& processor, std::unique_ptr<KorvelProfilerAudioProcessorEditor>& editor)
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    };
    ASSERT_EQ (Tavrin::juce_ext::WindowCaches::getNumInstances(), 0);
    KorvelProfilerAudioProcessorEditor::releaseWindowCaches();
    ASSERT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), 0);

    juce::Image first;
    int64_t held = 0;
    {
        // JUCE's GUI held as a host's instances hold it: started with the first, shut down with
        // the last, and its caches with it.
        Korvel::Testing::HeadlessGui gui;
        auto one = std::make_unique<KorvelProfilerAudioProcessor>();
        auto editor = openOn (*one);
        ASSERT_NE (editor, nullptr);
        first = drawn (*editor);
        held = Korvel::KorvelResourceLoader::getHeldBytes();
        EXPECT_TRUE (Korvel::KorvelProfilesManager::isShared());
        EXPECT_GT (Korvel::KorvelResourceLoader::getDecodedBytes(), 0);
        EXPECT_NE (RescaledFrameCache::getInstanceWithoutCreating(), nullptr);

        // The other instance's window keeps everything while the first instance goes.
        auto two = std::make_unique<KorvelProfilerAudioProcessor>();
        auto otherEditor = openOn (*two);
        ASSERT_NE (otherEditor, nullptr);
        closeOn (*one, editor);
        one.reset();
        EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), held);
        EXPECT_NE (RescaledFrameCache::getInstanceWithoutCreating(), nullptr);
        EXPECT_TRUE (Korvel::KorvelProfilesManager::isShared());

        // Closed and opened again: the same pictures, nothing read twice.
        closeOn (*two, otherEditor);
        EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), held);
        otherEditor = openOn (*two);
        EXPECT_TRUE (sameImages (drawn (*otherEditor), first));
        EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), held);
        closeOn (*two, otherEditor);
    }
    EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), 0);
    EXPECT_EQ (Korvel::KorvelResourceLoader::getDecodedBytes(), 0);
    EXPECT_EQ (Korvel::KorvelResourceLoader::findArchive ("Korvel"), nullptr);
    EXPECT_EQ (RescaledFrameCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_FALSE (Korvel::KorvelProfilesManager::isShared());
    // The faces JUCE's cache of laid-out texts held went with it.
    EXPECT_EQ (Korvel::EmbeddedFonts::getNumSharedFaces(), 0);

    // A later instance reads everything again and draws the same pixels.
    Korvel::Testing::HeadlessGui gui;
    KorvelProfilerAudioProcessor again;
    auto editor = openOn (again);
    EXPECT_TRUE (sameImages (drawn (*editor), first));
    EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), held);
    closeOn (again, editor);
}

// A window decodes the pictures of the page it shows, not those of every page it holds.
TEST_F (EditorTest, OpeningDecodesOnlyWhatIsDrawn)
{
    KorvelProfilerAudioProcessorEditor::releaseWindowCaches();
    auto editor = open();
    EXPECT_EQ (Korvel::KorvelResourceLoader::getDecodedBytes(), 0);
    const auto archive = Korvel::KorvelResourceLoader::getHeldBytes();
    (void)drawn (*editor);
    const auto decoded = Korvel::KorvelResourceLoader::getDecodedBytes();
    EXPECT_GT (decoded, 0);
    EXPECT_EQ (Korvel::KorvelResourceLoader::getHeldBytes(), archive + decoded);
    // Another page is decoded when it is first shown.
    editor->showSection (Korvel::stompsSection);
    (void)drawn (*editor);
    EXPECT_GT (Korvel::KorvelResourceLoader::getDecodedBytes(), decoded);
    close (editor);
}
// Opening reads the archive's drawings and what the shown page draws, once for every window of
// the process: no other page's pictures, no other theme's.
TEST_F (EditorTest, OpeningReadsOnlyTheEntriesItDraws)
{
    KorvelProfilerAudioProcessorEditor::releaseWindowCaches();
    auto editor = open();
    const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
    ASSERT_NE (archive, nullptr);
    const auto pictures = [archive]
    {
        juce::StringArray png;
        for (const auto& name : archive->getEntriesRead())
            if (name.endsWith (".png"))
                png.add (name);
        return png;
    };
    EXPECT_TRUE (pictures().isEmpty()) << pictures().joinIntoString (", ");

    (void)drawn (*editor);
    const juce::StringArray drawnPictures = pictures();
    EXPECT_FALSE (drawnPictures.isEmpty());
    for (const auto& name : drawnPictures)
        EXPECT_FALSE (name.contains ("LightMode") || name.startsWith ("Tracer") || name.startsWith ("Pedal")
                      || name == "TunerView.png")
            << name;

    // Another window of the process draws from what the first one read.
    close (editor);
    editor = open();
    (void)drawn (*editor);
    EXPECT_EQ (pictures(), drawnPictures);
    close (editor);
}

// A window opened on the tracer's wizard reads the pictures of the page under it on a worker,
// so the paint that first shows that page (Save hiding the wizard) reads nothing more.
TEST_F (EditorTest, APageUnderTheWizardIsReadBeforeItIsShown)
{
    KorvelProfilerAudioProcessorEditor::releaseWindowCaches();
    processor.editorViewValues[View::tracerViewShown] = true;
    auto editor = open();
    ASSERT_TRUE (editor->getTracerView().isVisible());
    Korvel::Testing::HeadlessWindow window (*editor);
    (void)window.cachedImage();
    for (int i = 0; i < 5000 && editor->isDecodingCoveredStrips(); ++i)
        juce::Thread::sleep (1);
    ASSERT_FALSE (editor->isDecodingCoveredStrips());
    const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
    ASSERT_NE (archive, nullptr);
    const juce::StringArray readAhead = archive->getEntriesRead();

    editor->getTracerView().setVisible (false);
    window.paintDirtyRegions();
    juce::StringArray readThen;
    for (const auto& name : archive->getEntriesRead())
        if (! readAhead.contains (name))
            readThen.add (name);
    EXPECT_TRUE (readThen.isEmpty()) << readThen.joinIntoString (", ");
    close (editor);
}
} // namespace
