/*
 * Turns stereo input into plate reverb sound with two classes sharing one kind of tank. The input
 * is averaged to mono, then runs through pre-delay, a bandwidth filter and four all-passes into
 * two tank halves, each fed by the delayed end of the other. Seven taps a side, read from both
 * halves after they are written, make the outputs. Tap positions and the excursion are cached, so
 * a change of size or sample rate has to recompute them before the next sample. DattorroReverb
 * also works in pieces and mixes early reflections and dry sound itself; PlateReverb leaves that
 * mix to its caller.
 */
#include "effects/reverb/PlateReverbs.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

namespace
{

// Both reverbs limit their size here: 1.5 becomes 1 and -0.2 becomes 0, so the scaled lengths stay
// within what was reserved for size 1.
inline double clampSize (double x) noexcept { return std::clamp (x, 0.0, DattorroReverb<double>::maximumSize); }

// Reserves for the longer of the requested time and the delay now in use, so a line that already
// runs longer than the request is not reserved short. The current delay setting is left alone.
int reserveFor (DelayLine<double>& line, double ms, float rate)
{
    const int n = reverbDelaySamples (ms, rate);
    line.reserve (std::max (n, line.getDelaySamples()));
    return n;
}

// Left output from the taps of R1, R1, the right second diffusion memory, R2, L1, the left
// second diffusion memory and L2, the first two added, then each added or taken away in
// turn; the right output mirrors it.
struct PlateOutputLines
{
    // The arguments go in by half, but the array follows tap order: a2 is the second argument and
    // the fourth line. Entry k must match tap k of outputTaps and sign k below. The pointers do
    // not own the lines, so an object is built for one call and dropped.
    PlateOutputLines (const DelayLine<double>& a1, const DelayLine<double>& a2, const DelayLine<double>& aDiffusion,
                      const DelayLine<double>& b1, const DelayLine<double>& bDiffusion, const DelayLine<double>& b2)
        : lines { &a1, &a1, &aDiffusion, &a2, &b1, &bDiffusion, &b2 }
    {
    }
    static constexpr bool subtracted[7] = { false, false, true, false, true, true, true };
    const DelayLine<double>* lines[7];
};

// Both outputs' lines, from the tank (L1, L2, R1, R2) and each side's second diffusion memory.
struct PlateOutputs
{
    PlateOutputs (const std::unique_ptr<DelayLine<double>> (&tank)[4], const DelayLine<double>& leftDiffusion,
                  const DelayLine<double>& rightDiffusion)
        : left (*tank[2], *tank[3], rightDiffusion, *tank[0], leftDiffusion, *tank[1])
        , right (*tank[0], *tank[1], leftDiffusion, *tank[2], rightDiffusion, *tank[3])
    {
    }
    PlateOutputLines left, right;
};

// With seven tap values a to g the result is 0.6 (a + b - c + d - e - f - g). The tank has to have
// written the current sample already, as the positions in t count back from the newest write.
inline double plateOutput (const double* t, const PlateOutputLines& o) noexcept
{
    double sum = readFractionalTap (*o.lines[0], t[0]);
    for (int k = 1; k < 7; ++k)
    {
        const double v = readFractionalTap (*o.lines[k], t[k]);
        sum = o.subtracted[k] ? sum - v : sum + v;
    }
    return PlateDesign::outputGain * sum;
}

// The same for each of the last m writes, a tap at a time.
inline void plateOutputPiece (const double* t, const PlateOutputLines& o, int m, double* out) noexcept
{
    double v[reverbPieceMaximum];
    // Needs all m samples written beforehand. Taps are added in the order plateOutput uses, with
    // the gain applied last, so the sums round the same way.
    readFractionalTapAcross (*o.lines[0], t[0], m, out);
    for (int k = 1; k < 7; ++k)
    {
        readFractionalTapAcross (*o.lines[k], t[k], m, v);
        if (o.subtracted[k])
            for (int i = 0; i < m; ++i)
                out[i] -= v[i];
        else
            for (int i = 0; i < m; ++i)
                out[i] += v[i];
    }
    for (int i = 0; i < m; ++i)
        out[i] *= PlateDesign::outputGain;
}

// The longest piece after which every output tap still reads what it would have right then.
inline int platePieceLimit (const double* t, const PlateOutputLines& o) noexcept
{
    // Starts from the length of the stack buffers, so no piece can overrun them; each tap can then
    // only shorten it.
    int limit = reverbPieceMaximum;
    for (int k = 0; k < 7; ++k)
        limit = std::min (limit, tapPieceLimit (*o.lines[k], t[k]));
    return limit;
}

} // namespace

int PlateDesign::outputTaps (double* taps, double size, float rate) noexcept
{
    // Samples per millisecond, scaled by size: 44.1 at 44100 Hz and size 1, which puts the first
    // left tap at 8.93787 x 44.1 = 394.16 samples. The fraction is kept for interpolated reads.
    const double scale = size * static_cast<double> (rate) / 1000.0;
    for (int i = 0; i < 7; ++i)
    {
        // Left positions fill 0 to 6 and right ones 7 to 13, so the array needs fourteen places
        // and callers pass taps + 7 for the right side.
        taps[i] = std::max (0.0, leftTapsMs[i] * scale);
        taps[7 + i] = std::max (0.0, rightTapsMs[i] * scale);
    }
    return excursionSamples (size, rate);
}

int PlateDesign::excursionSamples (double size, float rate) noexcept
{
    // At 44100 Hz size 1 gives 23.71, rounded up to 24, and size 0.5 gives 11.85, rounded up to
    // 12.
    const double x = std::ceil (excursionMs * size * static_cast<double> (rate) / 1000.0);
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. NaN fails both comparisons and also gives 0.
    return x >= 1.0 && x <= 2147483647.0 ? static_cast<int> (x) : 0;
}

//==============================================================================
template <typename T>
DattorroReverb<T>::Record::Record (double baseMs, double gainToUse, float rate)
    : line (std::make_unique<DelayLine<double>> (reverbDelaySamples (baseMs, rate), rate))
    , gain (gainToUse)
    , baseLength (static_cast<float> (baseMs))
{
    // Reserved for the largest size at once, so that setSize can move the delay anywhere up to it.
    line->reserve (reverbDelaySamples (baseMs * maximumSize, rate));
}

// Members are built for 44100 Hz, which is also the initial sampleRate, so the two must agree
// until setSampleRate is called. The body then sets up what depends on other members, with the
// taps last.
template <typename T>
DattorroReverb<T>::DattorroReverb()
    : earlyLeft (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f)
    , earlyRight (EarlyTaps::rightMs, EarlyTaps::rightGains, 5, 44100.0f)
    , preDelayLine (reverbDelaySamples (10.0, 44100.0f), 44100.0f)
    , records { { recordBaseMs[0], -0.75, 44100.0f },
                { recordBaseMs[1], -0.75, 44100.0f },
                { recordBaseMs[2], 0.625, 44100.0f },
                { recordBaseMs[3], 0.625, 44100.0f },
                { recordBaseMs[4], 0.699999988079071, 44100.0f },
                { recordBaseMs[5], 0.5, 44100.0f },
                { recordBaseMs[6], 0.699999988079071, 44100.0f },
                { recordBaseMs[7], 0.5, 44100.0f } }
{
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = sampleRate;
    oscillator.scale = 0.5;
    oscillator.offset = 0.5;
    oscillator.setRate (1.0);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, sampleRate);
    for (int i = 0; i < 4; ++i)
        tank[i] =
            std::make_unique<DelayLine<double>> (reverbDelaySamples (PlateDesign::tankMs[i], sampleRate), sampleRate);
    // The first value is 0.9995, the default bandwidth, rounded to float; the pair adds up to 1.
    bandwidthFilter.a = 0.9994999766349792;
    bandwidthFilter.b = 0.000500023365020752;
    for (auto* d : { &dampingLeft, &dampingRight })
        d->set (1.0 - damping);
    updateTaps();
}

// Must follow each change of size or sampleRate, because the tank reads these cached values for
// every sample and does not check them.
template <typename T>
void DattorroReverb<T>::updateTaps()
{
    excursion = PlateDesign::outputTaps (taps, size, sampleRate);
}

// Stores the setting and passes on whatever is derived from it. Only size is limited here; the
// other values are taken as given, and an unknown type is ignored.
template <typename T>
void DattorroReverb<T>::setParameter (int type, float v)
{
    const double x = v;
    switch (type)
    {
        case PreDelay: setPreDelay (x); break;
        case EarlyLevel: earlyLevel = x; break;
        case Bandwidth:
        {
            bandwidth = x;
            bandwidthFilter.set (x);
            // Bends the bandwidth upwards for the early reflections while keeping the ends fixed:
            // 0 gives 0, 0.5 gives 4.5 / 5 = 0.9 and 1 gives 1.
            const double a = 9.0 * x / (8.0 * x + 1.0);
            earlyLeft.setLowPassCoefficient (a);
            earlyRight.setLowPassCoefficient (a);
            break;
        }
        case Decay:
            decay = x;
            // The second diffusion gains follow the decay within 0.25 to 0.5: a decay of 0 gives
            // 0.25, 0.2 gives 0.35, and 0.35 or more gives 0.5.
            records[5].gain = records[7].gain = std::max (std::min (x + 0.15, 0.5), 0.25);
            break;
        case Damping:
            damping = x;
            dampingLeft.set (1.0 - x);
            dampingRight.set (1.0 - x);
            break;
        case DecayDiffusion1:
            decayDiffusion1 = x;
            records[4].gain = records[6].gain = x;
            break;
        case Size: setSize (x); break;
        case ModulationDepth: modulationDepth = x; break;
        case Dry: dry = x; break;
        case Wet: wet = x; break;
        default: break;
    }
}

// Returns the settings as stored, not the values derived from them. A size of 1.5 therefore reads
// back as 1, while a pre-delay of -3 reads back as -3 although the line runs at one sample.
template <typename T>
float DattorroReverb<T>::getParameter (int type) const
{
    switch (type)
    {
        case PreDelay: return static_cast<float> (preDelay);
        case EarlyLevel: return static_cast<float> (earlyLevel);
        case Bandwidth: return static_cast<float> (bandwidth);
        case Decay: return static_cast<float> (decay);
        case Damping: return static_cast<float> (damping);
        case DecayDiffusion1: return static_cast<float> (decayDiffusion1);
        case Size: return static_cast<float> (size);
        case ModulationDepth: return static_cast<float> (modulationDepth);
        case Dry: return static_cast<float> (dry);
        case Wet: return static_cast<float> (wet);
        default: return 0.0f;
    }
}

// Zero or less becomes a delay of one sample instead of a time in milliseconds.
template <typename T>
void DattorroReverb<T>::setPreDelay (double ms)
{
    preDelay = ms;
    if (ms > 0.0)
        preDelayLine.setDelay (DelayLine<double>::Milliseconds, ms);
    else
        preDelayLine.setDelaySamples (1);
}

template <typename T>
void DattorroReverb<T>::setSize (double x)
{
    size = clampSize (x);
    // Lengths are scaled from the base length, not from the current one, so repeated changes do
    // not build up: size 0.5 puts the 1020 ms record at 510 ms. The four tank delays keep their
    // length; only the taps into them move.
    for (auto& r : records)
        r.line->setDelay (DelayLine<double>::Milliseconds, static_cast<double> (r.baseLength) * size);
    updateTaps();
}

// Each line gets the new rate before its reservation, since reserveFor compares against the line's
// delay in samples. The final reset drops the sound still ringing, so this is not a change to make
// in the middle of a tail.
template <typename T>
void DattorroReverb<T>::setSampleRate (float rate)
{
    sampleRate = rate;
    oscillator.setSampleRate (rate);
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    preDelayLine.setSampleRate (rate);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, rate);
    for (auto& t : tank)
        t->setSampleRate (rate);
    for (auto& r : records)
    {
        r.line->setSampleRate (rate);
        // Uses the largest size, not the current one, so a later increase of size still fits.
        reserveFor (*r.line, static_cast<double> (r.baseLength) * maximumSize, rate);
    }
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->setSampleRate (rate);
    updateTaps();
    reset();
}

// Clears memories, filter states and the last outputs but keeps the settings, so delays, gains and
// taps need no recomputing afterwards.
template <typename T>
void DattorroReverb<T>::reset()
{
    oscillator.reset();
    earlyLeft.reset();
    earlyRight.reset();
    preDelayLine.reset();
    for (auto& t : tank)
        t->reset();
    for (auto& r : records)
        r.line->reset();
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->state = 0.0;
    outLeft = outRight = 0.0;
}

// Hands over a ringing tail: oscillator phase, delay memories and filter states. Gains, decay and
// taps, the early reflections and the last outputs remain this object's own.
template <typename T>
void DattorroReverb<T>::copyStateFrom (const DattorroReverb& other)
{
    oscillator.phase = other.oscillator.phase;
    preDelayLine.copyStateFrom (other.preDelayLine);
    for (int i = 0; i < 4; ++i)
        tank[i]->copyStateFrom (*other.tank[i]);
    for (int i = 0; i < 8; ++i)
        records[i].line->copyStateFrom (*other.records[i].line);
    bandwidthFilter.state = other.bandwidthFilter.state;
    dampingLeft.state = other.dampingLeft.state;
    dampingRight.state = other.dampingRight.state;
}

// Advances the tank by one sample. The same modulation value and the same diffused input u serve
// both halves; only the cross-feed differs.
template <typename T>
void DattorroReverb<T>::processTank (double xl, double xr) noexcept
{
    const double m = oscillator.nextUnipolar() * modulationDepth;
    const double p = preDelayLine.processSample ((xl + xr) * 0.5);
    double u = bandwidthFilter.process (p);
    for (int i = 0; i < 4; ++i)
        u = records[i].process (u);

    DelayLine<double>& L1 = *tank[0];
    DelayLine<double>& L2 = *tank[1];
    DelayLine<double>& R1 = *tank[2];
    DelayLine<double>& R2 = *tank[3];
    // Both ends are read before either half runs. The left half writes L2, so reading it later
    // would give the right half a cross-feed one sample newer than the left half gets.
    const double cl = readDelayed (R2);
    const double cr = readDelayed (L2);
    // The read position in the first decay diffusion memory. With an excursion of 24 and m going
    // from 0 to 1 it moves from 1 to 25 samples, close to the newest write whatever the record's
    // length.
    const double G = excursion * m + 1.0;

    // The return value is dropped on purpose: the tank goes on from the all-pass memory, read at
    // G, so this call must come before that read.
    records[4].process (u + decay * cl);
    const double l1 = L1.processSample (readFractionalTap (*records[4].line, G));
    L2.processSample (records[5].process (dampingLeft.process (l1) * decay));

    records[6].process (u + decay * cr);
    const double r1 = R1.processSample (readFractionalTap (*records[6].line, G));
    R2.processSample (records[7].process (dampingRight.process (r1) * decay));

    // Built after both halves have written, because each output taps lines of both.
    const PlateOutputs outputs (tank, *records[5].line, *records[7].line);
    outLeft = plateOutput (taps, outputs.left);
    outRight = plateOutput (taps + 7, outputs.right);
}

// Longest run of samples that can go through the tank stage by stage. It depends on delays and
// taps, so it has to be taken again after a change of size or sample rate.
template <typename T>
int DattorroReverb<T>::pieceLimit() const noexcept
{
    // The cross-feeds of a piece are read from before it.
    int limit = std::min (tank[1]->getDelaySamples(), tank[3]->getDelaySamples());
    const PlateOutputs outputs (tank, *records[5].line, *records[7].line);
    limit = std::min (limit, platePieceLimit (taps, outputs.left));
    limit = std::min (limit, platePieceLimit (taps + 7, outputs.right));
    // At least 1, because callers step by this value and a step of 0 would never end their loops.
    return std::max (limit, 1);
}

// Running a stage over the whole piece before the next is possible because the only feedback
// between stages goes through the ends of L2 and R2, which are longer than the piece. Expects m
// from 1 to pieceLimit(): the last lines read element m - 1, and the buffers hold no more than
// reverbPieceMaximum.
template <typename T>
void DattorroReverb<T>::processTankPiece (const double* xl, const double* xr, int m, double* outL,
                                          double* outR) noexcept
{
    double mod[reverbPieceMaximum], u[reverbPieceMaximum], cl[reverbPieceMaximum], cr[reverbPieceMaximum];
    double w[reverbPieceMaximum];
    for (int i = 0; i < m; ++i)
        mod[i] = oscillator.nextUnipolar() * modulationDepth;
    for (int i = 0; i < m; ++i)
        u[i] = bandwidthFilter.process (preDelayLine.processSample ((xl[i] + xr[i]) * 0.5));
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < m; ++i)
            u[i] = records[r].process (u[i]);

    DelayLine<double>& L1 = *tank[0];
    DelayLine<double>& L2 = *tank[1];
    DelayLine<double>& R1 = *tank[2];
    DelayLine<double>& R2 = *tank[3];
    // Both cross-feeds as each sample would read them before either half writes: the ends'
    // delays are at least the piece, so all of it lies before the piece.
    for (int i = 0, a = R2.getReadIndex(), b = L2.getReadIndex(); i < m; ++i)
    {
        // Reads the rings directly, without moving their indices, which advance when the halves
        // write. The index wraps at the capacity: with 8 places and a start at 6 the reads are 6,
        // 7, 0, 1.
        cl[i] = R2.getBuffer()[a];
        cr[i] = L2.getBuffer()[b];
        if (++a == R2.getCapacity())
            a = 0;
        if (++b == L2.getCapacity())
            b = 0;
    }

    // One tank half, with the steps in processTank's order. Both calls share the buffer w, so they
    // have to run one after the other; u is only read and serves both.
    const auto half = [this, m, &mod, &u, &w] (const double* cross, Record& first, DelayLine<double>& line1,
                                               OnePole& damping, Record& second, DelayLine<double>& line2)
    {
        for (int i = 0; i < m; ++i)
        {
            // Write and modulated read stay in one loop. The read lies just behind the newest
            // write, so after a whole piece of writes the same position would give a later sample.
            first.process (u[i] + decay * cross[i]);
            w[i] = readFractionalTap (*first.line, excursion * mod[i] + 1.0);
        }
        for (int i = 0; i < m; ++i)
            w[i] = line1.processSample (w[i]);
        for (int i = 0; i < m; ++i)
            w[i] = damping.process (w[i]) * decay;
        for (int i = 0; i < m; ++i)
            w[i] = second.process (w[i]);
        // The delayed output is not needed here; the line is heard through the output taps and
        // through the other half's cross-feed in a later piece.
        for (int i = 0; i < m; ++i)
            line2.processSample (w[i]);
    };
    half (cl, records[4], L1, dampingLeft, records[5], L2);
    half (cr, records[6], R1, dampingRight, records[7], R2);

    const PlateOutputs outputs (tank, *records[5].line, *records[7].line);
    plateOutputPiece (taps, outputs.left, m, outL);
    plateOutputPiece (taps + 7, outputs.right, m, outR);
    // Keeps tankOutputLeft and tankOutputRight at the latest sample, as processTank would leave
    // them.
    outLeft = outL[m - 1];
    outRight = outR[m - 1];
}

