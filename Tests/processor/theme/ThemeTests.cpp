// "GUITheme" from any thread: the look and the window change on the message thread only.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryUserData.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

using Korvel::KorvelLookAndFeel;
using Korvel::KorvelProfilerAudioProcessor;
using Tavrin::Variant;

struct RecordingEditor : Korvel::KorvelEditorSections
{
    std::atomic<int> themes { 0 };
    std::atomic<bool> offMessageThread { false };
    Korvel::EditorSection getCurrentSection() const override { return Korvel::ampSection; }
    void showSection (Korvel::EditorSection) override {}
    void updateTheme() override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            offMessageThread = true;
        ++themes;
    }
};

class ThemeTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    // Made before any other thread runs: JUCE's desktop forks a settings query when it is made,
    // and a fork beside a thread that is allocating leaves the sanitizers' child stuck.
    juce::Desktop& desktop = juce::Desktop::getInstance();
    // the look a window holds: only a look that exists follows the processor's theme
    KorvelLookAndFeel::Holder windowLook;
    KorvelProfilerAudioProcessor processor;
    RecordingEditor editor;

    void SetUp() override { processor.setEditorSectionsForTesting (&editor); }
    void TearDown() override { processor.setEditorSectionsForTesting (nullptr); }
    const KorvelLookAndFeel& look() const { return KorvelLookAndFeel::getInstance(); }

    // Paints with the look's colours on the message thread while `work` runs on another.
    template <class Work>
    void whilePainting (Work&& work)
    {
        std::atomic<bool> done { false };
        std::thread host (
            [&]
            {
                work();
                done = true;
            });
        juce::Label label ("l", "Theme");
        label.setLookAndFeel (&KorvelLookAndFeel::getInstance());
        label.setSize (60, 20);
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        while (! done)
        {
            juce::Graphics g (image);
            label.paintEntireComponent (g, false);
        }
        host.join();
        label.setLookAndFeel (nullptr);
    }
};
} // namespace

TEST_F (ThemeTest, AChangeFromAHostThreadWaitsForTheMessageThread)
{
    whilePainting ([&] { EXPECT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Light")).wasOk()); });
    // Nothing changed on the host's thread.
    EXPECT_TRUE (look().isDarkMode());
    EXPECT_EQ (editor.themes, 0);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FALSE (look().isDarkMode());
    EXPECT_EQ (look().findColour (juce::PopupMenu::textColourId), juce::Colour (0xff000000));
    EXPECT_EQ (editor.themes, 1);
    EXPECT_FALSE (editor.offMessageThread);
}

TEST_F (ThemeTest, ARestoredStateCarriesItsThemeToTheMessageThreadOnce)
{
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Light")).wasOk());
    juce::MemoryBlock light;
    processor.getStateInformation (light);
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
    ASSERT_TRUE (look().isDarkMode());
    editor.themes = 0;

    // Two restores and a change back: the message thread applies the last value, once.
    whilePainting (
        [&]
        {
            processor.setStateInformation (light.getData(), (int)light.getSize());
            processor.setStateInformation (light.getData(), (int)light.getSize());
        });
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FALSE (look().isDarkMode());
    EXPECT_EQ (editor.themes, 1);
    EXPECT_FALSE (editor.offMessageThread);
}

TEST_F (ThemeTest, OnTheMessageThreadTheThemeChangesAtOnce)
{
    const std::pair<Variant, bool> values[] = {
        { Variant ("Light"), false }, { Variant ("Dark"), true }, { Variant ("dark"), false },
        { Variant ("Dark"), true },   { Variant (""), false },    { Variant (3.0), false },
    };
    int expected = 0;
    for (const auto& [value, dark] : values)
    {
        (void)processor.setSessionMetadataValue ("GUITheme", value);
        EXPECT_EQ (look().isDarkMode(), dark) << value.toString().toStdString();
        EXPECT_EQ (editor.themes, ++expected);
    }
}
