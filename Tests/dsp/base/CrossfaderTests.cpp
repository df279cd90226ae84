/*
 * Covers fading between two copies of a processor so that a parameter change does not jump. The
 * pieces come first: the fade curves, and the mailbox that passes the latest change from a setting
 * thread to the audio thread. The crossfader tests then use both: a queued change waits until a
 * block is processed, goes to the standby copy, and is blended in over the fade length, after
 * which the copies swap roles. Constant input of ones makes the output equal to the gain, so the
 * blends can be compared with a plain formula. The last tests do the same with delay objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "TestProcessors.h"
#include "dsp/base/ConcurrentObject.h"
#include "dsp/base/FadeCurves.h"
#include "dsp/base/ProcessorCrossfader.h"
#include "dsp/base/SpecializedAudioProcessorCrossfader.h"
#include "dsp/delay/DelayMixer.h"

using namespace Tavrin;
using Tavrin::test::GainModule;

namespace
{

// The two basic shapes, mirror images of each other: g2 (t) = 1 - g1 (1 - t). At t = 0.5 the first
// gives 0.5 / 5 = 0.1 and the second 4.5 / 5 = 0.9.
float g1 (float t) { return t / (9.0f - 8.0f * t); }
float g2 (float t) { return 9.0f * t / (8.0f * t + 1.0f); }

using Crossfader = SpecializedAudioProcessorCrossfader<float>;

// A crossfader around two gain modules at gain 0.2, with "Gain" queued.
std::unique_ptr<Crossfader> makeCrossfader (int fadeLength = 441, int blockSize = 128)
{
    // Both copies start with the same gain, as the crossfader relies on them being interchangeable
    // until a change arrives.
    auto fader =
        std::make_unique<Crossfader> (std::make_unique<GainModule> (0.2f), std::make_unique<GainModule> (0.2f));
    fader->addQueuedParameter (1);
    // The default of 441 samples is 10 ms at 44100 Hz. With blocks of 128 the fade covers three
    // whole blocks and ends inside the fourth.
    fader->setFadeLength (fadeLength);
    fader->setMaximumBlockSize (blockSize);
    return fader;
}

// The cast holds because makeCrossfader puts a GainModule in both places. Call these again after a
// fade instead of keeping the reference, because the two modules swap roles.
GainModule& activeOf (Crossfader& f) { return static_cast<GainModule&> (f.getActiveProcessor()); }
GainModule& standbyOf (Crossfader& f) { return static_cast<GainModule&> (f.getStandbyProcessor()); }

// Processes blocks of ones; returns the concatenated output.
std::vector<float> run (Crossfader& f, int blocks, int blockSize = 128)
{
    std::vector<float> all;
    // With an input of ones, each output sample is the gain in force at that moment.
    const std::vector<float> ones (static_cast<size_t> (blockSize), 1.0f);
    std::vector<float> out (static_cast<size_t> (blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        f.processFloatMono (ones.data(), out.data(), blockSize);
        all.insert (all.end(), out.begin(), out.end());
    }
    return all;
}

} // namespace

//==============================================================================
// Fade curves

TEST (FadeCurves, EveryCurveMatchesItsFormula)
{
    // Written out separately from the library so that the two can disagree. The two-part curves
    // must meet at their joins: curve 5 reaches 0.1 at x = 0.5 from both sides, and curve 6
    // reaches 0.5 at x = 0.1.
    const auto reference = [] (int curve, float x) -> float
    {
        switch (curve)
        {
            case 1: return g1 (x);
            case 2: return g2 (x);
            case 3: return x < 0.5f ? 0.5f * g1 (2 * x) : 0.5f * (1 + g2 (2 * x - 1));
            case 4: return x < 0.5f ? 0.5f * g2 (2 * x) : 0.5f * (1 + g1 (2 * x - 1));
            case 5: return x <= 0.5f ? 0.2f * x : 0.1f + 1.8f * (x - 0.5f);
            case 6: return x <= 0.1f ? 5 * x : (0.4f + 0.5f * x) / 0.9f;
            // Nine equal steps, each at its middle. The min keeps x = 1 on the last step, 8.5 / 9,
            // where floor alone would open a tenth one.
            case 7: return (std::min (std::floor (9 * x), 8.0f) + 0.5f) / 9.0f;
            default: return x;
        }
    };
    // Curve 8 lies one past the last defined curve and must fall back to linear, like the default
    // case above.
    for (int curve = 0; curve <= 8; ++curve)
        for (int i = 0; i <= 100; ++i)
        {
            const float x = static_cast<float> (i) / 100.0f;
            EXPECT_NEAR (fadeCurveValue (curve, x), reference (curve, x), 1e-6f) << curve << " at " << x;
        }
}

TEST (FadeCurves, EndsAndShapes)
{
    // Stops at 6 because the staircase does not reach 0 or 1; its ends are checked separately
    // below.
    for (int curve = 0; curve <= 6; ++curve)
    {
        EXPECT_NEAR (fadeCurveValue (curve, 0.0f), 0.0f, 1e-7f) << curve;
        EXPECT_NEAR (fadeCurveValue (curve, 1.0f), 1.0f, 1e-6f) << curve;
    }
    EXPECT_FLOAT_EQ (fadeCurveValue (FadeCurve::Staircase, 0.0f), 0.5f / 9.0f);
    EXPECT_FLOAT_EQ (fadeCurveValue (FadeCurve::Staircase, 1.0f), 8.5f / 9.0f);
    EXPECT_LT (fadeCurveValue (FadeCurve::SlowStart, 0.5f), 0.5f);
    EXPECT_GT (fadeCurveValue (FadeCurve::FastStart, 0.5f), 0.5f);
    EXPECT_NEAR (fadeCurveValue (FadeCurve::SCurve, 0.5f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (fadeCurveValue (FadeCurve::EarlyRise, 0.1f), 0.5f);
}

TEST (FadeCurves, TheTwoGainsSumToOneSoAnUnchangedSignalStaysUnchanged)
{
    std::vector<float> out (200), other (200);
    for (int curve = 0; curve <= 7; ++curve)
    {
        for (int i = 0; i < 200; ++i)
            out[static_cast<size_t> (i)] = other[static_cast<size_t> (i)] = std::sin (0.05f * static_cast<float> (i));
        // Position grows by 1/150 per sample over 200 samples, so the blend is complete from
        // sample 150 on. The returned position is not clamped: it ends near 1.33, which tells the
        // caller that the fade is over.
        const float end = applyFadeCurve (out.data(), other.data(), 200, curve, 1.0f / 150.0f, 0.0f);
        EXPECT_NEAR (end, 200.0f / 150.0f, 1e-4f);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR (out[static_cast<size_t> (i)], other[static_cast<size_t> (i)], 1e-6f) << curve;
    }
    // From 0 to 1 the blend follows f; past x = 1 it is held at 1.
    std::vector<float> zeros (4, 0.0f), ones (4, 1.0f);
    // The positions are 0, 0.5, 1 and 1.5, and the last must not push the blend beyond the second
    // signal.
    applyFadeCurve (zeros.data(), ones.data(), 4, FadeCurve::Linear, 0.5f, 0.0f);
    EXPECT_EQ (zeros, (std::vector<float> { 0.0f, 0.5f, 1.0f, 1.0f }));
}

//==============================================================================
// The mailbox

TEST (ConcurrentObject, HandsOverTheLatestRecordOnce)
{
    struct Record
    {
        int32_t index;
        float value;
    };
    ConcurrentObject<Record> box (Record { 3, -1.0f });
    // The initial record counts as already read: it is available through getCurrent, but there is
    // nothing to take.
    EXPECT_FALSE (box.take());
    EXPECT_EQ (box.getCurrent().value, -1.0f);
    box.publish ({ 3, 0.25f });
    // Published before the first record was taken, so it replaces it; the reader never sees 0.25.
    box.publish ({ 3, 0.75f });
    EXPECT_TRUE (box.hasUnread());
    EXPECT_TRUE (box.take());
    EXPECT_EQ (box.getCurrent().value, 0.75f);
    EXPECT_FALSE (box.take());
}

TEST (ConcurrentObject, APublicationRacingATakeIsNeverLost)
{
    struct Record
    {
        int32_t index;
        float value;
    };
    // Stays below 2^24, so every counter value converts to float exactly and the final equality is
    // meaningful.
    constexpr int count = 200000;
    ConcurrentObject<Record> box (Record { 0, 0.0f });
    std::atomic<bool> done { false };
    std::thread setter (
        [&]
        {
            for (int i = 1; i <= count; ++i)
                box.publish ({ 0, static_cast<float> (i) });
            done.store (true);
        });
    float last = 0.0f;
    bool ordered = true;
    while (! done.load())
        if (box.take())
        {
            // Records may be skipped, as the box keeps just the latest, but an older one must
            // never follow a newer one.
            ordered = ordered && box.getCurrent().value >= last;
            last = box.getCurrent().value;
        }
    setter.join();
    // Picks up a record published after the loop's last take. The result is ignored because the
    // loop may already have taken the final one.
    box.take();
    EXPECT_TRUE (ordered);
    EXPECT_EQ (box.getCurrent().value, static_cast<float> (count));
}

//==============================================================================
// Processor crossfader

TEST (ProcessorCrossfader, MirrorsTheActiveProcessor)
{
    auto f = makeCrossfader();
    EXPECT_EQ (f->getName(), String ("Gain Module"));
    EXPECT_EQ (f->getNumParameters(), 2);
    EXPECT_EQ (f->getParameter (0).name, String ("Status"));
    EXPECT_EQ (f->getParameter (1).name, String ("Gain"));
    EXPECT_EQ (f->getParameterDefaultValue (1), 0.2f);
    EXPECT_EQ (f->getMetadataValue ("Colour").toString(), String ("Red"));
    EXPECT_EQ (f->getNumInputChannels(), 2);
    EXPECT_EQ (f->getFadeBufferCapacity(), 128);

    Crossfader fresh (std::make_unique<GainModule>(), std::make_unique<GainModule>());
    EXPECT_EQ (fresh.getFadeLength(), 8820); // 200 ms at 44100
    fresh.setSampleRate (96000.0f);
    // The fade keeps its 200 ms when the rate changes: 96000 * 0.2 = 19200 samples.
    EXPECT_EQ (fresh.getFadeLength(), 19200);
    EXPECT_EQ (fresh.getActiveProcessor().getSampleRate(), 96000.0f);
    EXPECT_EQ (fresh.getStandbyProcessor().getSampleRate(), 96000.0f);
    fresh.setMaximumBlockSize (600);
    // A block size of 600 gives buffers of 1024, the next power of two, while the processors
    // themselves are told 600.
    EXPECT_EQ (fresh.getFadeBufferCapacity(), 1024);
    EXPECT_EQ (fresh.getActiveProcessor().getMaximumBlockSize(), 600);
}

TEST (ProcessorCrossfader, AQueuedChangeFadesAlongTheCurveAndEndsInTheFourthBlock)
{
    auto f = makeCrossfader (441);
    ASSERT_TRUE (f->setParameterValue (1, 0.8f));
    EXPECT_EQ (activeOf (*f).gain, 0.2f); // nothing happens before the audio thread takes it
    EXPECT_EQ (standbyOf (*f).gain, 0.2f);

    const auto out = run (*f, 3);
    EXPECT_TRUE (f->isFading());
    // Three blocks make 384 samples, short of 441, so the fade is still open; the fourth block has
    // to finish it.
    EXPECT_EQ (f->getFadePosition(), 384);
    const auto last = run (*f, 1);
    EXPECT_FALSE (f->isFading());

    // Reference: x advances by 1/441 per sample from the block's start position.
    const float step = 1.0f / 441.0f;
    std::vector<float> expected;
    for (int block = 0; block < 4; ++block)
    {
        float x = static_cast<float> (block * 128) * step;
        for (int i = 0; i < 128; ++i, x += step)
        {
            const float fx = std::min (1.0f, x);
            expected.push_back ((1.0f - fx) * 0.2f + fx * 0.8f);
        }
    }
    for (size_t i = 0; i < 384; ++i)
        EXPECT_NEAR (out[i], expected[i], 1e-6f) << i;
    for (size_t i = 0; i < 128; ++i)
        EXPECT_NEAR (last[i], expected[384 + i], 1e-6f) << i;
    // The fade needs 441 - 384 = 57 samples of this block. The remaining 71 must be at the new
    // gain, not at a blend that has stopped just short of it.
    for (size_t i = 128 - 71; i < 128; ++i)
        EXPECT_NEAR (last[i], 0.8f, 1e-6f) << i;

    // Roles swapped; both hold the new value; the new standby was reset.
    EXPECT_EQ (activeOf (*f).gain, 0.8f);
    EXPECT_EQ (standbyOf (*f).gain, 0.8f);
    // The module that has just gone out of use is reset once, so it brings no old signal into the
    // next fade.
    EXPECT_EQ (standbyOf (*f).resets, 1);
    EXPECT_EQ (run (*f, 1), std::vector<float> (128, 0.8f));
}

TEST (ProcessorCrossfader, AnEqualValueStartsNoFadeAndTwoChangesGiveTheLater)
{
    auto f = makeCrossfader (441);
    // Taken as a baseline, because building the crossfader may already have counted some changes.
    const int standbyChanges = standbyOf (*f).changes;
    f->setParameterValue (1, 0.2f);
    run (*f, 1);
    // The queued value is compared with the current one when it is taken; as they are equal, the
    // standby is left alone and no fade begins.
    EXPECT_FALSE (f->isFading());
    EXPECT_EQ (standbyOf (*f).changes, standbyChanges);

    f->setParameterValue (1, 0.4f);
    f->setParameterValue (1, 0.6f);
    run (*f, 1);
    EXPECT_TRUE (f->isFading());
    // Both values were queued before a block ran, so the later replaced the earlier and the
    // standby received a single change, to 0.6.
    EXPECT_EQ (standbyOf (*f).changes, standbyChanges + 1);
    EXPECT_EQ (standbyOf (*f).gain, 0.6f);
}

TEST (ProcessorCrossfader, AChangeDuringAFadeIsAppliedAfterIt)
{
    // 256 samples are exactly two blocks of 128, so each fade ends on a block boundary.
    auto f = makeCrossfader (256);
    f->setParameterValue (1, 0.5f);
    run (*f, 1); // fade to 0.5 under way
    // Waits in the queue while the first fade runs. Applying it to the standby now would make the
    // gain jump in the middle of the blend.
    f->setParameterValue (1, 0.9f);
    run (*f, 1); // first fade ends here, untouched by the second change
    EXPECT_FALSE (f->isFading());
    EXPECT_EQ (activeOf (*f).gain, 0.5f);

    const auto second = run (*f, 1);
    EXPECT_TRUE (f->isFading());
    EXPECT_NEAR (second[0], 0.5f, 1e-6f); // starts from the new active
    run (*f, 1);
    EXPECT_FALSE (f->isFading());
    EXPECT_EQ (activeOf (*f).gain, 0.9f);
    EXPECT_EQ (run (*f, 1), std::vector<float> (128, 0.9f));
}

TEST (ProcessorCrossfader, InPlaceFadesGiveTheStandbyTheDryInput)
{
    auto f = makeCrossfader (256);
    f->setParameterValue (1, 1.0f);
    std::vector<float> buffer (128, 1.0f);
    // Input and output share a buffer, so the active module's result may overwrite the input
    // before the standby reads it. The standby would then see 0.2 instead of 1, and at gain 1.0
    // the blend would stay flat at 0.2.
    f->processFloatMono (buffer.data(), buffer.data(), 128);
    const float step = 1.0f / 256.0f;
    float x = 0.0f;
    for (size_t i = 0; i < 128; ++i, x += step)
        EXPECT_NEAR (buffer[i], (1.0f - x) * 0.2f + x * 1.0f, 1e-6f) << i;
}

TEST (ProcessorCrossfader, StereoBlocksFadeBothChannelsAndLongCallsArePieced)
{
    auto f = makeCrossfader (300, 64); // fade buffers of 64, calls of 200
    f->setParameterValue (1, 0.4f);
    std::vector<float> inL (200, 1.0f), inR (200, 1.0f), outL (200), outR (200);
    // A call of 200 does not fit fade buffers of 64, so it is split into 64, 64, 64 and 8. The
    // fade position must carry on across the splits, or the ramp would break at sample 64.
    f->processFloatStereo (inL.data(), inR.data(), outL.data(), outR.data(), 200);
    const float step = 1.0f / 300.0f;
    float x = 0.0f;
    for (size_t i = 0; i < 200; ++i, x += step)
    {
        const float left = (1.0f - x) * 0.2f + x * 0.4f;
        EXPECT_NEAR (outL[i], left, 1e-5f) << i;
        // The right channel is expected at twice the left, so swapped channels or one copied over
        // the other would fail here.
        EXPECT_NEAR (outR[i], 2.0f * left, 1e-5f) << i;
    }
}

TEST (ProcessorCrossfader, UnqueuedParametersAndTheQueueSwitchGoStraightToBoth)
{
    auto f = makeCrossfader();
    // Parameter 0 was not queued, so the change reaches both modules inside this call, without a
    // block being processed.
    f->setParameterValue (0, 0.0f);
    EXPECT_EQ (activeOf (*f).getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (standbyOf (*f).getProcessingMode(), ProcessingMode::Bypass);
    f->setParameterValue (0, 1.0f);

    // With the queue off, even the queued gain parameter is set directly on both modules, and the
    // next block finds nothing to fade to.
    f->setQueueEnabled (false);
    f->setParameterValue (1, 0.7f);
    EXPECT_EQ (activeOf (*f).gain, 0.7f);
    EXPECT_EQ (standbyOf (*f).gain, 0.7f);
    run (*f, 1);
    EXPECT_FALSE (f->isFading());
}

TEST (ProcessorCrossfader, ForwardsModesStatesConfigurationsAndTempo)
{
    // Settings other than queued parameters must reach both modules, or the sound would change
    // when a fade swaps them. The checks look at the active or the standby module in turn.
    auto f = makeCrossfader();
    f->setProcessingMode (ProcessingMode::Mute);
    EXPECT_EQ (standbyOf (*f).getProcessingMode(), ProcessingMode::Mute);
    f->setProcessingMode (ProcessingMode::Active);
    f->setProcessingState (ProcessingMode::Bypass, false);
    EXPECT_EQ (activeOf (*f).getProcessingState(), ProcessingMode::Bypass);
    EXPECT_EQ (standbyOf (*f).getDispatchedMode(), ProcessingMode::Bypass);
    f->setProcessingState (ProcessingMode::Active, false);
    f->setChannelConfiguration (ChannelConfiguration::Stereo);
    EXPECT_EQ (activeOf (*f).getChannelConfiguration(), ChannelConfiguration::Stereo);
    EXPECT_EQ (standbyOf (*f).getChannelsDispatch(), AudioProcessor::ChannelsDispatch::AsStereo);
    f->setTempo (90.0f);
    EXPECT_EQ (standbyOf (*f).getTempo(), 90.0f);
    EXPECT_TRUE (f->supportsChannelConfiguration (ChannelConfiguration::Stereo));

    EXPECT_TRUE (f->setMetadataValue ("Colour", Variant ("Blue")).wasOk());
    EXPECT_EQ (standbyOf (*f).getMetadataValue ("Colour").toString(), String ("Blue"));
    f->setParameterDefaultValue (1, 0.3f);
    EXPECT_EQ (activeOf (*f).getParameterDefaultValue (1), 0.3f);
}

TEST (ProcessorCrossfader, ResetRestartsARunningFadeAndCopiesStateWhenAsked)
{
    auto f = makeCrossfader (441);
    f->setCopyStateOnFade (true);
    f->setParameterValue (1, 0.6f);
    run (*f, 2);
    // The state is copied once, when the fade begins, and not again for the second block.
    EXPECT_EQ (standbyOf (*f).stateCopies, 1);
    EXPECT_EQ (f->getFadePosition(), 256);
    f->requestReset();
    // A reset during a fade goes back to its start instead of dropping it, so the new value still
    // arrives. The full 441 samples are due again, hence the four blocks below.
    EXPECT_EQ (f->getFadePosition(), 0);
    EXPECT_TRUE (f->isFading());
    EXPECT_EQ (activeOf (*f).resets, 1);
    run (*f, 4);
    EXPECT_FALSE (f->isFading());
}

TEST (ProcessorCrossfader, ChangesFromAnotherThreadEndOnTheLastValue)
{
    auto f = makeCrossfader (64, 32);
    std::atomic<bool> done { false };
    std::thread setter (
        [&]
        {
            // The last step is 2000 / 2000 = 1.0 exactly, so the final gain can be compared with
            // ==. Many values in between are expected to be replaced before they are taken.
            for (int i = 1; i <= 2000; ++i)
            {
                f->setParameterValue (1, static_cast<float> (i) / 2000.0f);
                if (i % 50 == 0)
                    std::this_thread::yield();
            }
            done.store (true);
        });
    const std::vector<float> ones (32, 1.0f);
    std::vector<float> out (32);
    while (! done.load())
        f->processFloatMono (ones.data(), out.data(), 32);
    setter.join();
    // With the setter gone, a fade still under way needs at most two blocks of 32 and the last
    // queued value two more, so ten are ample.
    for (int i = 0; i < 10; ++i)
        f->processFloatMono (ones.data(), out.data(), 32);
    EXPECT_FALSE (f->isFading());
    EXPECT_EQ (activeOf (*f).gain, 1.0f);
    EXPECT_EQ (out, std::vector<float> (32, 1.0f));
}

TEST (ProcessorCrossfader, DoubleCallsAndModesThroughTheCrossfader)
{
    auto f = makeCrossfader (441, 64);
    const std::vector<double> in (64, 1.0);
    std::vector<double> out (64);
    f->processDoubleMono (in.data(), out.data(), 64);
    // The tolerance allows for 0.2f, which is not the same number as the double 0.2.
    EXPECT_NEAR (out[10], 0.2, 1e-7);
    f->setProcessingMode (ProcessingMode::Bypass);
    // 5 ms at 44100 Hz are 220.5 samples, so four blocks of 64 (256 samples) get past the blend
    // before the exact comparison.
    for (int block = 0; block < 4; ++block) // the switch's 5 ms blend first
        f->processDoubleMono (in.data(), out.data(), 64);
    f->processDoubleMono (in.data(), out.data(), 64);
    EXPECT_EQ (out, in);
}

//==============================================================================
// Crossfader of sample-by-sample objects

TEST (DelayCrossfader, ADelayChangeFadesToTheNewDelay)
{
    using DelayFader = ProcessorCrossfader<DelayMixer<float>, float>;
    // 10 ms at 44100 Hz is a delay of 441 samples, which happens to equal the fade length passed
    // last.
    DelayFader f (std::make_unique<DelayMixer<float>> (44100.0f, 10.0f),
                  std::make_unique<DelayMixer<float>> (44100.0f, 10.0f), 441);
    f.getActiveObject().reserve (882);
    f.getStandbyObject().reserve (882);
    f.addQueuedParameter (DelayMixer<float>::DelayTime);
    f.addQueuedParameter (DelayMixer<float>::DelaySamples);
    f.setParameter (DelayMixer<float>::Mix, 1.0f); // not queued: both at once
    EXPECT_EQ (f.getStandbyObject().getParameter (DelayMixer<float>::Mix), 1.0f);

    f.setParameter (DelayMixer<float>::DelayTime, 5.0f);
    EXPECT_EQ (f.getParameter (DelayMixer<float>::DelaySamples), 441.0f); // still the old delay

    std::vector<float> silence (128, 0.0f), out (128);
    f.process (silence.data(), out.data(), 128);
    EXPECT_TRUE (f.isFading());
    // With the block above this makes 512 samples, enough to complete the fade of 441. Feeding
    // silence also leaves nothing in the delays to disturb the impulse check below.
    for (int b = 0; b < 3; ++b)
        f.process (silence.data(), out.data(), 128);
    EXPECT_FALSE (f.isFading());
    // 5 ms are 220.5 samples, rounded up to 221.
    EXPECT_EQ (f.getParameter (DelayMixer<float>::DelaySamples), 221.0f);

    // An impulse now comes back 221 samples later, whole.
    std::vector<float> in (512, 0.0f), y (512);
    in[0] = 1.0f;
    f.process (in.data(), y.data(), 512);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ (y[static_cast<size_t> (i)], i == 221 ? 1.0f : 0.0f) << i;
}

TEST (DelayCrossfader, TheBlendDuringTheFadeFollowsTheCurve)
{
    using DelayFader = ProcessorCrossfader<DelayMixer<float>, float>;
    // 1 ms is 44.1 samples, rounded up to the 45 used in the expected values below. The fade
    // length of 100 equals the block length, so one call completes it.
    DelayFader f (std::make_unique<DelayMixer<float>> (44100.0f, 1.0f),
                  std::make_unique<DelayMixer<float>> (44100.0f, 1.0f), 100);
    f.addQueuedParameter (DelayMixer<float>::Mix);
    f.setParameter (DelayMixer<float>::Mix, 0.0f); // queued: fades from delayed to dry
    f.setFadeCurve (FadeCurve::FastStart);
    std::vector<float> ones (100, 1.0f), out (100);
    f.process (ones.data(), out.data(), 100);
    // The old mixer outputs silence until its 45-sample delay has passed, the new one the input.
    float x = 0.0f;
    for (int i = 0; i < 100; ++i, x += 0.01f)
    {
        const float fx = fadeCurveValue (FadeCurve::FastStart, std::min (1.0f, x));
        const float old = i < 45 ? 0.0f : 1.0f;
        // Up to sample 44 the old mixer is silent, so the output is the curve itself. From 45 on
        // both signals are 1 and the sum must stay at 1 whatever the curve, which checks that the
        // two gains add up.
        EXPECT_NEAR (out[static_cast<size_t> (i)], (1.0f - fx) * old + fx * 1.0f, 1e-5f) << i;
    }
    EXPECT_FALSE (f.isFading());
    EXPECT_EQ (f.getParameter (DelayMixer<float>::Mix), 0.0f);
}
