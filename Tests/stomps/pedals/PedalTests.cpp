#include "PedalTestHelpers.h"

#include "chain/KorvelCore.h"

#include "support/AudioThreadGuard.h"
#include "support/FoldBack.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace pedaltest;
using namespace KorvelTest;

namespace
{

using Pedal = ProgrammableSpecializedAudioProcessor<double>;

struct PedalCase
{
    std::string name;
    std::function<std::shared_ptr<Pedal>()> make;
};

std::shared_ptr<CoreStages::Stomps> makeStomps()
{
    return { CoreStages::createStomps(), [] (CoreStages::Stomps* s) { CoreStages::destroy (s); } };
}

// The chain's own pedals, as createStomps() builds them in KorvelCore::Stomp's order (each
// case a fresh set, the pedal sharing its owner), then the two expression pedals the chain
// holds beside the core.
std::vector<PedalCase> allPedals()
{
    std::vector<PedalCase> cases;
    const auto named = makeStomps();
    for (int i = 0; i < KorvelCore::NumStomps; ++i)
        cases.push_back ({ CoreStages::stomp (*named, i).getName().toStdString(),
                           [i]() -> std::shared_ptr<Pedal>
                           {
                               auto owner = makeStomps();
                               return { owner, &CoreStages::stomp (*owner, i) };
                           } });
    cases.push_back ({ "Volume", [] { return std::make_shared<TavrinVolumePedal> ("Volume Left"); } });
    cases.push_back ({ "Wah", [] { return std::make_shared<DunlopCryBabyGCB95> ("Wah Cry Baby Left"); } });
    return cases;
}

std::vector<double> run (Pedal& p, const std::vector<double>& x, int block = 64)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); i += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min (x.size() - i, static_cast<size_t> (block)));
        p.processDoubleMono (x.data() + i, y.data() + i, n);
    }
    return y;
}

// The DS-1's linear parts, built as the pedal builds them, at rate fs with the knobs given.
struct Ds1Filters
{
    BossDS1InputBoostFilter boost;
    BossDS1OpampStageFilter opamp;
    BossDS1ToneLevelFilter tone;

    Ds1Filters (float fs, float drive, float toneKnob, float level)
    {
        boost.setParameter (0, 1.0f, true);
        boost.setSampleRate (fs);
        opamp.setParameter (0, drive, true);
        opamp.setSampleRate (fs);
        tone.setParameter (0, toneKnob, true);
        tone.setParameter (1, level, true);
        tone.setSampleRate (fs);
    }
};

double highPassCorner (const OnePoleHighPass& hp)
{
    return (1.0 - hp.coefficient) * hp.rate / (2.0 * pi * hp.coefficient);
}

double lowPassCorner (const OnePoleLowPass& lp)
{
    return lp.coefficient * lp.rate / (2.0 * pi * (1.0 - lp.coefficient));
}

} // namespace

TEST (Pedals, StatusRuleAndBypassIdentity)
{
    const auto x = Signals::noise (2048, 7, 0.5);
    for (const auto& c : allPedals())
    {
        auto p = c.make();
        EXPECT_EQ (p->getProcessingMode(), ProcessingMode::Active) << c.name;
        p->setParameterValue (0, 0.49f);
        EXPECT_EQ (p->getProcessingMode(), ProcessingMode::Bypass) << c.name;
        EXPECT_EQ (run (*p, x), x) << c.name;
        p->setParameterValue (0, 0.5f);
        EXPECT_EQ (p->getProcessingMode(), ProcessingMode::Active) << c.name;
        if (c.name != "Volume") // at full level the volume pedal is the identity
        {
            EXPECT_NE (run (*p, x), x) << c.name;
        }
    }
}

// Every pedal at the rates it runs at, its knobs sweeping between blocks: finite, bounded
// output, and nothing allocated or locked on the audio thread.
TEST (Pedals, SweepingKnobsAtEveryRateStaysRealTimeSafe)
{
    for (const auto& c : allPedals())
        for (float fs : { 44100.0f, 96000.0f, 176400.0f, 192000.0f })
        {
            auto p = c.make();
            p->setSampleRate (fs);
            p->setMaximumBlockSize (64);
            const auto x = Signals::sine (220.0, fs, 64, 0.3);
            std::vector<double> y (64);
            double worst = 0.0;
            for (int b = 0; b < 200; ++b)
            {
                const float knob = 0.5f + 0.5f * static_cast<float> (std::sin (b * 0.05));
                for (int k = 1; k < p->getNumParameters(); ++k)
                    p->setParameterValue (k, knob);
                KorvelTest::AudioThreadGuard guard;
                p->processDoubleMono (x.data(), y.data(), 64);
                EXPECT_EQ (guard.allocations(), 0) << c.name;
                EXPECT_EQ (guard.locks(), 0) << c.name;
                for (double v : y)
                    worst = std::fmax (worst, std::isfinite (v) ? std::fabs (v) : 1e300);
            }
            EXPECT_LT (worst, 1000.0) << c.name << " at " << fs;
        }
}

TEST (Pedals, NonFiniteInputNeverCrashesAndResetRecovers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> bad { nan, inf, -inf, 1.0, nan, 0.0, 0.0, 0.0 };
    const auto x = Signals::sine (440.0, 44100.0, 512, 0.2);
    for (const auto& c : allPedals())
    {
        auto p = c.make();
        (void)run (*p, bad);
        p->reset();
        for (double v : run (*p, x))
            ASSERT_TRUE (std::isfinite (v)) << c.name;
    }
}

TEST (Pedals, SilenceSettlesToSilence)
{
    for (const auto& c : allPedals())
    {
        auto p = c.make();
        p->setSampleRate (176400.0f);
        const auto y = run (*p, std::vector<double> (176400, 0.0), 512);
        EXPECT_LT (std::fabs (y.back()), 1e-6) << c.name;
    }
}

// The level glides to a new setting over 5 ms (221 samples at 44.1 kHz), one straight step a
// sample, and is a plain gain from there on.
TEST (VolumePedal, LevelGlidesToAPlainGain)
{
    TavrinVolumePedal v ("Volume Left");
    const auto x = Signals::noise (256, 3);
    EXPECT_EQ (run (v, x), x);
    const std::vector<double> ones (256, 1.0);
    for (const float level : { 0.0f, 0.25f })
    {
        const double from = v.getGain();
        v.setParameterValue (1, level);
        const auto ramp = run (v, ones);
        for (size_t i = 0; i < ramp.size(); ++i)
            EXPECT_NEAR (ramp[i], i < 220 ? from + (level - from) * (double)(i + 1) / 221.0 : level, 1e-12) << i;
        const auto y = run (v, x);
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ (y[i], x[i] * level) << i;
    }
}

// A compressor after the wah would hear a 5 ms switch as a burst: switched on or off, the
// output moves from one side to the other in a straight line over 50 ms (2205 samples at
// 44.1 kHz), the circuit already ringing with the playing.
TEST (Wah, SwitchingBlendsOverFiftyMilliseconds)
{
    DunlopCryBabyGCB95 wah ("Wah Cry Baby Left"), on ("Wah Cry Baby Left");
    wah.setMaximumBlockSize (64);
    on.setMaximumBlockSize (64);
    wah.setParameterValue (0, 0.0f);
    const auto x = Signals::noise (8192, 7, 0.2);
    std::vector<double> head (x.begin(), x.begin() + 1024), tail (x.begin() + 1024, x.end());
    EXPECT_EQ (run (wah, head), head);
    (void)run (on, head);
    wah.setParameterValue (0, 1.0f);
    const auto y = run (wah, tail), w = run (on, tail);
    const int length = (int)std::ceil (44100.0 * DunlopCryBabyGCB95::switchBlendSeconds);
    ASSERT_EQ (length, 2205);
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const double g = (int)i < length - 1 ? (double)(i + 1) / length : 1.0;
        ASSERT_NEAR (y[i], tail[i] + (w[i] - tail[i]) * g, 1e-12) << i;
    }
}

TEST (Wah, AutoBypassAtTheToeEnd)
{
    DunlopCryBabyGCB95 wah ("Wah Cry Baby Left");
    struct
    {
        float autoBypass, level;
        int mode;
    } cases[] = { { 1.0f, 0.99f, ProcessingMode::Bypass }, { 1.0f, 1.0f, ProcessingMode::Bypass },
                  { 1.0f, 0.98f, ProcessingMode::Active }, { 0.0f, 1.0f, ProcessingMode::Active },
                  { 0.0f, 0.99f, ProcessingMode::Active }, { 1.0f, 0.0f, ProcessingMode::Active } };
    for (const auto& c : cases)
    {
        wah.setParameterValue (2, c.autoBypass);
        wah.setParameterValue (1, c.level);
        EXPECT_EQ (wah.getProcessingMode(), c.mode) << c.autoBypass << " " << c.level;
    }
    // Status off wins whatever the level.
    wah.setParameterValue (0, 0.0f);
    wah.setParameterValue (1, 0.5f);
    EXPECT_EQ (wah.getProcessingMode(), ProcessingMode::Bypass);
}

TEST (Wah, GlideIntervalAndBypassedTargets)
{
    struct
    {
        float fs;
        int interval;
    } rates[] = { { 44100.0f, 4 }, { 48000.0f, 4 }, { 96000.0f, 9 }, { 192000.0f, 17 } }; // 91 us at every rate
    for (const auto& r : rates)
    {
        DunlopCryBabyGCB95 wah ("Wah");
        wah.setSampleRate (r.fs);
        EXPECT_EQ (wah.getSmoother().getInterval(), r.interval) << r.fs;
    }

    DunlopCryBabyGCB95 wah ("Wah");
    wah.setParameterValue (0, 0.0f);
    wah.setParameterValue (1, 0.9f);
    EXPECT_FLOAT_EQ (wah.getSmoother().getTarget (0), 0.9f);
    const auto x = Signals::noise (4096, 5);
    (void)run (wah, x);
    EXPECT_FLOAT_EQ (wah.getSmoother().getFilter().getParameter (0), 0.5f); // bypassed: no glide
    wah.setParameterValue (0, 1.0f);
    (void)run (wah, x);
    EXPECT_NEAR (wah.getSmoother().getFilter().getParameter (0), 0.9f, 0.0011f);
}

TEST (DS1, LawsAndOffsets)
{
    BossDS1Lite ds ("DS-1");
    EXPECT_NEAR (lowPassCorner (ds.getLowPass()), 10500.0, 0.05);
    ds.setParameterValue (BossDS1Lite::DriveParameter, 0.5f);
    EXPECT_NEAR (lowPassCorner (ds.getLowPass()), 10500.0, 0.05);
    ds.setParameterValue (BossDS1Lite::DriveParameter, 1.0f);
    EXPECT_NEAR (lowPassCorner (ds.getLowPass()), 22000.0, 0.05);
    ds.setSampleRate (384000.0f);
    EXPECT_LT (ds.getLowPass().coefficient, 1.0);
    EXPECT_NEAR (lowPassCorner (ds.getLowPass()), 22000.0, 0.05);

    EXPECT_DOUBLE_EQ (ds.getInputClipper().saturationPositive, static_cast<double> (0.1f + 19.9f * 0.5f));
    ds.setParameterValue (BossDS1Lite::InKneeParameter, 1.0f);
    EXPECT_NEAR (ds.getInputClipper().process (100.0), ds.getInputClipper().saturationPositive, 1e-12);
    EXPECT_NEAR (ds.getDiodeClipper().saturationPositive, 1.62, 1e-6);

    // A constant input and the bias both settle to zero behind the coupling high-pass.
    ds.setParameterValue (BossDS1Lite::InBiasParameter, 0.9f);
    const auto y = run (ds, std::vector<double> (384000, 0.3), 512);
    EXPECT_GT (Signals::peak (y), 1e-3);
    EXPECT_LT (std::fabs (y.back()), 1e-6);
}

// Below the knees the averaged clippers are straight: the pedal at the core's oversampled
// rates is its filters alone, built here from the pedal's own (those between the clippers at
// twice the rate), within 0.02 dB to 10 kHz.
TEST (DS1, SmallSignalResponseIsItsFiltersBelowTenKilohertz)
{
    for (const float fs : { 176400.0f, 192000.0f })
        for (const double f : { 100.0, 1000.0, 5000.0, 10000.0 })
        {
            BossDS1Lite ds ("DS-1");
            ds.setSampleRate (fs);
            Ds1Filters parts (fs, 0.0f, 0.5f, 0.5f);
            BossDS1OpampStageFilter opamp;
            opamp.setParameter (0, 0.0f, true);
            opamp.setSampleRate (2.0f * fs);
            auto highPass = ds.getCouplingHighPass();
            RBJFilter<double, TDFII> edge;
            edge.type = RBJFilter<double, TDFII>::LowPass;
            edge.frequency = ds.getEdgeLowPass().frequency;
            edge.setSampleRate (2.0f * fs);
            auto lowPass = ds.getLowPass();
            TwiceRateState twice;
            auto between = [&] (double u) { return opamp.processSample (highPass.process (edge.processSample (u))); };
            const int n = static_cast<int> (fs) / 4;
            std::vector<double> x (static_cast<size_t> (n)), reference (x.size());
            for (int i = 0; i < n; ++i)
            {
                x[static_cast<size_t> (i)] = 1e-5 * std::sin (2.0 * pi * f * i / static_cast<double> (fs));
                reference[static_cast<size_t> (i)] = parts.tone.processSample (
                    lowPass.process (twice.process (parts.boost.processSample (x[static_cast<size_t> (i)]), between)));
            }
            const auto y = run (ds, x, 128);
            auto amplitude = [&] (const std::vector<double>& v)
            {
                double re = 0.0, im = 0.0;
                for (int i = n / 2; i < n; ++i)
                {
                    const double w = 2.0 * pi * f * i / static_cast<double> (fs);
                    re += v[static_cast<size_t> (i)] * std::cos (w);
                    im += v[static_cast<size_t> (i)] * std::sin (w);
                }
                return std::hypot (re, im);
            };
            EXPECT_NEAR (dB (amplitude (y) / amplitude (reference)), 0.0, 0.02) << f << " Hz at " << fs << " Hz";
        }
}

TEST (OD808AndBB, DriveLaws)
{
    MaxonOD808Lite od ("OD808");
    EXPECT_NEAR (od.getStage().clipper.inputGain, 56000.0 / 4700.0, 1e-6);
    EXPECT_DOUBLE_EQ (od.getStage().outputLevel, 0.825);
    od.setParameterValue (MaxonOD808Lite::OverdriveParameter, 1.0f);
    EXPECT_NEAR (od.getStage().clipper.inputGain, 222.55, 0.01);
    EXPECT_NEAR (od.getStage().outputLevel, 0.625, 1e-12);

    XoticBBPreampLite bb ("BB Preamp");
    EXPECT_NEAR (bb.getStage().clipper.inputGain, 0.8 * 15000.0 / 4700.0, 1e-6);
    bb.setParameterValue (XoticBBPreampLite::GainParameter, 1.0f);
    EXPECT_NEAR (bb.getStage().clipper.inputGain, 171.06, 0.01);

    // "Volume" moves both smoothed stages.
    bb.setParameterValue (XoticBBPreampLite::VolumeParameter, 0.8f);
    EXPECT_FLOAT_EQ (bb.getPostClippingSmoother().getTarget (0), 0.8f);
    EXPECT_FLOAT_EQ (bb.getEqualizationSmoother().getTarget (2), 0.8f);
    bb.setParameterValue (XoticBBPreampLite::BassParameter, 0.1f);
    const auto x = Signals::noise (44100, 9, 0.1);
    (void)run (bb, x);
    const auto& eq = bb.getEqualizationSmoother().getFilter();
    EXPECT_NEAR (eq.getParameter (0), 0.1f, 0.0011f);
    EXPECT_NEAR (eq.getParameter (2), 0.8f, 0.0011f);
    EXPECT_NEAR (bb.getPostClippingSmoother().getFilter().getParameter (0), 0.8f, 0.0011f);
}

