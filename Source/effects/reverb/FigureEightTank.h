#pragma once

#include <memory>

#include "effects/reverb/ReverbBlocks.h"

namespace Tavrin
{

// The lengths, gains and delayed gains of a figure-eight tank, in milliseconds. Index i
// of each array is the left half for even i and the right half for odd i where two are given.
struct FigureEightDesign
{
    struct AllPass
    {
        double gain, delayedGain, ms;
    };
    struct Modulated
    {
        double gain, delayedGain, baseMs, excursionMs;
    };
    struct Comb
    {
        double gain, directGain;
    };

    double preDelayMs = 10.0;
    double lineMs[8] {};                        // after AP1, AP2, C1, C3 (left), then AP3, AP4, C2, C4 (right)
    AllPass diffusers[4] {};                    // AP1, AP2 (left), AP3, AP4 (right)
    AllPass shortOuter[2] {}, shortInner[2] {}; // C1 (left), C2 (right)
    AllPass longOuter[2] {}, longSecond[2] {};  // C3 (left), C4 (right)
    Modulated modulated[2] {};
    Comb comb[2] {};
    double inputGain = 0.188, inputDirectGain = 0.812;
    double dampingA = 0.688, regenerationA = 0.125;
    // A length designed in samples at 34125 Hz, in milliseconds (single precision).
    static double designMs (int samples) noexcept { return (double)(float)(samples / 34.125); }
    // The hall's lengths; the space reverb doubles the long chains.
    static FigureEightDesign hall();
    // The hall as the plug-in tunes it at start-up: the same lengths, inverted diffuser and
    // inner gains, longer outer decays, a nearly open input filter and darker damping.
    static FigureEightDesign tunedHall();
    static FigureEightDesign space();
};

// A figure-eight reverberation ring of two halves: each takes its input through a pre-delay,
// an input filter and a unit delay, adds the other half's end through a shelving feedback
// stage, damps the sum, optionally blocks DC and adds a shimmer, and runs the result through
// two diffusers and two nested all-pass chains, each followed by a delay line. The left end
// feeds the right half inverted; the right end feeds the left half.
class FigureEightTank
{
public:
    // Any processor of the damped signal that the ring adds back (the space reverb's shimmer).
    class Insert
    {
    public:
        virtual ~Insert() = default;
        virtual double process (double x) noexcept = 0;
        // m samples of process, in place or not.
        virtual void processPiece (const double* x, double* out, int m) noexcept
        {
            for (int i = 0; i < m; ++i)
                out[i] = process (x[i]);
        }
    };

    FigureEightTank (const FigureEightDesign& design, float rate, bool withDcBlocker);

    void process (double xl, double xr, double regeneration, Insert* leftInsert, Insert* rightInsert,
                  double insertLevel) noexcept;

    // Output taps (tap rule: read after the write). Node positions come from the owner.
    double outputLeft (const double* nodes, int form) const noexcept;
    double outputRight (const double* nodes, int form) const noexcept;

    // m samples of process() with, after each, outputLeft and outputRight into outLeft and
    // outRight: the same values, worked out stage by stage (each stage's samples side by side
    // rather than each waiting for the last through the whole ring). Exact for m up to
    // pieceLimit (nodes, form); the right half runs first, as the left end reaches it only
    // through a line at least that long.
    void processPiece (const double* xl, const double* xr, int m, double regeneration, Insert* leftInsert,
                       Insert* rightInsert, double insertLevel, const double* nodes, int form, double* outLeft,
                       double* outRight) noexcept;
    int pieceLimit (const double* nodes, int form) const noexcept;

    void setSampleRate (float rate);
    void reset();
    // Writes the design's gains into the running ring, keeping its lengths and memory. The
    // damping coefficient is taken as one of 44.1 kHz and keeps its corner at other rates.
    void applyGains (const FigureEightDesign& design);
    // The rings' memory, with the pre-delays' room for their longest setting, in bytes.
    size_t getMemoryBytes() const noexcept;

    struct DcBlocker
    {
        double R = 0.9943332606496564, previousInput = 0.0, previousOutput = 0.0;
        float rate = 44100.0f;
        double process (double x) noexcept
        {
            previousOutput = R * (previousOutput + x - previousInput);
            previousInput = x;
            return previousOutput;
        }
        void setSampleRate (float newRate) noexcept;
    };

    using Chain = NestedAllPassFilterChain<double>;

    struct Half
    {
        Half (const FigureEightDesign& design, int side, float rate);
        std::unique_ptr<DelayLine<double>> preDelay;
        std::unique_ptr<BaseCombFilter<double>> inputFilter;
        std::unique_ptr<DelayLine<double>> unitDelay;
        OnePole regeneration, damping;
        DcBlocker dcBlocker;
        std::unique_ptr<AllPassFilter<double>> diffuser1, diffuser2;
        std::unique_ptr<DelayLine<double>> lines[4];
        Chain shortChain, longChain;
        double writtenIntoSecondLine = 0.0;
    };

    Half halves[2];
    bool dcBlocking;

private:
    // One half's piece: f the feedback per sample; the value written into its second and
    // its last line per sample go to second and end.
    void runHalfPiece (Half& h, const double* x, const double* f, int m, Insert* insert, double insertLevel,
                       double* second, double* end) noexcept;
    template <class Tap>
    static double leftFrom (const Tap& tap, const Half& l, const Half& r, const double* nodes, int form) noexcept;
    template <class Tap>
    static double rightFrom (const Tap& tap, const Half& l, const Half& r, double written, const double* nodes,
                             int form) noexcept;

public:
    // The input filters' and unit delays' single sample keeps its time across rates.
    bool rescaleUnitDelays = false;
    float sampleRate;
    static constexpr double maximumPreDelayMs = 200.0;
};

} // namespace Tavrin
