#include "amps/poweramp/DefaultPoweramp.h"

#include "amps/AnalogReference.h"

#include "support/AudioThreadGuard.h"
#include "support/FoldBack.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

double peakOf (const std::vector<double>& x, size_t from = 0)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}

} // namespace

TEST (Poweramp, LevelBiasAndSagFigures)
{
    EXPECT_NEAR (Signals::toDecibels (powerampLevelFor (0.0f)), -18.0, 1e-5);
    EXPECT_EQ (powerampLevelFor (0.5f), 1.0f);
    EXPECT_NEAR (Signals::toDecibels (powerampLevelFor (1.0f)), 18.0, 1e-5);

    DefaultPoweramp p;
    EXPECT_EQ (p.getBias(), -45.0);
    EXPECT_EQ (p.tubeStage(), 1);
    struct Bias
    {
        float knob;
        double volts;
    };
    for (const Bias& b : { Bias { 0.0f, -60.0 }, Bias { 0.5f, -45.0 }, Bias { 1.0f, -30.0 } })
    {
        p.setParameter (2, b.knob);
        EXPECT_EQ (p.getBias(), b.volts);
    }
    // At the default bias the EL84 sees 0 V, the KT88 -57 V and the KT77 -37 V.
    const double* o = DefaultPowerStage::offsets;
    EXPECT_EQ (-45.0 + o[4], 0.0);
    EXPECT_EQ (-45.0 + o[2], -57.0);
    EXPECT_EQ (-45.0 + o[3], -37.0);

    // Sag: slope 1 / (0.25 v + 1), attack and release 44, 55 and 66 ms.
    struct Sag
    {
        float knob;
        double slope, ms;
    };
    for (const Sag& s : { Sag { 0.0f, 1.0, 44.0 }, Sag { 0.5f, 1.0 / 1.125, 55.0 }, Sag { 1.0f, 0.8, 66.0 } })
    {
        p.setParameter (3, s.knob);
        EXPECT_DOUBLE_EQ (p.getSag().getSlope(), s.slope);
        EXPECT_NEAR (p.getSag().getAttackTime(), s.ms, 1e-9);
        EXPECT_NEAR (p.getSag().getReleaseTime(), s.ms, 1e-9);
        EXPECT_NEAR (p.getSag().getAttackCoefficient(), 1.0 - std::exp (-1000.0 / (s.ms * 44100.0)), 1e-9);
    }
    EXPECT_EQ (p.getSag().getKneeStart(), -32.0);
    EXPECT_EQ (p.getSag().getKneeEnd(), 32.0);

    p.setParameter (4, 0.0f);
    EXPECT_EQ (p.getLevel(), static_cast<double> (powerampLevelFor (0.0f)));
    p.setParameter (9, 0.3f); // ignored
    EXPECT_EQ (p.getLevel(), static_cast<double> (powerampLevelFor (0.0f)));

    // The filter-only variant: 0 Resonance, 1 Presence, 2 Level, nothing else.
    DefaultPowerampFilterOnly f;
    EXPECT_EQ (f.getLevel(), 1.0);
    f.setParameter (2, 1.0f);
    EXPECT_EQ (f.getLevel(), static_cast<double> (powerampLevelFor (1.0f)));
    f.setParameter (3, 0.0f);
    f.setParameter (4, 0.0f);
    EXPECT_EQ (f.getLevel(), static_cast<double> (powerampLevelFor (1.0f)));
    f.setParameter (1, 0.2f);
    EXPECT_FLOAT_EQ (f.getFilter().getTarget (1), 0.2f);
    EXPECT_FLOAT_EQ (f.getFilter().getTarget (0), 0.5f);
}

// Sag 0 leaves the compressor's gain at exactly 1 at any level, so the power amp leaves it out
// (its envelope untouched); at 1 a loud signal is pulled down.
TEST (Poweramp, SagZeroIsTransparent)
{
    DefaultPoweramp a, b;
    a.setParameter (3, 0.0f);
    b.setParameter (3, 1.0f);
    auto x = Signals::sine (100.0, 44100.0, 22050, 20.0), y = x;
    a.process (x.data(), x.data(), 22050);
    b.process (y.data(), y.data(), 22050);
    EXPECT_EQ (a.getSag().getGain(), 1.0);
    EXPECT_EQ (a.getSag().getEnvelope(), DefaultPoweramp().getSag().getEnvelope());
    EXPECT_LT (peakOf (y, 11025), peakOf (x, 11025));

    // What leaving it out relies on: with the sag's knee at slope 1 the compressor gives back
    // every sample bit for bit, from far below its knee to far above it.
    SoftKneeCompressor<double> sag (44.0, 44.0, 1.0, 64.0);
    sag.setSampleRate (176400.0f);
    auto z = Signals::sweep (20.0, 20000.0, 176400.0, 88200, 1.0);
    for (size_t i = 0; i < z.size(); ++i)
        z[i] *= std::pow (10.0, (-100.0 + 160.0 * static_cast<double> (i) / static_cast<double> (z.size())) / 20.0);
    auto w = z;
    sag.processBlock (w.data(), w.data(), static_cast<int> (w.size()));
    EXPECT_EQ (w, z);
}

