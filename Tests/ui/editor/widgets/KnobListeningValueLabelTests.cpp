/*
 * Exercises a KnobListeningValueLabel tied to a slider through setValueLabel: slider changes flow
 * into the label as text, and typed text flows back through the mapper into the slider when Return
 * is pressed. The fixture's Page holds one such pair in a headless window, and typeIn plays the
 * whole gesture of opening, typing and confirming. The remaining tests build their own pairs
 * without a window, to check that either side can be destroyed first and what a new label starts
 * with.
 */
#include "framework/parameters/Taper.h"
#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/editor/widgets/MidiAwareControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace
{
using Korvel::KnobListeningValueLabel;
using Korvel::SliderMidiAware;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;

const juce::ModifierKeys ctrlRightClick (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);

// Maps the slider's travel to 0 to 100 with no decimals, so 0.5 reads "50 %".
Tavrin::ParameterTextToValueMapper percent() { return { Tavrin::TaperType::None, 0, "%", 0.0f, 100.0f }; }

// A knob page: a slider over its label.
struct Page : juce::Component
{
    SliderMidiAware slider { juce::Slider::LinearHorizontal, "Gain" };
    KnobListeningValueLabel label;

    Page()
    {
        setSize (250, 50);
        addAndMakeVisible (slider);
        // Added without being made visible, so the tests can see when the slider brings the label
        // up.
        addChildComponent (label);
        slider.setBounds (0, 0, 250, 30);
        label.setBounds (100, 30, 48, 20);
        // Set silently before the label is attached; attaching with a mapper is what writes the
        // first text, "50 %".
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setValueLabel (&label, percent());
    }
};

class ValueLabelTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    Page page;
    HeadlessWindow window { page };

    // Ctrl + right click on the knob, then the text and Return.
    void typeIn (const juce::String& text)
    {
        // The typed text replaces the number the editor opens with: "25" typed over "50" gives 25,
        // not 5025.
        window.wait (1000); // not a double click
        window.click ({ 125, 15 }, ctrlRightClick);
        window.type (text);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        pumpPendingMessages();
    }
};

TEST_F (ValueLabelTest, ShowsTheValueWithItsUnitAndOpensOnTheBareNumber)
{
    EXPECT_EQ (page.label.getText(), "50 %");
    // Notified synchronously, so the label can be checked on the next line without pumping
    // messages.
    page.slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (page.label.getText(), "25 %"); // follows the value while hidden
    EXPECT_FALSE (page.label.isVisible());

    window.wait (1000);
    window.click ({ 125, 15 }, ctrlRightClick);
    pumpPendingMessages();
    ASSERT_TRUE (page.label.isBeingEdited());
    EXPECT_TRUE (page.label.isVisible());
    // The unit is left out while editing, so the text can be confirmed or replaced as a plain
    // number.
    EXPECT_EQ (page.label.getCurrentTextEditor()->getText(), "25");
    window.type ("80");
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpPendingMessages();
    EXPECT_FALSE (page.label.isBeingEdited());
    EXPECT_FALSE (page.label.isVisible());
    EXPECT_DOUBLE_EQ (page.slider.getValue(), 0.25);

    // Only Return takes the text: a click elsewhere closes the editor as Escape does.
    window.wait (1000);
    window.click ({ 125, 15 }, ctrlRightClick);
    window.type ("80");
    window.wait (1000);
    // This point is on the page itself, below the slider (y 0 to 30) and left of the label (x from
    // 100).
    window.click ({ 20, 45 });
    pumpPendingMessages();
    EXPECT_FALSE (page.label.isBeingEdited());
    EXPECT_FALSE (page.label.isVisible());
    EXPECT_DOUBLE_EQ (page.slider.getValue(), 0.25);
}

