/*
 * Keeps a dry copy of each piece of input, sends the input through the modulated pre-delay into
 * the output buffers, lets one of three reverbs work there in place, then filters the result and
 * mixes the dry copy back in. Pre-delay and time settings go to all three reverbs, so the one
 * selected next is already tuned. The long plate is a pair: a change fades from one to the other,
 * and the one left behind must be cleared before another fade may start, which standbyUnclear
 * tracks from block to block.
 */
#include "effects/reverb/MultiReverb.h"

#include "dsp/delay/DelayLine.h"
#include "effects/NormalisedIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tavrin
{

using Delay = FilteredPingPongDelayEffect<double>;

namespace
{

// The plate or the hall on the pre-delayed buffers, per sample; with a mono input the left
// buffer feeds both sides.
template <bool monoInput, class Engine>
void runEngine (Engine& e, double* left, double* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written, since the buffers are processed in
        // place. With a mono input the old contents of the right buffer are ignored.
        const double l = left[i], r = monoInput ? l : right[i];
        const double el = e.processEarlyLeft (l), er = e.processEarlyRight (r);
        e.processTank (l, r);
        left[i] = (el + e.tankOutputLeft()) * e.wet + l * e.dry;
        right[i] = (er + e.tankOutputRight()) * e.wet + r * e.dry;
    }
}

// The hall likewise, its ring a piece at a time, stage by stage; with a mono output the
// right half hears nothing and the left output alone is heard.
template <bool monoInput>
void runHall (GriesingerHallReverb<double>& e, double* left, double* right, int n, bool monoOutput) noexcept
{
    // The tank's result is exact only up to this many samples, as its taps must not reach into the
    // piece being worked out. The stack buffers below need the limit to stay within
    // reverbPieceMaximum.
    const int piece = e.getPieceLimit();
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        double* l = left + start;
        // A mono output passes no right buffer, so no offset is taken from it and the later steps
        // on r are skipped.
        double* r = monoOutput ? nullptr : right + start;
        double early[2][reverbPieceMaximum], in[2][reverbPieceMaximum], out[2][reverbPieceMaximum];
        for (int i = 0; i < m; ++i)
        {
            // The input is kept apart because l and r are overwritten by the mix below, which
            // still needs it for the dry part.
            in[0][i] = l[i];
            in[1][i] = monoOutput ? 0.0 : monoInput ? l[i] : r[i];
            early[0][i] = e.processEarlyLeft (in[0][i]);
            if (! monoOutput)
                early[1][i] = e.processEarlyRight (in[1][i]);
        }
        e.processTankPiece (in[0], in[1], m, out[0], out[1]);
        for (int i = 0; i < m; ++i)
        {
            l[i] = (early[0][i] + out[0][i]) * e.wet + in[0][i] * e.dry;
            if (! monoOutput)
                r[i] = (early[1][i] + out[1][i]) * e.wet + in[1][i] * e.dry;
        }
    }
}

} // namespace

// The fade between the two long plates lasts 500 ms, which is 22050 samples at the starting rate
// of 44100 Hz; sampleRateChanged works it out again for other rates.
MultiReverb::MultiReverb (const String& name)
    : TailSpilloverProcessor (name, NumParameters, 2, 2, TailSpillover)
    , crossfader (std::make_unique<LongPlate>(), std::make_unique<LongPlate>(), millisecondsToSamples (44100.0, 500.0))
    , frame (20.0f, 22050.0f, 44100.0f)
{
    crossfader.setFadeCurve (FadeCurve::SlowStart);
    // Only these two settings are queued by the crossfader, to be taken up through a fade. Dry and
    // Wet are set further down without being queued.
    crossfader.addQueuedParameter (LongPlate::PreDelay);
    crossfader.addQueuedParameter (LongPlate::Size);
    crossfader.prepare (512);
    setTailLengthMs (30000.0);


    const ParameterRange unit (0.0f, 1.0f);
    addStatusParameter (1.0f);
    addParameter (Algorithm, "Algorithm", unit, 0.0f);
    addParameter (DryLevel, "Dry Level", unit, 1.0f);
    addParameter (WetLevel, "Wet Level", unit, 0.5f);
    addParameter (PreDelay, "Pre Delay", ParameterRange (0.0f, 200.0f), 0.0f);
    addParameter (Time, "Time", ParameterRange (0.1f, 1.0f), 1.0f);
    addParameter (HpfFrequency, "HPF Frequency", ParameterRange (20.0f, 1000.0f, TaperType::Convex, 9.0f), 0.0f);
    addParameter (LpfFrequency, "LPF Frequency", ParameterRange (4000.0f, 22050.0f, TaperType::Convex, 9.0f), 1.0f);
    addParameter (ModulationRate, "Modulation Rate", ParameterRange (0.1f, 10.0f), 0.0f);
    addParameter (ModulationDepth, "Modulation Depth", unit, 0.0f);
    addParameter (TailSpillover, "Tail Spillover", unit, 0.0f);

    // Each engine gives its pure tank signal.
    crossfader.setParameter (LongPlate::Dry, 0.0f);
    crossfader.setParameter (LongPlate::Wet, 1.0f);
    // The dry gains are zero because the frame mixes in the dry input itself; a dry part here
    // would be heard a second time, through the pre-delay and the filters.
    plate.dry = 0.0;
    plate.wet = 1.0;
    hall.dry = 0.0;
    hall.wet = 2.0;
    refreshAll();
}

// The value v is the normalised one, while e is the same parameter in its own units, such as
// milliseconds or hertz. An index outside the list gives e = 0 and falls through to the default
// case.
void MultiReverb::parameterChanged (int index, float v)
{
    const float e = index >= 0 && index < NumParameters ? getParameterRealValue (index) : 0.0f;
    switch (index)
    {
        case Status: applyStatusWithSpillover (v); break;
        // Picks one of three engines: 0 is the long plate, 1 the plate, and the block methods
        // treat whatever remains as the hall.
        case Algorithm: algorithm = indexFromNormalised (v, 3); break;
        case DryLevel: frame.dry = v; break;
        case WetLevel: frame.wet = v; break;
        case PreDelay:
            // This is the pre-delay inside each engine, up to 200 ms, and not the short modulated
            // one in the frame. The long plate takes its value through the crossfader so that the
            // change can be faded.
            crossfader.setParameter (LongPlate::PreDelay, e);
            plate.setPreDelay (e);
            hall.setPreDelay (e);
            break;
        case Time:
            crossfader.setParameter (LongPlate::Size, e);
            plate.setSize (e);
            // The hall has no size, so Time sets its feedback from the normalised value: 0 gives
            // 1.0, 0.5 gives 2.2, and from about 0.83 upwards the hall's own limit of 3.0 holds.
            hall.setFeedbackGain (1.0f + 2.4f * v);
            break;
        case ModulationDepth: frame.setPreDelayParameter (Delay::ModulationDepth, v); break;
        case ModulationRate: frame.setPreDelayParameter (Delay::ModulationRate, v); break;
        case HpfFrequency:
        case LpfFrequency: frame.setFilterFrequency (index == HpfFrequency, e); break;
        default: break;
    }
}

void MultiReverb::sampleRateChanged (float, float newRate)
{
    // The fade is counted in samples, so its length must follow the rate to stay at 500 ms: 24000
    // samples at 48 kHz. Both plates of the pair get the new rate, as either may be heard next.
    crossfader.setFadeLength (millisecondsToSamples (newRate, 500.0));
    crossfader.getCrossfade().restartFade();
    crossfader.getCrossfade().forBoth ([newRate] (LongPlate& p) { p.setSampleRate (newRate); });
    plate.setSampleRate (newRate);
    hall.setSampleRate (newRate);
    frame.setSampleRate (newRate);
}

void MultiReverb::blockSizeChanged (int n)
{
    crossfader.prepare (n);
    frame.setMaximumBlockSize (n);
}

void MultiReverb::reset()
{
    // With the flag down, the next runLongPlate goes straight to beginBlock instead of first
    // spending samples on clearing the standby.
    standbyUnclear = false;
    crossfader.reset();
    plate.reset();
    hall.reset();
    frame.reset();
}

void MultiReverb::runLongPlate (double* left, double* right, int n, int channels)
{
    // A fade ends at its own sample, not at the end of the host's block, so that a change
    // waiting behind it starts at the same sample whatever the block size.
    //
    // The engine a fade leaves is cleared while the other plays, a bounded share per sample
    // (a whole engine is several megabytes), and the next change waits until it is silent:
    // that moment, too, is a sample of its own.
    auto& core = crossfader.getCrossfade();
    for (int done = 0; done < n;)
    {
        // Each pass first takes all that is left of the block, then shortens it to the next event:
        // the end of the clearing or the end of the fade.
        int m = n - done;
        bool fading = false;
        if (standbyUnclear)
        {
            constexpr long long share = TailSpilloverProcessor::clearSamplesPerSample;
            LongPlate& standby = core.getStandby();
            // The division rounds up, so the piece ends on the sample at which the clearing can
            // finish. With a share of 64, for example, 1000 written samples need 16 samples of
            // playing. The lower bound of 1 keeps the loop moving even when nothing was written.
            m = (int)std::clamp ((standby.getWrittenSamples() + share - 1) / share, 1LL, (long long)m);
            // The scope limits how much the reset may clear. If it runs out, the flag stays up and
            // the next piece or block resumes the clearing; beginBlock is not called until then,
            // so queued changes wait.
            const DelayClearScope scope (share * m);
            standby.reset();
            standbyUnclear = ! scope.isFinished();
        }
        else
        {
            fading = core.beginBlock (m <= core.getFadeBufferCapacity());
            // Stops the piece at the last sample of the fade: with 22050 samples in all and 22000
            // done, it takes 50, and the next pass handles the rest of the block.
            if (fading)
                m = std::clamp (core.getFadeLength() - core.getFadePosition(), 1, m);
        }
        runLongPlatePiece (left + done, right != nullptr ? right + done : nullptr, m, channels, fading);
        done += m;
    }
}

void MultiReverb::runLongPlatePiece (double* left, double* right, int n, int channels, bool fading)
{
    // Here channels is a mode rather than a plain count: 1 is mono, 2 is mono to stereo and 3 is
    // stereo in and out. In mode 1 the right pointers are null or unused.
    auto& core = crossfader.getCrossfade();
    LongPlate& active = core.getActive();
    const auto run = [channels] (LongPlate& p, const double* l, const double* r, double* ol, double* orr, int m)
    {
        if (channels == 1)
            p.processMono (l, ol, m);
        else if (channels == 2)
            p.processMonoToStereo (l, ol, orr, m);
        else
            p.processStereo (l, r, ol, orr, m);
    };
    if (! fading)
    {
        run (active, left, right, left, right, n);
        return;
    }

    // The standby takes the same pre-delayed input before the active overwrites it.
    double* fadeLeft = core.getFadeBuffer (0);
    double* fadeRight = core.getFadeBuffer (1);
    // Read once before the blends, so that both channels follow the same stretch of the fade.
    const float start = core.fadeStart();
    run (core.getStandby(), left, right, fadeLeft, fadeRight, n);
    run (active, left, right, left, right, n);
    core.blend (left, fadeLeft, n, start);
    if (channels > 1)
        core.blend (right, fadeRight, n, start);
    // The engine the fade leaves is reset here with nothing cleared; the pieces after clear it.
    const DelayClearScope none (0);
    core.endBlock (n);
    // Once the fade is over, the plate it left is the standby and still holds old signal, so
    // runLongPlate must clear it before the next fade. While the fade goes on, the flag stays
    // down.
    standbyUnclear = ! core.isFading();
}

void MultiReverb::stereoBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    double* dryLeft = frame.getScratch (0);
    double* dryRight = frame.getScratch (1);
    // Both inputs are copied before any output is written, so the caller may pass the same buffers
    // for input and output. The scratch buffers must hold n samples, which the piecewise callers
    // ensure.
    std::memcpy (dryLeft, inLeft, sizeof (double) * (size_t)n);
    std::memcpy (dryRight, inRight, sizeof (double) * (size_t)n);
    frame.preDelays[0].processDoubleMono (dryLeft, outLeft, n);
    frame.preDelays[1].processDoubleMono (dryRight, outRight, n);

    // The engine finds the pre-delayed signal in the output buffers and replaces it with its
    // reverberation. Engines that are not selected do not run and keep their memory as it stands.
    if (algorithm == 0)
        runLongPlate (outLeft, outRight, n, 3);
    else if (algorithm == 1)
        runEngine<false> (plate, outLeft, outRight, n);
    else
        runHall<false> (hall, outLeft, outRight, n, false);

    frame.filterAndMix (outLeft, 0, dryLeft, n);
    frame.filterAndMix (outRight, 1, dryRight, n);
}

void MultiReverb::monoToStereoBlock (const double* input, double* outLeft, double* outRight, int n)
{
    double* dryInput = frame.getScratch (0);
    std::memcpy (dryInput, input, sizeof (double) * (size_t)n);
    // Only the first pre-delay runs, and outRight is still unwritten at this point. The engine
    // must therefore take its input from the left buffer alone, hence mode 2 and the mono-input
    // templates below.
    frame.preDelays[0].processDoubleMono (dryInput, outLeft, n);

    if (algorithm == 0)
        runLongPlate (outLeft, outRight, n, 2);
    else if (algorithm == 1)
        runEngine<true> (plate, outLeft, outRight, n);
    else
        runHall<true> (hall, outLeft, outRight, n, false);

    frame.filterAndMix (outLeft, 0, dryInput, n);
    // The one dry copy serves both sides, but each side has its own filter channel.
    frame.filterAndMix (outRight, 1, dryInput, n);
}

void MultiReverb::monoBlock (const double* input, double* output, int n)
{
    double* dryInput = frame.getScratch (0);
    std::memcpy (dryInput, input, sizeof (double) * (size_t)n);
    frame.preDelays[0].processDoubleMono (dryInput, output, n);

    if (algorithm == 0)
        runLongPlate (output, nullptr, n, 1);
    else if (algorithm == 1)
        for (int i = 0; i < n; ++i)
        {
            const double x = output[i];
            const double el = plate.processEarlyLeft (x), er = plate.processEarlyRight (x);
            // The tank hears the input on its left side only, while both early sections hear it.
            // All four outputs are then summed without halving, unlike the hall, whose mono output
            // is its left side alone.
            plate.processTank (x, 0.0);
            output[i] = (er + plate.tankOutputRight() + el + plate.tankOutputLeft()) * plate.wet + x * plate.dry;
        }
    else
        runHall<true> (hall, output, nullptr, n, true);

    frame.filterAndMix (output, 0, dryInput, n);
}

// The scratch buffers hold the dry input: a block longer than they are runs in pieces.
void MultiReverb::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    forEachPiece (n, frame.getChunk(),
                  [&] (int done, int m)
                  { stereoBlock (inLeft + done, inRight + done, outLeft + done, outRight + done, m); });
}

void MultiReverb::processMonoToStereo (const double* input, double* outLeft, double* outRight, int n)
{
    // Input and outputs advance by the same offset, and the engines carry their state from one
    // piece to the next, so the pieces join up as one block.
    forEachPiece (n, frame.getChunk(),
                  [&] (int done, int m) { monoToStereoBlock (input + done, outLeft + done, outRight + done, m); });
}

void MultiReverb::processMono (const double* input, double* output, int n)
{
    forEachPiece (n, frame.getChunk(), [&] (int done, int m) { monoBlock (input + done, output + done, m); });
}

size_t MultiReverb::getMemoryBytes() const noexcept
{
    auto& self = const_cast<MultiReverb&> (*this);
    // Both plates of the pair count, since each holds its own delay memory whether or not it is
    // being heard.
    return self.crossfader.getActiveObject().getMemoryBytes() + self.crossfader.getStandbyObject().getMemoryBytes()
           + self.plate.getMemoryBytes() + self.hall.getMemoryBytes();
}

} // namespace Tavrin
