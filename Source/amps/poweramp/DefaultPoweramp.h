#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <type_traits>

#include "amps/preamps/CircuitFilters.h"
#include "amps/preamps/TubeStages.h"
#include "amps/tubes/TubeCurveTable.h"
#include "dsp/base/AudioComponent.h"
#include "dsp/base/GainRamp.h"
#include "dsp/oversampling/TwiceRate.h"
#include "stomps/dynamics/DynamicProcessors.h"

namespace Tavrin
{

// The power amp of the modelled amp: knob index 0 Resonance, 1 Presence, 2 Bias, 3 Sag,
// 4 Level. No lock and no allocation; the owner orders knob writes against processing.
class KorvelPowerampModel : public AudioComponent
{
public:
    virtual void process (const double* input, double* output, int count) = 0;
    virtual void selectTubeStage (int index) = 0;
    virtual int tubeStage() const = 0;
    virtual void setParameter (int index, float value) = 0;
};

// The power amp's filter alone, for traces whose model already holds the tubes: index 0
// Resonance, 1 Presence, 2 Level.
class KorvelPowerampFilterOnlyModel : public AudioComponent
{
public:
    virtual void process (const double* input, double* output, int count) = 0;
    virtual void setParameter (int index, float value) = 0;
};

// The resonance and presence network, order 4 in two knobs.
class DefaultPowerFilter final : public CircuitGainFilter<4, 2>
{
public:
    DefaultPowerFilter();
    void computePrototype (double* a, double* b) const override;
};

// One push-pull output stage: the difference of the push and pull tubes' plate voltages,
// each read from its tabulated curve, through the 10 Hz DC blocker.
class BasePushPullCoupledStages
{
public:
    struct Curve
    {
        const TubeCurveTable* table;
        double lower, upper;
        double lowIntercept;             // at or below lower: lowSlope x + lowIntercept
        double highSlope, highIntercept; // at or above upper
        double integralAtLower, integralAtUpper;

        double at (double x) const noexcept
        {
            if (x > lower && x < upper)
                return table->evaluate (x);
            // Not a number reads the value at the lower bound.
            return x >= upper ? highSlope * x + highIntercept : lowSlope * (x <= lower ? x : lower) + lowIntercept;
        }

        // The integral of the curve with its outside lines, from the table's first grid point.
        double integralAt (double x) const noexcept
        {
            if (x > lower && x < upper)
                return table->integrate (x);
            if (x >= upper)
                return integralAtUpper + (0.5 * highSlope * (x + upper) + highIntercept) * (x - upper);
            return integralAtLower + (0.5 * lowSlope * (x + lower) + lowIntercept) * (x - lower);
        }
    };

    static constexpr double lowSlope = -5.684342e-13;

    BasePushPullCoupledStages (const char* pushCurve, const char* pullCurve, double pushHighSlope,
                               double pushHighIntercept, double pullHighSlope, double pullHighIntercept,
                               double pushLowIntercept, double pullLowIntercept);
    virtual ~BasePushPullCoupledStages() = default;

    virtual void setSampleRate (double fs) noexcept;
    double process (double push, double pull) noexcept
    {
        const double u = pushCurve.at (push) - pullCurve.at (pull);
        const double y = dcCoefficient * (u - previousDifference + previousOutput);
        previousDifference = u;
        previousOutput = y;
        return y;
    }
    virtual void restoreState() noexcept
    {
        previousDifference = restDifference;
        previousOutput = restOutput;
    }
    virtual void saveState (bool) noexcept
    {
        restDifference = previousDifference;
        restOutput = previousOutput;
    }

    // The curve difference with both drives at the same grid voltage: the stage at rest.
    double restDifferenceAt (double drive) const noexcept { return pushCurve.at (drive) - pullCurve.at (drive); }
    void setRestDifference (double u0) noexcept { restDifference = u0; }

