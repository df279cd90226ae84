// The Settings page: the tone-stack list by trace type, knob enabling by the model's knobs,
// knob writes and their callback, the microphone pad's drags and reset, the tone-stack choice
// and Match button asking the shell for a match, and the raw-trace preview reset.

#include "TracerTestSupport.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageSettingsComponent;
using Tavrin::Variant;

// Fixture that opens the Settings page for a chosen trace type and tone-stack model and logs the
// parameter writes that follow. The order of the log matters, since one test compares it entry by
// entry.
class SettingsTest : public TracerTest
{
protected:
    // Index 3 is the index that openSettings stores before opening, so call this after
    // openSettings. A failed cast would give a null pointer, which is dereferenced here without a
    // check.
    NeuralTracerPageSettingsComponent& page()
    {
        return *dynamic_cast<NeuralTracerPageSettingsComponent*> (tracer().pages[3]);
    }
    // The Settings page of a trace of `type` with `model`, shown and ticked once.
    void openSettings (const char* type, const char* model = "TonestackModelGenericAmp")
    {
        // Both entries go in before the window opens, so the page is built from them and the
        // single tick below finds nothing stale.
        manager().traceProgram.setMetadataValue ("TraceType", Variant (type));
        manager().traceProgram.setMetadataValue ("TonestackModel", Variant (model));
        processor.editorViewValues[View::tracerPageIndex] = 3;
        // ASSERT_EQ returns from this helper and not from the test that called it, so on failure
        // the recorder below is not installed and the test body still runs on.
        ASSERT_EQ (open().currentPage, 3);
        tick();
        // every write from here is recorded, then passed on to the processor
        auto forward = manager().onTraceParameterChanged;
        // This wraps whatever callback is installed at the time. Calling openSettings twice could
        // stack two recorders and log a write twice, so the tests that inspect the log open the
        // page once.
        manager().onTraceParameterChanged = [this, forward] (int i, float v)
        {
            // Logged before forwarding, so the entry is in place even if the forwarded call leads
            // to further writes.
            writes.emplace_back (i, v);
            if (forward)
                forward (i, v);
        };
    }
    // Reads the value held by the trace program, not the knob's position, so a check through it
    // proves that a write really arrived.
    float parameter (int i) { return manager().traceProgram.getParameter (i).value; }
    juce::String traceMetadataOf (const char* key) { return page().traceMetadataText (key); }
    // The bounds are relative to the component's parent, so the result is right for direct
    // children of the page.
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window->root().getLocalPoint (&page(), c.getBoundsInParent().getCentre().toFloat());
    }
    // A point of the page's design space in root coordinates.
    juce::Point<float> design (float x, float y)
    {
        // Both axes use the width ratio, which makes the scale uniform. On a page 1960 pixels wide
        // r is 2, and design point (100, 480) lands at (200, 960) on the page.
        const float r = (float)page().getWidth() / 980.0f;
        return window->root().getLocalPoint (&page(), juce::Point<float> (x * r, y * r));
    }
    std::vector<std::pair<int, float>> writes;
};

// Counts the entries at the top level of the box's menu, leaving out separators. A submenu counts
// as one item and its contents are not visited; subMenus is set afresh on each call.
int rootItems (juce::ComboBox& box, int& subMenus)
{
    int items = 0;
    subMenus = 0;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        if (it.getItem().isSeparator)
            continue;
        ++items;
        if (it.getItem().subMenu != nullptr)
            ++subMenus;
    }
    return items;
}