template <typename T>
double DattorroReverb<T>::tankOutputLeft() const noexcept
{
    return outLeft;
}

template <typename T>
double DattorroReverb<T>::tankOutputRight() const noexcept
{
    return outRight;
}

template <typename T>
void DattorroReverb<T>::processStereo (const T* inLeft, const T* inRight, T* outL, T* outR, int n) noexcept
{
    // Taken once for the block, as nothing inside the loop changes a delay or a tap. With a limit
    // of 40, a block of 100 runs as 40, 40 and 20.
    const int piece = pieceLimit();
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        // The inputs first: the outputs may be the same buffers.
        double l[reverbPieceMaximum], r[reverbPieceMaximum], fl[reverbPieceMaximum], fr[reverbPieceMaximum];
        double tl[reverbPieceMaximum], tr[reverbPieceMaximum];
        for (int i = 0; i < m; ++i)
        {
            l[i] = inLeft[start + i];
            r[i] = inRight != nullptr ? inRight[start + i] : l[i];
        }
        earlyLeft.processPiece (l, fl, m, earlyLevel);
        earlyRight.processPiece (r, fr, m, earlyLevel);
        processTankPiece (l, r, m, tl, tr);
        for (int i = 0; i < m; ++i)
        {
            // Wet scales early reflections and tank together. With early 0.1, tank 0.3, input 0.2,
            // wet 0.5 and dry 1 the output is 0.4 x 0.5 + 0.2 = 0.4.
            outL[start + i] = (fl[i] + tl[i]) * wet + l[i] * dry;
            outR[start + i] = (fr[i] + tr[i]) * wet + r[i] * dry;
        }
    }
}

template <typename T>
void DattorroReverb<T>::processMonoToStereo (const T* input, T* outL, T* outR, int n) noexcept
{
    processStereo (input, nullptr, outL, outR, n);
}

// Feeds x to both tank inputs, whose average is x again. The wet part is the sum of both sides,
// not their mean, while the dry input counts once. The input is copied first, so output may be the
// same buffer.
template <typename T>
void DattorroReverb<T>::processMono (const T* input, T* output, int n) noexcept
{
    const int piece = pieceLimit();
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        double x[reverbPieceMaximum], fl[reverbPieceMaximum], fr[reverbPieceMaximum];
        double tl[reverbPieceMaximum], tr[reverbPieceMaximum];
        for (int i = 0; i < m; ++i)
            x[i] = input[start + i];
        earlyLeft.processPiece (x, fl, m, earlyLevel);
        earlyRight.processPiece (x, fr, m, earlyLevel);
        processTankPiece (x, x, m, tl, tr);
        for (int i = 0; i < m; ++i)
            output[start + i] = (fr[i] + tr[i] + fl[i] + tl[i]) * wet + x[i] * dry;
    }
}

template <typename T>
size_t DattorroReverb<T>::getMemoryBytes() const noexcept
{
    size_t n = static_cast<size_t> (preDelayLine.getCapacity());
    for (const auto& t : tank)
        n += static_cast<size_t> (t->getCapacity());
    // A record counts for at least twice its reserved delay, even when its buffer is smaller: a
    // capacity of 1000 with 800 reserved counts as 1600.
    for (const auto& r : records)
        n += static_cast<size_t> (std::max (r.line->getCapacity(), 2 * r.line->getReservedDelay()));
    // The left early line's capacity stands for both sides.
    n += 2 * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    return n * sizeof (double);
}

// Covers the same lines that reset clears. A line added to the class belongs here as well as in
// reset, setSampleRate and getMemoryBytes.
template <typename T>
long long DattorroReverb<T>::getWrittenSamples() const noexcept
{
    long long n = preDelayLine.getWrittenSamples() + earlyLeft.getLine().getLine().getWrittenSamples()
                  + earlyRight.getLine().getLine().getWrittenSamples();
    for (const auto& t : tank)
        n += t->getWrittenSamples();
    for (const auto& r : records)
        n += r.line->getWrittenSamples();
    return n;
}

