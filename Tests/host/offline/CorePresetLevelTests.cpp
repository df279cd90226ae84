/*
 * Renders one DI riff through the processor in its default program and again from the saved state
 * of each named core preset, then compares loudness and true peak. The riff is read once and
 * shared by all the renders, and each render builds its own host and instance, so nothing carries
 * over between presets. A preset travels as a state block: one processor loads it and saves its
 * state, and a fresh one inside the offline host restores it before playing.
 */
#include "HostTestSupport.h"

#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/TestMarks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Korvel::Host;

namespace
{

juce::AudioBuffer<float> readRiff()
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (KORVEL_TEST_DI_CLIP)), true));
    // The reader is null when the clip cannot be opened as WAV; the empty buffer returned then is
    // caught by the sample count check at the start of the test.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Silence gets a finite floor of -400 instead of minus infinity, so differences between levels
// stay ordinary numbers. An amplitude of 0.5 gives about -6.02.
double decibels (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -400.0; }

// Needs n above 0, as the sum is divided by it; render returns early on an empty output for this
// reason.
double rmsOf (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double)x[i] * x[i];
    return std::sqrt (sum / n);
}

// The peak of a 4x band-limited interpolation (Hann-windowed sinc, 32 taps a side).
double truePeakOf (const float* x, int n)
{
    constexpr int taps = 32;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::fabs ((double)x[i]));
    for (double phase : { 0.25, 0.5, 0.75 })
    {
        double kernel[2 * taps];
        for (int k = 0; k < 2 * taps; ++k)
        {
            // With phase 0.25, t runs from -31.25 to 31.75, so it stays inside the window's 32
            // samples a side. No phase is a whole number, so t is never 0 and the sinc below never
            // divides by zero; the samples themselves were covered by the first loop.
            const double t = (k - taps + 1) - phase;
            kernel[k] = (0.5 + 0.5 * std::cos (M_PI * t / taps)) * std::sin (M_PI * t) / (M_PI * t);
        }
        for (int i = 0; i < n; ++i)
        {
            double s = 0.0;
            for (int k = 0; k < 2 * taps; ++k)
            {
                // The kernel is centred between samples i and i + 1; samples beyond either end
                // count as zero.
                const int m = i + k - taps + 1;
                if (m >= 0 && m < n)
                    s += kernel[k] * x[m];
            }
            peak = std::max (peak, std::fabs (s));
        }
    }
    return peak;
}

struct Level
{
    double rms, truePeak;
};

// The DI riff through the processor as the offline host runs it (48 kHz, block 128, mono in
// and stereo out), from a state: the default program's or a pack preset's.
Level render (const juce::AudioBuffer<float>& riff, const juce::MemoryBlock* state)
{
    HostSettings settings;
    settings.blockSize = 128;
    settings.layout = HostLayout::monoStereo;
    OfflineHost host ([] { return std::make_unique<Korvel::KorvelProfilerAudioProcessor>(); }, settings);
    EXPECT_TRUE (host.createInstance().wasOk());
    // Without a state the new instance plays as it was constructed, which is the reference case.
    if (state != nullptr)
    {
        EXPECT_TRUE (host.setState (*state).wasOk());
    }
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (host.process (riff, {}, out).wasOk());
    if (out.getNumSamples() == 0)
        return { 0.0, 0.0 };
    return { decibels (rmsOf (out.getReadPointer (0), out.getNumSamples())),
             decibels (truePeakOf (out.getReadPointer (0), out.getNumSamples())) };
}

} // namespace

// Every core preset, loaded by the processor's own pack preset loading, plays the DI riff
// within 2 dB RMS of the default program and with its true peak at most -1 dBFS.
KORVEL_SLOW ("CorePresets.LevelMatchedToTheDefaultProgramWithoutOvers");
KORVEL_ONE_THREAD ("CorePresets.LevelMatchedToTheDefaultProgramWithoutOvers");
TEST (CorePresets, LevelMatchedToTheDefaultProgramWithoutOvers)
{
    KorvelTest::TemporarySpecialLocations locations;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto riff = readRiff();
    ASSERT_GT (riff.getNumSamples(), 0) << KORVEL_TEST_DI_CLIP;
    Korvel::KorvelProfilesManager library (Tavrin::File (KORVEL_TEST_TRACES_DIR), 20001);

    const Level reference = render (riff, nullptr);
    EXPECT_LE (reference.truePeak, -1.0) << "default program";

    const char* presets[] = { "01 Jubilee Maxon High Gain C414", "02 Bassman Clean Spring", "03 AC30 Chime Crunch",
                              "04 5150 Rhythm Tight", "05 SVT Bass Drive" };
    for (const char* name : presets)
    {
        // The inner scope destroys the loading processor before render creates another, so only
        // the state block links the two.
        juce::MemoryBlock state;
        {
            Korvel::KorvelProfilerAudioProcessor processor;
            processor.setProfilesManager (&library);
            const auto loaded = processor.loadPackPreset ("Korvel Pell Core", name, false, true);
            ASSERT_TRUE (loaded.wasOk()) << name << ": " << loaded.getMessage().toStdString();
            processor.getStateInformation (state);
        }
        const Level level = render (riff, &state);
        EXPECT_NEAR (level.rms, reference.rms, 2.0) << name << " against " << reference.rms << " dBFS";
        EXPECT_LE (level.truePeak, -1.0) << name << " at " << level.rms << " dBFS RMS";
    }
}
