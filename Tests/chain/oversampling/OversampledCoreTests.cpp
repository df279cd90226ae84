#include "chain/ChainTables.h"
#include "chain/KorvelCore.h"

#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <complex>
#include <vector>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

// A hard-driven memoryless clipper: the worst case for aliasing in the amp's place.
class TanhClipper : public SpecializedAudioProcessor<double>
{
public:
    explicit TanhClipper (double driveToUse) : SpecializedAudioProcessor<double> (1, 1), drive (driveToUse) {}

    void processMono (const double* input, double* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = std::tanh (drive * input[i]);
    }

private:
    double drive;
};

using Oversampler = PolyphaseIIROversamplerWrapper<double>;

void prepare (Oversampler& o, float rate, int block)
{
    o.setSampleRate (rate);
    o.setOversamplingFactor (oversamplingFactorFor (rate));
    o.setMaximumBlockSize (block);
}

std::vector<double> run (Oversampler& o, const std::vector<double>& x, int block)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); i += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), x.size() - i));
        o.processDoubleMono (x.data() + i, y.data() + i, n);
    }
    return y;
}

// The loudest product that is not a harmonic, relative to the fundamental, in dB. The
// fundamental is 48000 / 24.5 Hz (1959 Hz): every odd harmonic above Nyquist then folds to
// a half-integer multiple of it, midway between two harmonics, and the analysis length of
// 100 periods puts harmonics and folded products on exact bins.
double worstAliasDb (int factor)
{
    constexpr double rate = 48000.0;
    constexpr double f0 = rate / 24.5;
    constexpr int settle = 4900, length = 4900;
    Oversampler o (8, oversamplingStageTable());
    o.addProcessor (new TanhClipper (10.0)); // 20 dB of drive
    o.setSampleRate (static_cast<float> (rate));
    o.setOversamplingFactor (factor);
    o.setMaximumBlockSize (128);
    const auto y = run (o, Signals::sine (f0, rate, settle + length, 1.0), 128);
    const double fundamental = Signals::magnitudeAt (y, f0, rate, settle, length);
    double worst = 0.0;
    for (int m = 0; (m + 0.5) * f0 < rate / 2.0; ++m)
        worst = std::max (worst, Signals::magnitudeAt (y, (m + 0.5) * f0, rate, settle, length));
    return Signals::toDecibels (worst / fundamental);
}

} // namespace

TEST (OversampledCore, ClipperAliasesStayFarBelowTheFundamental)
{
    EXPECT_EQ (oversamplingFactorFor (48000.0), 4);
    const double oversampled = worstAliasDb (oversamplingFactorFor (48000.0));
    EXPECT_LE (oversampled, -60.0);
    RecordProperty ("worstAliasDb", std::to_string (oversampled));
    // The measurement sees aliasing where there is some.
    const double plain = worstAliasDb (1);
    RecordProperty ("withoutOversamplingDb", std::to_string (plain));
    EXPECT_GT (plain, -40.0);
}

TEST (OversampledCore, CoresRunAtTheRateThatReallyRuns)
{
    const struct
    {
        float rate;
        float coreRate;
    } cases[] = { { 32000.0f, 256000.0f }, { 44100.0f, 176400.0f }, { 48000.0f, 192000.0f },
                  { 64000.0f, 256000.0f }, { 96000.0f, 192000.0f }, { 192000.0f, 192000.0f } };
    for (const auto& c : cases)
    {
        Oversampler o (8, oversamplingStageTable());
        o.addProcessor (new TanhClipper (1.0));
        prepare (o, c.rate, 256);
        EXPECT_EQ (o.getProcessor (0)->getSampleRate(), c.coreRate) << c.rate;
        EXPECT_EQ (o.getProcessor (0)->getMaximumBlockSize(), 256 * oversamplingFactorFor (c.rate)) << c.rate;
    }
}

TEST (OversampledCore, ModelledAmpCoresRunStereoWithoutAllocating)
{
    Oversampler o (8, oversamplingStageTable());
    o.addProcessor (new KorvelCore());
    o.addProcessor (new KorvelCore());
    prepare (o, 48000.0f, 128);
    auto* left = static_cast<KorvelCore*> (o.getProcessor (0));
    EXPECT_EQ (left->getSampleRate(), 192000.0f);

    const auto x = Signals::sine (110.0, 48000.0, 2048, 0.5);
    std::vector<double> silent (x.size(), 0.0), l (x.size()), r (x.size());
    o.processDoubleStereo (x.data(), silent.data(), l.data(), r.data(), 128);
    {
        KorvelTest::AudioThreadGuard guard;
        // A host block larger than the prepared one still fits.
        for (size_t i = 128; i < x.size(); i += 384)
        {
            const int n = static_cast<int> (std::min<size_t> (384, x.size() - i));
            o.processDoubleStereo (x.data() + i, silent.data() + i, l.data() + i, r.data() + i, n);
        }
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    EXPECT_GT (Signals::rms (l), 1e-4);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i])) << i;
}

namespace
{

} // namespace

// The default program's amp (Wizard preamp, JCM800 stack, 6L6 power amp, its knobs; no
// stomps, no pre EQ) inside the oversampler at 44.1 kHz: a 1959 Hz sine at -20 dBFS leaves
// little that is not one of its harmonics.
TEST (OversampledCore, DefaultProgramAmpKeepsItsAliasesLow)
{
    constexpr float rate = 44100.0f;
    Oversampler o (8, oversamplingStageTable());
    auto* core = new KorvelCore();
    o.addProcessor (core);
    core->preampIndex = 1;             // "Wizard"
    core->applyFMVTonestackPreset (1); // "JCM800"
    core->selectTubeStage (1);         // 6L6
    const std::pair<int, float> knobs[] = {
        { KorvelCore::PreampGainIndex, 0.72f },      { KorvelCore::FirstTonestackIndex, 0.45f },
        { KorvelCore::TonestackMiddleIndex, 0.62f }, { KorvelCore::TonestackMiddleIndex + 1, 0.58f },
        { KorvelCore::FirstPowerampIndex, 0.55f },   { KorvelCore::FirstPowerampIndex + 1, 0.52f }
    };
    for (const auto& [index, value] : knobs)
        core->setParameterValue (index, value);
    core->setParameterValue (KorvelCore::StompsStatusIndex, 0.0f);
    core->setParameterValue (KorvelCore::PreEqStatusIndex, 0.0f);
    prepare (o, rate, 128);
    core->primeAmp();

    const int settle = 8820, length = 22050;
    const auto y = run (o, Signals::sine (1959.0, rate, settle + length, 0.1), 128);
    const double aliases = Signals::nonHarmonicDb (y, 1959.0, rate, settle, length);
    EXPECT_LT (aliases, -60.0) << "non-harmonic energy " << aliases << " dBc";
}
