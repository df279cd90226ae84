// The neural trace stomp's trace button in the real window: its name, the trace browser on its
// slot, and removing the trace after asking.

#include "PedalsTestSupport.h"

#include "framework/juce_ext/JuceConversions.h"

namespace
{
using namespace PedalsTesting;
using Korvel::Testing::pumpPendingMessages;
using Tavrin::Variant;

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

class NeuralTracerStomp : public PedalsTest
{
protected:
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<HeadlessWindow> window;

    void SetUp() override
    {
        editor = openEditor();
        editor->showPresetBrowser (false);
        editor->showTraceBrowser (false, 0);
        editor->showSection (Korvel::stompsSection);
        window = std::make_unique<HeadlessWindow> (*editor);
    }

    void TearDown() override
    {
        window.reset();
        closeEditor (editor);
    }

    PedalNeuralTracerComponent& slot (int n)
    {
        auto& page = editor->getStompsPage();
        return n == 0 ? page.tracerStomp1 : n == 1 ? page.tracerStomp2 : page.tracerStomp3;
    }

    void loadTrace (const char* key, const char* name, const char* uuid)
    {
        Tavrin::Program trace = processor.getNeuralTraceManager().getSchemaProgram();
        trace.setName (name);
        trace.setMetadataValue ("TraceUuid", Variant (uuid));
        processor.exportProgramFile (trace, key);
        ASSERT_TRUE (processor.decodeTracePayload (key).isObject());
    }

    juce::String traceValue (const char* key)
    {
        return Tavrin::juce_ext::toJuce (processor.getMetadataValue (key).toString());
    }

    juce::Point<float> traceButtonCentre (PedalNeuralTracerComponent& face)
    {
        return window->root().getLocalPoint (&face, face.getTraceButton().getBounds().getCentre()).toFloat();
    }
};

// An empty slot names no trace: "<Empty>", and nothing to remove.
TEST_F (NeuralTracerStomp, AnEmptySlotOffersNothingToRemove)
{
    editor->timerCallback();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (slot (n).getTraceButton().getButtonText(), "<Empty>") << n;

    window->click (traceButtonCentre (slot (1)), rightButton);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    const auto items = seams.menus()[0].items();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Remove Trace");
    EXPECT_FALSE (items[0].enabled);
    EXPECT_TRUE (seams.boxes().empty());
}

// A click on the name opens the trace browser on the slot, with the trace selected; on an
// empty slot with the search and filters cleared.
TEST_F (NeuralTracerStomp, TheNameOpensTheTraceBrowserOnItsSlot)
{
    auto& browser = editor->getTraceBrowser();
    window->click (traceButtonCentre (slot (2)));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.filterMode, 3);
    EXPECT_EQ (browser.requestedTraceId, "");

    editor->showTraceBrowser (false, 0);
    editor->showSection (Korvel::stompsSection);
    loadTrace ("TracerStomp2Trace", "Fuzz Face", "uuid-fuzz");
    editor->timerCallback();
    EXPECT_EQ (slot (1).getTraceButton().getButtonText(), "Fuzz Face");
    EXPECT_EQ (slot (0).getTraceButton().getButtonText(), "<Empty>");
    window->click (traceButtonCentre (slot (1)));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.filterMode, 2);
    EXPECT_EQ (browser.requestedTraceId, "uuid-fuzz");
}

// A click beside the button, or released on its right or bottom edge, is no click on it.
TEST_F (NeuralTracerStomp, OnlyAReleaseInsideTheButtonCounts)
{
    auto& face = slot (0);
    const auto button = face.getTraceButton().getBounds();
    for (const auto& at : { juce::Point<int> (button.getRight(), button.getCentreY()),
                            juce::Point<int> (button.getCentreX(), button.getBottom()),
                            juce::Point<int> (button.getX() - 2, button.getCentreY()) })
        window->click (window->root().getLocalPoint (&face, at).toFloat());
    EXPECT_FALSE (editor->getTraceBrowser().isVisible());
    window->click (window->root().getLocalPoint (&face, button.getTopLeft()).toFloat());
    EXPECT_TRUE (editor->getTraceBrowser().isVisible());
}