TEST_F (SettingsTest, TheToneStackListFollowsTheTraceKind)
{
    struct Case
    {
        const char* type;
        const char* model;
        const char* first;
        int subMenus, selected;
    };
    // An unknown model falls back to id 1, the generic entry, and an empty trace type gets the
    // amplifier list.
    for (const Case& c : { Case { "Amp", "TonestackModelVoxAC30", "Generic Amp", 13, 5 },
                           Case { "Stomp", "TonestackModelIbanezTS9", "Generic Stomp", 9, 21 },
                           Case { "Amp + Cab", "NoSuchModel", "Generic Amp", 13, 1 },
                           Case { "", "TonestackModelJCM800", "Generic Amp", 13, 4 } })
    {
        openSettings (c.type, c.model);
        auto& box = page().toneStackComboBox;
        int subMenus = 0;
        // One generic entry stands at the root beside the submenus, so the amplifier list has 1 +
        // 13 = 14 root items and the stomp list 1 + 9 = 10.
        EXPECT_EQ (rootItems (box, subMenus), 1 + c.subMenus) << c.type;
        EXPECT_EQ (subMenus, c.subMenus) << c.type;
        EXPECT_EQ (box.getItemText (0), c.first) << c.type;
        EXPECT_EQ (box.getSelectedId(), c.selected) << c.type;
        // For a plain stomp the box is hidden but still filled and selected, which is why the
        // checks above hold for that case too.
        EXPECT_EQ (box.isVisible(), juce::String (c.type) != "Stomp") << c.type;
        EXPECT_EQ (page().sectionLabel.getText(), juce::String (c.type) == "Stomp" ? "Stomp:" : "Amplifier:");
        close();
    }
}

TEST_F (SettingsTest, TheModelsKnobsAreEnabledAndTheRestFaded)
{
    using K = NeuralTracerPageSettingsComponent;
    struct Case
    {
        const char* type;
        const char* model;
        bool bass, middle;
        const char* trebleCaption;
    };
    // The caption follows the model and not the type: the generic stomp model turns TREBLE into
    // TONE on a trace with an amp, while the TS9 model on a plain stomp keeps TREBLE.
    for (const Case& c : { Case { "Amp", "TonestackModelJCM800", true, true, "TREBLE" },
                           Case { "Amp", "TonestackModelOrangeRockerverbClean", true, false, "TREBLE" },
                           Case { "Stomp + Amp", "TonestackModelGenericStomp", false, false, "TONE" },
                           Case { "Stomp", "TonestackModelIbanezTS9", true, true, "TREBLE" } })
    {
        openSettings (c.type, c.model);
        auto& p = page();
        EXPECT_EQ (p.knobs[K::bass]->isEnabled(), c.bass) << c.model;
        EXPECT_EQ (p.captions[K::bass]->isEnabled(), c.bass) << c.model;
        EXPECT_EQ (p.knobs[K::middle]->isEnabled(), c.middle) << c.model;
        // A disabled knob stays on the page at an alpha of 0.2 instead of being hidden.
        EXPECT_FLOAT_EQ (p.knobs[K::middle]->getAlpha(), c.middle ? 1.0f : 0.2f) << c.model;
        EXPECT_TRUE (p.knobs[K::treble]->isEnabled());
        EXPECT_EQ (p.captions[K::treble]->getText(), c.trebleCaption) << c.model;
        close();
    }
}

KORVEL_ONE_THREAD ("SettingsTest.LayoutByTraceType");
TEST_F (SettingsTest, LayoutByTraceType)
{
    using K = NeuralTracerPageSettingsComponent;
    struct Case
    {
        const char* type;
        bool ampRow, cabinet, match;
    };
    // The cabinet controls follow the cab part of the type. A plain stomp loses both the amp row
    // and the Match button, and the unrecognised type "Odd" is laid out like "Amp".
    for (const Case& c : { Case { "Amp", true, false, true }, Case { "Amp + Cab", true, true, true },
                           Case { "Stomp", false, false, false }, Case { "Stomp + Amp", true, false, true },
                           Case { "Stomp + Amp + Cab", true, true, true }, Case { "Odd", true, false, true } })
    {
        openSettings (c.type);
        auto& p = page();
        EXPECT_EQ (p.knobs[K::presence]->isVisible(), c.ampRow) << c.type;
        EXPECT_EQ (p.knobs[K::micZ]->isVisible(), c.cabinet) << c.type;
        EXPECT_EQ (p.microphonePointerImage.isVisible(), c.cabinet) << c.type;
        EXPECT_EQ (p.cabinetBackground.isVisible(), c.cabinet) << c.type;
        EXPECT_EQ (p.matchButton.isVisible(), c.match) << c.type;
        EXPECT_TRUE (p.knobs[K::gain]->isVisible());
        close();
    }
}