// The member definitions live in this source file and the header declares this instantiation
// extern, so another sample type needs its own line here and there.
template class DattorroReverb<double>;

//==============================================================================
template <typename T>
PlateReverb<T>::PlateReverb()
    : earlyLeft (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f)
    , earlyRight (EarlyTaps::rightMs, EarlyTaps::rightGains, 5, 44100.0f)
    , preDelayLine (reverbDelaySamples (10.0, 44100.0f), 44100.0f)
{
    oscillator.shape = ModulationOscillator::Sine;
    oscillator.sampleRate = sampleRate;
    oscillator.scale = 0.5;
    oscillator.offset = 0.5;
    // A rate of 0.5, half that of the long plate.
    oscillator.setRate (5.0 * 0.1);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, sampleRate);
    for (int i = 0; i < 4; ++i)
        tank[i] =
            std::make_unique<DelayLine<double>> (reverbDelaySamples (PlateDesign::tankMs[i], sampleRate), sampleRate);
    bandwidthFilter.set (0.7585469929947761);
    dampingLeft.set (0.9995);
    dampingRight.set (0.9995);
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i] = std::make_unique<AllPassFilter<double>> (reverbDelaySamples (inputLengthsMs[i], sampleRate),
                                                                   inputGains[i], 1.0, sampleRate);
        diffusion[i] = std::make_unique<AllPassFilter<double>> (reverbDelaySamples (diffusionLengthsMs[i], sampleRate),
                                                                diffusionGains[i], 1.0, sampleRate);
    }
    // Comes last and replaces the initial bases with ones computed for the current size and rate.
    updateTaps();
}

template <typename T>
void PlateReverb<T>::updateTaps()
{
    excursion = PlateDesign::outputTaps (taps, size, sampleRate);
    // The modulated read spans base to base + excursion, so taking the excursion off makes its far
    // end the filter's full length. At 44100 Hz and size 1 the left filter has 1020 samples,
    // giving a base of 996; the right has 1370, giving 1346.
    baseLeft = reverbDelaySamples (diffusionLengthsMs[0] * size, sampleRate) - excursion;
    baseRight = reverbDelaySamples (diffusionLengthsMs[2] * size, sampleRate) - excursion;
}

template <typename T>
void PlateReverb<T>::setSize (double x)
{
    size = clampSize (x);
    for (int i = 0; i < 4; ++i)
    {
        // Both sets are scaled from their fixed lengths, so the order of earlier size changes does
        // not matter. The bases and taps are refreshed afterwards to match.
        inputFilters[i]->line.setDelay (DelayLine<double>::Milliseconds, inputLengthsMs[i] * size);
        diffusion[i]->line.setDelay (DelayLine<double>::Milliseconds, diffusionLengthsMs[i] * size);
    }
    updateTaps();
}

// Never shorter than 5 ms: a request for 2 is stored as 5, and getPreDelay returns 5.
template <typename T>
void PlateReverb<T>::setPreDelay (double ms)
{
    preDelay = std::max (5.0, ms);
    preDelayLine.setDelay (DelayLine<double>::Milliseconds, preDelay);
}

template <typename T>
void PlateReverb<T>::setSampleRate (float rate)
{
    // Kept because the high-pass coefficient was made for this rate, and the conversion below
    // needs it after sampleRate has changed.
    const float oldRate = sampleRate;
    sampleRate = rate;
    oscillator.setSampleRate (rate);
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    preDelayLine.setSampleRate (rate);
    reserveFor (preDelayLine, PlateDesign::maximumPreDelayMs, rate);
    for (auto& t : tank)
        t->setSampleRate (rate);

    // Recovers the cutoff from the coefficient and computes it again for the new rate, so the
    // pitch of the cut stays put. At 44100 Hz 0.998577 gives 10 Hz, which becomes about 0.999288
    // at 88200 Hz. The lower bound keeps a coefficient of 0 from dividing by zero.
    const double c = std::max (highPassC, 1e-6);
    const float fc = static_cast<float> ((1.0 - c) / (c * 6.283185307179586 / oldRate));
    highPassC = 1.0 / (fc * 6.283185307179586 / rate + 1.0);

    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->setSampleRate (rate);
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i]->setSampleRate (rate);
        // Reserves the size-1 length. This is enough as long as maximumSize is 1; raising that
        // limit means scaling these reservations too.
        reserveFor (inputFilters[i]->line, inputLengthsMs[i], rate);
        diffusion[i]->setSampleRate (rate);
        reserveFor (diffusion[i]->line, diffusionLengthsMs[i], rate);
    }
    updateTaps();
    reset();
}

