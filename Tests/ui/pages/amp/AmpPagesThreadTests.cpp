// The footer, the tuner page and the listener ticking on the message thread while an audio
// thread writes levels, the input peak and tuner readings and a host thread moves parameters
// (run under ThreadSanitizer too).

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

    for (int i = 0; i < 150; ++i)
    {
        editor->showSection (i % 30 < 15 ? 1 : 5);
        editor->timerCallback();
        listener.onSlowTimerTick();
        if (i % 10 == 0)
            listener.getPickupList().setSelectedId (1 + i % 3, juce::sendNotificationSync);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    running.store (false);
    audio.join();
    host.join();

    // The footer's meters moved with the played level, and the listener acted on its peaks.
    EXPECT_GT (footer.getMeter (0).getRawValue(), 0.0);
    EXPECT_GT (listener.getRecordedPeak(), 0.0f);
    close (editor);
}
} // namespace
