// The default program's fold-back at the figure the sound report gives it: a 3 kHz sine at
// -6 dBFS and 44.1 kHz (the boost into the high-gain preamp at its hardest) through the
// processor as the offline host runs it, with the effects off. The whole grid of tones, levels
// and rates lives in Tools/sound/report.py.

#include "HostTestSupport.h"

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

using namespace Korvel::Host;
namespace Signals = KorvelTest::Signals;

TEST (DefaultProgram, ATrebleNoteFoldsLittleBackBelowItsHarmonics)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 44100.0, f0 = 3000.0;
    constexpr int length = 44100;
    HostSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = 128;
    settings.layout = HostLayout::monoStereo;
    OfflineHost host ([] { return std::make_unique<Korvel::KorvelProfilerAudioProcessor>(); }, settings);
    ASSERT_TRUE (host.createInstance().wasOk());

    juce::AudioBuffer<float> in (1, length), out;
    const auto tone = Signals::sine (f0, rate, length, Signals::fromDecibels (-6.0));
    for (int i = 0; i < length; ++i)
        in.setSample (0, i, static_cast<float> (tone[static_cast<size_t> (i)]));
    HostScript script;
    HostEvent effectsOff;
    effectsOff.parameterId = "Effects Status";
    effectsOff.value = 0.0f;
    script.add (effectsOff);
    ASSERT_TRUE (host.process (in, script, out).wasOk());
    ASSERT_EQ (out.getNumSamples(), length);

    std::vector<double> y (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        y[static_cast<size_t> (i)] = out.getSample (0, i);
    // The second half: the power amp's sag has settled by then.
    const double folded = Signals::nonHarmonicDb (y, f0, rate, length / 2, length / 2);
    RecordProperty ("nonHarmonicDbc", std::to_string (folded));
    EXPECT_LE (folded, -60.0) << "non-harmonic energy " << folded << " dBc";
}