TEST (Poweramp, TubeSelection)
{
    DefaultPoweramp p;
    for (int i : { 0, 4, 2 })
    {
        p.selectTubeStage (i);
        EXPECT_EQ (p.tubeStage(), i);
    }
    p.selectTubeStage (5);
    p.selectTubeStage (-1);
    EXPECT_EQ (p.tubeStage(), 2);
}

// Silence stays silent after reset for every tube at every bias (the EL84 too: its rest state
// sits at its real grid voltage), and a drive far below the curves' starts decays to 0.
TEST (Poweramp, SilenceAfterResetForEveryTubeAndBias)
{
    DefaultPoweramp p;
    for (float fs : { 88200.0f, 192000.0f })
    {
        p.setSampleRate (fs);
        for (float bias : { 0.0f, 0.5f, 1.0f })
        {
            p.setParameter (2, bias);
            for (int tube = 0; tube < 5; ++tube)
            {
                SCOPED_TRACE (tube);
                p.selectTubeStage (tube);
                p.reset();
                std::vector<double> x (4410, 0.0);
                p.process (x.data(), x.data(), 4410);
                EXPECT_EQ (peakOf (x), 0.0) << bias;
            }
        }
    }

    // Both drives far below cut-off: the curves give their 405 V lines and the DC blocker
    // brings the output to 0.
    auto& el34 = *p.getStages().stages[0];
    double y = 0.0;
    for (int i = 0; i < 200000; ++i)
        y = el34.process (-1000.0, -1000.0);
    EXPECT_NEAR (y, 0.0, 1e-9);
}

// The filter of both variants against its analog prototype (coefficients up to 4e36) at the
// core's rates; the filter-only variant at 0.5, 0.5 and level 0.5 has the power amp's filter.
TEST (Poweramp, FilterFollowsItsPrototypeAndMatchesTheFilterOnlyVariant)
{
    for (float fs : { 44100.0f, 176400.0f, 192000.0f })
    {
        DefaultPoweramp p;
        DefaultPowerampFilterOnly f;
        p.setSampleRate (fs);
        f.setSampleRate (fs);
        f.setParameter (2, 0.5f);
        for (auto knobs : { std::pair { 0.5f, 0.5f }, std::pair { 0.0f, 1.0f }, std::pair { 1.0f, 0.0f } })
        {
            auto& filter = p.getFilter().getFilter();
            filter.setParameter (0, knobs.first, false);
            filter.setParameter (1, knobs.second, true);
            const double worst = KorvelTest::AmpFilters::worstPrototypeError (filter, fs);
            EXPECT_LT (worst, 1e-6) << fs;
        }

        p.getFilter().getFilter().setParameter (0, 0.5f, false);
        p.getFilter().getFilter().setParameter (1, 0.5f, true);
        std::vector<double> a (256), b (256);
        p.getFilter().getFilter().impulseResponse (a.data(), 256, fs);
        f.getFilter().getFilter().impulseResponse (b.data(), 256, fs);
        EXPECT_EQ (a, b);
        auto x = Signals::noise (512, 3), y = x;
        DefaultPowerampFilterOnly g;
        g.setSampleRate (fs);
        g.process (x.data(), x.data(), 512);
        for (int i = 0; i < 512; ++i)
            y[static_cast<size_t> (i)] = p.getFilter().getFilter().processSample (y[static_cast<size_t> (i)]);
        EXPECT_EQ (x, y);
    }
}

