#include "dsp/filters/ParametricIIRFilter.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace filtertest;

namespace
{

// A second-order low-pass whose cut-off (100 Hz to 20 kHz) and level follow two knobs.
class KnobLowPass : public ParametricIIRFilter<double, 2, 2>
{
public:
    int prototypes = 0;
    int hooks = 0;
    float hookSawOldValue = -1.0f;
    bool* destroyed = nullptr;
    std::function<void()> duringPrototype;

    KnobLowPass() { computeAnalogPrototype(); }
    ~KnobLowPass() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    static double cutoff (float knob) { return 100.0 * std::pow (200.0, static_cast<double> (knob)); }
    static double level (float knob) { return 0.1 + 0.9 * static_cast<double> (knob); }

    void computeAnalogPrototype() override
    {
        ++prototypes;
        if (duringPrototype)
            duringPrototype();
        const double wc = 2.0 * pi * cutoff (parameters[0]);
        analogNumerator[0] = level (parameters[1]);
        analogNumerator[1] = analogNumerator[2] = 0.0;
        analogDenominator[0] = 1.0;
        analogDenominator[1] = 1.0 / (0.9 * wc);
        analogDenominator[2] = 1.0 / (wc * wc);
        updateDigitalCoefficients();
    }

    void parameterWillChange (int index, float) override
    {
        ++hooks;
        hookSawOldValue = parameters[index];
    }
};

using Smoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 2, 2>>;

struct StabilityWatch : BaseIIRFilter<double>::CoefficentsChangeListener
{
    int updates = 0;
    bool allStable = true;

    void coefficientsChanged (BaseIIRFilter<double>*, const double*, const double*, const double* den, const double*,
                              int order) override
    {
        ++updates;
        allStable = allStable && isStable (den, order);
    }
};

struct Rig
{
    KnobLowPass* circuit;
    StabilityWatch watch;
    Smoother smoother;

    explicit Rig (float fs = 44100.0f) : Rig (std::make_unique<KnobLowPass>(), fs) {}

    Rig (std::unique_ptr<KnobLowPass> c, float fs) : circuit (c.get()), smoother (std::move (c))
    {
        smoother.setSampleRate (fs);
        circuit->addCoefficientsChangeListener (&watch);
    }

    // Runs samples until the glide settles; returns the number of updates it took and
    // keeps the number of samples.
    int settle (int maxSamples = 100000)
    {
        const int before = watch.updates;
        samples = 0;
        for (; samples < maxSamples && smoother.isGliding(); ++samples)
            smoother.processSample (0.0);
        return watch.updates - before;
    }

    int samples = 0;
};

} // namespace

TEST (ParametricIIRFilter, NewCircuitIsReadyAtHalfTravel)
{
    KnobLowPass f;
    EXPECT_EQ (f.getParameter (0), 0.5f);
    EXPECT_EQ (f.getParameter (1), 0.5f);
    EXPECT_EQ (f.digitalDenominator[0], 1.0);

    // DC gain of the digital filter is the knob's level.
    double sumB = 0.0, sumA = 0.0;
    for (int i = 0; i <= 2; ++i)
    {
        sumB += f.digitalNumerator[i];
        sumA += f.digitalDenominator[i];
    }
    EXPECT_NEAR (sumB / sumA, KnobLowPass::level (0.5f), 1e-9);
}

TEST (ParametricIIRFilter, SetParameterRecomputesOnlyWhenAsked)
{
    KnobLowPass f;
    const double b0 = f.digitalNumerator[0];
    const int prototypes = f.prototypes;

    f.setParameter (0, 0.9f, false);
    EXPECT_EQ (f.getParameter (0), 0.9f);
    EXPECT_EQ (f.digitalNumerator[0], b0);
    EXPECT_EQ (f.prototypes, prototypes);
    EXPECT_EQ (f.hooks, 0);

    f.processSample (1.0);
    const double state = f.structure.state[0];
    f.setParameter (1, 0.2f, true);
    EXPECT_EQ (f.hooks, 1);
    EXPECT_EQ (f.hookSawOldValue, 0.5f);
    EXPECT_EQ (f.prototypes, prototypes + 1);
    EXPECT_NE (f.digitalNumerator[0], b0);
    EXPECT_EQ (f.structure.state[0], state); // the filter keeps running on its state
}

