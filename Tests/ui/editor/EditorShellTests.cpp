// The window's sizes, layout, restored view and the operations that choose what the page
// area shows.

#include <cmath>
#include <limits>

#include "EditorTestSupport.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/properties/PluginProperties.h"
#include "library/KorvelProfilesManager.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/HeadlessWindow.h"

namespace
{
using namespace EditorTesting;
using Tavrin::Variant;

TEST_F (EditorTest, OpensAtTheStoredScaleWithinItsLimits)
{
    const struct
    {
        Variant stored;
        int width, height;
    } cases[] = {
        { Variant ((double)0.93f), 1116, 783 }, // the processor's default
        { Variant (0.5), 900, 632 },
        { Variant (1.25), 1500, 1053 },
        { Variant (std::numeric_limits<double>::quiet_NaN()), 1116, 783 },
        { Variant (1e9), 1500, 1053 },
        { Variant ("big"), 1116, 783 },
    };
    for (const auto& c : cases)
    {
        processor.storeSessionMetadataValue ("GUIScalingFactor", c.stored);
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored.toString().toStdString();
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored.toString().toStdString();
        close (editor);
    }
}

TEST_F (EditorTest, ResizeButtonCyclesAndTheCornerKeepsLimitsAndRatio)
{
    EXPECT_EQ (KorvelProfilerAudioProcessorEditor::nextScale (900), 1.0);
    const std::pair<int, int> steps[] = { { 900, 1200 },  { 1200, 1500 }, { 1500, 900 },
                                          { 1116, 1200 }, { 1188, 1500 }, { 1488, 900 } };
    for (const auto& [from, to] : steps)
        EXPECT_EQ ((int)(1200 * KorvelProfilerAudioProcessorEditor::nextScale (from)), to) << from;

    auto editor = open();
    Korvel::Testing::HeadlessWindow window (*editor);
    // Clicked as a user clicks it: 1116 -> 1200 -> 1500 -> 900.
    for (const auto& [w, h] : { std::pair { 1200, 843 }, std::pair { 1500, 1053 }, std::pair { 900, 632 } })
    {
        window.click (editor->getResizeButton().getBounds().getCentre().toFloat());
        EXPECT_EQ (editor->getWidth(), w);
        EXPECT_EQ (editor->getHeight(), h);
    }

    // The corner, dragged far out and far in, stops at the limits: the ratio makes the
    // largest window 1499 wide for its 1053.
    for (const auto& [to, w, h] : { std::tuple { juce::Point<float> (3000, 3000), 1499, 1053 },
                                    std::tuple { juce::Point<float> (10, 10), 900, 632 } })
    {
        const auto corner = editor->getResizeCorner().getBounds().getCentre().toFloat();
        window.dragFromTo (corner, to, 6);
        EXPECT_EQ (editor->getWidth(), w);
        EXPECT_EQ (editor->getHeight(), h);
    }
    const auto corner = editor->getResizeCorner().getBounds().getCentre().toFloat();
    window.dragFromTo (corner, corner + juce::Point<float> (300, 10), 6);
    EXPECT_NEAR ((double)editor->getWidth() / editor->getHeight(), 1200.0 / 843.0, 0.003);
    EXPECT_EQ (editor->getResizeCorner().getBounds(),
               juce::Rectangle<int> (editor->getWidth() - 16, editor->getHeight() - 16, 16, 16));
    close (editor);
}

// On a 1920 x 1080 screen: a window of its own that the larger scale would push past the
// screen's bottom or right moves up and left onto it; a plug-in's view, whose host places it,
// stays where it is.
TEST_F (EditorTest, ALargerScaleKeepsAWindowOfItsOwnOnItsScreen)
{
    struct Case
    {
        int styleFlags;
        juce::Point<int> from, to;
    };
    const Case cases[] = {
        { juce::ComponentPeer::windowAppearsOnTaskbar, { 300, 200 }, { 300, 27 } },
        { juce::ComponentPeer::windowAppearsOnTaskbar, { 600, 100 }, { 420, 27 } },
        { juce::ComponentPeer::windowAppearsOnTaskbar, { 10, 20 }, { 10, 20 } }, // it fits: not moved
        { 0, { 300, 200 }, { 300, 200 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.styleFlags) + " " + c.from.toString());
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Tavrin::Variant (1.0)).wasOk());
        auto editor = open();
        {
            Korvel::Testing::HeadlessWindow window (*editor, 1.0f, c.styleFlags);
            window.root().setTopLeftPosition (c.from);
            Korvel::Testing::pumpPendingMessages();
            window.click (editor->getResizeButton().getBounds().getCentre().toFloat()); // 1200 -> 1500
            ASSERT_EQ (editor->getWidth(), 1500);
            Korvel::Testing::pumpPendingMessages();
            EXPECT_EQ (window.root().getScreenPosition(), c.to);
            EXPECT_EQ (window.root().getHeight(), 1053);
        }
        close (editor);
    }
}

