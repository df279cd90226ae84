#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/CloseButtonX.h"
#include "ui/editor/widgets/ComboBoxCycleButtons.h"
#include "ui/editor/widgets/MidiAwareControls.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/RecordingContext.h"

#include <gtest/gtest.h>

namespace
{
using Korvel::AutoResizableLabel;
using Korvel::CloseButtonX;
using Korvel::ComboBoxCycleButtons;
using Korvel::KorvelLookAndFeel;
using Korvel::Testing::pumpPendingMessages;

TEST (AutoResizableLabelTest, TheFontFollowsTheHeight)
{
    Korvel::Testing::HeadlessGui gui;
    AutoResizableLabel label;
    label.setSize (100, 20);
    label.setFont (juce::Font (10.0f, juce::Font::bold), 0.7f);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_TRUE (label.getFont().isBold());
    label.setSize (100, 40);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 28.0f);

    label.showEditor(); // an open editor fills the label as it grows
    label.setSize (120, 50);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getBounds(), label.getLocalBounds());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 35.0f);
}

TEST (CloseButtonXTest, ARoundButtonWithAnXOfTwoTwentyThirdsThickness)
{
    Korvel::Testing::HeadlessGui gui;
    CloseButtonX button ("Close");
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff336699));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    for (const int size : { 23, 46 })
    {
        for (const bool highlighted : { false, true })
        {
            SCOPED_TRACE (testing::Message() << size << " px, highlighted " << highlighted);
            button.setSize (size, size);
            RecordingContext context (button.getLocalBounds().expanded (10));
            juce::Graphics g (context);
            button.paintButton (g, highlighted, false);
            const auto shapes = context.shapes();
            ASSERT_EQ (shapes.size(), 3u);
            EXPECT_EQ (shapes[0]->path.getBounds(), button.getLocalBounds().toFloat());
            EXPECT_EQ (shapes[0]->colour,
                       juce::Colour (0xff336699).withAlpha ((juce::uint8) (highlighted ? 0xB2 : 0xFF)));

            // Each stroke reaches from 6/23 to 17/23 of the side, half its thickness beyond.
            const float u = (float)size / 23.0f, half = u * std::sqrt (2.0f) / 2.0f;
            const juce::Point<float> ends[2][2] = { { { 6 * u, 6 * u }, { 17 * u, 17 * u } },
                                                    { { 6 * u, 17 * u }, { 17 * u, 6 * u } } };
            for (int i = 0; i < 2; ++i)
            {
                const auto& stroke = shapes[1 + (size_t)i]->path;
                EXPECT_EQ (shapes[1 + (size_t)i]->colour, juce::Colours::white);
                const auto bounds = stroke.getBounds();
                EXPECT_NEAR (bounds.getX(), 6 * u - half, 0.01f);
                EXPECT_NEAR (bounds.getRight(), 17 * u + half, 0.01f);
                EXPECT_NEAR (bounds.getY(), 6 * u - half, 0.01f);
                EXPECT_NEAR (bounds.getBottom(), 17 * u + half, 0.01f);
                const auto [from, to] = ends[i];
                EXPECT_TRUE (stroke.contains (from + (to - from) * 0.05f));
                EXPECT_TRUE (stroke.contains (from + (to - from) * 0.95f));
                // 2/23 thick: a point 0.9 units off the line is inside, 1.1 units is not.
                const auto middle = (from + to) * 0.5f;
                const auto normal = juce::Point<float> (to.y - from.y, from.x - to.x) / from.getDistanceFrom (to);
                EXPECT_TRUE (stroke.contains (middle + normal * 0.9f * u));
                EXPECT_FALSE (stroke.contains (middle + normal * 1.1f * u));
            }
        }
    }
}

class CycleButtonsTest : public ::testing::Test, public juce::ComboBox::Listener
{
protected:
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::BuiltResourcesLinked resources;
    juce::ComboBox box;
    ComboBoxCycleButtons buttons { &box };
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
    int changes = 0;

    void SetUp() override
    {
        buttons.setSize (61, 24);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (buttons);
        box.addListener (this);
    }
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }

    void fill (int items)
    {
        box.clear (juce::dontSendNotification);
        for (int i = 0; i < items; ++i)
            box.addItem ("Item " + juce::String (i), 10 * (i + 1));
    }
    void click (juce::Button& b)
    {
        window->wait (1000);
        window->click (b.getBounds().getCentre().toFloat());
        pumpPendingMessages();
    }
};

