// The MIDI page as pictures: both tabs without bindings and with a dozen of each kind. The
// page is black whatever the theme, so the light theme must draw the dark picture exactly,
// and so must a page whose learn is armed (its rows keep the old message until it completes).

#include "MidiSettingsTestSupport.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace MidiSettingsTesting
{
namespace
{
using Korvel::KorvelLookAndFeel;
using Korvel::MidiSettingsComponent;
using Korvel::Testing::compareImages;
using Korvel::Testing::matchesReference;
using Korvel::Testing::renderSnapshot;
using Korvel::Testing::SnapshotRequest;

class MidiSettingsSnapshotTest : public MidiSettingsTest
{
protected:
    void SetUp() override { theme = KorvelLookAndFeel::getInstance().getTheme(); }
    void TearDown() override { KorvelLookAndFeel::getInstance().setTheme (theme); }

    void addDozens()
    {
        std::vector<Binding> cc, pc, presetCc, presetPc, special;
        for (int i = 0; i < 12; ++i)
        {
            (i % 2 == 0 ? cc : pc).push_back ({ 10 + i, parameterName (i), 0.05 * i, 1.0 - 0.03 * i, i == 5 });
            (i % 2 == 0 ? presetCc : presetPc).push_back ({ 40 + i, parameterName (20 + i), 0.1, 0.6 + 0.02 * i });
        }
        const char* actions[] = { "Preset - Next", "Preset - Previous", "Tuner - Show/Hide", "Tap Tempo" };
        for (int i = 0; i < 4; ++i)
            special.push_back ({ 100 + i, actions[i], 0.0, 1.0, i == 3 });
        const char* presets[] = { "Crunch", "Lead", "Default", "Clean", "Fuzz", "Glass", "Solo", "Bass" };
        for (int i = 0; i < 8; ++i)
            special.push_back ({ 110 + i, "Preset - User selected", 0.0, 1.0, false,
                                 juce::String ("{\"Bank\": \"") + (i % 3 == 0 ? "Default" : "Amps")
                                     + "\", \"Preset\": \"" + presets[i] + "\"}" });
        cc.insert (cc.end(), special.begin(), special.end());
        setBindings (false, bindingsJson (cc, pc));
        setBindings (true, bindingsJson (presetCc, presetPc));
    }

    juce::Image shoot (MidiSettingsComponent& page, float scale = 1.0f)
    {
        Korvel::Testing::pumpPendingMessages();
        return renderSnapshot (page, scale);
    }

    juce::String theme;
};

KORVEL_ONE_THREAD ("MidiSettingsSnapshotTest.BothTabsAreBlackInEitherTheme");
TEST_F (MidiSettingsSnapshotTest, BothTabsAreBlackInEitherTheme)
{
    for (const bool bound : { false, true })
    {
        if (bound)
            addDozens();
        for (const int scope : { 0, 1 })
        {
            const juce::String name =
                juce::String ("midi-page-") + (bound ? "bindings-" : "empty-") + (scope == 0 ? "global" : "preset");
            SCOPED_TRACE (name);
            KorvelLookAndFeel::getInstance().setTheme ("Dark");
            juce::Image dark;
            {
                MidiSettingsComponent page (processor);
                page.setBindingsScope (scope);
                dark = shoot (page);
                EXPECT_TRUE (matchesReference (dark, SnapshotRequest { name, "Dark", 1.0f }));
                if (bound && scope == 0)
                {
                    for (const float scale : { 0.75f, 1.25f })
                        EXPECT_TRUE (matchesReference (shoot (page, scale), SnapshotRequest { name, "Dark", scale }));
                }
            }
            KorvelLookAndFeel::getInstance().setTheme ("Light");
            MidiSettingsComponent page (processor);
            page.setBindingsScope (scope);
            const auto light = compareImages (shoot (page), dark, 0);
            EXPECT_TRUE (light.matches()) << light.differingPixels << " pixels differ";
        }
    }
}

KORVEL_ONE_THREAD ("MidiSettingsSnapshotTest.AnArmedLearnLeavesTheRowsAsTheyWere");
TEST_F (MidiSettingsSnapshotTest, AnArmedLearnLeavesTheRowsAsTheyWere)
{
    addDozens();
    KorvelLookAndFeel::getInstance().setTheme ("Dark");
    MidiSettingsComponent page (processor);
    const auto before = shoot (page);
    Korvel::Testing::HeadlessWindow window (page);
    auto* message = cell<juce::Button> (page.globalTable, 2, 0);
    ASSERT_NE (message, nullptr);
    window.click (pointIn (window.root(), *message));
    window.move ({ 2.0f, 2.0f }); // the mouse leaves the button it clicked
    ASSERT_TRUE (processor.isMidiLearning());
    const auto armed = compareImages (shoot (page), before, 0);
    EXPECT_TRUE (armed.matches()) << armed.differingPixels << " pixels differ";
    processor.cancelMidiLearn();
}

} // namespace
} // namespace MidiSettingsTesting