// The volume scales the whole circuit: it is a gain after the circuit at full volume, taken
// at once before the first sample and then moving in a straight line over 5 ms (221 samples
// at 44.1 kHz) to each new setting; volume 0 is silence.
TEST (Fortin33, VolumeIsAStraightGainAfterTheCircuit)
{
    Fortin33 boost ("33"), full ("33");
    full.setParameterValue (1, 1.0f);
    boost.setParameterValue (1, 0.3f);
    const auto x = Signals::noise (2048, 4, 0.1);
    auto expectGain = [&] (double from, double to, const char* what)
    {
        const auto y = run (boost, x), reference = run (full, x);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double g = i < 220 ? from + (to - from) * (double)(i + 1) / 221.0 : to;
            ASSERT_NEAR (y[i], g * reference[i], 1e-12 * (1.0 + std::fabs (reference[i]))) << what << " " << i;
        }
    };
    const double share3 = Fortin33CompleteCircuitFilter::volumeShare (0.3f),
                 share8 = Fortin33CompleteCircuitFilter::volumeShare (0.8f);
    EXPECT_NEAR (share3, 0.06, 1e-7);
    EXPECT_NEAR (share8, 0.64, 1e-7);
    expectGain (share3, share3, "at 0.3");
    boost.setParameterValue (1, 0.8f);
    expectGain (share3, share8, "0.3 to 0.8");
    boost.setParameterValue (1, 0.0f);
    expectGain (share8, 0.0, "0.8 to 0");
    // Its response is the circuit's at that volume.
    Fortin33CompleteCircuitFilter at8;
    at8.setParameter (0, 0.8f, true);
    std::vector<double> impulse (2048, 0.0), circuit (2048);
    impulse[0] = 1.0;
    at8.impulseResponse (circuit.data(), 2048, 44100.0f);
    boost.reset();
    boost.setParameterValue (1, 0.8f);
    const auto y = run (boost, impulse);
    for (size_t i = 0; i < circuit.size(); ++i)
        ASSERT_NEAR (y[i], circuit[i], 1e-9 * (1.0 + std::fabs (circuit[i]))) << i;
}

TEST (M109, MiddleBandsLeaveTheFixedStagesAndChangesApplyAtOnce)
{
    MXRM109 eq ("MXR6Bands");
    MXRM109InputFilter in;
    MXRM109OutputFilter out;
    const auto x = Signals::noise (1024, 6);
    const auto y = run (eq, x);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], out.processSample (in.processSample (x[i])), 1e-12);

    eq.setParameterValue (1, 1.0f);
    EXPECT_FLOAT_EQ (eq.getBand (0).getParameter (0), 1.0f);
    // The same rate leaves a band untouched.
    const double before = eq.getBand (0).digitalNumerator[1];
    eq.setSampleRate (44100.0f);
    EXPECT_EQ (eq.getBand (0).digitalNumerator[1], before);
}

TEST (PrecisionDrive, AttackStepsAndDriveLaw)
{
    struct
    {
        float v;
        double hz;
    } steps[] = { { 0.0f, 482 },  { 0.16f, 482 },  { 1.0f / 6.0f + 1e-6f, 723 },
                  { 0.5f, 2342 }, { 0.99f, 4825 }, { 1.0f, 4825 } };
    for (const auto& s : steps)
        EXPECT_EQ (HorizonDevicesPrecisionDriveLite::attackFrequency (s.v), s.hz) << s.v;

    HorizonDevicesPrecisionDriveLite pd ("Precision Drive");
    EXPECT_NEAR (highPassCorner (pd.getAttackHighPass()), 482.0, 1e-6);
    EXPECT_EQ (pd.getDriveClipper().inputGain, 15.0);
    EXPECT_NEAR (lowPassCorner (pd.getDriveLowPass()), 25000.0, 1e-6);
    pd.setParameterValue (HorizonDevicesPrecisionDriveLite::DriveParameter, 1.0f);
    EXPECT_EQ (pd.getDriveClipper().inputGain, 510.0);
    EXPECT_NEAR (lowPassCorner (pd.getDriveLowPass()), 9500.0, 1e-6);
    EXPECT_NEAR (pd.getOutputClipper().thresholdPositive, 3.799999952316284, 1e-9);
    EXPECT_NEAR (pd.getDriveClipper().thresholdNegative, -0.6, 1e-7);

    pd.setSampleRate (192000.0f);
    EXPECT_NEAR (highPassCorner (pd.getAttackHighPass()), 482.0, 1e-3);
    EXPECT_NEAR (lowPassCorner (pd.getDriveLowPass()), 9500.0, 1e-2);
}

