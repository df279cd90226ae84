#pragma once

#include "effects/reverb/FigureEightTank.h"

namespace Tavrin
{

// The hall: one figure-eight ring with the feedback gain G that Time sets, designed in
// samples at 34125 Hz. Its owner runs the early lines and the tank and mixes the outputs.
template <typename T>
class GriesingerHallReverb
{
public:
    // Above about 3.2 the ring's lowest mode gains on every pass and grows without bound;
    // the feedback stops below that, where the longest Time still dies away.
    static constexpr double maximumFeedbackGain = 3.0;
    // The one-sample comb in front of each half of the ring.
    using InputFilter = BaseCombFilter<double>;
    static constexpr int designTaps[10] = { 276, 468, 625, 312, 8, 24, 36, 40, 192, 1572 };

    GriesingerHallReverb();

    void processTank (double xl, double xr) noexcept
    {
        tank.process (xl, xr, feedbackGain, nullptr, nullptr, 0.0);
        outLeft = tank.outputLeft (taps, outputForm);
        outRight = tank.outputRight (taps, outputForm);
    }
    // m samples of processTank with the outputs of each into left and right, stage by stage;
    // m at most getPieceLimit().
    void processTankPiece (const double* xl, const double* xr, int m, double* left, double* right) noexcept
    {
        tank.processPiece (xl, xr, m, feedbackGain, nullptr, nullptr, 0.0, taps, outputForm, left, right);
        outLeft = left[m - 1];
        outRight = right[m - 1];
    }
    int getPieceLimit() const noexcept { return tank.pieceLimit (taps, outputForm); }
    double tankOutputLeft() const noexcept { return outLeft; }
    double tankOutputRight() const noexcept { return outRight; }
    // The early reflections at the early level.
    double processEarlyLeft (double x) noexcept { return earlyLeft.process (x, earlyLevel); }
    double processEarlyRight (double x) noexcept { return earlyRight.process (x, earlyLevel); }

    // The plug-in's start-up tuning: the tuned ring's gains, a faint early section, a slower,
    // shallower sweep of the modulated all-passes held in Hz across rate changes, form 0.
    void applyStartupCoefficients();
    // The modulated all-passes' sweep (depth as a share of their excursion), held in Hz
    // across rate changes from now on; built, they keep their phase step instead.
    void setModulation (double depth, double hz) noexcept;
    double getModulationDepth() const noexcept { return modulationDepth; }
    double getModulationRate() const noexcept { return modulationRate; }

    void setFeedbackGain (double g) noexcept;
    double getFeedbackGain() const noexcept { return feedbackGain; }
    void setPreDelay (double ms);
    void setSampleRate (float rate);
    void reset();

    double getTap (int i) const noexcept { return taps[i]; }
    const FigureEightTank& getTank() const noexcept { return tank; }
    size_t getMemoryBytes() const noexcept
    {
        return tank.getMemoryBytes()
               + 2 * sizeof (double) * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    }

    double dry = 1.0, wet = 0.5, earlyLevel = 0.0;
    int outputForm = 0;

private:
    void updateTaps();
    void applyModulation() noexcept;

    EarlyReflections earlyLeft;
    EarlyReflections earlyRight;
    FigureEightTank tank;
    double feedbackGain = 0.344;
    double taps[10] {};
    double outLeft = 0.0, outRight = 0.0;
    float sampleRate = 44100.0f;
    double modulationDepth = 1.0, modulationRate = 0.1;
    bool modulationHeldInHz = false;
};

// trunc (float (n x rate) / 34125), at least 0: a design length at the current rate.
double designSamplesAt (int designSamples, float rate) noexcept;

extern template class GriesingerHallReverb<double>;

} // namespace Tavrin