TEST_F (EditorTest, LayoutWithAndWithoutABrowser)
{
    setScale (Variant (1.0));
    auto editor = open();
    editor->showSection (Korvel::tunerSection);
    auto expectPageArea = [&] (int y, int height)
    {
        EXPECT_EQ (editor->getPageViewport().getBounds(), juce::Rectangle<int> (202, y, 980, height));
        EXPECT_EQ (editor->getTunerPage().getHeight(), height);
        EXPECT_EQ (editor->getTunerPage().compact, height == 318);
        editor->showSection (Korvel::eqSection);
        EXPECT_EQ (editor->getPostEqPage().getHeight(), height);
        EXPECT_EQ (editor->getPostEqPage().compactLayout, height == 318);
        // The long pages keep their size and scroll.
        EXPECT_EQ (editor->getStompsPage().getHeight(), 1236);
        EXPECT_EQ (editor->getEffectsPage().getHeight(), 927);
        editor->showSection (Korvel::tunerSection);
    };
    editor->showPresetBrowser (false);
    editor->showTraceBrowser (false, 0);
    expectPageArea (96, 637);
    editor->showPresetBrowser (true);
    expectPageArea (414, 318);
    EXPECT_EQ (editor->getPresetBrowser().getBounds(), juce::Rectangle<int> (202, 96, 980, 318));
    editor->showTraceBrowser (true, 0);
    expectPageArea (414, 318);
    editor->showTraceBrowser (false, 0);
    expectPageArea (96, 637);

    EXPECT_EQ (editor->getSidebar().getBounds(), juce::Rectangle<int> (0, 85, 182, 758));
    EXPECT_EQ (editor->getFooter().getBounds(), juce::Rectangle<int> (200, 739, 987, 104));
    EXPECT_EQ (editor->getPresetInfo().getBounds(), juce::Rectangle<int> (185, 22, 1014, 62));
    EXPECT_EQ (editor->getResizeButton().getBounds(), juce::Rectangle<int> (13, 25, 16, 16));
    EXPECT_EQ (editor->getEditionLogo().getBounds().getCentre(), juce::Point<int> (166, 39));

    // At 1.25 the same places, scaled: x by the width, y by the height.
    editor->setSize (1500, 1053);
    EXPECT_EQ (editor->getFooter().getBounds(), juce::Rectangle<int> (250, 923, 1234, 130));
    EXPECT_EQ (editor->getPageViewport().getBounds(), juce::Rectangle<int> (252, 119, 1225, 796));
    close (editor);
}