TEST (HM2, LawsOfTheKnobs)
{
    BossHM2Lite hm ("HM2");
    struct
    {
        float v;
        double level;
    } levels[] = { { 0.0f, 0.0 }, { 0.5f, 0.05 }, { 1.0f, 0.32 } };
    for (const auto& l : levels)
    {
        hm.setParameterValue (BossHM2Lite::LevelParameter, l.v);
        EXPECT_NEAR (hm.getOutputLevel(), l.level, 1e-7) << l.v;
    }

    EXPECT_NEAR (highPassCorner (hm.getHighPass()), 12.4, 0.1);
    EXPECT_NEAR (lowPassCorner (hm.getLowPass1()), 10130.0, 50.0);
    EXPECT_EQ (hm.getInputGain(), 1.0);
    hm.setParameterValue (BossHM2Lite::DistParameter, 1.0f);
    EXPECT_NEAR (highPassCorner (hm.getHighPass()), 70.0, 1.0);
    EXPECT_EQ (hm.getInputGain(), 1.5);
    EXPECT_FLOAT_EQ (hm.getPreSection (0).mix, 1.0f);
    hm.setParameterValue (BossHM2Lite::DistParameter, 0.0f);
    EXPECT_EQ (hm.getInputGain(), 1.0);
    EXPECT_GE (hm.getFirstClipper().inputGain, 220000.05 / 297000.0 - 1e-12);
    EXPECT_LE (hm.getFirstClipper().inputGain, 220009.95 / 297000.0 + 1e-12);

    EXPECT_EQ (hm.getPostSection (0).mix, 0.0f);
    hm.setParameterValue (BossHM2Lite::LowParameter, 1.0f);
    EXPECT_EQ (hm.getPostSection (0).mix, 1.0f);
    hm.setParameterValue (BossHM2Lite::HighParameter, 1.0f);
    EXPECT_EQ (hm.getPostSection (1).mix, 1.0f);
    EXPECT_NEAR (lowPassCorner (hm.getLowPass3()), 28000.0, 0.01);
    EXPECT_FLOAT_EQ (hm.getEqSmoother().getTarget (1), 0.985f);
    hm.setParameterValue (BossHM2Lite::HighParameter, 0.0f);
    EXPECT_NEAR (lowPassCorner (hm.getLowPass3()), 192000.0, 0.1);
}

TEST (HM2, ClipperShapeParametersChangeNothing)
{
    const auto x = Signals::noise (4096, 11, 0.3);
    BossHM2Lite a ("HM2"), b ("HM2");
    for (int i = BossHM2Lite::AsypParameter; i <= BossHM2Lite::OffsetParameter; ++i)
        b.setParameterValue (i, 0.9f);
    EXPECT_EQ (run (a, x), run (b, x));
}

