// The window's one timer: which pages tick, in which order and how often, the preview that a
// hidden tracer view ends, and the scale stored in the session values.

#include "EditorTestSupport.h"
#include "framework/juce_ext/JuceConversions.h"

#include <cstdlib>

namespace
{
using namespace EditorTesting;
using Tavrin::Variant;

TEST_F (EditorTest, AHiddenWindowTicksNothing)
{
    auto editor = open();
    seams.setShowing (false);
    for (int i = 0; i < 5; ++i)
        editor->timerCallback();
    EXPECT_EQ (editor->getTickCount(), 0u);
    EXPECT_EQ (editor->getFooter().getTickCount(), 0u);
    close (editor);
}

TEST_F (EditorTest, ShownPagesTickInOrderAndBrowsersTickHidden)
{
    auto editor = open();
    editor->showSection (Korvel::ampSection);
    editor->showPresetBrowser (false);
    editor->showTraceBrowser (false, 0);
    editor->showTracerView();
    editor->timerCallback();

    // The order of one tick: section page, both browsers, sidebar, preset bar, footer, tracer
    // (the pages that are stand-ins still count their place).
    EXPECT_EQ (editor->getAmpPage().getTickCount(), 1u);
    EXPECT_EQ (editor->getTraceBrowser().getTickCount(), 1u); // hidden, still ticked
    EXPECT_EQ (editor->getSidebar().getTickCount(), 1u);
    // The footer and the tracer view, and through it the page it shows (which ticked once
    // more as it showed).
    EXPECT_EQ (editor->getFooter().getTickCount(), 1u);
    EXPECT_EQ (editor->getTracerView().getTickCount(), 1u);
    EXPECT_EQ (editor->getTracerView().getCurrentPage()->getTickCount(), 2u);
    // Only the amp page among the section pages.
    EXPECT_EQ ((int)editor->getTunerPage().getTickCount() + (int)editor->getStompsPage().getTickCount()
                   + (int)editor->getPostEqPage().getTickCount() + (int)editor->getEffectsPage().getTickCount(),
               0);

    // A section change moves the ticks at once.
    editor->showSection (Korvel::effectsSection);
    const auto ampTicks = editor->getAmpPage().getTickCount();
    editor->timerCallback();
    EXPECT_EQ (editor->getAmpPage().getTickCount(), ampTicks);
    EXPECT_EQ (editor->getEffectsPage().getTickCount(), 1u);

    // The MIDI page is never ticked by the window.
    editor->showSection (Korvel::midiSection);
    editor->timerCallback();
    EXPECT_EQ (editor->getMidiSettingsPage().getTickCount(), 0u);
    close (editor);
}

TEST_F (EditorTest, SidebarAndPresetBarDoTheirSlowWorkEveryFourthTick)
{
    auto editor = open();
    auto& sidebar = editor->getSidebar();
    auto& info = editor->getPresetInfo();
    auto& footer = editor->getFooter();
    EXPECT_EQ (info.getSlowTickDivisor(), 4);
    EXPECT_EQ (sidebar.getSlowTickDivisor(), 4);
    const auto sidebarTicks = sidebar.getTickCount();
    const auto footerTicks = footer.getTickCount();
    for (int tick = 1; tick <= 12; ++tick)
    {
        editor->timerCallback();
        EXPECT_EQ (sidebar.getTickCount() - sidebarTicks, (uint64_t)tick) << tick;
        EXPECT_EQ (footer.getTickCount() - footerTicks, (uint64_t)tick) << tick;
    }
    close (editor);
}

TEST_F (EditorTest, LeavingTheTracerViewEndsThePreviewWithinOneTick)
{
    auto editor = open();
    editor->showTracerView();
    processor.setPreviewPlayerActive (true);
    editor->timerCallback();
    EXPECT_TRUE (processor.isPreviewPlayerActive());
    editor->showSection (Korvel::ampSection);
    editor->timerCallback();
    EXPECT_FALSE (processor.isPreviewPlayerActive());
    close (editor);
}

TEST_F (EditorTest, TheScaleIsStoredOnlyWhenItChanged)
{
    // Opening at the default writes nothing: the project stays unchanged.
    const double before = storedScale();
    auto editor = open();
    int writes = 0;
    for (int i = 0; i < 3; ++i)
    {
        editor->timerCallback();
        writes += storedScale() != before ? 1 : 0;
    }
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (storedScale(), before);

    editor->setSize (900, 632);
    editor->timerCallback();
    EXPECT_EQ (storedScale(), 0.75);
    editor->setSize (1500, 1053);
    editor->timerCallback();
    EXPECT_EQ (storedScale(), 1.25);

    // A value that is no number is replaced by the window's scale.
    processor.storeSessionMetadataValue ("GUIScalingFactor", Variant ("wide"));
    editor->timerCallback();
    EXPECT_EQ (storedScale(), 1.25);
    close (editor);
}
} // namespace

namespace
{
using namespace EditorTesting;

// A learn through the real window: the tick shows the alert, a CC through the processor
// completes it, the next tick closes the alert and refreshes the three MIDI tables in order.
TEST_F (EditorTest, ALearnCompletesWithinATickAndClosingMidLearnLeavesNothing)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    auto editor = open();
    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    // No window of its own while the host builds the view: its first ticks make none.
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    EXPECT_EQ (editor->getMidiLearnAlert(), nullptr);
    const auto& tables = editor->getMidiSettingsPage();

    processor.midiLearnRequested ({ 0, 7, 0.0f, 1.0f, {}, false });
    editor->timerCallback();
    ASSERT_NE (editor->getMidiLearnAlert(), nullptr);
    auto* alert = editor->getMidiLearnAlert();
    EXPECT_TRUE (alert->isCurrentlyModal());
    // Shown inside the editor, over the middle of its pages.
    EXPECT_EQ (alert->getParentComponent(), editor.get());
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    EXPECT_LE (std::abs (alert->getBounds().getCentreX() - editor->getWidth() / 2), 1);
    EXPECT_LE (std::abs (alert->getBounds().getCentreY() - editor->getHeight() / 2), 1);
    editor->timerCallback();
    EXPECT_TRUE (alert->isCurrentlyModal()); // still asking; the pages go on ticking
    const int before = tables.presetTable.getRows().size();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    processor.processBlock (buffer, midi);
    processor.handlePendingAudioThreadWork();
    editor->timerCallback();
    EXPECT_EQ (editor->getMidiLearnAlert(), nullptr);
    // The preset table shows the learned CC without waiting for another refresh.
    ASSERT_EQ (tables.presetTable.getRows().size(), before + 1);
    EXPECT_EQ (
        Tavrin::juce_ext::toJuce (Korvel::MidiSettingsTableCommons::formatBinding (tables.presetTable.getRows()[0])),
        "CC # 021");

    // Closed while asking: the alert's modal state ends with the window and the learn is dropped.
    processor.midiLearnRequested ({ 1, 7, 0.0f, 1.0f, {}, false });
    editor->timerCallback();
    ASSERT_NE (editor->getMidiLearnAlert(), nullptr);
    ASSERT_TRUE (editor->getMidiLearnAlert()->isCurrentlyModal());
    close (editor);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (processor.isMidiLearning());
    processor.releaseResources();
}
} // namespace