TEST_F (ValueLabelTest, TypedTextSetsTheValueOrKeepsTheLastGoodOne)
{
    struct Case
    {
        const char* typed;
        double value;
        // "abc", an empty entry and "50" all leave the slider at 0.5. No change is sent, so
        // nothing rewrites the label and "50" stays without its unit.
        const char* text; // an unchanged value leaves the bare number
    };
    // A comma works as the decimal point: "12,5" sets 0.125 even though the label, having no
    // decimals, shows "12 %". Numbers outside the range are clamped, so "150" gives 1.0 and "-20"
    // gives 0.0.
    const Case cases[] = {
        { "25", 0.25, "25 %" },  { "25 %", 0.25, "25 %" }, { "25%", 0.25, "25 %" }, { "12,5", 0.125, "12 %" },
        { " 40 ", 0.4, "40 %" }, { "abc", 0.5, "50" },     { "", 0.5, "50" },       { "150", 1.0, "100 %" },
        { "-20", 0.0, "0 %" },   { "50", 0.5, "50" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        // Every case starts from 0.5, which is also the value that rejected text must leave in
        // place.
        page.slider.setValue (0.5, juce::sendNotificationSync);
        typeIn (c.typed);
        EXPECT_NEAR (page.slider.getValue(), c.value, 1.0e-6);
        EXPECT_EQ (page.label.getText(), c.text);
        EXPECT_FALSE (page.label.isBeingEdited());
        EXPECT_FALSE (page.label.isVisible());
    }
}

TEST_F (ValueLabelTest, TypedValuesFollowTheSlidersOwnRange)
{
    // The mapper works on the position within the range, not on the raw value: 75 % of -12 to 12
    // is -12 + 0.75 * 24 = 6.
    page.slider.setRange (-12.0, 12.0);
    page.slider.setValue (0.0, juce::sendNotificationSync);
    typeIn ("75");
    EXPECT_NEAR (page.slider.getValue(), 6.0, 1.0e-5);
    EXPECT_EQ (page.label.getText(), "75 %");
}

TEST_F (ValueLabelTest, ADragShowsTheLabelUnlessItStaysVisible)
{
    for (const bool alwaysVisible : { false, true })
    {
        SCOPED_TRACE (alwaysVisible ? "always visible" : "shown while moved");
        page.label.alwaysVisible = alwaysVisible;
        // The page starts with its label hidden, so the second round has to show it here before
        // the drag.
        page.label.setVisible (alwaysVisible);
        window.down ({ 125, 15 });
        EXPECT_TRUE (page.label.isVisible());
        window.drag ({ 150, 15 });
        EXPECT_TRUE (page.label.isVisible());
        // Derived from the slider's value, because where the drag lands depends on the slider's
        // track layout.
        EXPECT_EQ (page.label.getText(), juce::String (juce::roundToInt (page.slider.getValue() * 100)) + " %");
        window.up ({ 150, 15 });
        EXPECT_EQ (page.label.isVisible(), alwaysVisible);

        typeIn ("30");
        EXPECT_EQ (page.label.isVisible(), alwaysVisible);
    }
}

TEST_F (ValueLabelTest, ALabelMovedToAnotherSliderLeavesTheFirst)
{
    // A local, so this slider is destroyed while the fixture's label is still attached to it.
    SliderMidiAware other { juce::Slider::LinearHorizontal, "Level" };
    other.setValue (0.75, juce::dontSendNotification);
    other.setValueLabel (&page.label); // keeps its mapper, text unchanged until the next change
    EXPECT_EQ (page.label.getSlider(), &other);
    EXPECT_EQ (page.label.getText(), "50 %");
    // The old slider must no longer reach the label; were it still listening, the text would turn
    // to "10 %".
    page.slider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (page.label.getText(), "50 %");
    other.setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (page.label.getText(), "80 %");

    // Passing null does not detach: the slider keeps the label it has.
    other.setValueLabel (nullptr);
    EXPECT_EQ (other.getValueLabel(), &page.label);
}

// A label destroyed before its slider leaves no listener behind: the freed storage is
// overwritten, so a call into it would crash.
TEST (ValueLabelLifetime, EitherTheLabelOrTheSliderMayGoFirst)
{
    Korvel::Testing::HeadlessGui gui;
    {
        SliderMidiAware slider { juce::Slider::RotaryVerticalDrag, "Gain" };
        // Raw aligned storage lets the label be destroyed by hand while its bytes stay valid to
        // overwrite; nothing else may destroy it afterwards.
        alignas (KnobListeningValueLabel) unsigned char storage[sizeof (KnobListeningValueLabel)];
        auto* label = new (storage) KnobListeningValueLabel();
        slider.setValueLabel (label, percent());
        label->~KnobListeningValueLabel();
        std::memset (storage, 0, sizeof (storage));
        slider.setValue (0.3, juce::sendNotificationSync); // would call into the zeroed label
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);
    }
    {
        KnobListeningValueLabel label;
        {
            // The inner scope ends the slider first, and the label must then report that it has
            // none.
            SliderMidiAware slider { juce::Slider::RotaryVerticalDrag, "Gain" };
            slider.setValueLabel (&label, percent());
            EXPECT_EQ (label.getSlider(), &slider);
        }
        EXPECT_EQ (label.getSlider(), nullptr);
        label.showEditor(); // without a slider Return only closes the editor
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText ("20");
        // There is no window to send a key press to, so the Return handler is called directly.
        label.textEditorReturnKeyPressed (*label.getCurrentTextEditor());
        EXPECT_FALSE (label.isBeingEdited());
    }
}

TEST (ValueLabelDefaults, OneLinearSliceWithTwoDecimalsAndTheLooksTextBoxColours)
{
    Korvel::Testing::HeadlessGui gui;
    juce::LookAndFeel_V4 look;
    look.setColour (juce::Slider::textBoxTextColourId, juce::Colours::orange);
    // Installed before the label is created, so the label can pick its text colour up from this
    // look's slider text box colour.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        KnobListeningValueLabel label;
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::orange);
        EXPECT_EQ (label.getWidth(), 48);
        EXPECT_EQ (label.getHeight(), 20);
        EXPECT_TRUE (label.isEditableOnSingleClick());
        EXPECT_FALSE (label.isEditableOnDoubleClick());
        SliderMidiAware slider { juce::Slider::RotaryVerticalDrag, "Gain" };
        // Differs from the 0.25 set below, so that call is a real change and updates the text.
        slider.setValue (0.333);
        slider.setValueLabel (&label);
        slider.setValue (0.25, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), "0.25");
    }
    // Runs after the inner scope has destroyed the label and slider, and before the local look
    // itself goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace
