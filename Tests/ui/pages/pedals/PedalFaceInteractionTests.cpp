// A face under synthetic mouse and keys, as a user plays it: the footswitch, a knob's drag,
// its reset to the default, typed values, the learn menu, and ticks under automation.

#include "PedalsTestSupport.h"

namespace
{
using namespace PedalsTesting;
using Events = std::vector<std::string>;

class PedalFaceInteraction : public PedalsTest
{
protected:
    PedalOd1Component drive { processor };
    HeadlessWindow window { drive };
};

// A click is exactly one gesture with one value on the face's status; switching a stomp on
// switches the stomps section on, switching it off leaves the section.
TEST_F (PedalFaceInteraction, AFootswitchClickIsOneGestureOnTheStatus)
{
    automate (3, 0.0f);
    automate (21, 0.0f);
    drive.onSlowTimerTick();
    const auto at = centreOf (window, drive.getFootswitch());
    {
        ParameterEvents status (processor, 21);
        window.click (at);
        EXPECT_EQ (status.events, (Events { "begin", "value 1.000", "end" }));
    }
    processor.handlePendingAudioThreadWork();
    EXPECT_GE (value (3), 0.5f);
    // The LED follows on the next tick.
    EXPECT_FALSE (drive.getLed().getToggleState());
    drive.onSlowTimerTick();
    EXPECT_TRUE (drive.getLed().getToggleState());

    {
        ParameterEvents status (processor, 21);
        window.click (at);
        EXPECT_EQ (status.events, (Events { "begin", "value 0.000", "end" }));
    }
    processor.handlePendingAudioThreadWork();
    EXPECT_GE (value (3), 0.5f);

    // The LED only shows.
    ParameterEvents status (processor, 21);
    window.click (centreOf (window, drive.getLed()));
    EXPECT_TRUE (status.events.empty());
}

// A drag moves the knob's parameter inside one gesture; a double click and an Alt-click each
// return it to its default in one gesture of their own.
TEST_F (PedalFaceInteraction, KnobsDragInOneGestureAndReturnToTheirDefault)
{
    auto& gain = *drive.getSlider (0);
    automate (22, 0.5f);
    drive.onSlowTimerTick();
    const auto at = centreOf (window, gain);
    {
        ParameterEvents events (processor, 22);
        window.dragFromTo (at, at.translated (0.0f, -60.0f), 6);
        ASSERT_GE (events.events.size(), 3u);
        EXPECT_EQ (events.events.front(), "begin");
        EXPECT_EQ (events.events.back(), "end");
        EXPECT_EQ (std::count (events.events.begin(), events.events.end(), "begin"), 1);
        EXPECT_EQ (std::count (events.events.begin(), events.events.end(), "end"), 1);
    }
    EXPECT_GT (value (22), 0.5f);
    EXPECT_FLOAT_EQ ((float)gain.getValue(), value (22));

    const float fallback = parameter (22).getDefaultValue();
    for (const bool alt : { false, true })
    {
        SCOPED_TRACE (alt ? "alt-click" : "double click");
        automate (22, fallback < 0.5f ? 0.9f : 0.1f);
        drive.onSlowTimerTick();
        window.wait (1000);
        ParameterEvents events (processor, 22);
        if (alt)
            window.click (
                at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
        else
            window.doubleClick (at);
        EXPECT_FLOAT_EQ (value (22), fallback);
        // The value is set once, inside a gesture (a double click's two presses open and
        // close gestures of their own, without a value).
        const auto& e = events.events;
        const auto set =
            std::find_if (e.begin(), e.end(), [] (const std::string& s) { return s.rfind ("value", 0) == 0; });
        ASSERT_NE (set, e.end());
        EXPECT_EQ (std::count_if (e.begin(), e.end(), [] (const std::string& s) { return s.rfind ("value", 0) == 0; }),
                   1);
        EXPECT_EQ (std::count (e.begin(), e.end(), std::string ("begin")),
                   std::count (e.begin(), e.end(), std::string ("end")));
        ASSERT_NE (set, e.begin());
        EXPECT_EQ (*(set - 1), "begin");
        ASSERT_NE (set + 1, e.end());
        EXPECT_EQ (*(set + 1), "end");
    }
}

// Ctrl + right click opens the value label's entry: "7.5" sets 0.75; text that is no value of
// the label's range leaves the knob as it was.
TEST_F (PedalFaceInteraction, ATypedValueSetsTheKnob)
{
    auto& gain = *drive.getSlider (0);
    auto& label = *drive.getValueLabel (0);
    const auto at = centreOf (window, gain);
    const juce::ModifierKeys ctrlRight (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);

    struct Entry
    {
        const char* typed;
        float expected;
    };
    automate (22, 0.2f);
    drive.onSlowTimerTick();
    for (const Entry& entry :
         { Entry { "7.5", 0.75f }, Entry { "12", 0.75f }, Entry { "abc", 0.75f }, Entry { "2,5", 0.25f } })
    {
        SCOPED_TRACE (entry.typed);
        window.wait (1000);
        window.click (at, ctrlRight);
        ASSERT_TRUE (label.isVisible());
        ASSERT_TRUE (label.isBeingEdited());
        window.type (entry.typed);
        ParameterEvents events (processor, 22);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        Korvel::Testing::pumpPendingMessages();
        EXPECT_FALSE (label.isBeingEdited());
        EXPECT_FLOAT_EQ (value (22), entry.expected);
        if (! events.events.empty())
        {
            EXPECT_EQ (events.events,
                       (Events { "begin", "value " + juce::String (entry.expected, 3).toStdString(), "end" }));
        }
    }
    EXPECT_EQ (label.getText(), "2.5");
    EXPECT_TRUE (seams.menus().empty());
}

// A right click offers the learn menu of the control's own parameter.
TEST_F (PedalFaceInteraction, ARightClickOffersMidiLearn)
{
    window.click (centreOf (window, *drive.getSlider (2)),
                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    window.click (centreOf (window, drive.getFootswitch()),
                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 2u);
    for (const auto& menu : seams.menus())
    {
        EXPECT_EQ (menu.itemTexts(), (juce::StringArray { "MIDI Learn - Preset", "MIDI Learn - Global" }));
    }
    // Neither click wrote anything.
    EXPECT_FALSE (drive.getFootswitch().getToggleState());
}

// Ticks under automation follow it and write nothing back: no value, no gesture, no label.
TEST_F (PedalFaceInteraction, TicksFollowAutomationWithoutWriting)
{
    StompsComponent page (processor, "StompsView");
    std::vector<std::unique_ptr<ParameterEvents>> all;
    for (int i = 0; i < numHostParameters; ++i)
        all.push_back (std::make_unique<ParameterEvents> (processor, i));
    for (int tick = 0; tick < 20; ++tick)
    {
        const float v = (float)(tick % 7) / 6.0f;
        for (int i = 11; i < numHostParameters; ++i)
            automate (i, v);
        for (auto& events : all)
            events->events.clear();
        page.tick();
        EXPECT_DOUBLE_EQ (page.drive3.getSlider (2)->getValue(), v);
        EXPECT_DOUBLE_EQ (page.graphicEq.getSlider (2)->getValue(), v);
        EXPECT_EQ (page.wah.getFootswitch().getToggleState(), v >= 0.5f);
    }
    for (int i = 0; i < numHostParameters; ++i)
    {
        EXPECT_TRUE (all[(size_t)i]->events.empty()) << i;
    }
    for (int f = 0; f < StompsComponent::numFaces; ++f)
        for (int c = 0; c < page.getFace (f).getNumControls(); ++c)
            if (auto* label = page.getFace (f).getValueLabel (c))
            {
                EXPECT_FALSE (label->isVisible());
            }
}

} // namespace
