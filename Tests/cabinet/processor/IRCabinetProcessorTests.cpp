/*
 * Checks one cabinet voice and the dual-channel pair built from two of them, using impulses, sines
 * and constant signals whose result can be worked out by hand. prepare sets the rate before the
 * block size, and runVoice then feeds a signal through in blocks, with the voice's state carried
 * from one to the next. Where gain, delay or balance is measured exactly, the high-pass and
 * low-pass are first moved to 10 Hz and 22 kHz so that they leave the signal alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cabinet/processor/IRCabinetProcessor.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace KorvelTest::Signals;
using Voice = IRCabinetProcessor<float, InstructionSet::Vector128>;
using Dual = IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>;

namespace
{
std::vector<float> runVoice (Voice& v, const std::vector<float>& x, int block = 256)
{
    std::vector<float> y (x.size());
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (block))
    {
        // The last block is cut to what is left: 22050 samples in blocks of 256 end with one of
        // 34.
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), x.size() - i));
        v.processFloatMono (x.data() + i, y.data() + i, n);
    }
    return y;
}

void prepare (AudioProcessor& p, float rate, int block)
{
    p.setSampleRate (rate);
    p.setMaximumBlockSize (block);
}
} // namespace

TEST (SpeakerResonanceFilter, PrototypeHasTheSpeakerShape)
{
    SpeakerResonanceFilter<double> f;
    f.setSampleRate (192000.0f);
    // 131072 samples at 192 kHz are about 0.68 s, long enough for the resonance near 70 Hz to die
    // away before the response is measured.
    std::vector<double> h (1 << 17);
    f.impulseResponse (h.data(), static_cast<int> (h.size()), 192000.0f);
    EXPECT_NEAR (toDecibels (responseMagnitude (h, 70.5, 192000.0)), 6.73, 0.1);
    EXPECT_NEAR (toDecibels (responseMagnitude (h, 500.0, 192000.0)), 0.0, 0.15);
    EXPECT_NEAR (toDecibels (responseMagnitude (h, 5000.0, 192000.0)), 4.5, 0.15);
}

TEST (IRCabinetProcessor, DefaultVoicePassesMidrangeAndResonanceLiftsTheLowEnd)
{
    Voice v;
    prepare (v, 44100.0f, 256);
    const auto x = toFloat (sine (1000.0, 44100.0, 22050));
    const auto y = runVoice (v, x);
    // Measuring starts at sample 11025, a quarter of a second in, so the filters' start-up does
    // not count.
    EXPECT_NEAR (rms (toDouble (y), 11025, 8192) / rms (toDouble (x), 11025, 8192), 1.0, 0.01);

    const auto low = toFloat (sine (70.0, 44100.0, 44100));
    Voice dry, wet;
    prepare (dry, 44100.0f, 256);
    prepare (wet, 44100.0f, 256);
    wet.setResonance (1.0f);
    // Dividing by a voice without resonance cancels whatever the default filters do at 70 Hz. The
    // expected 6.7 dB is a factor of about 2.16, close to the prototype's peak.
    const double lift =
        rms (toDouble (runVoice (wet, low)), 22050, 22050) / rms (toDouble (runVoice (dry, low)), 22050, 22050);
    EXPECT_NEAR (toDecibels (lift), 6.7, 0.3);
}

TEST (IRCabinetProcessor, GainPolarityLevelAndIR)
{
    Voice v;
    prepare (v, 44100.0f, 64);
    v.setHighPass (10.0f, 0.0f);
    v.setLowPass (22000.0f, 0.0f);
    std::vector<float> ir (64, 0.0f);
    ir[3] = 0.5f;
    ASSERT_TRUE (v.loadImpulseResponse (ir.data(), 64));
    v.setGain (2.0f);
    v.setPhaseInverted (true);
    // The second call proves that the setter stores a state and does not toggle: a toggle would
    // bring the impulse back to +0.5.
    v.setPhaseInverted (true);
    v.setOutputLevel (0.5f);
    std::vector<float> x (64, 0.0f);
    x[0] = 1.0f;
    const auto y = runVoice (v, x, 64);
    // The impulse comes out at the response's only tap, sample 3, as 1 * 0.5 * 2 * 0.5 = 0.5 with
    // its sign turned.
    EXPECT_NEAR (y[3], -0.5f, 1e-6f);
    EXPECT_NEAR (y[0], 0.0f, 1e-6f);
}

TEST (IRCabinetProcessor, DelaySwitchesOnAtOnceAndCrossfadesChanges)
{
    Voice v;
    prepare (v, 44100.0f, 64);
    v.setHighPass (10.0f, 0.0f);
    v.setLowPass (22000.0f, 0.0f);
    // The fade lasts 10 ms: 441 samples at 44.1 kHz, and 960 after the change to 96 kHz below.
    EXPECT_EQ (v.getDelayFadeLength(), 441);
    v.setDelay (5.0f);
    std::vector<float> x (64, 0.0f), y (64);
    v.processFloatMono (x.data(), y.data(), 64);
    // One block is 64 samples into a 441-sample fade; the 20 blocks that follow are 1280 samples
    // and carry it past its end.
    EXPECT_TRUE (v.isDelayFading());
    for (int i = 0; i < 20; ++i)
        v.processFloatMono (x.data(), y.data(), 64);
    EXPECT_FALSE (v.isDelayFading());
    // 5 ms are 220.5 samples, rounded up to 221.
    EXPECT_EQ (v.getAppliedDelaySamples(), 221);

    // The owner's delay and a distance delay add up.
    v.setDistanceDelay (5.0f);
    for (int i = 0; i < 20; ++i)
        v.processFloatMono (x.data(), y.data(), 64);
    // The two delays are added before rounding: 220.5 + 220.5 gives 441, where two rounded delays
    // would give 442.
    EXPECT_EQ (v.getAppliedDelaySamples(), 441);

    v.setSampleRate (96000.0f);
    EXPECT_EQ (v.getDelayFadeLength(), 960);
}

TEST (IRCabinetProcessor, ProcessingAndSettingChangesDoNotAllocate)
{
    Voice v;
    prepare (v, 48000.0f, 128);
    std::vector<float> ir (3000, 0.001f);
    v.loadImpulseResponse (ir.data(), 3000);
    v.setHighPass (100.0f, 1.0f);
    v.setDelay (3.0f);
    std::vector<float> x (128, 0.1f);
    // The guard starts after the vectors, the response and the settings are in place, so it counts
    // just the in-place processing and the reset.
    KorvelTest::AudioThreadGuard guard;
    for (int i = 0; i < 10; ++i)
        v.processFloatMono (x.data(), x.data(), 128);
    v.reset();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

TEST (IRCabinetDualChannelProcessor, BalanceByLayout)
{
    Dual d;
    prepare (d, 44100.0f, 64);
    d.forBoth (
        [] (Voice& v)
        {
            v.setHighPass (10.0f, 0.0f);
            v.setLowPass (22000.0f, 0.0f);
        });
    std::vector<float> x (64, 0.5f), l (64), r (64);
    d.setBalance (0.0f);
    d.processFloatStereo (x.data(), x.data(), l.data(), r.data(), 64);
    // Balance 0 leaves the left side at full level and the right silent. At 0.5 each side gets
    // half, 0.5 * 0.5 = 0.25, so the weights add up to one.
    EXPECT_FLOAT_EQ (l[10], 0.5f);
    EXPECT_FLOAT_EQ (r[10], 0.0f);
    d.setBalance (0.5f);
    d.processFloatStereo (x.data(), x.data(), l.data(), r.data(), 64);
    EXPECT_FLOAT_EQ (l[10], 0.25f);
    EXPECT_FLOAT_EQ (r[10], 0.25f);
    d.processFloatStereoAlt (x.data(), x.data(), l.data(), r.data(), 64);
    // The alternative layout does not halve the right side at the middle balance: the input's 0.5
    // arrives whole.
    EXPECT_FLOAT_EQ (r[10], 0.5f);
    d.processFloatMonoToStereo (x.data(), l.data(), r.data(), 64);
    EXPECT_FLOAT_EQ (l[10], 0.25f);
    EXPECT_FLOAT_EQ (r[10], 0.25f);
}
