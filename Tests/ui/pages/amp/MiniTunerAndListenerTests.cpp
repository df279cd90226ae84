// The mini tuner's geometry and zones, and the input level listener: the level from the
// loudest new peak for each pickup type, its readout, and a peak reset that a block racing it
// cannot undo.

#include <atomic>
#include <thread>

#include "AmpPagesTestSupport.h"
#include "ui/pages/amp/InputLevelListenerComponent.h"
#include "ui/pages/amp/TunerDisplayButton.h"

namespace
{
using namespace AmpPagesTesting;
using Korvel::InputLevelListenerComponent;
using Korvel::TunerDisplayButton;

TEST (MiniTunerGeometry, AHundredUnitButton)
{
    const auto g = TunerDisplayButton::geometryFor (0.5, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ (g.frame.getX(), 13.0f);
    EXPECT_FLOAT_EQ (g.frame.getWidth(), 74.0f);
    EXPECT_FLOAT_EQ (g.thickness, 3.0f);
    EXPECT_NEAR (g.bar.getY(), 72.2f, 1e-4f);
    EXPECT_NEAR (g.bar.getHeight(), 7.4f, 1e-4f);
    EXPECT_NEAR (g.bar.getX(), 13.0f + 0.33f * 74.0f, 1e-4f);

    const std::pair<double, int> zones[] = { { 0.459, 0 }, { 0.46, 0 }, { 0.47, 1 }, { 0.5, 1 },
                                             { 0.53, 1 },  { 0.54, 2 }, { 0.541, 2 } };
    for (const auto& [y, zone] : zones)
    {
        EXPECT_EQ (TunerDisplayButton::geometryFor (y, 100.0f, 100.0f).zone, zone) << y;
        EXPECT_EQ (TunerDisplayButton::isInTune (y), zone == 1) << y;
    }
    // The side bars stop a line's thickness short of the frame.
    const auto flat = TunerDisplayButton::geometryFor (0.0, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ (flat.bar.getX(), 16.0f);
    EXPECT_NEAR (flat.bar.getWidth(), 0.33f * 74.0f - 3.0f, 1e-4f);
}

class MiniTunerTest : public AmpPagesTest
{
};

TEST_F (MiniTunerTest, TheNoteLabelLaysOutOnlyWhileShown)
{
    TunerDisplayButton button (Korvel::KorvelLookAndFeel::getTunerButtonImage(), true, processor);
    button.setSize (100, 100);
    button.setMiniTunerShown (true);
    EXPECT_TRUE (button.getNoteLabel().isVisible());
    EXPECT_EQ (button.getNoteLabel().getBounds(), juce::Rectangle<int> (13, 13, 74, 74));
    button.setMiniTunerShown (false);
    EXPECT_FALSE (button.getNoteLabel().isVisible());
    button.setSize (200, 200);
    EXPECT_EQ (button.getNoteLabel().getWidth(), 74);

    const std::pair<int, const char*> names[] = {
        { 0, "A" }, { 3, "C" }, { 11, "G#" }, { 12, "Error" }, { -1, "Error" }
    };
    for (const auto& [pitchClass, name] : names)
        EXPECT_EQ (Korvel::tunerNoteName (pitchClass), name);
}

// The listener on a prepared processor whose blocks carry a chosen input peak.
class ListenerTest : public AmpPagesTest
{
protected:
    static constexpr int blockSize = 64;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    ListenerTest() { processor.prepareToPlay (44100.0, blockSize); }

    void feedPeak (float peak)
    {
        buffer.clear();
        buffer.setSample (0, blockSize / 2, -peak);
        processor.processBlock (buffer, midi);
    }
};

TEST (InputLevelForPeak, PickupTargets)
{
    struct Case
    {
        int pickup;
        float peak;
        double level;
    };
    const Case cases[] = { { 2, 0.25f, 0.6258 }, { 1, 0.5f, 0.375 }, { 3, 0.5f, 0.6258 },
                           { 3, 0.001f, 1.0 },   { 1, 50.0f, 0.0 },  { 7, 0.5f, (6.0206 - 6 + 24) / 48.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (Korvel::inputLevelForPeak (c.pickup, c.peak), c.level, 1e-3) << c.pickup << " " << c.peak;
}

TEST_F (ListenerTest, TheLoudestNewPeakSetsTheLevel)
{
    InputLevelListenerComponent listener (processor);
    listener.setVisible (true);
    EXPECT_EQ (listener.getPickupId(), 2);

    feedPeak (0.25f);
    listener.onSlowTimerTick();
    EXPECT_NEAR (sessionDouble ("InputLevel"), 0.6258, 1e-3);

    // Softer playing changes nothing; a louder peak lowers the level.
    feedPeak (0.1f);
    listener.onSlowTimerTick();
    EXPECT_NEAR (sessionDouble ("InputLevel"), 0.6258, 1e-3);
    feedPeak (0.5f);
    listener.onSlowTimerTick();
    EXPECT_NEAR (sessionDouble ("InputLevel"), 0.5, 1e-3);

    // Another pickup type starts afresh: the next peak, even a softer one, sets the level.
    listener.getPickupList().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (listener.getPickupId(), 1);
    EXPECT_EQ (listener.getRecordedPeak(), 0.0f);
    EXPECT_EQ (processor.getInputPeak(), 0.0f);
    feedPeak (0.4f);
    listener.onSlowTimerTick();
    EXPECT_NEAR (sessionDouble ("InputLevel"), Korvel::inputLevelForPeak (1, 0.4f), 1e-6);

    // Silence and a hidden listener change nothing.
    const double held = sessionDouble ("InputLevel");
    listener.getPickupList().setSelectedId (3, juce::sendNotificationSync);
    feedPeak (0.0f);
    listener.onSlowTimerTick();
    EXPECT_EQ (sessionDouble ("InputLevel"), held);
    listener.setVisible (false);
    feedPeak (0.9f);
    listener.onSlowTimerTick();
    EXPECT_EQ (sessionDouble ("InputLevel"), held);
}

TEST_F (ListenerTest, ReadoutAndKnobFollowTheLevel)
{
    InputLevelListenerComponent listener (processor);
    const std::pair<double, const char*> readouts[] = {
        { 0.5, "0.0 dB" }, { 0.0, "-24.0 dB" }, { 1.0, "24.0 dB" }, { 0.25, "-12.0 dB" }
    };
    for (const auto& [level, text] : readouts)
    {
        setSession ("InputLevel", Variant (level));
        listener.onSlowTimerTick();
        EXPECT_EQ (listener.getReadout().getText(), text);
        EXPECT_DOUBLE_EQ (listener.getKnob().getValue(), level);
    }
    // A left input level of 3 or more fills the meter.
    const_cast<Korvel::LevelMeter&> (processor.getMeter (0)).setValue (3.0f);
    listener.onSlowTimerTick();
    EXPECT_DOUBLE_EQ (listener.getMeter().getRawValue(), 1.0);
}

TEST_F (ListenerTest, APickupChosenWhileAudioRunsMeasuresOnlyWhatFollows)
{
    InputLevelListenerComponent listener (processor);
    listener.setVisible (true);
    std::atomic<float> feeding { 0.8f };
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer m;
            while (running.load())
            {
                b.clear();
                b.setSample (0, 3, feeding.load());
                processor.processBlock (b, m);
                blocks.fetch_add (1);
            }
        });
    auto waitBlocks = [&] (int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    waitBlocks (3);
    feeding.store (0.25f);
    waitBlocks (2);
    // The pickup change drops the 0.8 heard so far; only what the blocks bring from now counts.
    for (int i = 0; i < 50; ++i)
    {
        listener.getPickupList().setSelectedId (i % 2 == 0 ? 1 : 2, juce::sendNotificationSync);
        waitBlocks (2);
        listener.onSlowTimerTick();
        EXPECT_NEAR (listener.getRecordedPeak(), 0.25f, 1e-6f) << i;
    }
    running.store (false);
    audio.join();
}

// A reset from the message thread between a block's look at the peak and its update: the
// block's own peak may survive, an older louder one never.
TEST_F (ListenerTest, APeakResetRacingABlockIsNeverLost)
{
    std::atomic<bool> running { true };
    std::atomic<int> loudRequests { 0 }, loudDone { 0 }, blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> b (2, 16);
            juce::MidiBuffer m;
            while (running.load())
            {
                const bool loud = loudRequests.load() > loudDone.load();
                b.clear();
                b.setSample (0, 1, loud ? 0.9f : 0.5f);
                processor.processBlock (b, m);
                if (loud)
                    loudDone.fetch_add (1);
                blocks.fetch_add (1);
            }
        });
    int lost = 0;
    for (int i = 0; i < 300; ++i)
    {
        loudRequests.fetch_add (1);
        while (loudDone.load() < loudRequests.load())
            std::this_thread::yield();
        (void)processor.resetInputPeak();
        const int target = blocks.load() + 2;
        while (blocks.load() < target)
            std::this_thread::yield();
        if (processor.getInputPeak() > 0.5f)
            ++lost;
    }
    running.store (false);
    audio.join();
    EXPECT_EQ (lost, 0);
}
} // namespace