template <typename T>
void PlateReverb<T>::reset()
{
    oscillator.reset();
    earlyLeft.reset();
    earlyRight.reset();
    preDelayLine.reset();
    for (auto& t : tank)
        t->reset();
    highPassIn = highPassOut = 0.0;
    for (auto* f : { &bandwidthFilter, &dampingLeft, &dampingRight })
        f->state = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        inputFilters[i]->reset();
        diffusion[i]->reset();
    }
    outLeft = outRight = 0.0;
}

// Same route as the long plate's tank, with a high-pass after the bandwidth filter and no depth
// setting: the oscillator value is used as it is.
template <typename T>
void PlateReverb<T>::processTank (double xl, double xr) noexcept
{
    const double m = oscillator.nextUnipolar();
    const double p = preDelayLine.processSample ((xl + xr) * 0.5);
    const double s = bandwidthFilter.process (p);
    // Passes changes and lets a steady level die away: an input stepping from 0 to 1 gives
    // 0.99858, then 0.99716, and falls on towards 0. The previous input may be replaced only after
    // this line has used it.
    highPassOut = highPassC * (highPassOut + s - highPassIn);
    highPassIn = s;
    double u = highPassOut;
    for (auto& f : inputFilters)
        u = f->step (u);

    DelayLine<double>& L1 = *tank[0];
    DelayLine<double>& L2 = *tank[1];
    DelayLine<double>& R1 = *tank[2];
    DelayLine<double>& R2 = *tank[3];
    // Read before the left half writes L2, so both cross-feeds are equally old.
    const double cl = readDelayed (R2);
    const double cr = readDelayed (L2);

    // The first diffusion filters only update their memories; the tank reads them at the
    // modulated position.
    diffusion[0]->step (u + decay * cl);
    // With m from 0 to 1 the left read moves between 996 and 1020 samples at the default size and
    // rate, at the far end of the filter instead of near its newest write.
    const double l1 = L1.processSample (readFractionalTap (diffusion[0]->line, baseLeft + excursion * m));
    L2.processSample (diffusion[1]->step (dampingLeft.process (l1) * decay));

    diffusion[2]->step (u + decay * cr);
    const double r1 = R1.processSample (readFractionalTap (diffusion[2]->line, baseRight + excursion * m));
    R2.processSample (diffusion[3]->step (dampingRight.process (r1) * decay));

    const PlateOutputs outputs (tank, diffusion[1]->line, diffusion[3]->line);
    outLeft = plateOutput (taps, outputs.left);
    outRight = plateOutput (taps + 7, outputs.right);
}

// Counts the buffers at their present capacity, with the left early line again standing for both.
template <typename T>
size_t PlateReverb<T>::getMemoryBytes() const noexcept
{
    size_t n = static_cast<size_t> (preDelayLine.getCapacity());
    for (const auto& t : tank)
        n += static_cast<size_t> (t->getCapacity());
    for (int i = 0; i < 4; ++i)
        n += static_cast<size_t> (inputFilters[i]->line.getCapacity() + diffusion[i]->line.getCapacity());
    n += 2 * static_cast<size_t> (earlyLeft.getLine().getLine().getCapacity());
    return n * sizeof (double);
}

template class PlateReverb<double>;

} // namespace Tavrin