// The filter and the tubes run in one loop (the filter's sections skewed by a sample); the
// result is the filter over the block, then the tubes, then the level, for every block length.
TEST (Poweramp, OneLoopEqualsTheFilterThenTheTubes)
{
    for (float fs : { 176400.0f, 192000.0f })
    {
        DefaultPoweramp p;
        p.setSampleRate (fs);
        p.reset();
        auto& filter = p.getFilter().getFilter();
        DefaultPowerFilter f;
        f.setParameter (0, filter.getParameter (0), false);
        f.setParameter (1, filter.getParameter (1), true);
        f.setSampleRate (fs);
        f.reset();
        DefaultPowerStage tubes;
        tubes.setSampleRate (static_cast<double> (fs));
        tubes.selected = p.tubeStage();
        tubes.setBias (p.getBias());
        tubes.restoreStates();
        const auto x = Signals::noise (1000, 7, 3.0);
        size_t at = 0;
        for (int length : { 1, 2, 3, 64, 0, 5, 300, 128 })
        {
            std::vector<double> a (x.begin() + static_cast<long> (at),
                                   x.begin() + static_cast<long> (at + static_cast<size_t> (length)));
            at += static_cast<size_t> (length);
            auto b = a;
            p.process (a.data(), a.data(), length);
            f.processBlock (b.data(), b.data(), length);
            tubes.process (b.data(), length);
            for (double& v : b)
                v *= p.getLevel();
            ASSERT_EQ (a, b) << length << " at " << fs;
        }
    }
}

// Priming as the amp core does it, then audio through every tube without allocation; the
// resonance knob glides.
TEST (Poweramp, ProcessesWithoutAllocationAndStaysBounded)
{
    DefaultPoweramp p;
    const float fs = 176400.0f;
    p.setSampleRate (fs);
    const int prime = static_cast<int> (std::ceil (fs * 100.0f / 1000.0f));
    std::vector<double> silence (static_cast<size_t> (prime), 0.0);
    for (int tube = 0; tube < 5; ++tube)
    {
        p.selectTubeStage (tube);
        p.process (silence.data(), silence.data(), prime);
    }
    for (int tube = 0; tube < 5; ++tube)
    {
        p.selectTubeStage (tube);
        p.setParameter (0, tube * 0.25f);
        auto x = Signals::sine (200.0, fs, 8820, 30.0);
        KorvelTest::AudioThreadGuard guard;
        p.process (x.data(), x.data(), 8820);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
        for (double v : x)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_LT (peakOf (x), 1000.0);
        EXPECT_GT (peakOf (x), 1.0);
    }
    std::vector<double> untouched (8, 3.0);
    p.process (untouched.data(), untouched.data(), 0);
    p.process (untouched.data(), untouched.data(), -4);
    EXPECT_EQ (untouched, std::vector<double> (8, 3.0));
}

// Right after a reset the first output of a silent stage is 0: the rest difference is the one
// the current bias gives.
TEST (Poweramp, RestStateFollowsTheBias)
{
    DefaultPoweramp p;
    auto& stages = p.getStages();
    for (int i = 0; i < 5; ++i)
    {
        const auto& s = *stages.stages[static_cast<size_t> (i)];
        EXPECT_EQ (s.restDifference, s.restDifferenceAt (-45.0 + DefaultPowerStage::offsets[i]));
        EXPECT_EQ (s.restOutput, 0.0);
    }
    p.setParameter (2, 1.0f);
    const auto& el84 = *stages.stages[4];
    EXPECT_EQ (el84.restDifference, el84.restDifferenceAt (-30.0 + 45.0));
}

namespace
{

// The power stage as it read its curves before they were averaged: each sample at the drive
// itself, through the same DC blocker.
std::vector<double> staticReading (const DefaultPowerStage& stages, const std::vector<double>& x)
{
    const auto& s = *stages.stages[static_cast<size_t> (stages.selected)];
    const double drive = stages.bias + DefaultPowerStage::offsets[stages.selected];
    double u1 = s.restDifference, y1 = 0.0;
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double u = s.push().at (x[i] + drive) - s.pull().at (DefaultPowerStage::pullGain * x[i] + drive);
        y[i] = s.dcCoefficient * (u - u1 + y1);
        u1 = u;
        y1 = y[i];
    }
    return y;
}

} // namespace

