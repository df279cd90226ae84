#include "amps/preamps/PreampModels.h"

#include "amps/AnalogReference.h"

#include "support/AudioThreadGuard.h"
#include "support/FoldBack.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using KorvelTest::AmpFilters::worstPrototypeError;
namespace Signals = KorvelTest::Signals;

namespace
{

struct ModelCase
{
    const char* name;
    std::function<std::unique_ptr<KorvelPreampModel>()> make;
    bool stage2Copies;
};

const std::vector<ModelCase>& models()
{
    static const std::vector<ModelCase> all = {
        { "Bassman", [] { return std::make_unique<BassmanPreamp>(); }, true },
        { "Wizard", [] { return std::make_unique<WizardPreamp> (0); }, true },
        { "WizardLow", [] { return std::make_unique<WizardPreamp> (1); }, true },
        { "Evh5153", [] { return std::make_unique<Evh5153Preamp>(); }, true },
        { "Ac30", [] { return std::make_unique<Ac30Preamp>(); }, true },
        { "Uber", [] { return std::make_unique<UberPreamp>(); }, false },
        { "Pv5150", [] { return std::make_unique<Pv5150Preamp>(); }, true },
        { "TCrown", [] { return std::make_unique<TCrownPreamp>(); }, true },
        { "Vh4", [] { return std::make_unique<Vh4Preamp>(); }, false },
        { "Svt", [] { return std::make_unique<SvtPreamp>(); }, false },
        { "Brevick", [] { return std::make_unique<BrevickPreamp>(); }, false },
    };
    return all;
}

// Both halves in place, as the core runs them.
void runChain (KorvelPreampModel& m, std::vector<double>& x)
{
    m.processStage1 (x.data(), x.data(), static_cast<int> (x.size()));
    m.processStage2 (x.data(), x.data(), static_cast<int> (x.size()));
}

// The amp core primes every model with 100 ms of silence after a rate change.
void prime (KorvelPreampModel& m, float fs)
{
    std::vector<double> silence (static_cast<size_t> (std::ceil (fs * 100.0f / 1000.0f)), 0.0);
    m.processStage1 (silence.data(), silence.data(), static_cast<int> (silence.size()));
    std::fill (silence.begin(), silence.end(), 0.0);
    m.processStage2 (silence.data(), silence.data(), static_cast<int> (silence.size()));
}

double peakOf (const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

// Harmonics 2 to 10 of f0 against the fundamental, over whole periods.
double distortion (const std::vector<double>& y, double f0, double fs, int start)
{
    const int length = static_cast<int> (y.size()) - start;
    const double fundamental = Signals::magnitudeAt (y, f0, fs, start, length);
    double h = 0.0;
    for (int k = 2; k <= 10; ++k)
    {
        const double m = Signals::magnitudeAt (y, k * f0, fs, start, length);
        h += m * m;
    }
    return std::sqrt (h) / std::max (fundamental, 1e-30);
}

} // namespace

// Silence in, silence out: every stage starts at the rest point of its own curves, so nothing
// thumps after construction, a reset or a rate change (with the core's priming).
TEST (Preamps, SilenceStaysAtZeroAfterConstructionResetAndRateChange)
{
    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto m = mc.make();
        std::vector<double> x (4410, 0.0);
        runChain (*m, x);
        EXPECT_LT (peakOf (x), 1e-9);

        // The host rates 44.1 and 96 kHz, run by the core at twice the rate.
        for (float fs : { 44100.0f, 88200.0f, 96000.0f, 192000.0f })
        {
            m->setSampleRate (fs);
            m->reset();
            std::vector<double> s (static_cast<size_t> (fs), 0.0); // one second
            runChain (*m, s);
            EXPECT_LT (peakOf (s), 1e-9) << fs;
        }

        // After a rate change without a reset the core primes; then silence stays silent.
        m->setSampleRate (176400.0f);
        prime (*m, 176400.0f);
        std::vector<double> s (17640, 0.0);
        runChain (*m, s);
        EXPECT_LT (peakOf (s), 1e-9);
    }
}

// A model straight from construction runs at its starting rate as one brought back to it
// after another rate does: the stages it runs above the rate are prepared from the start.
TEST (Preamps, ConstructionPreparesTheStagesAtTheStartingRate)
{
    const auto note = Signals::sine (1000.0, 44100.0, 4410, 0.5);
    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto fresh = mc.make(), moved = mc.make();
        const float start = fresh->getSampleRate();
        moved->setSampleRate (2.0f * start);
        moved->setSampleRate (start);
        fresh->reset();
        moved->reset();
        auto a = note, b = note;
        runChain (*fresh, a);
        runChain (*moved, b);
        EXPECT_EQ (a, b);
    }
}