TEST (Pedals, KnobValuesThatAreNotNumbersAreRefused)
{
    const auto x = Signals::sine (440.0, 44100.0, 512, 0.2);
    for (const auto& c : allPedals())
    {
        auto p = c.make();
        for (int k = 0; k < p->getNumParameters(); ++k)
            EXPECT_FALSE (p->setParameterValue (k, std::nanf (""))) << c.name;
        // An unchecked program load announces the value; the pedal keeps its settings.
        Program program = p->getWorkingProgram();
        for (int k = 0; k < p->getNumParameters(); ++k)
            program.setParameterValue (k, std::nanf (""));
        p->loadProgram (program, false);
        EXPECT_EQ (p->getProcessingMode(), ProcessingMode::Active) << c.name;
        for (double v : run (*p, x))
            ASSERT_TRUE (std::isfinite (v)) << c.name;
    }
}

// The diode clipper runs at a twice rate of its own: a 1959 Hz tone at -20 dBFS with the drive
// full up folds back little at the core's rates (-55 dBc at 176.4 kHz at the core's rate alone,
// -70 dBc with it).
TEST (DS1, DiodeClipperFoldsBackLittle)
{
    for (const float fs : { 176400.0f, 192000.0f })
    {
        BossDS1Lite ds ("DS-1");
        ds.setParameterValue (BossDS1Lite::DriveParameter, 1.0f);
        ds.setSampleRate (fs);
        const int settle = static_cast<int> (fs) / 10, length = static_cast<int> (fs) / 5;
        const auto y = run (ds, Signals::sine (1959.0, static_cast<double> (fs), settle + length, 0.1), 128);
        const double nonHarmonic = Signals::nonHarmonicDb (y, 1959.0, static_cast<double> (fs), settle, length);
        EXPECT_LT (nonHarmonic, -65.0) << "non-harmonic energy " << nonHarmonic << " dBc at " << fs << " Hz";
    }
}

// A treble note at full level drives the input clipper square as well. Against the pedal as it
// was, built here from its own parts with all its filters at the core's rate: first with the
// input clipper at that rate too, then with each clipper at a twice rate of its own, the first
// clipper's square output band-limited back to the core's rate before the second clips it. That
// last leaves folds just below the edge of the band, which the stages after the pedal mix down
// into it; run in one piece, the pedal folds back less than either.
TEST (DS1, TrebleNoteFoldsBackLittle)
{
    const float fs = 176400.0f;
    struct Case
    {
        const char* before;
        bool inputAtTwiceTheRate;
        double by, bound;
    };
    for (const Case c : { Case { "input clipper at the rate", false, 10.0, -60.0 },
                          Case { "each clipper at a twice rate of its own", true, 10.0, -75.0 } })
    {
        SCOPED_TRACE (c.before);
        auto run = [fs, c] (std::vector<double> x, bool before)
        {
            BossDS1Lite ds ("DS-1");
            ds.setParameterValue (BossDS1Lite::DriveParameter, 0.15f);
            ds.setParameterValue (BossDS1Lite::ToneParameter, 0.6f);
            ds.setParameterValue (BossDS1Lite::LevelParameter, 0.75f);
            ds.setSampleRate (fs);
            ds.reset();
            if (! before)
                return ::run (ds, x, 128);
            Ds1Filters parts (fs, 0.15f, 0.6f, 0.75f);
            auto highPass = ds.getCouplingHighPass();
            highPass.setRate (fs);
            auto lowPass = ds.getLowPass();
            const KneeClipper in = ds.getInputClipper(), diode = ds.getDiodeClipper();
            AveragedKneeClipper inAverage, diodeAverage;
            inAverage.reset (in);
            diodeAverage.reset (diode);
            TwiceRateState inputRate, diodeRate;
            auto clipIn = [&] (double u) { return inAverage.process (in, u); };
            for (double& v : x)
            {
                const double u = parts.boost.processSample (v) * in.inputGain;
                const double h = (c.inputAtTwiceTheRate ? inputRate.process (u, clipIn) : clipIn (u)) + in.offset;
                const double w = parts.opamp.processSample (highPass.process (h)) * diode.inputGain;
                const double z = diodeRate.process (w, [&] (double y) { return diodeAverage.process (diode, y); });
                v = parts.tone.processSample (lowPass.process (z + diode.offset));
            }
            return x;
        };
        expectLessFoldBack (run, static_cast<double> (fs), 1.0, c.by, c.bound);
    }
}