TEST_F (EditorTest, OneBrowserAtMostAndOverlaysGiveWay)
{
    auto editor = open();
    auto& preset = editor->getPresetBrowser();
    auto& trace = editor->getTraceBrowser();
    auto& tracer = editor->getTracerView();
    auto& sharing = editor->getSharingPanel();
    ASSERT_TRUE (processor.userTracesPending);
    ASSERT_EQ (editor->getSidebar().registrations, 0);

    editor->showTraceBrowser (true, 0);
    editor->showPresetBrowser (true);
    EXPECT_TRUE (preset.isVisible());
    EXPECT_FALSE (trace.isVisible());

    // Only the first trace browser show registers the user traces.
    editor->showTraceBrowser (true, 2);
    EXPECT_FALSE (preset.isVisible());
    EXPECT_TRUE (trace.isVisible());
    EXPECT_EQ (trace.filterMode, 2);
    editor->showTraceBrowser (false, 0);
    editor->showTraceBrowser (true, 2);
    EXPECT_EQ (editor->getSidebar().registrations, 1);
    EXPECT_FALSE (processor.userTracesPending);

    // Toggling twice with 4 returns, with the filter mode kept and the preset browser hidden.
    editor->showTraceBrowser (false, 0);
    editor->toggleTraceBrowser (4);
    EXPECT_TRUE (trace.isVisible());
    editor->toggleTraceBrowser (4);
    EXPECT_FALSE (trace.isVisible());
    EXPECT_FALSE (preset.isVisible());
    EXPECT_EQ (trace.filterMode, 4);

    // The tracer view and the sharing panel cover the area; what hides them.
    editor->showTracerView();
    EXPECT_TRUE (tracer.isVisible());
    sharing.setVisible (true);
    editor->showTraceBrowser (true, 0);
    EXPECT_TRUE (sharing.isVisible()); // the trace browser opens under it
    EXPECT_FALSE (tracer.isVisible());
    editor->showPresetBrowser (false);
    EXPECT_FALSE (sharing.isVisible());
    editor->showTracerView();
    editor->showSection (Korvel::effectsSection);
    EXPECT_FALSE (tracer.isVisible());
    EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &editor->getEffectsPage());

    // Sections outside 0 to 5 change nothing.
    for (int section : { -1, 6, 1000 })
    {
        editor->showSection ((Korvel::EditorSection)section);
        EXPECT_EQ (editor->getCurrentSection(), 3);
        EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &editor->getEffectsPage());
    }

    // Section 4 refreshes its three tables every time it is shown: bindings changed behind
    // their back show.
    auto& handler = *processor.getMidiLearnHandler();
    for (int round = 0; round < 2; ++round)
    {
        Tavrin::Variant bindings;
        ASSERT_TRUE (
            Tavrin::JSON::parseDocument (round == 0 ? "{\"CC\": [{\"20\": \"Preset - Next\", \"Min\": 0, \"Max\": 1}]}"
                                                    : "{\"PC\": [{\"3\": \"Tap Tempo\", \"Min\": 0, \"Max\": 1}]}",
                                         bindings)
                .wasOk());
        ASSERT_TRUE (handler.fromJSON (bindings, false).wasOk());
        editor->showSection (Korvel::midiSection);
        const auto& special = editor->getMidiSettingsPage().specialTable;
        const auto& rows = special.getRows();
        juce::StringArray names;
        for (int i = 0; i < rows.size(); ++i)
            names.add (Tavrin::juce_ext::toJuce (rows[i].name));
        const juce::StringArray expected = round == 0
                                               ? juce::StringArray ("Preset - Next", "Preset - Previous")
                                               : juce::StringArray ("Preset - Next", "Preset - Previous", "Tap Tempo");
        EXPECT_EQ (names, expected);
    }
    close (editor);
}