// The rest points the stages derive from our curves, against the design's values. The fits
// keep each stage's rest current except for the three stages on a 185 kOhm load, where the
// model tops out a few percent below.
TEST (Preamps, RestPointsLandNearTheDesignValues)
{
    auto checkTriode = [] (const char* name, const TriodeStage& t)
    {
        const auto& s = t.getSettings();
        SCOPED_TRACE (name);
        EXPECT_NEAR (t.restPlateCurrent(), s.designIp0, 0.1 * s.designIp0);
        EXPECT_NEAR (t.restCathodeVoltage(), s.designVk0, 0.1 * s.designVk0);
        EXPECT_NEAR (t.restPlateVoltage(), s.designVp0, 0.12 * s.designVp0);
        // The rest equation holds to rounding: Gk Vk0 = m Ip0.
        EXPECT_NEAR (s.Gk * t.restCathodeVoltage(), s.m * t.restPlateCurrent(), 1e-15);
    };
    auto checkTransfer = [] (const char* name, const TransferStage& t)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (t.restOutput(), t.getSettings().designY0, 1e-6 * std::fabs (t.getSettings().designY0) + 1e-9);
    };

    UberPreamp uber;
    checkTriode ("UberA", uber.stageA);
    checkTriode ("UberB", uber.stageB);
    checkTriode ("UberC", uber.stageC);
    checkTransfer ("UberD", uber.stageD);
    checkTransfer ("UberE", uber.stageE);
    Evh5153Preamp evh;
    checkTriode ("Evh5153A", evh.stageA);
    checkTriode ("Evh5153B", evh.stageB);
    checkTriode ("Evh5153D", evh.stageD);
    checkTransfer ("Evh5153C", evh.stageC);
    checkTransfer ("Evh5153E", evh.stageE);
    Pv5150Preamp pv;
    checkTriode ("Pv5150A", pv.stageA);
    checkTriode ("Pv5150B", pv.stageB);
    checkTriode ("Pv5150D", pv.stageD);
    for (auto* t : { &pv.stageC, &pv.stageE, &pv.stageF })
        checkTransfer ("Pv5150", *t);
    TCrownPreamp tc;
    checkTriode ("TCrownA", tc.stageA);
    checkTriode ("TCrownB", tc.stageB);
    checkTriode ("TCrownD", tc.stageD);
    checkTransfer ("TCrownC", tc.stageC);
    Vh4Preamp vh4;
    checkTriode ("Vh4A", vh4.stageA);
    checkTriode ("Vh4B", vh4.stageB);
    checkTriode ("Vh4C", vh4.stageC);
    checkTransfer ("Vh4E", vh4.stageE);
    BassmanPreamp bassman;
    checkTriode ("BassmanA", bassman.stageA);
    checkTransfer ("BassmanB", bassman.stageB);
    Ac30Preamp ac30;
    checkTriode ("Ac30A", ac30.stageA);
    checkTriode ("Ac30B", ac30.stageB);
    SvtPreamp svt;
    for (auto* t : { &svt.stageA, &svt.stageB, &svt.stageC })
        checkTransfer ("Svt", *t);
    WizardPreamp wizard (0);
    checkTriode ("WizardA", wizard.stageA);
    checkTransfer ("WizardB", wizard.stageB);
    checkTransfer ("WizardC", wizard.stageC);
    BrevickPreamp brevick;
    for (auto* t : { &brevick.stageA, &brevick.stageB, &brevick.stageC, &brevick.stageD, &brevick.stageF })
        checkTriode ("Brevick", *t);
    checkTransfer ("BrevickE", brevick.stageE);
}

TEST (Preamps, DcBlockerCoefficients)
{
    struct Case
    {
        float fs;
        double w, k;
    };
    for (const Case& c : { Case { 44100.0f, DcBlocker::tenHertz, 0.9985772684775029 },
                           Case { 44100.0f, DcBlocker::eightyHertz, 0.98873038327040885 } })
        EXPECT_NEAR (DcBlocker::coefficientFor (c.fs, c.w), c.k, 1e-16);

    TCrownPreamp tc;
    EXPECT_NEAR (tc.stageA.dcCoefficient, 0.9985772684775029, 1e-16);
    EXPECT_NEAR (tc.stageD.dcCoefficient, 0.98873038327040885, 1e-16);
    tc.setSampleRate (88200.0f);
    EXPECT_NEAR (tc.stageC.dcCoefficient, DcBlocker::coefficientFor (88200.0f, DcBlocker::tenHertz), 0.0);
    EXPECT_EQ (tc.stageC.samplePeriod, 1.0 / 88200.0);
}

// The grid-current law: continuous at the 5 V knee (25 K on both sides, slope 10 K there), no
// grid current and the grid at the input for a drive at or below 0.
TEST (Preamps, GridCurrentLawAtItsKneeAndBelowZero)
{
    using namespace GridCurrent;
    EXPECT_DOUBLE_EQ (twoK, 2.0 * K);
    EXPECT_NEAR (inverseTwoK, 1.0 / (2.0 * K), 1e-9);
    EXPECT_DOUBLE_EQ (tenK, 10.0 * K);
    EXPECT_NEAR (twentyFiveK, 25.0 * K, 1e-18);

    BassmanPreamp m;
    TriodeStage& st = m.stageA;
    // The law at a drive d above the cathode at rest.
    auto gridAt = [&] (double d)
    {
        st.reset();
        TriodeKernel k = st.kernel();
        k.nodeAt (k.Vk + d);
        return std::pair<double, double> { k.Ig, k.Vg };
    };
    const double e = 1e-9;
    const auto below = gridAt (knee - e), above = gridAt (knee + e);
    EXPECT_NEAR (below.first, twentyFiveK, 1e-11);
    EXPECT_NEAR (above.first, twentyFiveK, 1e-11);
    const double slopeBelow = (gridAt (knee - e).first - gridAt (knee - 1e-3).first) / (1e-3 - e);
    EXPECT_NEAR (slopeBelow, tenK, 1e-6);
    EXPECT_NEAR ((gridAt (knee + 1e-3).first - above.first) / (1e-3 - e), tenK, 1e-12);

    for (double d : { 0.0, -0.5, -30.0 })
    {
        const auto [current, grid] = gridAt (d);
        EXPECT_EQ (current, 0.0);
        EXPECT_EQ (grid, st.restCathodeVoltage() + d);
    }

    // The stage reads the law averaged over each step of its drive: a drive held still
    // reads the law itself, and a step reads the mean of the law over it.
    for (double d : { -2.0, 0.5, 4.0, 12.0 })
    {
        st.reset();
        const double vk = st.cathodeVoltage;
        TriodeKernel k = st.kernel();
        k.step = 0.0; // the cathode held, so the law stays put
        k.tick (vk + d);
        k.tick (vk + d);
        k.tick (vk + d);
        const auto [current, grid] = gridAt (d);
        EXPECT_NEAR (k.Vg, grid, 1e-9) << d;
        EXPECT_NEAR (k.Ig, current, 1e-12) << d;

        // From rest (the input at 0 V) straight to vk + d, emphasised to e = (1 + a)(vk + d):
        // the mean of the law over the inputs from 0 to e.
        st.reset();
        k = st.kernel();
        k.tick (vk + d);
        const double e = (1.0 + CurveAverage::emphasis) * (vk + d);
        double sum = 0.0;
        const int n = 200000; // the law jumps at the knee: a fine sum
        for (int i = 0; i < n; ++i)
            sum += gridAt ((i + 0.5) * e / n - vk).second - vk;
        EXPECT_NEAR (k.Vg - vk, sum / n, 2e-6 * std::max (1.0, std::fabs (e))) << d;
    }
}