TEST_F (CycleButtonsTest, TheArrowsStepTheBoxAndWrapAround)
{
    struct Case
    {
        int items, selected;
        bool next;
        int expected;
        int changes;
    };
    const Case cases[] = {
        { 3, 1, true, 2, 1 },  { 3, 2, true, 0, 1 },    { 3, 0, false, 2, 1 },
        { 3, 1, false, 0, 1 }, { 3, -1, true, 0, 1 },   { 3, -1, false, 2, 1 },
        { 1, 0, true, 0, 0 },  { 1, -1, false, -1, 0 }, { 0, -1, true, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.items << " items, from " << c.selected
                                         << (c.next ? ", next" : ", previous"));
        fill (c.items);
        box.setSelectedItemIndex (c.selected, juce::dontSendNotification);
        changes = 0;
        click (c.next ? buttons.getNextButton() : buttons.getPreviousButton());
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected);
        EXPECT_EQ (changes, c.changes); // told after the click, as a message
    }
}

TEST_F (CycleButtonsTest, TwoJoinedHalvesInTheThemesColours)
{
    EXPECT_EQ (buttons.getPreviousButton().getBounds(), juce::Rectangle<int> (0, 0, 30, 24));
    EXPECT_EQ (buttons.getNextButton().getBounds(), juce::Rectangle<int> (30, 0, 30, 24));
    EXPECT_EQ (buttons.getPreviousButton().getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (buttons.getNextButton().getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);

    auto& look = KorvelLookAndFeel::getInstance();
    for (const char* theme : { "Dark", "Light" })
    {
        SCOPED_TRACE (theme);
        look.setTheme (theme);
        buttons.updateTheme();
        for (auto* b : { &buttons.getPreviousButton(), &buttons.getNextButton() })
        {
            EXPECT_EQ (&b->getLookAndFeel(), &Korvel::KorvelAltTextButtonLookAndFeel::getInstance());
            EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), look.getBackgroundColour());
            EXPECT_EQ (b->findColour (juce::ComboBox::outlineColourId),
                       look.getTextColour().withAlpha ((juce::uint8)0x80));
            ASSERT_NE (b->getNormalImage(), nullptr) << "the arrows are in the archive";
            // Recoloured from black to the text colour.
            const auto copy = b->getNormalImage()->createCopy();
            if (look.getTextColour() != juce::Colours::black)
            {
                EXPECT_FALSE (copy->replaceColour (juce::Colours::black, juce::Colours::red));
            }
            EXPECT_TRUE (copy->replaceColour (look.getTextColour(), juce::Colours::red));
        }
    }
    look.setTheme ("Dark");
}

// Tab walks the controls and rings the one it reaches; the arrows move a ringed knob and Return
// presses a ringed button; a control a click focuses shows no ring, and a click on a knob
// leaves the focus where it was.
TEST (KeyboardFocus, TabRingsTheControlItReachesAndItsKeysActOnIt)
{
    Korvel::Testing::HeadlessGui gui;
    struct Page : juce::Component
    {
        Korvel::SliderMidiAware knob { juce::Slider::RotaryVerticalDrag, "Gain" };
        Korvel::TextButtonMidiAware button { "Go" }, other { "Stop" };
        Page()
        {
            setSize (300, 100);
            setWantsKeyboardFocus (true);
            for (auto* c : { (juce::Component*)&knob, (juce::Component*)&button, (juce::Component*)&other })
                addAndMakeVisible (c);
            knob.setBounds (10, 10, 50, 50);
            button.setBounds (100, 10, 80, 30);
            other.setBounds (200, 10, 80, 30);
        }
    } page;
    page.setLookAndFeel (&KorvelLookAndFeel::getInstance());
    Korvel::Testing::HeadlessWindow window (page);
    int pressed = 0;
    page.button.onClick = [&] { ++pressed; };
    // The ring is one more child of the page, just around the control.
    const auto ringAround = [&] (juce::Component& c)
    {
        pumpPendingMessages();
        for (auto* child : page.getChildren())
            if (child->isVisible() && child->getBounds() == c.getBounds().expanded (3))
                return true;
        return false;
    };
    const auto tab = [&] { EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::tabKey))); };

    page.grabKeyboardFocus();
    tab();
    ASSERT_TRUE (page.knob.hasKeyboardFocus (false));
    EXPECT_TRUE (ringAround (page.knob));
    const double before = page.knob.getValue();
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (page.knob.getValue(), before);

    tab();
    ASSERT_TRUE (page.button.hasKeyboardFocus (false));
    EXPECT_TRUE (ringAround (page.button));
    EXPECT_FALSE (ringAround (page.knob));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpPendingMessages();
    EXPECT_EQ (pressed, 1);

    window.click ({ 35.0f, 35.0f }); // the knob: the focus stays on the button
    EXPECT_TRUE (page.button.hasKeyboardFocus (false));
    window.click ({ 240.0f, 25.0f });
    ASSERT_TRUE (page.other.hasKeyboardFocus (false));
    EXPECT_FALSE (ringAround (page.other));
    page.setLookAndFeel (nullptr);
}

} // namespace
