// The footer, the tuner page and the listener ticking on the message thread while an audio
// thread writes levels, the input peak and tuner readings and a host thread moves parameters
// (run under ThreadSanitizer too).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "AmpPagesTestSupport.h"

namespace
{
using namespace AmpPagesTesting;

TEST_F (AmpPagesTest, PagesTickWhileAudioAndHostThreadsRun)
{
    setSession ("MiniTunerStatus", Variant (true));
    setSession ("TunerMute", Variant (true));
    processor.prepareToPlay (44100.0, 256);
    auto editor = open();
    auto& footer = editor->getFooter();
    auto& listener = footer.getInputLevelListener();
    listener.setVisible (true);

    std::atomic<bool> running { true };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            double phase = 0.0;
            for (int block = 0; running.load(); ++block)
            {
                // A 110 Hz string, louder every few blocks.
                const float gain = 0.1f + 0.05f * (float)(block % 8);
                for (int i = 0; i < 256; ++i)
                {
                    const float x = gain * (float)std::sin (phase);
                    phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / 44100.0;
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                processor.processBlock (buffer, midi);
                blocksPlayed.store (block + 1);
            }
        });
    std::thread host (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                processor.getHostParameter (113)->setValueNotifyingHost ((float)(i % 100) / 100.0f);
                processor.getHostParameter (2)->setValueNotifyingHost ((float)(i % 50) / 50.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // At least 150 ticks, and on a loaded machine as many more as it takes the audio thread to
    // play 50 blocks. The loudest readings seen are kept: a meter falls between blocks.
    double loudestMeter = 0.0;
    float loudestPeak = 0.0f;
    for (int i = 0; i < 150 || (blocksPlayed.load() < 50 && i < 5000); ++i)
    {
        editor->showSection (i % 30 < 15 ? Korvel::ampSection : Korvel::tunerSection);
        editor->timerCallback();
        listener.onSlowTimerTick();
        if (i % 10 == 0)
            listener.getPickupList().setSelectedId (1 + i % 3, juce::sendNotificationSync);
        loudestMeter = std::max (loudestMeter, (double)footer.getMeter (0).getRawValue());
        loudestPeak = std::max (loudestPeak, listener.getRecordedPeak());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    running.store (false);
    audio.join();
    host.join();

    // The footer's meters moved with the played level, and the listener acted on its peaks.
    EXPECT_GT (loudestMeter, 0.0);
    EXPECT_GT (loudestPeak, 0.0f);
    close (editor);
}
} // namespace