    const Curve& push() const noexcept { return pushCurve; }
    const Curve& pull() const noexcept { return pullCurve; }

    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    double previousDifference = 0.0;
    double previousOutput = 0.0;
    double dcCoefficient = 0.9985772684775029;
    double restDifference = 0.0;
    double restOutput = 0.0;

private:
    TubeCurves::Lease lease; // before the curves it holds
    Curve pushCurve, pullCurve;
};

class DefaultPowerStageEL34 : public BasePushPullCoupledStages
{
public:
    DefaultPowerStageEL34();
};
class DefaultPowerStage6L6 : public BasePushPullCoupledStages
{
public:
    DefaultPowerStage6L6();
};
class DefaultPowerStageKT88 : public BasePushPullCoupledStages
{
public:
    DefaultPowerStageKT88();
};
class DefaultPowerStageKT77 : public BasePushPullCoupledStages
{
public:
    DefaultPowerStageKT77();
};
class DefaultPowerStageEL84 : public BasePushPullCoupledStages
{
public:
    DefaultPowerStageEL84();
};

// The five tube stages with the bias and their grid offsets.
class DefaultPowerStage
{
public:
    static constexpr int numStages = 5;
    static constexpr double pullGain = -1.06;
    static constexpr double offsets[numStages] = { 0.0, 0.0, -12.0, 8.0, 45.0 };

    DefaultPowerStage();

    void setSampleRate (double fs) noexcept;
    // Every stage at fs, but `fasterIndex` (if any) at `factor` fs.
    void setSampleRate (double fs, int fasterIndex, double factor) noexcept;
    // Moves the rest state of every stage to the new bias, so that a reset is silent there.
    void setBias (double volts) noexcept;
    void restoreStates() noexcept;
    void process (double* io, int count) noexcept;

    // The selected stage over the block, each input first through `pre` (a callable, or a
    // kernel skewed by a sample, as the preamps' filters run). Both tubes read
    // their curves averaged over the step of their grid drive, as the preamp's transfer
    // stages do, from the emphasised input; a steady input reads the curves themselves.
    template <class Pre>
    void run (const double* in, double* out, int count, Pre&& pre) noexcept
    {
        runEach (in, out, count, pre, [] (double v, auto& tubes) noexcept { return tubes (v); });
    }

    // The same with the tubes at four times the rate, up and down through two twice-rate
    // pairs (the selected stage set to four times the block's rate): what they make above
    // the block's band folds back no more.
    template <class Pre>
    void runFourTimesRate (const double* in, double* out, int count, Pre&& pre, TwiceRateState& outer,
                           TwiceRateState& inner) noexcept
    {
        TwiceRateState a = outer, b = inner; // local copies keep the sections in registers
        runEach (in, out, count, pre,
                 [&a, &b] (double v, auto& tubes) noexcept
                 { return a.process (v, [&b, &tubes] (double u) noexcept { return b.process (u, tubes); }); });
        outer = a;
        inner = b;
    }

    double sampleRate = 44100.0;
    double bias = -45.0;
    int selected = 1;
    std::array<std::unique_ptr<BasePushPullCoupledStages>, numStages> stages;
    // The input and the emphasised input of the sample before, whichever tubes read them.
    double previousInput = 0.0, previousEmphasised = 0.0;

private:
    // `each` (v, tubes) gives the output for the pre-filtered sample v from the per-sample
    // tubes, at the block's rate or above it.
    template <class Pre, class Each>
    [[gnu::always_inline]] void runEach (const double* in, double* out, int count, Pre& pre, Each&& each) noexcept
    {
        using namespace CurveAverage;
        BasePushPullCoupledStages& s = *stages[static_cast<size_t> (selected)];
        const auto& push = s.push();
        const auto& pull = s.pull();
        const double drive = bias + offsets[selected], r = s.dcCoefficient;
        const double inversePullGain = 1.0 / pullGain;
        double u1 = s.previousDifference, y1 = s.previousOutput;
        double x1 = previousInput, e1 = previousEmphasised;
        // The integrals at the step's start, from this block's tubes and bias.
        double p1 = push.integralAt (e1 + drive), q1 = pull.integralAt (pullGain * e1 + drive);
        const auto tubes = [&] (double x) noexcept
        {
            const double e = x + emphasis * (x - x1);
            x1 = x;
            const double p = push.integralAt (e + drive), q = pull.integralAt (pullGain * e + drive);
            const double d = e - e1;
            double u;
            if (std::fabs (d) > smallestStep)
                u = ((p - p1) - (q - q1) * inversePullGain) / d;
            else // not a number too: the midpoint reads the outside values
            {
                const double m = 0.5 * (e + e1);
                u = push.at (m + drive) - pull.at (pullGain * m + drive);
            }
            e1 = e;
            p1 = p;
            q1 = q;
            const double y = r * (u - u1 + y1);
            u1 = u;
            y1 = y;
            return y;
        };
        if constexpr (requires { std::remove_reference_t<Pre>::depth; })
        {
            // A skewed pre-filter gives sample i - 1 as it takes sample i.
            static_assert (std::remove_reference_t<Pre>::depth == 2);
            if (count > 0)
            {
                (void)pre.tickParts (in[0], true, false);
                for (int i = 1; i < count; ++i)
                    out[i - 1] = each (pre.tick (in[i]), tubes);
                out[count - 1] = each (pre.tickParts (0.0, false, true), tubes);
            }
        }
        else
            for (int i = 0; i < count; ++i)
                out[i] = each (pre (in[i]), tubes);
        s.previousDifference = u1;
        s.previousOutput = y1;
        previousInput = x1;
        previousEmphasised = e1;
    }
};

// Resonance and presence filter (its knobs glide), push-pull tubes with bias, supply sag as a
// soft-knee compressor, and the output level.
class DefaultPoweramp : public KorvelPowerampModel
{
public:
    DefaultPoweramp();

    void sampleRateChanged (float newRate) override;
    void reset() override;
    void process (const double* input, double* output, int count) override;
    void selectTubeStage (int index) override;
    int tubeStage() const override { return stage.selected; }
    void setParameter (int index, float value) override;

    double getBias() const noexcept { return stage.bias; }
    double getLevel() const noexcept { return levelValue.load (std::memory_order_relaxed); }
    const SoftKneeCompressor<double>& getSag() const noexcept { return sag; }
    const DefaultPowerStage& getStages() const noexcept { return stage; }
    FilterParameterChangeSmoother<double, DefaultPowerFilter>& getFilter() noexcept { return filter; }

    static constexpr int numStages = DefaultPowerStage::numStages;
    // The EL84 rests where its grid starts to conduct, a knee its swing crosses every cycle:
    // it alone runs at four times the rate.
    static constexpr int fasterStage = 4;

private:
    FilterParameterChangeSmoother<double, DefaultPowerFilter> filter;
    DefaultPowerStage stage;
    TwiceRateState outerRate, innerRate;
    int lastStage = -1; // the stage the last block ran, for a clean start of the pairs
    SoftKneeCompressor<double> sag;
    std::atomic<double> levelValue { 1.0 }; // as the knob last set it, on any thread
    GainRamp<double> level;                 // the processing thread's way there
};

class DefaultPowerampFilterOnly : public KorvelPowerampFilterOnlyModel
{
public:
    DefaultPowerampFilterOnly();

    void sampleRateChanged (float newRate) override;
    void reset() override;
    void process (const double* input, double* output, int count) override;
    void setParameter (int index, float value) override;

    double getLevel() const noexcept { return levelValue.load (std::memory_order_relaxed); }
    FilterParameterChangeSmoother<double, DefaultPowerFilter>& getFilter() noexcept { return filter; }

private:
    FilterParameterChangeSmoother<double, DefaultPowerFilter> filter;
    std::atomic<double> levelValue { 1.0 }; // as the knob last set it, on any thread
    GainRamp<double> level;                 // the processing thread's way there
};

// 10^((36 v - 18) / 20) in single precision: -18 dB to +18 dB, 0 dB at 0.5.
float powerampLevelFor (float value) noexcept;

} // namespace Tavrin