TEST_F (EditorTest, PackSelectionsAndTraceRequests)
{
    KorvelTest::TemporaryFolder traces ("editor-packs");
    Korvel::KorvelProfilesManager library (traces.file(), 20001);
    processor.setProfilesManager (&library);
    auto editor = open();
    auto& preset = editor->getPresetBrowser();
    preset.trackedPackName = "Before";

    // An unknown pack changes no filter, and still opens the browser when asked to.
    editor->showPresetBrowser (false);
    editor->getSidebar().packList.onPackSelected ("No Such Pack", true);
    EXPECT_EQ (preset.trackedPackName, Tavrin::String ("Before"));
    EXPECT_TRUE (preset.isVisible());
    editor->getSidebar().packList.onPackSelected ("All packs", false);
    EXPECT_EQ (preset.trackedPackName, Tavrin::String ("Before"));

    // "All packs" chosen in the sidebar switches the browser's mode at its next show.
    editor->getSidebar().packList.selectedPack = "All packs";
    editor->showPresetBrowser (true);
    EXPECT_EQ (preset.browserMode, (int)Korvel::PresetBrowserComponent::allPacks);

    auto& trace = editor->getTraceBrowser();
    trace.filterMode = 3;
    trace.searchText = "drive";
    editor->getSidebar().tracesManager.onTraceRequested ("User", "Crunch");
    EXPECT_EQ (trace.filterMode, 0);
    EXPECT_TRUE (trace.isVisible());
    EXPECT_FALSE (preset.isVisible());
    EXPECT_EQ (trace.selectedFolderName, "User");
    EXPECT_EQ (trace.selectedTraceName, "Crunch");
    EXPECT_EQ (trace.searchText, "");
    EXPECT_EQ (trace.stashedSearchText, "drive");
    EXPECT_FALSE (processor.userTracesPending);
    close (editor);
    processor.setProfilesManager (nullptr);
}