TEST_F (SettingsTest, KnobsWriteTheirParameterAndAlwaysTellTheProcessor)
{
    using K = NeuralTracerPageSettingsComponent;
    openSettings ("Amp + Cab");
    auto& p = page();
    manager().traceProgram.setModified (false);
    // Synchronous notification runs the knob's listener before setValue returns, so the parameter
    // can be checked without pumping messages.
    p.knobs[K::cabLowPass]->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter (14), 0.25f);
    EXPECT_TRUE (manager().traceProgram.isModified());

    // changed elsewhere before the next tick: the knob's move to the held value still reports
    manager().traceProgram.setParameterValue (0, 0.8f);
    manager().traceProgram.setModified (false);
    writes.clear();
    // No tick has run, so the knob still shows its old value and this counts as a real move. The
    // program already holds 0.8, hence one reported write and no modified flag.
    p.knobs[K::gain]->setValue (0.8, juce::sendNotificationSync);
    ASSERT_EQ (writes.size(), 1u);
    EXPECT_EQ (writes[0], std::make_pair (0, 0.8f));
    EXPECT_FALSE (manager().traceProgram.isModified());

    // the tick shows values without writing them back
    manager().traceProgram.setParameterValue (6, 0.1f);
    // Cleared after the direct change, so a write found below could come only from the tick.
    writes.clear();
    tick();
    // The expected value is the float widened to double, because 0.1f is not exactly the double
    // 0.1.
    EXPECT_DOUBLE_EQ (p.knobs[K::presence]->getValue(), (double)0.1f);
    EXPECT_TRUE (writes.empty());
}

TEST_F (SettingsTest, DoubleClickOnTheMicrophoneResetsItsFourParameters)
{
    openSettings ("Amp + Cab");
    for (int i = 8; i < 12; ++i)
        manager().traceProgram.setParameterValue (i, 0.3f);
    // The tick moves the pointer image to the changed values, and centreOf must read its position
    // after that. The 0.3 set above differs from each reset value, so an untouched parameter would
    // show.
    tick();
    writes.clear();
    window->doubleClick (centreOf (page().microphonePointerImage));
    const std::vector<std::pair<int, float>> expected { { 8, 0.5f }, { 9, 0.5f }, { 10, 0.0f }, { 11, 0.0f } };
    // Comparing whole vectors also fixes the order and the count: one write for each of parameters
    // 8 to 11, and nothing else.
    EXPECT_EQ (writes, expected);
    writes.clear();
    // The pause separates the two double clicks, so the later presses are not counted together
    // with the earlier ones.
    window->wait (1000);
    window->doubleClick (design (100, 480)); // nowhere near the pad
    EXPECT_TRUE (writes.empty());
}

