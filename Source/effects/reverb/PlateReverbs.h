#pragma once

#include <memory>

#include "effects/reverb/ReverbBlocks.h"

namespace Tavrin
{

// What the two plates share: the tank delays and output taps of the 1997 plate design
// (designed in samples at 29761 Hz, kept here in milliseconds), the modulated-read excursion
// and the output gain.
struct PlateDesign
{
    static constexpr double tankMs[4] = { 149.62534, 124.99579, 141.6955, 106.28003 }; // L1, L2, R1, R2
    static constexpr double leftTapsMs[7] = { 8.93787, 99.92943, 64.27875, 67.06763, 66.86603, 6.28339, 35.81868 };
    static constexpr double rightTapsMs[7] = { 11.86116, 121.8709, 41.26205, 89.81553, 70.93175, 11.25634, 4.06572 };
    static constexpr double excursionMs = 0.53761;
    static constexpr double outputGain = 0.6;
    static constexpr double maximumPreDelayMs = 200.0;

    // ceil (ms x size x rate / 1000); 0 outside 1 .. 2^31 - 1.
    static int excursionSamples (double size, float rate) noexcept;
    // The fourteen tap positions in samples at this size; returns the excursion.
    static int outputTaps (double* taps, double size, float rate) noexcept;
};

// The long plate: the 1997 plate with its all-pass lengths read as milliseconds, a
// modulated decay-diffusion read and crossfaded changes of pre-delay and size.
template <typename T>
class DattorroReverb
{
public:
    enum ParameterType
    {
        PreDelay = 0,
        EarlyLevel = 1,
        Bandwidth = 2,
        Decay = 3,
        Damping = 4,
        DecayDiffusion1 = 5,
        Size = 6,
        ModulationDepth = 7,
        Dry = 8,
        Wet = 9
    };

    static constexpr double recordBaseMs[8] = { 211, 159, 562, 411, 1020, 2668, 1370, 3936 };
    // The longest size; every record is reserved for it.
    static constexpr double maximumSize = 1.0;

    DattorroReverb();
    ~DattorroReverb() = default;

    DattorroReverb (const DattorroReverb&) = delete;
    DattorroReverb& operator= (const DattorroReverb&) = delete;

    void setParameter (int type, float value);
    float getParameter (int type) const;
    void setPreDelay (double ms);
    void setSize (double size);
    void setSampleRate (float rate);
    void reset();
    void copyStateFrom (const DattorroReverb& other);

    void processTank (double xl, double xr) noexcept;
    double tankOutputLeft() const noexcept;
    double tankOutputRight() const noexcept;
    // m samples of processTank with both outputs of each, worked out stage by stage (each
    // stage's samples side by side); the same values for m up to pieceLimit().
    void processTankPiece (const double* xl, const double* xr, int m, double* outLeft, double* outRight) noexcept;
    int pieceLimit() const noexcept;

    // inRight may be null (the left input then feeds both sides). In place is fine.
    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n) noexcept;
    void processMonoToStereo (const T* input, T* outLeft, T* outRight, int n) noexcept;
    void processMono (const T* input, T* output, int n) noexcept;

    // Form A all-pass: y = g x + d, the memory stores x - g y.
    struct Record
    {
        Record (double baseMs, double gainToUse, float rate);
        std::unique_ptr<DelayLine<double>> line;
        double gain;
        float baseLength;
        double process (double x) noexcept
        {
            const double y = gain * x + readDelayed (*line);
            line->processSample (x - gain * y);
            return y;
        }
    };

    const Record& getRecord (int i) const noexcept { return records[i]; }
    const DelayLine<double>& getTankLine (int i) const noexcept { return *tank[i]; }
    const DelayLine<double>& getPreDelayLine() const noexcept { return preDelayLine; }
    int getExcursion() const noexcept { return excursion; }
    double getTapPosition (int i) const noexcept { return taps[i]; }
    // The memory every line holds for the longest settings, in bytes.
    size_t getMemoryBytes() const noexcept;
    // Samples the lines hold written since they were last silent: what a reset clears.
    long long getWrittenSamples() const noexcept;

private:
    void updateTaps();

    ModulationOscillator oscillator;
    float sampleRate = 44100.0f;
    EarlyReflections earlyLeft;
    EarlyReflections earlyRight;
    DelayLine<double> preDelayLine;
    std::unique_ptr<DelayLine<double>> tank[4]; // L1, L2, R1, R2
    OnePole bandwidthFilter;
    OnePole dampingLeft, dampingRight;
    Record records[8];

    double dry = 1.0, wet = 0.5;
    double preDelay = 10.0, earlyLevel = 0.0, decay = 0.5, bandwidth = 0.9995, damping = 0.0005;
    double decayDiffusion1 = 0.699999988079071;
    double size = 1.0, modulationDepth = 1.0;
    int excursion = 24;
    double taps[14] {};
    double outLeft = 0.0, outRight = 0.0;
};

// The plate: the same tank with true all-pass filters in the sample-count lengths, a 10 Hz
// high-pass at the input and a fixed modulation; its owner writes the settings.
template <typename T>
class PlateReverb
{
public:
    PlateReverb();
    ~PlateReverb() = default;

    PlateReverb (const PlateReverb&) = delete;
    PlateReverb& operator= (const PlateReverb&) = delete;

    static constexpr double inputLengthsMs[4] = { 4.77134, 3.5953, 12.7348, 9.30748 };
    static constexpr double inputGains[4] = { 0.75, 0.75, 0.625, 0.625 };
    static constexpr double diffusionLengthsMs[4] = { 23.11749, 60.48183, 31.04733, 89.24431 };
    static constexpr double diffusionGains[4] = { -0.7, 0.5, -0.7, 0.5 };

    void setSize (double size);
    void setPreDelay (double ms);
    void setSampleRate (float rate);
    void reset();

    void processTank (double xl, double xr) noexcept;
    double tankOutputLeft() const noexcept { return outLeft; }
    double tankOutputRight() const noexcept { return outRight; }
    // The early reflections at the early level.
    double processEarlyLeft (double x) noexcept { return earlyLeft.process (x, earlyLevel); }
    double processEarlyRight (double x) noexcept { return earlyRight.process (x, earlyLevel); }

    int getBase (int side) const noexcept { return side == 0 ? baseLeft : baseRight; }
    int getExcursion() const noexcept { return excursion; }
    double getPreDelay() const noexcept { return preDelay; }
    const DelayLine<double>& getPreDelayLine() const noexcept { return preDelayLine; }
    size_t getMemoryBytes() const noexcept;

    double dry = 1.0, wet = 0.5, earlyLevel = 0.0, decay = 0.5;

private:
    void updateTaps();

    ModulationOscillator oscillator;
    float sampleRate = 44100.0f;
    EarlyReflections earlyLeft;
    EarlyReflections earlyRight;
    DelayLine<double> preDelayLine;
    std::unique_ptr<DelayLine<double>> tank[4];
    double highPassC = 0.9985772684758795, highPassIn = 0.0, highPassOut = 0.0;
    OnePole bandwidthFilter;
    OnePole dampingLeft, dampingRight;
    std::unique_ptr<AllPassFilter<double>> inputFilters[4];
    std::unique_ptr<AllPassFilter<double>> diffusion[4]; // left 1, left 2, right 1, right 2

    double preDelay = 10.0, size = 1.0;
    int baseLeft = 996, baseRight = 1346, excursion = 24;
    double taps[14] {};
    double outLeft = 0.0, outRight = 0.0;
};

extern template class DattorroReverb<double>;
extern template class PlateReverb<double>;

} // namespace Tavrin