TEST_F (EditorTest, SidebarEntriesShowTheTracerTheSharingPageAndTheUpdateView)
{
    auto editor = open();
    auto& sidebar = editor->getSidebar();
    auto& update = editor->getUpdateView();
    sidebar.concertina.getHolder (Korvel::SidebarComponent::tracerSection)->onClick();
    EXPECT_TRUE (editor->getTracerView().isVisible());
    sidebar.concertina.getHolder (Korvel::SidebarComponent::swapnelSection)->onClick();
    EXPECT_TRUE (editor->getSharingPanel().isVisible());
    EXPECT_FALSE (editor->getTracerView().isVisible());

    // Modal over a dimmed window, closed by Escape.
    ASSERT_FALSE (update.isVisible());
    sidebar.concertina.getHolder (Korvel::SidebarComponent::updateSection)->onClick();
    EXPECT_TRUE (update.isVisible());
    EXPECT_TRUE (update.isCurrentlyModal());
    EXPECT_EQ (update.getBounds().getCentre(), editor->getLocalBounds().getCentre());
    EXPECT_EQ (update.dimmer.getParentComponent(), editor.get());
    EXPECT_EQ (update.dimmer.getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (update.closeButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    update.close();
    EXPECT_FALSE (update.isVisible());
    EXPECT_FALSE (update.isCurrentlyModal());
    EXPECT_EQ (update.dimmer.getParentComponent(), nullptr);
    close (editor);
}

TEST_F (EditorTest, ReopensTheViewItClosedOn)
{
    processor.guitarTuner.setParameterValue (0, 1.0f);
    {
        auto editor = open();
        editor->showSection (Korvel::effectsSection);
        editor->showPresetBrowser (true);
        close (editor);
    }
    EXPECT_EQ (processor.guitarTuner.getParameterValue (0), 0.0f);
    EXPECT_EQ ((int)processor.editorViewValues[View::editorSection], 3);
    EXPECT_TRUE ((bool)processor.editorViewValues[View::presetBrowserShown]);
    {
        auto editor = open();
        EXPECT_EQ (editor->getCurrentSection(), 3);
        EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &editor->getEffectsPage());
        EXPECT_TRUE (editor->getPresetBrowser().isVisible());
        close (editor);
    }

    // Both browsers marked shown: the preset browser wins.
    processor.editorViewValues[View::traceBrowserShown] = true;
    processor.editorViewValues[View::tracerViewShown] = true;
    {
        auto editor = open();
        EXPECT_TRUE (editor->getPresetBrowser().isVisible());
        EXPECT_FALSE (editor->getTraceBrowser().isVisible());
        EXPECT_TRUE (editor->getTracerView().isVisible());
        close (editor);
    }

    // A foreign or corrupt view state opens at the defaults and loses nothing.
    processor.editorViewValues[View::editorSection] = 42;
    processor.editorViewValues[View::presetBrowserShown] = "yes";
    processor.editorViewValues[View::traceBrowserShown] = juce::var();
    processor.editorViewValues[View::traceBrowserFilterMode] = "x";
    processor.editorViewValues[View::tracerViewShown] = 2.5;
    processor.editorViewValues[View::selectedPack] = juce::var();
    {
        auto editor = open();
        EXPECT_EQ (editor->getCurrentSection(), 1);
        EXPECT_EQ (editor->getPageViewport().getViewedComponent(), &editor->getAmpPage());
        EXPECT_FALSE (editor->getTracerView().isVisible());
        EXPECT_EQ (editor->getTraceBrowser().filterMode, 0);
        close (editor);
    }
}

// With a trace in the amp slot's metadata and no saved browser state: neither browser while
// the user traces are unregistered, the trace browser once they are. (The amp path is left as
// it is: switching it in a processor never prepared races the cabinet rebuilds, a fault of
// the chain this window does not need.)
TEST_F (EditorTest, AnAmpTraceOpensTheTraceBrowserOnceTracesAreRegistered)
{
    (void)processor.setMetadataValue ("TracerAmpTrace", Variant ("encoded"));
    ASSERT_EQ (processor.getMetadataValue ("TracerAmpTrace").toString(), Tavrin::String ("encoded"));
    for (bool pending : { true, false })
    {
        processor.userTracesPending = pending;
        auto editor = open();
        EXPECT_EQ (editor->getTraceBrowser().isVisible(), ! pending);
        EXPECT_FALSE (editor->getPresetBrowser().isVisible());
        close (editor);
    }
}

TEST_F (EditorTest, AnEditorOpensAndClosesAsOftenAsTheHostLikes)
{
    EXPECT_TRUE (processor.hasEditor());
    for (int round = 0; round < 3; ++round)
    {
        auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        EXPECT_TRUE (editor->isTimerRunning());
        EXPECT_EQ (editor->getTimerInterval(), 33);
        auto* sections = dynamic_cast<Korvel::KorvelEditorSections*> (editor.get());
        ASSERT_NE (sections, nullptr);
        EXPECT_EQ (sections->getCurrentSection(), round == 0 ? 1 : 3);
        sections->showSection (Korvel::effectsSection);
        close (editor);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}
} // namespace

namespace
{
using namespace EditorTesting;

// The sharing binding reaches the window's views, and the manager's alerts show inside the
// window, only while the window exists.
TEST_F (EditorTest, TheSharingBindingPointsAtTheViewsWhileTheWindowIsOpen)
{
    auto* binding = dynamic_cast<Korvel::KorvelSwapnelImpl*> (&processor.getSwapnelManager().getPluginInterface());
    ASSERT_NE (binding, nullptr);
    auto& manager = processor.getSwapnelManager();
    Korvel::SwapnelAlerts* const boxes = &manager.getAlerts();
    auto editor = open();
    EXPECT_NE (dynamic_cast<Korvel::InWindowSwapnelAlerts*> (&manager.getAlerts()), nullptr);
    EXPECT_EQ (binding->sidebar, &editor->getSidebar());
    EXPECT_EQ (binding->traceBrowser, &editor->getTraceBrowser());
    EXPECT_EQ (binding->tracesManager, &editor->getSidebar().tracesManager);
    // A folder the service saves into is made in the user's trace folder, and goes again.
    const auto downloads =
        juce::File (Tavrin::juce_ext::toJuce (PluginProperties::getUserTracesFolder())).getChildFile ("Downloads");
    EXPECT_TRUE (binding->tracesManager->addBank ("Downloads").wasOk());
    EXPECT_TRUE (downloads.isDirectory());
    binding->tracesManager->removeBank ("Downloads");
    EXPECT_FALSE (downloads.exists());
    close (editor);
    EXPECT_EQ (binding->sidebar, nullptr);
    EXPECT_EQ (binding->traceBrowser, nullptr);
    EXPECT_EQ (binding->tracesManager, nullptr);
    EXPECT_EQ (&manager.getAlerts(), boxes); // JUCE's boxes again
}
} // namespace
