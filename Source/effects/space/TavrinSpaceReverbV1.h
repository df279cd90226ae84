#pragma once

#include <utility>

#include "effects/reverb/FigureEightTank.h"

namespace Tavrin
{

// The space reverb's engine: early reflections, a figure-eight tank with a 40 Hz DC blocker
// and a pitch shifter inside its feedback (the shimmer), and two sets of output taps.
template <typename T>
class TavrinSpaceReverbV1
{
public:
    // The one-sample comb in front of each half of the ring.
    using InputFilter = BaseCombFilter<double>;
    struct Configuration
    {
        FigureEightDesign design = FigureEightDesign::space();
        double leftEarlyMs[5] = { 19.7, 29.3, 37.8, 42.2, 67.1 };
        double rightEarlyMs[5] = { 13.3, 18.2, 20.9, 24.3, 43.1 };
        double leftEarlyGains[5] = { 0.51, 0.44, 0.32, 0.25, 0.17 };
        double rightEarlyGains[5] = { 0.47, 0.33, 0.22, 0.15, 0.05 };
    };

    // A delay line read at two positions that sweep through a range of L - 2N samples, half
    // a range apart and crossfaded, so that the output is the input shifted up in pitch
    // (increment -1: an octave, -2: an octave and a fifth). The two reads share one ring,
    // which both would hold alike.
    class ShimmerShifter : public FigureEightTank::Insert
    {
    public:
        static constexpr int margin = 12;
        // "Shim. Pre Delay" reaches 2 s; the lines are reserved for that at every rate.
        static constexpr double maximumLengthMs = 2000.0;

        explicit ShimmerShifter (float rate);

        double process (double x) noexcept override;
        // m samples of process: the two reads straight from the ring, the line's delay set
        // once, where process leaves it.
        void processPiece (const double* x, double* out, int m) noexcept override;
        void setLength (int samples);
        void setIncrement (double increment) noexcept { shift = increment; }
        void reset();
        // Set-up time: room for the longest length at this rate.
        void reserveFor (float rate);

        int getLength() const noexcept { return length; }
        int getRange() const noexcept { return range; }
        double getPositionA() const noexcept { return positionA; }
        double getPositionB() const noexcept { return positionB; }
        double getIncrement() const noexcept { return shift; }

    private:
        void wrap (double& position) const noexcept;

        DelayLine<double> line;
        double positionA = 12.0, positionB = 2512.0;
        double weightA = 1.0, weightB = 0.0;
        double shift = 1.0;
        int range = 5000, half = 2500;
        int length = 5024;
    };

    explicit TavrinSpaceReverbV1 (const Configuration& configuration = Configuration());

    std::pair<double, double> processEarlyReflections (double left, double right) noexcept
    {
        return { earlyLeft.process (left), earlyRight.process (right) };
    }
    // m samples of the reflections at the early level (at level 0 the input only enters the
    // lines), the taps read a block at a time.
    void processEarlyReflectionsPiece (const double* left, const double* right, int m, double* outLeft,
                                       double* outRight) noexcept
    {
        earlyLeft.processPiece (left, outLeft, m, earlyLevel);
        earlyRight.processPiece (right, outRight, m, earlyLevel);
    }
    void processTank (double left, double right) noexcept
    {
        tank.process (left, right, regeneration, &shimmerLeft, &shimmerRight, shimmerLevel);
    }
    // m samples of processTank with both outputs of each, stage by stage; m at most getPieceLimit().
    void processTankPiece (const double* left, const double* right, int m, double* outLeft, double* outRight) noexcept
    {
        tank.processPiece (left, right, m, regeneration, &shimmerLeft, &shimmerRight, shimmerLevel, nodes, outputSwitch,
                           outLeft, outRight);
    }
    int getPieceLimit() const noexcept { return tank.pieceLimit (nodes, outputSwitch); }
    double leftOutput() const noexcept { return tank.outputLeft (nodes, outputSwitch); }
    double rightOutput() const noexcept { return tank.outputRight (nodes, outputSwitch); }

    void setSampleRate (float rate);
    void reset();

    float getSampleRate() const noexcept { return sampleRate; }
    double getNode (int i) const noexcept { return nodes[i]; }
    const EarlyReflections& getEarly (int side) const noexcept { return side == 0 ? earlyLeft : earlyRight; }
    // Every memory at the current rate, in bytes.
    size_t getMemoryBytes() const noexcept;

    static constexpr int designNodes[10] = { 276, 468, 625, 312, 8, 24, 36, 40, 192, 1572 };

    const Configuration configuration;
    EarlyReflections earlyLeft;
    EarlyReflections earlyRight;
    FigureEightTank tank;
    ShimmerShifter shimmerLeft;
    ShimmerShifter shimmerRight;
    double earlyLevel = 0.0;
    double regeneration = 0.344;
    double shimmerLevel = 0.15;
    int outputSwitch = 0;

private:
    void updateNodes();

    double nodes[10] {};
    float sampleRate = 44100.0f;
};

extern template class TavrinSpaceReverbV1<double>;

} // namespace Tavrin