TEST_F (SettingsTest, PadDragsMoveTheMicrophoneWithinTheirLimits)
{
    openSettings ("Amp + Cab");
    auto& p = page();
    // the pointer follows the mouse, held on the circle and at most 0.62 down
    window->dragFromTo (centreOf (p.microphonePointerImage), design (900, 900));
    EXPECT_LE (parameter (9), 0.62f);
    // Maps 0..1 to -1..1, so that the pad's centre (0.5, 0.5) becomes the origin and its edge the
    // unit circle. At the lower limit v is 2 * 0.62 - 1 = 0.24, which leaves u at most about 0.97.
    const float u = 2 * parameter (8) - 1, v = 2 * parameter (9) - 1;
    EXPECT_LE (u * u + v * v, 1.0001f);
    EXPECT_GT (parameter (8), 0.5f);

    // The expected values correspond to a pad starting at (215, 232) and 264 units across: 132 /
    // 264 = 0.5 and 66 / 264 = 0.25. The point lies inside the circle, so no limit alters it.
    window->dragFromTo (centreOf (p.microphonePointerImage), design (215 + 132, 232 + 66));
    EXPECT_NEAR (parameter (8), 0.5f, 0.01f);
    EXPECT_NEAR (parameter (9), 0.25f, 0.01f);

    // a right-button turn saturates after 48 units and starts from the value at the press
    tick();
    const auto start = centreOf (p.microphoneImage);
    // Dragging up raises parameter 11. The 200 pixels go far past the 48-unit range, so the value
    // must stop at exactly 1.
    window->dragFromTo (start, start + juce::Point<float> (0, -200), 4, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FLOAT_EQ (parameter (11), 1.0f);
    tick();
    const float r = (float)p.getWidth() / 980.0f;
    // Starting from 1, a downward drag of 24 units out of 48 takes off half, giving 0.5.
    // Multiplying by r turns design units into pixels.
    window->dragFromTo (centreOf (p.microphoneImage), centreOf (p.microphoneImage) + juce::Point<float> (0, 24 * r), 4,
                        juce::ModifierKeys::rightButtonModifier);
    EXPECT_NEAR (parameter (11), 0.5f, 0.03f);

    // a move that would leave the circle still moves Z and keeps X
    manager().traceProgram.setParameterValue (8, 0.5f);
    manager().traceProgram.setParameterValue (9, 0.0f);
    manager().traceProgram.setParameterValue (10, 0.0f);
    tick();
    // Parameters 8 and 9 at 0.5 and 0 put the microphone on the top edge of the circle (u = 0, v =
    // -1), so a sideways step leaves it. X is refused, while the 24 units downward still raise Z
    // from 0 to 24 / 48 = 0.5.
    window->dragFromTo (centreOf (p.microphoneImage),
                        centreOf (p.microphoneImage) + juce::Point<float> (60 * r, 24 * r));
    EXPECT_FLOAT_EQ (parameter (8), 0.5f);
    EXPECT_NEAR (parameter (10), 0.5f, 0.03f);

    // the middle button records but drags nothing
    writes.clear();
    // The log is cleared before this tick, so a write made by the tick itself would fail the check
    // as well.
    tick();
    window->dragFromTo (centreOf (p.microphoneImage), centreOf (p.microphoneImage) + juce::Point<float> (0, 40), 4,
                        juce::ModifierKeys::middleButtonModifier);
    EXPECT_TRUE (writes.empty());
}

TEST_F (SettingsTest, AToneStackChoiceAndTheMatchButtonAskForAMatch)
{
    openSettings ("Amp");
    auto& p = page();
    // Requests made while the page opened are dropped, so the counts below start from the choice
    // in the box.
    tracer().matchRequests.clear();
    // Id 5 stands for the Vox model, and the handler both writes the metadata and asks for a
    // match.
    p.toneStackComboBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (traceMetadataOf ("TonestackModel"), "TonestackModelVoxAC30");
    // its alert covers the window until the job ends (here refused: nothing plays yet)
    click (p.matchButton);
    EXPECT_EQ (tracer().matchRequests.size(), 1);
    // The match reports its end later through a message box, so messages are pumped until one
    // appears. The assertion guards the lookup of the last box.
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([this] { return ! seams.boxes().empty(); }, 60000));
    Korvel::Testing::pumpMessages (300);
    EXPECT_EQ (lastBoxMessage(), "The player is not prepared for matching");
    click (p.matchButton);
    // The wording tells the two sources apart: the first request comes from the box, the second
    // from the button. The click made under the alert added none.
    EXPECT_EQ (tracer().matchRequests,
               juce::StringArray ({ "Configuring tone stack - please wait...", "Matching - please wait..." }));

    // without a shell to ask the choice is still written
    p.onMatchRequest = nullptr;
    // The handler must cope with an empty callback. Id 4 is written as the JCM800 model, and the
    // request count stays at 2.
    p.toneStackComboBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (traceMetadataOf ("TonestackModel"), "TonestackModelJCM800");
    EXPECT_EQ (tracer().matchRequests.size(), 2);
}

TEST_F (SettingsTest, ResetTurnsTheRawPreviewOffAndKeepsTheSettings)
{
    openSettings ("Amp + Cab");
    auto& p = page();
    p.previewRawTraceToggle.triggerClick(); // the toggle has no place on the page
    // triggerClick only posts the click, so the toggle's handler runs when the messages are
    // pumped.
    Korvel::Testing::pumpPendingMessages();
    EXPECT_TRUE (processor.previewPlayer.getMetadataValue ("PreviewRawTrace").getBool (false));
    manager().traceProgram.setParameterValue (0, 0.9f);
    // A page reset switches the raw preview off but must not touch trace parameters, so the 0.9
    // set just before has to survive.
    p.resetPage();
    EXPECT_FALSE (processor.previewPlayer.getMetadataValue ("PreviewRawTrace").getBool (true));
    EXPECT_FLOAT_EQ (parameter (0), 0.9f);
}
} // namespace