TEST (FilterParameterChangeSmoother, TakesOwnershipAndStartsIdle)
{
    bool destroyed = false;
    {
        auto circuit = std::make_unique<KnobLowPass>();
        circuit->destroyed = &destroyed;
        circuit->setParameter (0, 0.25f, true);
        Smoother s (std::move (circuit));
        EXPECT_EQ (circuit, nullptr);
        EXPECT_FALSE (s.isGliding());
        EXPECT_EQ (s.getTarget (0), 0.25f);
        EXPECT_EQ (s.getTarget (1), 0.5f);
        EXPECT_EQ (s.getSampleRate(), 44100.0f);

        // Idle: samples pass through the filter and the counter stays.
        KnobLowPass twin;
        twin.setParameter (0, 0.25f, true);
        for (double x : sine (64, 0.02))
            EXPECT_EQ (s.processSample (x), twin.processSample (x));
        EXPECT_EQ (s.getCounter(), 0u);
    }
    EXPECT_TRUE (destroyed);
}

TEST (FilterParameterChangeSmoother, GlideLengths)
{
    struct Case
    {
        float from, to;
        int updates, samples;
    };
    // A long move starts with an update every sample, then every fourth; a knob set to the
    // value it already holds starts no glide.
    for (const Case& c : { Case { 0.0f, 1.0f, 237, 688 }, Case { 0.5f, 1.0f, 168, 619 }, Case { 0.3f, 0.3f, 0, 0 } })
    {
        auto circuit = std::make_unique<KnobLowPass>();
        circuit->setParameter (0, c.from, true);
        circuit->setParameter (1, c.from, true);
        Rig rig (std::move (circuit), 44100.0f);
        rig.smoother.setParameter (0, c.to);
        rig.smoother.setParameter (1, c.to);
        EXPECT_EQ (rig.smoother.isGliding(), c.updates > 0);

        EXPECT_EQ (rig.settle(), c.updates) << c.from << " to " << c.to;
        EXPECT_EQ (rig.samples, c.samples) << c.from << " to " << c.to;
        EXPECT_FALSE (rig.smoother.isGliding());
        // The glide ends on its targets, not up to the threshold short of them.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (rig.circuit->getParameter (i), c.to);
    }
}

// A restored session or a program pushed again sets knobs to the values they hold: the
// filter must play on as it did, whatever path its knobs took to get there.
TEST (FilterParameterChangeSmoother, AKnobThatGotThereByAnyPathPlaysTheSame)
{
    Rig direct, detour;
    direct.smoother.setParameter (0, 0.72f);
    detour.smoother.setParameter (0, 0.1f);
    detour.settle();
    detour.smoother.setParameter (0, 0.72f);
    direct.settle();
    detour.settle();
    direct.smoother.setParameter (0, 0.72f);
    direct.smoother.setParameter (1, 0.5f);
    EXPECT_FALSE (direct.smoother.isGliding());
    direct.smoother.reset();
    detour.smoother.reset();
    for (double x : sine (256, 0.03))
        ASSERT_EQ (direct.smoother.processSample (x), detour.smoother.processSample (x));

    // Jumping to the targets (a rate change, a reset between blocks) ends where a glide ends.
    Rig jumped;
    jumped.smoother.setParameter (0, 0.72f);
    jumped.smoother.finishGlide();
    EXPECT_FALSE (jumped.smoother.isGliding());
    EXPECT_EQ (jumped.circuit->getParameter (0), 0.72f);
    EXPECT_EQ (jumped.circuit->digitalNumerator[0], direct.circuit->digitalNumerator[0]);
}

TEST (FilterParameterChangeSmoother, IntervalFollowsTheRate)
{
    // Four samples at 44.1 kHz, the same time at other rates; a rate that is not a number
    // glides as at 44.1 kHz.
    const std::pair<float, int> rates[] = {
        { 8000.0f, 1 },    { 22050.0f, 2 },   { 44100.0f, 4 },
        { 48000.0f, 4 },   { 88200.0f, 8 },   { 96000.0f, 9 },
        { 176400.0f, 16 }, { 192000.0f, 17 }, { std::numeric_limits<float>::quiet_NaN(), 4 }
    };
    for (const auto& [fs, interval] : rates)
    {
        Rig rig (fs);
        EXPECT_EQ (rig.smoother.getInterval(), interval) << fs;
    }
}

// The glide's length in time does not depend on the rate nor on how far apart the updates
// are: within one update interval, whichever move and rate.
TEST (FilterParameterChangeSmoother, GlideTakesTheSameTimeAtEveryRate)
{
    for (const auto& [from, to] : { std::pair { 0.0f, 1.0f }, std::pair { 0.3f, 0.7f }, std::pair { 0.52f, 0.5f } })
    {
        double reference = 0.0;
        for (float fs : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        {
            auto circuit = std::make_unique<KnobLowPass>();
            circuit->setParameter (0, from, true);
            circuit->setParameter (1, from, true);
            Rig rig (std::move (circuit), fs);
            rig.smoother.setParameter (0, to);
            rig.smoother.setParameter (1, to);
            rig.settle();
            const double seconds = rig.samples / static_cast<double> (fs);
            if (fs == 44100.0f)
                reference = seconds;
            EXPECT_NEAR (seconds, reference, rig.smoother.getInterval() / static_cast<double> (fs))
                << from << " to " << to << " at " << fs;
        }
        // The remaining distance shrinks by 1 % each 1/44100 s, down to the 0.001 threshold.
        const double expected = std::log (0.001 / std::fabs (to - from)) / std::log (0.99) / 44100.0;
        EXPECT_NEAR (reference, expected, 4.0 / 44100.0) << from << " to " << to;
    }
}

TEST (FilterParameterChangeSmoother, FirstUpdateAtOnceThenEveryInterval)
{
    Rig rig (96000.0f);
    rig.smoother.setParameter (0, 0.6f); // a short move: one update every interval
    auto updatesAfter = [&rig] (int samples)
    {
        const int before = rig.watch.updates;
        for (int i = 0; i < samples; ++i)
            rig.smoother.processSample (0.0);
        return rig.watch.updates - before;
    };
    EXPECT_EQ (updatesAfter (1), 1);
    EXPECT_EQ (updatesAfter (8), 0);
    EXPECT_EQ (updatesAfter (1), 1);
    EXPECT_EQ (updatesAfter (18), 2);
    rig.settle();

    // A long move updates every sample at first, so that no update moves further than a
    // hundredth; the spacing grows as the distance shrinks.
    Rig far;
    far.smoother.setParameter (0, 0.0f);
    far.settle();
    far.smoother.setParameter (0, 1.0f);
    float previous = far.circuit->getParameter (0);
    float largest = 0.0f;
    const int updates = far.watch.updates;
    for (int i = 0; i < 40000 && far.smoother.isGliding(); ++i)
    {
        far.smoother.processSample (0.0);
        const float now = far.circuit->getParameter (0);
        largest = std::max (largest, now - previous);
        previous = now;
        if (i < 4)
        {
            EXPECT_EQ (far.watch.updates - updates, i + 1) << i;
        }
    }
    EXPECT_LE (largest, 0.0101f);
}

TEST (FilterParameterChangeSmoother, ResetClearsStateButKeepsTheGlide)
{
    Rig rig;
    rig.smoother.setParameter (0, 1.0f);
    for (int i = 0; i < 10; ++i)
        rig.smoother.processSample (1.0);
    rig.smoother.reset();
    EXPECT_EQ (rig.circuit->structure.state[0], 0.0);
    EXPECT_EQ (rig.circuit->structure.state[1], 0.0);
    EXPECT_TRUE (rig.smoother.isGliding());
    EXPECT_GT (rig.settle(), 0);
}

TEST (FilterParameterChangeSmoother, BlocksGlideSampleBySample)
{
    Rig blocks, samples;
    auto x = sine (2000, 0.01);
    auto y = x;
    blocks.smoother.setParameter (0, 0.95f);
    samples.smoother.setParameter (0, 0.95f);
    blocks.smoother.processBlock (y.data(), y.data(), 100);
    blocks.smoother.setParameter (1, 0.1f); // a second knob mid-way
    blocks.smoother.processBlock (y.data() + 100, y.data() + 100, 1900);

    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i == 100)
            samples.smoother.setParameter (1, 0.1f);
        ASSERT_EQ (y[i], samples.smoother.processSample (x[i])) << i;
    }
    EXPECT_EQ (blocks.watch.updates, samples.watch.updates);
    EXPECT_EQ (blocks.smoother.getCounter(), samples.smoother.getCounter());
    EXPECT_FALSE (blocks.smoother.isGliding());
}

namespace
{

// Largest sample-to-sample step of the output of a 50 Hz sine while both knobs go from
// one end to the other: gliding, set at once, or (the reference) designed at every sample
// with the glide's time constant.
enum class Sweep
{
    glide,
    jump,
    everySample
};

double largestStepOfSweep (Sweep sweep, Rig& rig, std::vector<double>& out)
{
    rig.circuit->setParameter (0, 0.0f, true);
    rig.circuit->setParameter (1, 1.0f, true);
    rig.smoother.setParameter (0, 0.0f);
    rig.smoother.setParameter (1, 1.0f);
    rig.settle();

    const double fs = rig.smoother.getSampleRate();
    const size_t runIn = static_cast<size_t> (fs / 10.0);
    out = sine (static_cast<int> (2.0 * fs), 50.0 / fs);
    for (size_t i = 0; i < runIn; ++i) // run in at the start point
        out[i] = rig.smoother.processSample (out[i]);

    if (sweep == Sweep::glide)
    {
        rig.smoother.setParameter (0, 1.0f);
        rig.smoother.setParameter (1, 0.0f);
    }
    else if (sweep == Sweep::jump)
    {
        rig.circuit->setParameter (0, 1.0f, false);
        rig.circuit->setParameter (1, 0.0f, true);
    }

    const double fraction = 1.0 - std::pow (0.99, 44100.0 / fs);
    double largest = 0.0;
    for (size_t i = runIn; i < out.size(); ++i)
    {
        if (sweep == Sweep::everySample)
        {
            auto& c = *rig.circuit;
            c.setParameter (0, static_cast<float> (c.getParameter (0) + fraction * (1.0 - c.getParameter (0))), false);
            c.setParameter (1, static_cast<float> (c.getParameter (1) * (1.0 - fraction)), true);
        }
        out[i] = rig.smoother.processSample (out[i]);
        largest = std::max (largest, std::fabs (out[i] - out[i - 1]));
    }
    return largest;
}

} // namespace

// No zipper: however far apart the updates, the output moves no more from one sample to the
// next than with a design at every sample.
TEST (FilterParameterChangeSmoother, GlidesWithoutJumpsAndStaysStable)
{
    for (float fs : { 44100.0f, 48000.0f, 192000.0f })
    {
        Rig gliding (fs), abrupt (fs), reference (fs);
        std::vector<double> y, unused;
        const double smooth = largestStepOfSweep (Sweep::glide, gliding, y);
        const double jump = largestStepOfSweep (Sweep::jump, abrupt, unused);
        const double everySample = largestStepOfSweep (Sweep::everySample, reference, unused);

        EXPECT_TRUE (gliding.watch.allStable) << fs;
        EXPECT_FALSE (gliding.smoother.isGliding()) << fs;
        for (double v : y)
            ASSERT_TRUE (std::isfinite (v));
        // The sine alone moves up to 2 pi 50 / 44100 = 0.0071 a sample.
        EXPECT_LE (smooth, 1.02 * everySample) << fs;
        EXPECT_LT (smooth, 0.03) << fs;
        EXPECT_GT (jump, 0.3 * 44100.0 / fs) << fs;

        // Arrived: the sine leaves at the level of the last knob values (cut-off near 20 kHz).
        const int period = static_cast<int> (fs / 50.0f);
        const double expected = KnobLowPass::level (gliding.circuit->getParameter (1));
        EXPECT_NEAR (amplitudeAt (y, static_cast<int> (y.size()) - period, period, 50.0 / fs), expected, 1e-3) << fs;
        EXPECT_NEAR (expected, 0.1, 1e-3);
    }
}

TEST (FilterParameterChangeSmoother, TargetsThatCouldNeverSettle)
{
    // Far from zero the float grid is coarser than the threshold: the glide still ends,
    // on the grid point nearest its target.
    Rig far;
    far.smoother.setParameter (0, 20000.0f);
    EXPECT_LT (far.settle(), 5000);
    EXPECT_FALSE (far.smoother.isGliding());
    EXPECT_NEAR (far.circuit->getParameter (0), 20000.0f, 0.5f);

    // A value that is not a number is not taken as a target.
    Rig nan;
    nan.smoother.setParameter (1, std::numeric_limits<float>::quiet_NaN());
    nan.smoother.setParameter (1, std::numeric_limits<float>::infinity());
    EXPECT_FALSE (nan.smoother.isGliding());
    EXPECT_EQ (nan.smoother.getTarget (1), 0.5f);
    nan.smoother.processSample (1.0);
    EXPECT_EQ (nan.circuit->getParameter (1), 0.5f);
}

TEST (FilterParameterChangeSmoother, TargetSetDuringTheLastUpdateIsNotLost)
{
    // A knob moved by another thread while the audio thread finishes a glide: the new
    // target lands between the settle test and the end of the update.
    Rig rig;
    rig.smoother.setParameter (0, 0.6f);
    bool moved = false;
    rig.circuit->duringPrototype = [&]
    {
        if (! moved && std::fabs (rig.circuit->getParameter (0) - 0.6f) <= 0.001f)
        {
            moved = true;
            rig.smoother.setParameter (0, 0.9f);
        }
    };
    rig.settle();
    EXPECT_TRUE (moved);
    EXPECT_FALSE (rig.smoother.isGliding());
    EXPECT_NEAR (rig.circuit->getParameter (0), 0.9f, 0.001f);
}

TEST (ParametricIIRFilter, IndicesOutOfRangeAreIgnored)
{
    Rig rig;
    rig.circuit->setParameter (2, 0.9f, true);
    rig.circuit->setParameter (-1, 0.9f, false);
    rig.smoother.setParameter (5, 0.9f);
    EXPECT_FALSE (rig.smoother.isGliding());
    EXPECT_EQ (rig.circuit->getParameter (0), 0.5f);
    EXPECT_EQ (rig.circuit->getParameter (1), 0.5f);
}
