#include "TracerTestSupport.h"

#include <cmath>
#include <fstream>

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/TemporaryUserData.h"
#include "framework/properties/PluginProperties.h"
#include "support/TracingFiles.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

std::vector<double> readTone (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, (int)reader->lengthInSamples, 0, true, true);
    std::vector<double> x ((size_t)buffer.getNumSamples());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        x[(size_t)i] = buffer.getSample (0, i);
    return x;
}

std::vector<double> atPeak (std::vector<double> x, double dbfs)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    const double gain = peak > 0.0 ? std::pow (10.0, dbfs / 20.0) / peak : 0.0;
    for (double& v : x)
        v *= gain;
    return x;
}

// Linear interpolation is enough here: the check measures levels and lengths.
std::vector<double> resampled (const std::vector<double>& x, double from, double to)
{
    const size_t n = (size_t)std::floor ((double)x.size() * to / from);
    std::vector<double> y (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double at = (double)i * from / to;
        const size_t k = (size_t)at;
        const double f = at - (double)k;
        y[i] = k + 1 < x.size() ? x[k] * (1.0 - f) + x[k + 1] * f : x.back();
    }
    return y;
}

void writeFloatWav (const std::string& path, const std::vector<double>& x, int rate)
{
    KorvelTest::writeWav (path, std::vector<float> (x.begin(), x.end()), rate);
}

TracerTesting::Recordings writeRecordings()
{
    static KorvelTest::TemporaryFolder folder ("korvel-tracer-recordings");
    TracerTesting::Recordings r;
    r.tone = PluginProperties::getTracerToneFile().getFullPathName().toStdString();
    double rate = 48000.0;
    const auto tone = readTone (juce::File (r.tone), rate);
    const auto rateOf = (int)rate;
    auto path = [&] (const char* name) { return folder.path (name).string(); };
    const auto good = atPeak (tone, -10.0);
    r.good = path ("good.wav");
    writeFloatWav (r.good, good, rateOf);
    auto clipped = atPeak (tone, 6.0);
    for (double& v : clipped)
        v = std::clamp (v, -1.0, 1.0);
    r.clipped = path ("clipped.wav");
    writeFloatWav (r.clipped, clipped, rateOf);
    r.quiet = path ("quiet.wav");
    writeFloatWav (r.quiet, atPeak (tone, -25.0), rateOf);
    auto longer = good;
    longer.resize ((size_t)((double)good.size() * 1.11), 0.0);
    r.longer = path ("longer.wav");
    writeFloatWav (r.longer, longer, rateOf);
    r.at44100 = path ("good-44100.wav");
    writeFloatWav (r.at44100, resampled (good, rate, 44100.0), 44100);
    r.at96000 = path ("good-96000.wav");
    writeFloatWav (r.at96000, resampled (good, rate, 96000.0), 96000);
    r.silent = path ("silent.wav");
    writeFloatWav (r.silent, std::vector<double> (tone.size(), 0.0), rateOf);
    r.unreadable = path ("unreadable.wav");
    std::ofstream (r.unreadable) << "this is no audio file";
    return r;
}
} // namespace

const TracerTesting::Recordings& TracerTesting::recordings()
{
    static const Recordings r = writeRecordings();
    return r;
}

void TracerTesting::TracerWindow::importRecording (const std::string& path)
{
    auto* setup = dynamic_cast<Korvel::NeuralTracerPageSetupComponent*> (tracer().pages[1]);
    ASSERT_NE (setup, nullptr);
    seams.answerFileChooserWith ({ juce::File (path) });
    click (setup->importButton);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([setup] { return ! setup->importRunning; }, 300000));
    // the progress alert goes with its job's next poll; until then it takes the clicks
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 10000));
}
