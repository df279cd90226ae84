#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace Signals = KorvelTest::Signals;

std::vector<double> readClip (double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (KORVEL_TEST_DI_CLIP)), true));
    if (reader == nullptr)
        return {};
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (1, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return std::vector<double> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
}

// The riff opens on the low E, climbs to G, and its strings sound where they should.
TEST (DemoClip, IsAGuitarRiffAtDILevel)
{
    double rate = 0.0;
    const auto x = readClip (rate);
    ASSERT_FALSE (x.empty()) << KORVEL_TEST_DI_CLIP;
    EXPECT_EQ (rate, 48000.0);
    EXPECT_NEAR ((double)x.size() / rate, 6.75, 0.01);
    EXPECT_NEAR (Signals::peak (x), 0.5, 0.01);

    const auto at = [&] (double f, double start, double seconds = 0.2)
    { return Signals::magnitudeAt (x, f, rate, (int)(start * rate), (int)(seconds * rate)); };
    // Palm-muted E2 chugs, then G2 at 1 s, then the high lick (E4) at 4 s.
    EXPECT_GT (at (82.41, 0.01), 3.0 * at (98.0, 0.01));
    EXPECT_GT (at (98.0, 1.01), 3.0 * at (82.41, 1.01));
    EXPECT_GT (at (329.63, 4.01, 0.15), 3.0 * at (349.23, 4.01, 0.15));
    // Every half second holds a sounding note.
    for (double t = 0.0; t + 0.5 <= 6.5; t += 0.5)
        EXPECT_GT (Signals::rms (x, (int)(t * rate), (int)(0.5 * rate)), 0.01) << t;
}
} // namespace
