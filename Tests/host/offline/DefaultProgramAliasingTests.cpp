// The default program's fold-back at the figures the sound report gives it: sines at -6 dBFS
// and 44.1 kHz (the boost into the high-gain preamp at its hardest) through the processor as
// the offline host runs it, with the effects off. At 3 kHz and at 5 kHz, the grid's worst cell,
// it meets the goal of -60 dBc (5 kHz read -42 dBc with the boost's clippers and the preamp's
// stages at the core's rate, and -54 with the boost band-limited back to it between its
// clippers). The whole grid of tones, levels and rates lives in Tools/sound/report.py.

#include "HostTestSupport.h"

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Korvel::Host;
namespace Signals = KorvelTest::Signals;

namespace
{

// Non-harmonic energy against the fundamental (dBc) of a -6 dBFS sine at 44.1 kHz through the
// default program; 0 dBc (a failure) when the host cannot run it.
double foldedBack (double f0)
{
    constexpr double rate = 44100.0;
    constexpr int length = 44100;
    HostSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = 128;
    settings.layout = HostLayout::monoStereo;
    OfflineHost host ([] { return std::make_unique<Korvel::KorvelProfilerAudioProcessor>(); }, settings);
    if (! host.createInstance().wasOk())
    {
        ADD_FAILURE() << "no instance";
        return 0.0;
    }

    juce::AudioBuffer<float> in (1, length), out;
    const auto tone = Signals::sine (f0, rate, length, Signals::fromDecibels (-6.0));
    for (int i = 0; i < length; ++i)
        in.setSample (0, i, static_cast<float> (tone[static_cast<size_t> (i)]));
    HostScript script;
    HostEvent effectsOff;
    effectsOff.parameterId = "Effects Status";
    effectsOff.value = 0.0f;
    script.add (effectsOff);
    if (! host.process (in, script, out).wasOk() || out.getNumSamples() != length)
    {
        ADD_FAILURE() << "the render failed";
        return 0.0;
    }

    std::vector<double> y (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        y[static_cast<size_t> (i)] = out.getSample (0, i);
    // The second half: the power amp's sag has settled by then.
    return Signals::nonHarmonicDb (y, f0, rate, length / 2, length / 2);
}

} // namespace

TEST (DefaultProgram, ATrebleNoteFoldsLittleBackBelowItsHarmonics)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        double f0, bound;
    };
    for (const Case c : { Case { 3000.0, -60.0 }, Case { 5000.0, -60.0 } })
    {
        SCOPED_TRACE (c.f0);
        const double folded = foldedBack (c.f0);
        RecordProperty ("nonHarmonicDbcAt" + std::to_string (static_cast<int> (c.f0)), std::to_string (folded));
        EXPECT_LE (folded, c.bound) << "non-harmonic energy " << folded << " dBc";
    }
}
