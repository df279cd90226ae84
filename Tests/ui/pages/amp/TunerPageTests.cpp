// The tuner page: the reference box typed into (accepted, refused, escaped, left alone while
// focused), the mute and sensitivity, and the full and compact layouts.

#include "AmpPagesTestSupport.h"
#include "support/MessagePump.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"
#include "ui/pages/amp/TunerComponent.h"

namespace
{
using namespace AmpPagesTesting;
using Korvel::TunerComponent;
using Korvel::Testing::HeadlessWindow;

class TunerPageTest : public AmpPagesTest
{
protected:
    TunerComponent page { processor };
    std::unique_ptr<HeadlessWindow> window;

    TunerPageTest()
    {
        page.setSize (980, 637);
        window = std::make_unique<HeadlessWindow> (page);
    }

    void clickOn (juce::Component& c)
    {
        window->click (page.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }
    void typeReference (const juce::String& text)
    {
        clickOn (page.getFrequencyBox());
        ASSERT_TRUE (page.getFrequencyBox().hasKeyboardFocus (true));
        window->type (text);
    }
    juce::String box() { return page.getFrequencyBox().getText(); }
    // The box answers Return and Escape through a posted message.
    void press (int keyCode)
    {
        window->key (juce::KeyPress (keyCode));
        Korvel::Testing::pumpPendingMessages();
    }
};

TEST_F (TunerPageTest, TypedReferencesAreTakenOrRefused)
{
    EXPECT_EQ (box(), "440");
    typeReference ("441");
    press (juce::KeyPress::returnKey);
    EXPECT_DOUBLE_EQ (sessionDouble ("TunerFrequency"), 441.0);
    EXPECT_EQ (box(), "441");
    EXPECT_FALSE (page.getFrequencyBox().hasKeyboardFocus (true));
    EXPECT_EQ ((int)processor.guitarTuner.getParameterRealValue (Tavrin::GuitarTuner::CalibrationFrequency), 441);

    // Out of range: refused, the box shows the value in force, nothing is written.
    for (const char* typed : { "4", "999" })
    {
        typeReference (typed);
        press (juce::KeyPress::returnKey);
        EXPECT_DOUBLE_EQ (sessionDouble ("TunerFrequency"), 441.0) << typed;
        EXPECT_EQ (box(), "441") << typed;
    }
    // Escape restores the value in force and drops the focus.
    typeReference ("52");
    EXPECT_EQ (box(), "52");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (box(), "441");
    EXPECT_FALSE (page.getFrequencyBox().hasKeyboardFocus (true));
    EXPECT_DOUBLE_EQ (sessionDouble ("TunerFrequency"), 441.0);

    const std::pair<const char*, bool> parsed[] = { { "200", true },  { "600", true },  { "440.5", true },
                                                    { "199", false }, { "601", false }, { "abc", false },
                                                    { "", false },    { "4 4", false } };
    for (const auto& [text, taken] : parsed)
        EXPECT_EQ (TunerComponent::parseReference (text).has_value(), taken) << text;
}

// Three digits fit the box whole at every scale, before and after typing: nothing scrolled
// out of sight, and the pictures of 440 and of 441 once typed and the focus gone.
TEST_F (TunerPageTest, ThreeDigitsShowWholeAtEveryScale)
{
    const auto viewX = [this]
    {
        auto* viewport = dynamic_cast<juce::Viewport*> (page.getFrequencyBox().getChildComponent (0));
        return viewport != nullptr ? viewport->getViewPositionX() : -1;
    };
    for (float scale : { 0.75f, 0.93f, 1.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        setSession ("TunerFrequency", Variant (440.0));
        page.setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (637.0f * scale));
        page.onSlowTimerTick();
        auto& field = page.getFrequencyBox();
        EXPECT_LE (field.getFont().getStringWidthFloat ("888"),
                   (float)field.getWidth() - 2.0f * (float)field.getHeight() / 10.0f);
        EXPECT_LE (field.getTextWidth(), field.getWidth());
        EXPECT_EQ (viewX(), 0);
        const auto shot = [&] (const char* name)
        {
            // The page is opaque: its own picture, cut round the box.
            const auto image = Korvel::Testing::renderSnapshot (page, 1.0f)
                                   .getClippedImage (field.getBounds().expanded (juce::roundToInt (8.0f * scale)));
            EXPECT_TRUE (Korvel::Testing::matchesReference (image, { name, "Dark", scale }));
        };
        if (scale == 0.93f || scale == 1.0f)
            shot ("tuner-reference-440");

        typeReference ("441");
        press (juce::KeyPress::returnKey);
        clickOn (page.getMuteButton()); // the focus leaves for good
        clickOn (page.getMuteButton());
        page.onSlowTimerTick();
        EXPECT_EQ (box(), "441");
        EXPECT_EQ (viewX(), 0);
        if (scale == 0.93f || scale == 1.0f)
            shot ("tuner-reference-441");
    }
}

TEST_F (TunerPageTest, TheTickShowsTheSessionValuesButLeavesTypingAlone)
{
    setSession ("TunerFrequency", Variant (432.4));
    page.onSlowTimerTick();
    EXPECT_EQ (box(), "432");
    typeReference ("45");
    setSession ("TunerFrequency", Variant (445.0));
    page.onSlowTimerTick();
    EXPECT_EQ (box(), "45");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (box(), "445");

    setSession ("TunerMute", Variant (true));
    setSession ("TunerSensitivity", Variant (0.8));
    page.onSlowTimerTick();
    EXPECT_TRUE (page.getMuteButton().getToggleState());
    EXPECT_DOUBLE_EQ (page.getSensitivityKnob().getValue(), 0.8);
    // Silence reads pitch class 0 at -50 cents: neither a note nor a needle shows for it.
    EXPECT_EQ (page.getNoteLabel().getText(), "");
    EXPECT_FALSE (page.getMeter().isVisible());
}

TEST_F (TunerPageTest, MuteAndSensitivityStoreTheirSessionValues)
{
    clickOn (page.getMuteButton());
    EXPECT_TRUE (processor.getSessionMetadataValue ("TunerMute").getBool (false));
    clickOn (page.getMuteButton());
    EXPECT_FALSE (processor.getSessionMetadataValue ("TunerMute").getBool (true));
    page.getSensitivityKnob().setValue (0.3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (sessionDouble ("TunerSensitivity"), 0.3);
}

TEST_F (TunerPageTest, FullAndCompactCentres)
{
    struct Case
    {
        bool compact;
        int height;
        juce::Point<int> meter, knob, label, mute, box;
    };
    const Case cases[] = {
        { false, 637, { 490, 271 }, { 859, 318 }, { 490, 355 }, { 230, 356 }, { 734, 356 } },
        { true, 318, { 490, 55 }, { 859, 79 }, { 490, 98 }, { 230, 98 }, { 734, 98 } },
    };
    for (const auto& c : cases)
    {
        page.compact = c.compact;
        page.setSize (980, c.height);
        page.onResize();
        EXPECT_LE (page.getMeter().getBounds().getCentre().getDistanceFrom (c.meter), 1) << c.compact;
        EXPECT_LE (page.getSensitivityKnob().getBounds().getCentre().getDistanceFrom (c.knob), 1) << c.compact;
        EXPECT_LE (page.getNoteLabel().getBounds().getCentre().getDistanceFrom (c.label), 1) << c.compact;
        EXPECT_LE (page.getMuteButton().getBounds().getCentre().getDistanceFrom (c.mute), 1) << c.compact;
        EXPECT_LE (page.getFrequencyBox().getBounds().getCentre().getDistanceFrom (c.box), 1) << c.compact;
    }
}
} // namespace