// "Remove Trace" asks first: Cancel keeps the trace, OK clears the slot's key and the next
// tick shows "<Empty>".
TEST_F (NeuralTracerStomp, RemoveTraceAsksAndClearsTheKey)
{
    loadTrace ("TracerStomp3Trace", "Klone", "uuid-klone");
    editor->timerCallback();
    auto& face = slot (2);
    ASSERT_EQ (face.getTraceButton().getButtonText(), "Klone");
    const juce::String payload = traceValue ("TracerStomp3Trace");

    seams.answerMenuWith (1);
    seams.answerOkCancelWith (false);
    window->click (traceButtonCentre (face), rightButton);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_TRUE (seams.menus()[0].items().at (0).enabled);
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Warning");
    EXPECT_EQ (seams.boxes()[0].options.getMessage(), PedalNeuralTracerComponent::removeQuestion);
    EXPECT_EQ (traceValue ("TracerStomp3Trace"), payload);

    seams.answerMenuWith (1);
    seams.answerOkCancelWith (true);
    window->click (traceButtonCentre (face), rightButton);
    pumpPendingMessages();
    EXPECT_EQ (seams.boxes().size(), 2u);
    EXPECT_EQ (traceValue ("TracerStomp3Trace"), "");
    EXPECT_EQ (face.getTraceButton().getButtonText(), "Klone");
    editor->timerCallback();
    EXPECT_EQ (face.getTraceButton().getButtonText(), "<Empty>");
}

// A payload that does not decode names nothing and is left as it is; it can still be removed.
TEST_F (NeuralTracerStomp, APayloadThatDoesNotDecodeShowsEmpty)
{
    ASSERT_TRUE (processor.setMetadataValue ("TracerStomp1Trace", Variant ("not a payload")).wasOk());
    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback();
    EXPECT_EQ (slot (0).getTraceButton().getButtonText(), "<Empty>");
    EXPECT_EQ (traceValue ("TracerStomp1Trace"), "not a payload");
    window->click (traceButtonCentre (slot (0)), rightButton);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_TRUE (seams.menus()[0].items().at (0).enabled);
}

// A menu whose face went away before its answer does nothing.
TEST_F (NeuralTracerStomp, AnAnswerAfterTheWindowClosedDoesNothing)
{
    loadTrace ("TracerStomp1Trace", "Klone", "uuid-klone");
    editor->timerCallback();
    seams.answerMenuWith (1);
    seams.answerOkCancelWith (true);
    window->click (traceButtonCentre (slot (0)), rightButton);
    window.reset();
    closeEditor (editor);
    pumpPendingMessages();
    EXPECT_TRUE (seams.boxes().empty());
    EXPECT_NE (traceValue ("TracerStomp1Trace"), "");
    editor = openEditor();
    window = std::make_unique<HeadlessWindow> (*editor);
}

// The menu's items grow with the face: 22 units high, int (27.5) at 1.25.
TEST_F (NeuralTracerStomp, TheMenuScalesWithTheFace)
{
    window.reset();
    closeEditor (editor);
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Variant (1.25)).wasOk());
    SetUp();
    window->click (traceButtonCentre (slot (0)), rightButton);
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (seams.menus()[0].options.getStandardItemHeight(), 27);
    EXPECT_EQ (seams.menus()[0].options.getTargetComponent(), &slot (0));
}

// Without a window a click on the name does nothing.
TEST_F (PedalsTest, WithoutAWindowTheNameDoesNothing)
{
    PedalNeuralTracerComponent face (processor, 0, "pedalNeuralTracer1View");
    HeadlessWindow window (face);
    face.onSlowTimerTick();
    EXPECT_EQ (face.getTraceButton().getButtonText(), "<Empty>");
    window.click (window.root().getLocalPoint (&face, face.getTraceButton().getBounds().getCentre()).toFloat());
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_TRUE (seams.menus().empty());
}

} // namespace