// A tone that drives every tube into cut-off and past 0 V at 44.1 kHz folds much less back
// once the curves are averaged over each step, and a small tone at 10 kHz at the core's
// rate keeps its level.
TEST (Poweramp, AveragedCurvesFoldBackLess)
{
    for (int tube = 0; tube < DefaultPowerStage::numStages; ++tube)
    {
        SCOPED_TRACE (tube);
        DefaultPowerStage stages;
        stages.selected = tube;
        stages.setSampleRate (44100.0);
        const int settle = 2205, length = 4410;
        const auto x = Signals::sine (1959.0, 44100.0, settle + length, 50.0);
        const auto before = staticReading (stages, x);
        auto after = x;
        stages.process (after.data(), settle + length);
        const double was = Signals::nonHarmonicDb (before, 1959.0, 44100.0, settle, length);
        const double is = Signals::nonHarmonicDb (after, 1959.0, 44100.0, settle, length);
        EXPECT_LT (is, was - 5.0) << "non-harmonic energy " << was << " dBc read statically, " << is << " averaged";

        DefaultPowerStage small;
        small.selected = tube;
        small.setSampleRate (176400.0);
        const auto tone = Signals::sine (10000.0, 176400.0, 17640, 0.01);
        auto y = tone;
        small.process (y.data(), 17640);
        const double a = Signals::magnitudeAt (y, 10000.0, 176400.0, 8820, 8820);
        const double b = Signals::magnitudeAt (staticReading (small, tone), 10000.0, 176400.0, 8820, 8820);
        EXPECT_NEAR (Signals::toDecibels (a / b), 0.0, 0.01);
    }
}

// A steady drive reads the curves themselves, exactly, below, inside and above each table;
// a step that is not a number recovers.
TEST (Poweramp, SteadyDriveReadsTheCurvesExactly)
{
    for (int tube = 0; tube < DefaultPowerStage::numStages; ++tube)
    {
        SCOPED_TRACE (tube);
        DefaultPowerStage stages;
        stages.selected = tube;
        const auto& s = *stages.stages[static_cast<size_t> (tube)];
        const double drive = stages.bias + DefaultPowerStage::offsets[tube];
        for (double level : { -400.0, -30.0, -3.7, 0.0, 12.5, 60.0, 400.0 })
        {
            std::vector<double> x (64, level);
            stages.process (x.data(), 64);
            EXPECT_EQ (s.previousDifference,
                       s.push().at (level + drive) - s.pull().at (DefaultPowerStage::pullGain * level + drive))
                << level;
        }
        std::vector<double> x (64, 5.0);
        x[3] = std::nan ("");
        stages.process (x.data(), 64);
        for (double v : x)
            EXPECT_TRUE (std::isfinite (v));
    }
}

// Two channels' power amps interleaved block by block play exactly what each plays alone,
// across a tube change.
TEST (Poweramp, ChannelsKeepTheirOwnStepMemory)
{
    const auto left = Signals::sine (1959.0, 44100.0, 4096, 40.0);
    const auto right = Signals::noise (4096, 7, 30.0);
    auto alone = [] (std::vector<double> x)
    {
        DefaultPoweramp p;
        for (int start = 0; start < 4096; start += 128)
        {
            p.selectTubeStage (start < 2048 ? 1 : 3);
            p.process (x.data() + start, x.data() + start, 128);
        }
        return x;
    };
    DefaultPoweramp a, b;
    auto l = left, r = right;
    for (int start = 0; start < 4096; start += 128)
    {
        a.selectTubeStage (start < 2048 ? 1 : 3);
        b.selectTubeStage (start < 2048 ? 1 : 3);
        a.process (l.data() + start, l.data() + start, 128);
        b.process (r.data() + start, r.data() + start, 128);
    }
    EXPECT_EQ (l, alone (left));
    EXPECT_EQ (r, alone (right));
}

// The EL84 rests where its grid starts to conduct, so a treble note crosses that knee every
// cycle; read at the core's rate (176.4 kHz at 44.1 kHz) its harmonics fold back into the band.
// At four times the rate the fold-back is gone, and the harmonics in the band stay. The note is
// 5 kHz at the level the chain brings a -6 dBFS one to the power amp.
TEST (Poweramp, El84FoldsBackLittleAtATrebleNote)
{
    const double fs = 176400.0;
    auto run = [fs] (std::vector<double> y, bool atTheRate)
    {
        const int n = static_cast<int> (y.size());
        if (! atTheRate)
        {
            DefaultPoweramp p;
            p.setSampleRate (static_cast<float> (fs));
            p.selectTubeStage (4);
            p.reset();
            for (int i = 0; i < n; i += 128)
                p.process (y.data() + i, y.data() + i, std::min (128, n - i));
            return y;
        }
        DefaultPowerFilter f;
        f.setSampleRate (static_cast<float> (fs));
        f.reset();
        DefaultPowerStage tubes;
        tubes.setSampleRate (fs);
        tubes.selected = 4;
        tubes.restoreStates();
        f.processBlock (y.data(), y.data(), n);
        tubes.process (y.data(), n);
        return y;
    };
    KorvelTest::expectLessFoldBack (run, fs, 4.0, 15.0, -80.0);
}