// Grid law B: at v = Vk the closed form puts the grid within about 7 uV of the input with a
// grid current below 1 nA; below the cathode there is none.
TEST (Preamps, BrevickGridLawB)
{
    BrevickPreamp m;
    for (TriodeStage* st : { &m.stageA, &m.stageB, &m.stageC, &m.stageD, &m.stageF })
    {
        st->reset();
        double v = st->cathodeVoltage;
        const double input = v;
        st->process (&v, 1);
        EXPECT_NEAR (st->gridVoltage, input, 8e-6);
        EXPECT_LT (std::fabs (st->gridCurrent), 1e-9);

        st->reset();
        v = st->cathodeVoltage - 1e-6;
        st->process (&v, 1);
        EXPECT_EQ (st->gridCurrent, 0.0);

        // Not a number takes the branch without grid current.
        st->reset();
        v = std::numeric_limits<double>::quiet_NaN();
        st->process (&v, 1);
        EXPECT_EQ (st->gridCurrent, 0.0);
        st->reset();
    }
}

// Knob tapers and the glide's pace.
TEST (Preamps, TapersAndGlideSteps)
{
    struct Case
    {
        float p, x;
    };
    for (const Case& c : { Case { 0.0f, 0.005f }, Case { 1.0f, 0.995f }, Case { 0.25f, 0.057142857f },
                           Case { 0.5f, 0.15384616f }, Case { 0.75f, 0.35294119f } })
        EXPECT_NEAR (Taper::log (c.p), c.x, 1e-7) << c.p;
    EXPECT_EQ (Taper::log (0.0f), 0.004999999888241291f);
    EXPECT_EQ (Taper::log (1.0f), 0.9950000047683716f);

    // The Evh5153 taper reaches 0.1 at half travel from both sides.
    Evh5153Filter2 evh;
    double a1[6], b1[6], a2[6], b2[6];
    evh.setParameter (0, 0.5f, false);
    evh.computePrototype (a1, b1);
    evh.setParameter (0, std::nextafter (0.5f, 1.0f), false);
    evh.computePrototype (a2, b2);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (a1[i], a2[i], 1e-5 * std::fabs (a1[i]));

    // At most one step every fourth sample at 44.1 kHz and as long at other rates; a glide
    // across the whole range takes about 690 samples at 44.1 kHz.
    for (const auto& [fs, interval] : { std::pair { 44100.0f, 4 }, std::pair { 88200.0f, 8 },
                                        std::pair { 176400.0f, 16 }, std::pair { 192000.0f, 17 } })
    {
        BassmanPreamp m;
        m.setSampleRate (fs);
        EXPECT_EQ (m.gainFilter.getInterval(), interval) << fs;
    }
    BassmanPreamp m;
    std::vector<double> one (1, 0.0);
    m.setParameter (0, 0.0f);
    for (int i = 0; i < 5000; ++i)
        m.processStage1 (one.data(), one.data(), 1);
    ASSERT_FALSE (m.gainFilter.isGliding());
    m.setParameter (0, 1.0f);
    int samples = 0;
    while (m.gainFilter.isGliding() && samples < 5000)
    {
        m.processStage1 (one.data(), one.data(), 1);
        ++samples;
    }
    EXPECT_NEAR (samples, 690, 15);
    EXPECT_NEAR (m.gainFilter.getFilter().getParameter (0), 1.0f, 0.0011f);
}

TEST (Preamps, Stage2IsACopyExactlyWhereNothingFollowsTheToneStack)
{
    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto m = mc.make();
        const auto in = Signals::sine (440.0, 44100.0, 512, 3.0);
        std::vector<double> out (512, 0.0), inPlace = in;
        m->processStage2 (in.data(), out.data(), 512);
        if (mc.stage2Copies)
        {
            EXPECT_EQ (out, in);
            m->processStage2 (inPlace.data(), inPlace.data(), 512);
            EXPECT_EQ (inPlace, in);
        }
        else
            EXPECT_NE (out, in);

        // A block of zero length changes nothing.
        std::vector<double> sentinel (4, 7.0);
        m->processStage1 (in.data(), sentinel.data(), 0);
        m->processStage2 (in.data(), sentinel.data(), 0);
        EXPECT_EQ (sentinel, std::vector<double> (4, 7.0));
    }
}

