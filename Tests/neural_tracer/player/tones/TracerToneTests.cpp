/*
 * Checks two generated WAV files, first byte for byte through their checksums and then by reading
 * their samples. Both tests find the files in the folder that KORVEL_TEST_AUDIO_DIR names at
 * compile time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsp/audiofile/AudioFile.h"
#include "neural_tracer/training/TraceChecksum.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

#ifndef KORVEL_TEST_AUDIO_DIR
#error "KORVEL_TEST_AUDIO_DIR names the generated installed audio"
#endif

namespace
{
const std::string folder = KORVEL_TEST_AUDIO_DIR;
} // namespace

TEST (TracerTones, BytesArePinned)
{
    // A three-byte text comes first, so a failure here points at the checksum code and not at the
    // audio files.
    EXPECT_EQ (Tavrin::TraceChecksum::ofBytes ("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ (Tavrin::TraceChecksum::ofFile (folder + "/WhiteNoise.wav"), "78512ea3e7c009c254dfa5000333921d");
    EXPECT_EQ (Tavrin::TraceChecksum::ofFile (folder + "/TracerTone.wav"), "7ad7ba7f1822c172d1d329ce3e1ada5a");
}

TEST (TracerTones, LayoutOfTheTone)
{
    Tavrin::AudioFile tone;
    ASSERT_EQ (Tavrin::readAudioFile (tone, (folder + "/TracerTone.wav").c_str(), 0, false), 0);
    ASSERT_EQ (tone.sampleRate, 48000u);
    ASSERT_EQ (tone.channels, 1);
    // The checks below index samples up to the 180 s mark, so a shorter file has to stop the test
    // here.
    ASSERT_EQ (tone.frames, 180u * 48000u);
    const float* x = tone.getChannel (0);
    // Root mean square over the seconds t0 up to but not including t1. For the noise stretch, 0.85
    // * 180 = 153 s and 0.9 * 180 = 162 s, so 153.2 to 161.8 stays 0.2 s clear of both edges.
    auto rmsOf = [&] (double t0, double t1)
    {
        double sum = 0.0;
        const auto a = static_cast<std::size_t> (t0 * 48000), b = static_cast<std::size_t> (t1 * 48000);
        for (std::size_t i = a; i < b; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        return std::sqrt (sum / static_cast<double> (b - a));
    };
    // Silence well past the preparation's noise window, then the onset.
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (x[i], 0.0f) << i;
    EXPECT_GT (x[24000], 0.8f);
    // The white-noise stretch at fractions 0.85 to 0.9, and a validation section after it.
    EXPECT_NEAR (rmsOf (153.2, 161.8), 0.2, 0.01);
    EXPECT_GT (rmsOf (163.0, 180.0), 0.02);
    float peak = 0.0f;
    for (uint32_t i = 0; i < tone.frames; ++i)
        peak = std::max (peak, std::fabs (x[i]));
    EXPECT_LT (peak, 1.0f);

    Tavrin::AudioFile noise;
    ASSERT_EQ (Tavrin::readAudioFile (noise, (folder + "/WhiteNoise.wav").c_str(), 0, false), 0);
    EXPECT_EQ (noise.sampleRate, 44100u);
    EXPECT_EQ (noise.frames, 441000u);
}
