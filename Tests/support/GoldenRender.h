#pragma once

// Golden renders: a processor run through the offline host, its output compared with a
// stored WAV file within tolerances. Header-only, because it needs the host (and so
// JUCE): include it from test binaries that link korvel_host.
//
// A missing golden file fails the comparison; with KORVEL_UPDATE_GOLDEN=1 in the
// environment the render is written as the new golden file instead (check it by ear
// and by eye before committing it).

#include "host/AudioFileIO.h"
#include "host/OfflineHost.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace KorvelTest
{

struct GoldenTolerance
{
    float maximumError = 1.0e-5f;      // largest difference of any sample
    double maximumErrorRmsDb = -100.0; // RMS of the difference, dB relative to full scale
};

struct GoldenComparison
{
    bool matches = false;
    float maximumError = 0.0f;
    double errorRmsDb = -400.0;
    int worstChannel = -1;
    int worstSample = -1;
    std::string problem; // what did not match, for the test's message

    std::string describe() const
    {
        std::ostringstream text;
        if (! problem.empty())
            text << problem << "; ";
        text << "largest difference " << maximumError << " at channel " << worstChannel << " sample " << worstSample
             << ", difference RMS " << errorRmsDb << " dB";
        return text.str();
    }
};

// Runs `input` (with `script` and `tailSamples` of silence) through a new instance made by
// `factory`, the way the command-line host does.
inline juce::Result renderThroughHost (Korvel::Host::ProcessorRegistry::Factory factory,
                                       const Korvel::Host::HostSettings& settings,
                                       const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                       const Korvel::Host::HostScript& script = {}, juce::int64 tailSamples = 0)
{
    Korvel::Host::OfflineHost host (std::move (factory), settings);
    if (auto r = host.createInstance(); r.failed())
        return r;
    return host.process (input, script, output, tailSamples);
}

// Sample-by-sample comparison of two renders of the same shape.
inline GoldenComparison compareRenders (const juce::AudioBuffer<float>& rendered,
                                        const juce::AudioBuffer<float>& expected, const GoldenTolerance& tolerance)
{
    GoldenComparison result;
    if (rendered.getNumChannels() != expected.getNumChannels() || rendered.getNumSamples() != expected.getNumSamples())
    {
        result.problem = "the render has " + std::to_string (rendered.getNumChannels()) + " channels of "
                         + std::to_string (rendered.getNumSamples()) + " samples, the golden file "
                         + std::to_string (expected.getNumChannels()) + " of "
                         + std::to_string (expected.getNumSamples());
        return result;
    }
    double sumOfSquares = 0.0;
    bool finite = true;
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
        {
            const float a = rendered.getSample (ch, i), b = expected.getSample (ch, i);
            const float difference = std::abs (a - b);
            if (! std::isfinite (a))
                finite = false;
            sumOfSquares += (double)difference * difference;
            if (difference > result.maximumError || ! std::isfinite (difference))
            {
                result.maximumError = difference;
                result.worstChannel = ch;
                result.worstSample = i;
            }
        }
    const double count = std::max (1.0, (double)rendered.getNumChannels() * rendered.getNumSamples());
    const double rms = std::sqrt (sumOfSquares / count);
    result.errorRmsDb = rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
    if (! finite)
        result.problem = "the render holds values that are not finite";
    result.matches =
        finite && result.maximumError <= tolerance.maximumError && result.errorRmsDb <= tolerance.maximumErrorRmsDb;
    return result;
}

// Compares a render with the golden WAV file (32-bit float), writing it first when asked.
inline GoldenComparison compareWithGolden (const juce::AudioBuffer<float>& rendered, double sampleRate,
                                           const juce::File& golden, const GoldenTolerance& tolerance = {})
{
    const char* update = std::getenv ("KORVEL_UPDATE_GOLDEN");
    if (update != nullptr && std::string (update) == "1")
    {
        if (auto r = Korvel::Host::writeWavFile (golden, rendered, sampleRate, 32); r.failed())
        {
            GoldenComparison failed;
            failed.problem = r.getErrorMessage().toStdString();
            return failed;
        }
    }
    Korvel::Host::AudioData expected;
    if (auto r = Korvel::Host::readWavFile (golden, expected); r.failed())
    {
        GoldenComparison failed;
        failed.problem = r.getErrorMessage().toStdString() + " (KORVEL_UPDATE_GOLDEN=1 writes it)";
        return failed;
    }
    if (std::abs (expected.sampleRate - sampleRate) > 0.5)
    {
        GoldenComparison failed;
        failed.problem = "the golden file is at " + std::to_string (expected.sampleRate) + " Hz";
        return failed;
    }
    return compareRenders (rendered, expected.samples, tolerance);
}

} // namespace KorvelTest