// Every fixed filter, gain filter and mids filter runs within 1e-6 of its analog prototype
// at the core's rates, also for coefficients up to 1e31.
TEST (Preamps, FiltersFollowTheirPrototypesAtTheCoreRates)
{
    for (float fs : { 44100.0f, 176400.0f, 192000.0f })
    {
        SCOPED_TRACE (fs);
        UberPreamp uber;
        Evh5153Preamp evh;
        Pv5150Preamp pv;
        TCrownPreamp tc;
        Vh4Preamp vh4;
        BassmanPreamp bassman;
        Ac30Preamp ac30;
        SvtPreamp svt;
        WizardPreamp wizard (0);
        BrevickPreamp brevick;
        for (KorvelPreampModel* m : std::initializer_list<KorvelPreampModel*> { &uber, &evh, &pv, &tc, &vh4, &bassman,
                                                                                &ac30, &svt, &wizard, &brevick })
            m->setSampleRate (fs);

        const double tolerance = 1e-6;
        EXPECT_LT (worstPrototypeError (uber.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (uber.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (uber.filter4, fs), tolerance);
        EXPECT_LT (worstPrototypeError (evh.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (evh.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (evh.filter4, fs), tolerance);
        EXPECT_LT (worstPrototypeError (evh.filter5, fs), tolerance);
        EXPECT_LT (worstPrototypeError (pv.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (pv.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (pv.filter4, fs), tolerance);
        EXPECT_LT (worstPrototypeError (pv.filter5, fs), tolerance);
        EXPECT_LT (worstPrototypeError (pv.filter6, fs), tolerance);
        EXPECT_LT (worstPrototypeError (tc.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (tc.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (tc.filter4, fs), tolerance);
        EXPECT_LT (worstPrototypeError (vh4.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (vh4.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (bassman.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (ac30.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (svt.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (wizard.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (wizard.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (brevick.filter1, fs), tolerance);
        EXPECT_LT (worstPrototypeError (brevick.filter3, fs), tolerance);
        EXPECT_LT (worstPrototypeError (brevick.filter4, fs), tolerance);
        EXPECT_LT (worstPrototypeError (brevick.filter5, fs), tolerance);

        for (float knob : { 0.0f, 0.3f, 1.0f })
        {
            SCOPED_TRACE (knob);
            auto set = [knob] (auto& f)
            {
                f.setParameter (0, knob, true);
                return worstPrototypeError (f, f.getSampleRate());
            };
            EXPECT_LT (set (uber.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (evh.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (pv.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (tc.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (vh4.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (bassman.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (ac30.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (svt.gainFilter.getFilter()), tolerance);
            EXPECT_LT (set (svt.midsFilter.getFilter()), tolerance);
            EXPECT_LT (set (wizard.gainFilterA.getFilter()), tolerance);
            EXPECT_LT (set (wizard.gainFilterB.getFilter()), tolerance);
            EXPECT_LT (set (brevick.gainFilter.getFilter()), tolerance);
        }
    }
}

// Only the mids knob moves the Svt's mids filter, only the gain knob its gain filter; the other
// models ignore index 1.
TEST (Preamps, SvtMidsAndOtherIndexes)
{
    SvtPreamp svt;
    svt.setParameter (1, 0.9f);
    EXPECT_FALSE (svt.gainFilter.isGliding());
    EXPECT_TRUE (svt.midsFilter.isGliding());
    EXPECT_FLOAT_EQ (svt.midsFilter.getTarget (0), 0.9f);
    EXPECT_FLOAT_EQ (svt.midsFilter.getTarget (1), 0.5f);
    svt.setParameter (0, 0.2f);
    EXPECT_TRUE (svt.gainFilter.isGliding());

    BassmanPreamp bassman;
    Ac30Preamp ac30;
    bassman.setParameter (1, 0.9f);
    ac30.setParameter (1, 0.9f);
    EXPECT_FALSE (bassman.gainFilter.isGliding());
    EXPECT_FALSE (ac30.gainFilter.isGliding());

    // The Wizard takes the knob in both gain filters; only the one in its chain glides.
    WizardPreamp wizard (1);
    wizard.setParameter (0, 0.8f);
    EXPECT_FLOAT_EQ (wizard.gainFilterA.getTarget (0), 0.8f);
    EXPECT_FLOAT_EQ (wizard.gainFilterB.getTarget (0), 0.8f);
    std::vector<double> x (64, 0.0);
    wizard.processStage1 (x.data(), x.data(), 64);
    EXPECT_EQ (wizard.gainFilterA.getFilter().getParameter (0), 0.5f);
    EXPECT_NE (wizard.gainFilterB.getFilter().getParameter (0), 0.5f);
}

TEST (Preamps, WizardChainsDiffer)
{
    WizardPreamp full (0), low (1);
    auto a = Signals::sine (220.0, 44100.0, 4410, 0.5), b = a;
    full.processStage1 (a.data(), a.data(), 4410);
    low.processStage1 (b.data(), b.data(), 4410);
    EXPECT_GT (Signals::rms (a, 2205), 0.0);
    EXPECT_GT (std::fabs (Signals::rms (a, 2205) - Signals::rms (b, 2205)), 1e-3 * Signals::rms (a, 2205));
}

// More gain, more harmonics (a 2 mV sine at 1 kHz, harmonics 2 to 10 against the fundamental):
// the high-gain models reach a square wave's 0.43 early and stay there, the gain filters'
// slopes tilt the ratio a little on the way; bounded for inputs up to 10 V; no allocation or
// lock, also while the knob glides.
TEST (Preamps, HarmonicsRiseWithGainAndOutputStaysBounded)
{
    const float fs = 176400.0f;
    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto m = mc.make();
        m->setSampleRate (fs);
        prime (*m, fs);
        std::vector<double> thd;
        for (float knob : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            m->reset();
            m->setParameter (0, knob);
            auto x = Signals::sine (1000.0, fs, 17640, 0.1);
            KorvelTest::AudioThreadGuard guard;
            runChain (*m, x);
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
            thd.push_back (distortion (x, 1000.0, fs, 8820));
        }
        EXPECT_GT (thd.back(), thd.front());
        for (size_t k = 1; k < thd.size(); ++k)
            EXPECT_GE (thd[k], 0.7 * thd[k - 1]) << k;

        for (double amplitude : { 1.0, 10.0 })
        {
            auto x = Signals::sine (1000.0, fs, 8820, amplitude);
            auto n = Signals::noise (8820, 7, amplitude);
            x.insert (x.end(), n.begin(), n.end());
            runChain (*m, x);
            for (double v : x)
                ASSERT_TRUE (std::isfinite (v));
            EXPECT_LT (peakOf (x), 1000.0);
        }
    }
}

// Input that is not a number reads the outside values (no undefined cast, no index outside a
// table); a reset brings the model back.
TEST (Preamps, NonFiniteInputThenResetRecovers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Pv5150Preamp pv;
    EXPECT_EQ (pv.stageF.valueAt (nan), 361.9302455954624);
    EXPECT_EQ (pv.stageC.valueAt (nan), 337.63118264945325);
    EXPECT_EQ (pv.stageA.currentAt (nan), -1.084202e-19);
    SvtPreamp svt;
    EXPECT_EQ (svt.stageC.valueAt (nan), svt.stageC.getSettings().below.at (svt.stageC.getSettings().L));
    // A triode stage fed a NaN takes no grid current and the cut-off current: its state stays
    // finite.
    for (TriodeStage* st : { &pv.stageA, &pv.stageB })
    {
        double v = nan;
        st->process (&v, 1);
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_TRUE (std::isfinite (st->cathodeVoltage));
        EXPECT_EQ (st->gridCurrent, 0.0);
    }

    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto m = mc.make();
        std::vector<double> x = { 0.1, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  0.0 };
        runChain (*m, x);
        m->reset();
        std::vector<double> s (4410, 0.0);
        runChain (*m, s);
        EXPECT_LT (peakOf (s), 1e-9);
    }
}

// Every stage's outside values join its curve at both bounds: no jump when a signal leaves the
// table (Pv5150 stage F holds the curve's own end values, not the interval bounds).
TEST (Preamps, OutsideValuesJoinTheCurves)
{
    auto joinsTransfer = [] (const TransferStage& t)
    {
        const auto& s = t.getSettings();
        SCOPED_TRACE (s.curve);
        const double e = 1e-9, scale = std::fabs (t.valueAt (0.0)) + 1.0;
        EXPECT_NEAR (t.valueAt (s.L - e), t.valueAt (s.L + e), 1e-6 * scale);
        EXPECT_NEAR (t.valueAt (s.U - e), t.valueAt (s.U + e), 1e-6 * scale);
    };
    auto joinsTriode = [] (const TriodeStage& t)
    {
        const auto& s = t.getSettings();
        SCOPED_TRACE (s.currentCurve);
        const double e = 1e-9;
        EXPECT_NEAR (t.currentAt (s.L - e), t.currentAt (s.L + e), 1e-9);
        EXPECT_NEAR (t.currentAt (s.U - e), t.currentAt (s.U + e), 1e-9);
        if (s.plateCurve != nullptr)
        {
            EXPECT_NEAR (t.plateVoltageAt (s.L - e), t.plateVoltageAt (s.L + e), 1e-6);
            EXPECT_NEAR (t.plateVoltageAt (s.U - e), t.plateVoltageAt (s.U + e), 1e-6);
        }
    };

    Pv5150Preamp pv;
    EXPECT_NEAR (pv.stageF.valueAt (-60.0), 361.9302455954624, 1e-9);
    EXPECT_NEAR (pv.stageF.valueAt (400.0), 52.2604, 1e-9);
    for (const TransferStage* t : { &pv.stageC, &pv.stageE, &pv.stageF })
        joinsTransfer (*t);
    for (const TriodeStage* t : { &pv.stageA, &pv.stageB, &pv.stageD })
        joinsTriode (*t);

    UberPreamp uber;
    Evh5153Preamp evh;
    TCrownPreamp tc;
    Vh4Preamp vh4;
    BassmanPreamp bassman;
    Ac30Preamp ac30;
    SvtPreamp svt;
    WizardPreamp wizard (0);
    BrevickPreamp brevick;
    for (const TransferStage* t :
         { &uber.stageD, &uber.stageE, &evh.stageC, &evh.stageE, &tc.stageC, &vh4.stageE, &bassman.stageB, &svt.stageA,
           &svt.stageB, &svt.stageC, &wizard.stageB, &wizard.stageC, &brevick.stageE })
        joinsTransfer (*t);
    for (const TriodeStage* t :
         { &uber.stageA,    &uber.stageB,    &uber.stageC,   &evh.stageA,    &evh.stageB,     &evh.stageD,
           &tc.stageA,      &tc.stageB,      &tc.stageD,     &vh4.stageA,    &vh4.stageB,     &vh4.stageC,
           &bassman.stageA, &ac30.stageA,    &ac30.stageB,   &wizard.stageA, &brevick.stageA, &brevick.stageB,
           &brevick.stageC, &brevick.stageD, &brevick.stageF })
        joinsTriode (*t);

    // Outside its interval a stage follows the design's lines: Bassman B saturates at
    // 113.7152399786324 V, Svt B and C continue along their slopes.
    EXPECT_EQ (bassman.stageB.valueAt (2.5), 113.7152399786324);
    EXPECT_EQ (svt.stageB.valueAt (400.0), -0.1562829521517628 * 400.0 + 134.5185248202746);
    EXPECT_EQ (svt.stageC.valueAt (-300.0), 0.02796467668638311 * -300.0 + 1.1535780670644378);
    // A grid-to-cathode voltage at a bound takes the outside value, not the table.
    EXPECT_EQ (vh4.stageA.currentAt (75.3), 1.897354e-19);
    EXPECT_EQ (ac30.stageB.plateVoltageAt (-10.0), 229.12011449837317);
}

// The chain runs its elements skewed by a sample each (its filters by two, section 0 a sample
// ahead of the rest); the result is the one of running each element over the whole block in
// turn, for every block length, while the gain glides and after.
TEST (Preamps, ChainEqualsElementByElement)
{
    UberPreamp chained, stepwise;
    SvtPreamp svtChained, svtStepwise;
    chained.setParameter (0, 0.9f);
    stepwise.setParameter (0, 0.9f);
    svtChained.setParameter (1, 0.2f);
    svtStepwise.setParameter (1, 0.2f);
    auto signal = Signals::noise (1000, 11, 2.0);
    size_t at = 0;
    for (int length : { 1, 2, 3, 7, 8, 13, 300, 0, 5, 600 })
    {
        std::vector<double> a (signal.begin() + static_cast<long> (at),
                               signal.begin() + static_cast<long> (at + static_cast<size_t> (length)));
        at = (at + static_cast<size_t> (length)) % 300;
        if (length == 0)
        {
            chained.finishGlides();
            stepwise.finishGlides();
        }
        auto b = a, c = a, d = a;
        chained.processStage1 (a.data(), a.data(), length);
        chained.processStage2 (a.data(), a.data(), length);
        stepwise.filter1.processBlock (b.data(), b.data(), length);
        stepwise.stageA.process (b.data(), length);
        stepwise.gainFilter.processBlock (b.data(), b.data(), length);
        stepwise.stageB.process (b.data(), length);
        stepwise.filter3.processBlock (b.data(), b.data(), length);
        stepwise.stageC.process (b.data(), length);
        stepwise.filter4.processBlock (b.data(), b.data(), length);
        stepwise.stageD.process (b.data(), length);
        stepwise.stageE.process (b.data(), length);
        EXPECT_EQ (a, b) << length;

        svtChained.processStage2 (c.data(), c.data(), length);
        svtStepwise.midsFilter.processBlock (d.data(), d.data(), length);
        for (double& v : d)
            v *= 1.5;
        svtStepwise.stageC.process (d.data(), length);
        for (auto* eq : { &svtStepwise.eq3, &svtStepwise.eq4, &svtStepwise.eq5, &svtStepwise.eq6 })
            for (double& v : d)
                v = eq->processSample (v);
        EXPECT_EQ (c, d) << length;
    }
}

namespace
{

// The gain of one triode stage at f about its rest point, from its own curves: the cathode
// node (Gk, Ck, m) degenerates the plate current below the bypass corner.
double triodeGainAt (const TriodeStage& st, double f)
{
    const auto& s = st.getSettings();
    const double u0 = -st.restCathodeVoltage(), h = 1.0e-5;
    const double gm = (st.currentAt (u0 + h) - st.currentAt (u0 - h)) / (2.0 * h);
    const std::complex<double> y (s.Gk, 2.0 * M_PI * f / (s.inverseCk * 1.0)); // Gk + j w Ck
    const std::complex<double> vk = s.m * gm / (y + s.m * gm);                 // per volt of grid
    const std::complex<double> vgk = 1.0 - vk;
    std::complex<double> vp;
    if (s.plateCurve != nullptr)
        vp = (st.plateVoltageAt (u0 + h) - st.plateVoltageAt (u0 - h)) / (2.0 * h) * vgk;
    else
        vp = -s.RL * gm * vgk + vk;
    return std::abs (vp) * s.trim;
}

double transferGainAt (const TransferStage& st)
{
    const double h = 1.0e-5;
    return std::fabs (st.valueAt (h) - st.valueAt (-h)) / (2.0 * h) * st.getSettings().trim;
}

// A filter's gain at f, measured with a sine after a reset (the filter is reset again after).
template <class F>
double filterGainAt (F& filter, double f, double fs)
{
    filter.reset();
    auto x = Signals::sine (f, fs, 17640);
    for (double& v : x)
        v = filter.processSample (v);
    filter.reset();
    return Signals::magnitudeAt (x, f, fs, 8820, 8820);
}

// The product of every registered part's small-signal gain at f.
double circuitGainAt (KorvelPreampModel& m, double f, double fs)
{
    double g = 1.0;
    for (auto* t : m.getTriodes())
        g *= triodeGainAt (*t, f);
    for (auto* t : m.getTransfers())
        g *= transferGainAt (*t);
    for (auto* filter : m.getFilters())
        g *= filterGainAt (*filter, f, fs);
    for (auto* section : m.getSections())
        g *= filterGainAt (*section, f, fs);
    return g;
}

// What the registered parts hold beyond the chain a model runs: the Wizard's unused gain
// filter or first stage, the Svt's fixed scales (2, 0.5 and 1.5 between its stages).
double outsideTheChain (const std::string& name, KorvelPreampModel& m, double f, double fs)
{
    if (name == "Wizard")
        return filterGainAt (static_cast<WizardPreamp&> (m).gainFilterB, f, fs);
    if (name == "WizardLow")
    {
        auto& w = static_cast<WizardPreamp&> (m);
        return filterGainAt (w.filter1, f, fs) * triodeGainAt (w.stageA, f) * filterGainAt (w.gainFilterA, f, fs);
    }
    if (name == "Svt")
        return 1.0 / 1.5;
    return 1.0;
}

double levelOfSine (KorvelPreampModel& m, float knob, double amplitude, double f, float fs)
{
    m.reset();
    m.setParameter (0, knob);
    m.finishGlides();
    auto x = Signals::sine (f, fs, 17640, amplitude);
    runChain (m, x);
    return Signals::magnitudeAt (x, f, fs, 8820, 8820);
}

} // namespace

// Each preamp's small-signal gain is the product of its parts' gains at their rest points
// (a stage that works as a comparator shows up as a gain far past its circuit's), and the
// gain knob moves the level of a guitar-level sine clearly and in one direction.
TEST (Preamps, GainStructureFollowsTheCircuit)
{
    const float fs = 176400.0f;
    const double f = 1000.0;
    for (const auto& mc : models())
    {
        SCOPED_TRACE (mc.name);
        auto m = mc.make();
        m->setSampleRate (fs);
        prime (*m, fs);
        double gainAtZero = 0.0;
        for (float knob : { 0.0f, 0.5f, 1.0f })
        {
            m->setParameter (0, knob);
            m->finishGlides();
            const double expected =
                Signals::toDecibels (circuitGainAt (*m, f, fs) / outsideTheChain (mc.name, *m, f, fs));
            const double measured = Signals::toDecibels (levelOfSine (*m, knob, 1.0e-9, f, fs) / 1.0e-9);
            if (knob == 0.0f)
                gainAtZero = measured;
            if (expected < -200.0)
                EXPECT_LT (measured, -120.0) << "knob " << knob;
            else
                EXPECT_NEAR (measured, expected, 6.0) << "knob " << knob;
        }

        // A sine that knob 0 brings to 0.1 V, well inside every stage's range: every step of
        // the knob raises its level until the stages limit it.
        const double amplitude = 0.1 / Signals::fromDecibels (gainAtZero);
        const double low = Signals::toDecibels (levelOfSine (*m, 0.0f, amplitude, f, fs));
        double previous = low;
        for (float knob : { 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const double level = Signals::toDecibels (levelOfSine (*m, knob, amplitude, f, fs));
            EXPECT_GT (level, previous + 0.25) << "knob " << knob;
            previous = level;
        }
        EXPECT_GT (previous - low, 6.0);
    }
}

namespace
{

// The 5150 preamp as it was, element by element: every stage at the core's rate, stages B and D
// reading their plate current sample by sample.
std::vector<double> pv5150AsItWas (std::vector<double> y, float fs)
{
    Pv5150Preamp p;
    TriodeStageSettings plainB = p.stageB.getSettings(), plainD = p.stageD.getSettings();
    plainB.averagedCurrent = false;
    plainD.averagedCurrent = false;
    TriodeStage b (plainB), d (plainD);
    p.setSampleRate (fs);
    for (auto* stage : { &b, &d })
        stage->setSampleRate (fs);
    for (auto* stage : { &p.stageC, &p.stageE, &p.stageF })
        stage->setSampleRate (fs);
    p.setParameter (0, 0.65f);
    p.finishGlides();
    p.reset();
    b.reset();
    d.reset();
    const int n = static_cast<int> (y.size());
    double* v = y.data();
    p.filter1.processBlock (v, v, n);
    p.stageA.process (v, n);
    p.gainFilter.processBlock (v, v, n);
    b.process (v, n);
    p.filter3.processBlock (v, v, n);
    p.stageC.process (v, n);
    p.filter4.processBlock (v, v, n);
    d.process (v, n);
    p.filter5.processBlock (v, v, n);
    p.stageE.process (v, n);
    p.filter6.processBlock (v, v, n);
    p.stageF.process (v, n);
    return y;
}

std::vector<double> pv5150 (std::vector<double> y, float fs)
{
    Pv5150Preamp p;
    p.setSampleRate (fs);
    p.setParameter (0, 0.65f);
    p.finishGlides();
    p.reset();
    for (size_t start = 0; start < y.size(); start += 128)
    {
        const int n = static_cast<int> (std::min<size_t> (128, y.size() - start));
        p.processStage1 (y.data() + start, y.data() + start, n);
    }
    return y;
}

// A stage prepared at twice the rate, run over x through a twice rate of its own.
template <class Stage>
void atTwiceTheRate (Stage& stage, std::vector<double>& x)
{
    TwiceRateState rate;
    auto k = stage.kernel();
    for (double& v : x)
        v = rate.process (v, [&k] (double u) { return k.tick (u); });
    stage.store (k);
}

// A stage prepared at four times the rate, run over x through two twice rates nested.
template <class Stage>
void atFourTimesTheRate (Stage& stage, std::vector<double>& x)
{
    TwiceRateState outer, inner;
    auto k = stage.kernel();
    for (double& v : x)
        v = outer.process (v, [&] (double u) { return inner.process (u, [&k] (double w) { return k.tick (w); }); });
    stage.store (k);
}

// x through the kernel a preamp's chain runs for `rate` (a stage with its twice-rate states,
// fresh), in two pieces, the state stored between them as a chain's block ends.
template <class Rated>
void throughChainKernel (Rated rate, std::vector<double>& x)
{
    const size_t half = x.size() / 2;
    for (auto [from, to] : { std::pair { size_t { 0 }, half }, std::pair { half, x.size() } })
    {
        auto k = kernelOf (rate);
        for (size_t i = from; i < to; ++i)
            x[i] = k.tick (x[i]);
        storeTo (rate, k);
    }
}

} // namespace

// The chains step a transfer stage's oversampled samples two at a time, both steps' means
// divided side by side: the samples are those of stepping them one at a time, to the bit,
// through a loud note, held inputs (steps too short, read at the midpoint) and a slow ramp.
TEST (Preamps, TransferStagesStepPairsAsSingleSamples)
{
    auto x = Signals::sine (3000.0, 176400.0, 3000, 40.0);
    for (size_t i = 1000; i < 1400; ++i)
        x[i] = i < 1200 ? 7.5 : -0.25;
    for (size_t i = 2000; i < 2400; ++i)
        x[i] = 1.0e-7 * static_cast<double> (i - 2000);
    {
        SCOPED_TRACE ("at four times the rate");
        WizardPreamp paired (0), single (0);
        auto a = x, b = x;
        TwiceRateState outer, inner;
        throughChainKernel (FourTimesRateTransfer { paired.stageC, outer, inner }, a);
        atFourTimesTheRate (single.stageC, b);
        EXPECT_EQ (a, b);
    }
    {
        SCOPED_TRACE ("at twice the rate");
        Pv5150Preamp paired, single;
        auto a = x, b = x;
        TwiceRateState rate;
        throughChainKernel (TwiceRateTransfer { paired.stageC, rate }, a);
        atTwiceTheRate (single.stageC, b);
        EXPECT_EQ (a, b);
    }
}

// Every stage of the 5150 past the first is driven far into cut-off and grid current. At
// twice the rate, stages B and D reading their plate current averaged over each step, the
// preamp folds back much less than with every stage at the core's rate reading its curves
// sample by sample: on a low note at a tenth of a volt and on a treble one at the level the
// chain brings a -6 dBFS note to the preamp. The small-signal response keeps its level
// through 10 kHz.
TEST (Preamps, Pv5150StagesAboveTheRateFoldBackLess)
{
    const float fs = 176400.0f;
    const int settle = 8820, length = 17640;
    const auto tone = Signals::sine (1959.0, fs, settle + length, 0.1);
    const double was = Signals::nonHarmonicDb (pv5150AsItWas (tone, fs), 1959.0, fs, settle, length);
    const double is = Signals::nonHarmonicDb (pv5150 (tone, fs), 1959.0, fs, settle, length);
    EXPECT_LT (is, was - 8.0) << "non-harmonic energy " << was << " dBc with every stage at the rate, " << is
                              << " above it";

    KorvelTest::expectLessFoldBack ([fs] (const std::vector<double>& x, bool before)
                                    { return before ? pv5150AsItWas (x, fs) : pv5150 (x, fs); },
                                    static_cast<double> (fs), 0.5, 8.0, -60.0);

    for (double f : { 1000.0, 10000.0 })
    {
        const auto small = Signals::sine (f, fs, 35280, 1.0e-4);
        const double a = Signals::magnitudeAt (pv5150 (small, fs), f, fs, 17640, 17640);
        const double b = Signals::magnitudeAt (pv5150AsItWas (small, fs), f, fs, 17640, 17640);
        EXPECT_NEAR (Signals::toDecibels (a / b), 0.0, 0.05) << f;
    }
}

// The Wizard's last stage clips a boosted treble note square at both ends of its curve. At four
// times the core's rate, the first two stages at twice, the preamp folds back far less than as
// it was: with all three at twice the rate, and with the second at the rate (its folds sit just
// below the edge of the band, where the last stage mixes them down into it). The note is 5 kHz
// at the level the default program's boost brings a -6 dBFS one to the preamp.
TEST (Preamps, WizardLastStageFoldsBackLittleAtATrebleNote)
{
    const float fs = 176400.0f;
    struct Case
    {
        const char* before;
        bool secondAtTheRate;
        double by, bound;
    };
    for (const Case c : { Case { "all three stages at twice the rate", false, 8.0, -70.0 },
                          Case { "the second stage at the rate", true, 2.0, -75.0 } })
    {
        SCOPED_TRACE (c.before);
        auto run = [fs, c] (std::vector<double> x, bool before)
        {
            WizardPreamp p (0);
            p.setSampleRate (fs);
            p.setParameter (0, 0.72f);
            p.finishGlides();
            p.reset();
            if (! before)
            {
                for (size_t start = 0; start < x.size(); start += 128)
                {
                    const int n = static_cast<int> (std::min<size_t> (128, x.size() - start));
                    p.processStage1 (x.data() + start, x.data() + start, n);
                }
                return x;
            }
            const int n = static_cast<int> (x.size());
            for (double& v : x)
                v = p.eq.processSample (v);
            p.filter1.processBlock (x.data(), x.data(), n);
            atTwiceTheRate (p.stageA, x);
            p.gainFilterA.processBlock (x.data(), x.data(), n);
            if (c.secondAtTheRate)
            {
                p.stageB.setSampleRate (fs);
                p.stageB.process (x.data(), n);
                p.filter3.processBlock (x.data(), x.data(), n);
                atFourTimesTheRate (p.stageC, x);
                return x;
            }
            p.stageB.setSampleRate (2.0f * fs);
            p.stageC.setSampleRate (2.0f * fs);
            atTwiceTheRate (p.stageB, x);
            p.filter3.processBlock (x.data(), x.data(), n);
            atTwiceTheRate (p.stageC, x);
            return x;
        };
        KorvelTest::expectLessFoldBack (run, static_cast<double> (fs), 0.3, c.by, c.bound);
    }
}

// The AC30's second triode clips a treble note square at both ends of its plate curve. At
// twice the core's rate, its plate read averaged over each step, it folds back far less than
// read at the rate, and its harmonics in the band stay. The note is 5 kHz at the level the
// chain brings a -6 dBFS one to the preamp.
TEST (Preamps, Ac30SecondTriodeFoldsBackLittleAtATrebleNote)
{
    const float fs = 176400.0f;
    Ac30Preamp shape;
    TriodeStageSettings atTheRate = shape.stageB.getSettings();
    atTheRate.averagedPlate = false;
    auto run = [fs, &atTheRate] (std::vector<double> x, bool before)
    {
        const int n = static_cast<int> (x.size());
        Ac30Preamp p;
        p.setSampleRate (fs);
        p.reset();
        if (! before)
        {
            p.processStage1 (x.data(), x.data(), n);
            return x;
        }
        TriodeStage b (atTheRate);
        b.setSampleRate (fs);
        b.reset();
        p.filter1.processBlock (x.data(), x.data(), n);
        p.stageA.process (x.data(), n);
        p.gainFilter.processBlock (x.data(), x.data(), n);
        b.process (x.data(), n);
        return x;
    };
    KorvelTest::expectLessFoldBack (run, static_cast<double> (fs), 1.0, 15.0, -75.0);
}
