/*
 * Checks a base audio processor through two kinds of subclass: one that logs the hooks it
 * receives, and ones whose output shows which path ran. A delay is handy for this, since a late
 * impulse means the effect ran, an impulse in place means the input was copied, and zeros mean
 * silence. The early tests cover settings and their validation. The middle ones feed consecutive
 * blocks, because tails count samples from call to call and hand over to a pending mode. The last
 * ones change modes from a second thread while blocks are processed, then compare the stored mode
 * with the dispatched one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "TestProcessors.h"
#include "dsp/base/AudioProcessor.h"

using namespace Tavrin;
using Tavrin::test::DelayProcessor;

namespace
{

// Records the protocol hooks.
class HookProcessor : public AudioProcessor
{
public:
    // Two inputs and two outputs by default; the channel support test passes other counts to see
    // which configurations they permit.
    HookProcessor (int inputs = 2, int outputs = 2) : AudioProcessor (inputs, outputs) {}

    // Each validator refuses a single value, 12345 Hz here and 999 samples below, so a test can
    // trigger a refusal at will. Comparing floats with == works because 12345 is exactly
    // representable.
    Result validateSampleRate (float rate) override { return rate == 12345.0f ? Result::fail ("no") : Result::ok(); }
    Result validateBlockSize (int size) override { return size == 999 ? Result::fail ("no") : Result::ok(); }
    void sampleRateChanged (float newRate) override { rates.push_back (newRate); }
    // Stores the old rate alone, since the one-argument overload already logs the new one. One
    // accepted change therefore adds one entry to each of the two lists.
    void sampleRateChanged (float oldRate, float newRate) override { ratePairs.push_back (oldRate); }
    void blockSizeChanged (int newSize) override { sizes.push_back (newSize); }
    // The two latencies differ so that a test can tell from the number which one getLatency
    // picked.
    float getProcessingLatency() const override { return 7.0f; }
    float getBypassLatency() const override { return 3.0f; }
    void tempoChanged (float bpm) override { tempos.push_back (bpm); }
    void processDispatchChanged (int configuration) override { dispatches.push_back (configuration); }

    std::vector<float> rates, ratePairs, tempos;
    std::vector<int> sizes, dispatches;
};

// Returns n zeros with one sample of the given height. The index is unchecked, so `at` must lie in
// 0 to n - 1.
std::vector<double> impulse (int n, int at = 0, double height = 1.0)
{
    std::vector<double> x (static_cast<size_t> (n), 0.0);
    x[static_cast<size_t> (at)] = height;
    return x;
}

} // namespace

TEST (AudioProcessor, StartsActiveMonoAt44100WithA250msTail)
{
    HookProcessor p;
    EXPECT_EQ (p.getSampleRate(), 44100.0f);
    EXPECT_EQ (p.getMaximumBlockSize(), 0);
    EXPECT_EQ (p.getProcessingState(), ProcessingMode::Active);
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::Active);
    EXPECT_EQ (p.getPendingMode(), ProcessingMode::Active);
    EXPECT_EQ (p.getChannelConfiguration(), ChannelConfiguration::Mono);
    EXPECT_EQ (p.getTempo(), 120.0f);
    // 250 ms at 44100 Hz: 44100 * 0.25 = 11025 samples.
    EXPECT_EQ (p.getTailLength(), 11025);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::Active);
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::AsMono);
}

// The tail is held as a duration, so its sample count has to follow the rate. With 250 ms, 48000
// Hz gives 12000 samples and 96000 Hz gives 24000.
TEST (AudioProcessor, TailKeepsItsDurationAcrossRateChanges)
{
    HookProcessor p;
    const struct
    {
        float rate;
        int samples;
    } steps[] = { { 48000.0f, 12000 }, { 96000.0f, 24000 }, { 44100.0f, 11025 }, { 44100.0f, 11025 } };
    for (const auto& s : steps)
    {
        p.setSampleRate (s.rate);
        EXPECT_EQ (p.getTailLength(), s.samples) << s.rate;
        EXPECT_EQ (p.getTailLengthRate(), s.rate);
    }
    // The repeated 44100 ran no hook.
    EXPECT_EQ (p.rates, (std::vector<float> { 48000.0f, 96000.0f, 44100.0f }));
    // These are the rates being left, so the list is the one above shifted by one place, starting
    // from the initial 44100.
    EXPECT_EQ (p.ratePairs, (std::vector<float> { 44100.0f, 48000.0f, 96000.0f }));

    p.setTailLengthMs (150.0);
    EXPECT_EQ (p.getTailLength(), 6615); // ceil (44100 * 150 / 1000)
    // On paper 44100 * (10 / 3) / 1000 is exactly 147. The conversion has to tolerate a
    // floating-point result a hair above that, or rounding up would give 148.
    p.setTailLengthMs (10.0 / 3.0);
    EXPECT_EQ (p.getTailLength(), 147); // ceil (147.0000...)
    // A tail given in samples is rescaled as well: 100 samples at 44100 Hz become 100 * 48000 /
    // 44100 = 108.84 at the new rate, rounded up.
    p.setTailLength (100);
    p.setSampleRate (48000.0f);
    EXPECT_EQ (p.getTailLength(), 109); // ceil (108.84)
}

TEST (AudioProcessor, RefusedRateAndBlockSizeAreNotTaken)
{
    HookProcessor p;
    p.setSampleRate (12345.0f);
    EXPECT_EQ (p.getSampleRate(), 44100.0f);
    EXPECT_TRUE (p.rates.empty());
    // The tail is converted for the offered rate before the refusal takes effect, so it now holds
    // 3087 samples (3086.25 rounded up) although the rate is still 44100.
    EXPECT_EQ (p.getTailLength(), millisecondsToSamples (12345.0, 250.0)); // already re-expressed

    p.setMaximumBlockSize (512);
    // The repeated 512 is no change and runs no hook, and 999 is refused, so a single entry is
    // logged.
    p.setMaximumBlockSize (512);
    p.setMaximumBlockSize (999);
    EXPECT_EQ (p.getMaximumBlockSize(), 512);
    EXPECT_EQ (p.sizes, (std::vector<int> { 512 }));
}

TEST (AudioProcessor, MillisecondsToSamplesGuardsBadLengths)
{
    EXPECT_EQ (millisecondsToSamples (44100.0, 250.0), 11025);
    // 0.01 ms is 0.441 samples; any started sample counts as a whole one, so a short positive
    // length does not vanish.
    EXPECT_EQ (millisecondsToSamples (44100.0, 0.01), 1);
    // Negative and NaN lengths both become 0 instead of reaching the integer conversion, where a
    // NaN would be undefined behaviour.
    EXPECT_EQ (millisecondsToSamples (44100.0, -5.0), 0);
    EXPECT_EQ (millisecondsToSamples (44100.0, std::nan ("")), 0);
    // 1e12 ms would be about 4.4e13 samples, so the result saturates at the largest 32-bit int.
    EXPECT_EQ (millisecondsToSamples (44100.0, 1e12), 2147483647);
}

TEST (AudioProcessor, ChannelConfigurationSupportFollowsChannelCounts)
{
    // The columns are configurations 0 to 5. Configuration 0 needs one input and one output, 1 and
    // 2 need a second output, 3 and 4 need two of both, and 5 is unsupported for these channel
    // counts. With no input or no output, nothing is supported.
    const struct
    {
        int in, out;
        bool expected[6];
    } cases[] = {
        { 1, 1, { true, false, false, false, false, false } },  { 1, 2, { true, true, true, false, false, false } },
        { 2, 2, { true, true, true, true, true, false } },      { 2, 0, { false, false, false, false, false, false } },
        { 0, 2, { false, false, false, false, false, false } },
    };
    for (const auto& c : cases)
    {
        HookProcessor p (c.in, c.out);
        for (int configuration = 0; configuration < 6; ++configuration)
            EXPECT_EQ (p.supportsChannelConfiguration (configuration), c.expected[configuration])
                << c.in << "x" << c.out << " configuration " << configuration;
    }
}

// Bypass can come from the processing mode or from the processing state, and either one is enough
// to select the bypass latency.
TEST (AudioProcessor, LatencyOfABypassedProcessorIsTheBypassLatency)
{
    HookProcessor p;
    EXPECT_EQ (p.getLatency(), 7.0f);
    p.setProcessingMode (ProcessingMode::Bypass);
    EXPECT_EQ (p.getLatency(), 3.0f);
    p.setProcessingMode (ProcessingMode::Active);
    // The mode is Active again at this point, so the state alone must produce the 3.0.
    p.setProcessingState (ProcessingMode::Bypass, false);
    EXPECT_EQ (p.getLatency(), 3.0f);
}

TEST (AudioProcessor, TempoChangesOnlyWhenDifferent)
{
    HookProcessor p;
    // 120 is the starting tempo, so this call and the second 90 are no change; the hook fires
    // once.
    p.setTempo (120.0f);
    p.setTempo (90.0f);
    p.setTempo (90.0f);
    EXPECT_EQ (p.tempos, (std::vector<float> { 90.0f }));
}

//==============================================================================
// Processing modes on impulses

TEST (ProcessingModes, ActiveBypassAndMuteOnAnImpulse)
{
    // With a delay of 5, the impulse at index 2 comes out at index 7 when the effect runs, and
    // stays at 2 when the input is merely copied.
    DelayProcessor<double> p (5);
    const auto x = impulse (16, 2, 0.75);
    // Prefilled with 9 so that a sample the processor failed to write would show up in the
    // comparison.
    std::vector<double> y (16, 9.0);

    p.processDoubleMono (x.data(), y.data(), 16);
    EXPECT_EQ (y, impulse (16, 7, 0.75));

    p.setProcessingMode (ProcessingMode::Bypass);
    p.processDoubleMono (x.data(), y.data(), 16);
    EXPECT_EQ (y, x);

    p.setProcessingMode (ProcessingMode::Mute);
    p.processDoubleMono (x.data(), y.data(), 16);
    EXPECT_EQ (y, std::vector<double> (16, 0.0));
}

TEST (ProcessingModes, MutedTailRunsTheEffectSilentlyThenTakesThePendingMode)
{
    DelayProcessor<double> p (5);
    // The tail length and the pending mode are set before the tail mode starts, so they already
    // apply when the first block is counted.
    p.setTailLength (20);
    p.setPendingMode (ProcessingMode::Active);
    p.setProcessingMode (ProcessingMode::MutedTail);
    // Entering a tail mode starts the count at zero.
    EXPECT_EQ (p.getTailPosition(), 0);

    // The impulse goes into the delay while muted ...
    const auto x = impulse (16, 0);
    std::vector<double> y (16, 9.0);
    p.processDoubleMono (x.data(), y.data(), 16);
    EXPECT_EQ (y, std::vector<double> (16, 0.0));
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::MutedTail);
    // 16 of the 20 tail samples have passed, so the mode does not change yet.
    EXPECT_EQ (p.getTailPosition(), 16);

    // ... the second call completes the tail (32 >= 20) and is still muted ...
    const std::vector<double> zeros (16, 0.0);
    p.processDoubleMono (zeros.data(), y.data(), 16);
    EXPECT_EQ (y, zeros);
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::Active);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::Active);

    // ... and the effect kept its state: nothing rings now (the echo fell at sample 5).
    p.processDoubleMono (zeros.data(), y.data(), 16);
    EXPECT_EQ (y, zeros);
}

TEST (ProcessingModes, TailSpilloverLetsTheEchoRingOverTheDrySignal)
{
    // With a delay of 10 and 4 samples already processed, the echo falls at index 10 - 4 = 6 of
    // the next block.
    DelayProcessor<double> p (10);
    p.setTailLength (100);
    p.setPendingMode (ProcessingMode::Bypass);

    // An impulse while active, then spill-over before its echo (due at sample 10) is out.
    std::vector<double> x = impulse (4, 0);
    std::vector<double> y (4);
    p.processDoubleMono (x.data(), y.data(), 4);
    p.setProcessingMode (ProcessingMode::TailSpillover);

    // The new input is heard dry and the old echo lands on top of it, at overall sample 10.
    std::vector<double> in (64);
    for (int i = 0; i < 64; ++i)
        in[static_cast<size_t> (i)] = 0.001 * (i + 1);
    std::vector<double> out (64);
    p.processDoubleMono (in.data(), out.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_DOUBLE_EQ (out[static_cast<size_t> (i)], in[static_cast<size_t> (i)] + (i == 6 ? 1.0 : 0.0)) << i;
    // 64 samples of the tail's 100 are done, so the spill-over goes on into another call.
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::TailSpillover);

    // Second call reaches 128 >= 100: it still spills its whole length, then bypass.
    p.processDoubleMono (in.data(), out.data(), 64);
    // The output equals the dry ramp because the effect is fed silence during spill-over. Had it
    // been fed the first ramp block, those samples would be coming out of the delay here, 10
    // samples late.
    EXPECT_EQ (out, in);
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::Bypass);
}

TEST (ProcessingModes, TailSpilloverRunsTheKernelInPiecesOf32)
{
    // The expected lists hold the block lengths the mono kernel receives, in order. 70 samples,
    // for example, arrive as 32, 32 and a rest of 6.
    const struct
    {
        int count;
        std::vector<int> calls;
    } cases[] = { { 40, { 32, 8 } }, { 16, { 16 } }, { 64, { 32, 32 } }, { 70, { 32, 32, 6 } } };
    for (const auto& c : cases)
    {
        // A fresh processor per case starts with an empty call log and the default tail of 11025
        // samples, far longer than these blocks, so no tail ends midway.
        DelayProcessor<double> p (1);
        p.setProcessingMode (ProcessingMode::TailSpillover);
        std::vector<double> in (static_cast<size_t> (c.count), 0.5), out (static_cast<size_t> (c.count));
        p.processDoubleMono (in.data(), out.data(), c.count);
        EXPECT_EQ (p.monoCalls, c.calls) << c.count;
        EXPECT_EQ (out, in); // the kernel only ever saw silence
    }
}

TEST (ProcessingModes, PendingModeEqualToTheTailModeKeepsCounting)
{
    // The first block of 16 already exceeds the tail of 10. As the pending mode is the tail mode
    // itself, there is nothing to hand over to, and the position runs on to 32 instead of starting
    // again.
    DelayProcessor<double> p (1);
    p.setTailLength (10);
    p.setPendingMode (ProcessingMode::MutedTail);
    p.setProcessingMode (ProcessingMode::MutedTail);
    std::vector<double> buffer (16, 1.0);
    // Input and output are the same buffer, so this also covers in-place calls.
    p.processDoubleMono (buffer.data(), buffer.data(), 16);
    p.processDoubleMono (buffer.data(), buffer.data(), 16);
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::MutedTail);
    EXPECT_EQ (p.getTailPosition(), 32);
}

// Mode and state are stored separately, and the dispatched mode is derived from both. The test
// follows the three as a tail is left to finish and then as one is cut short.
TEST (ProcessingModes, AnUnforcedStateChangeLetsARunningTailFinish)
{
    DelayProcessor<double> p (1);
    p.setTailLength (100);
    p.setPendingMode (ProcessingMode::Active);
    p.setProcessingMode (ProcessingMode::TailSpillover);
    // With false as the second argument the new state is stored at once, but the dispatch stays on
    // the tail until the tail has run out.
    p.setProcessingState (ProcessingMode::Bypass, false);
    EXPECT_EQ (p.getProcessingState(), ProcessingMode::Bypass);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::TailSpillover);

    std::vector<double> in (64, 0.25), out (64);
    p.processDoubleMono (in.data(), out.data(), 64);
    // The two blocks add up to 128 samples, past the tail of 100, so the tail ends in this one.
    p.processDoubleMono (in.data(), out.data(), 64);
    // The tail ended: the mode is the pending one, and the dispatch follows the state.
    EXPECT_EQ (p.getProcessingMode(), ProcessingMode::Active);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::Bypass);
    // The state is Bypass, so multichannel calls now copy their channels even though the mode
    // itself is Active.
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::CopyChannels);

    // Forced, a state change cuts the tail.
    p.setProcessingState (ProcessingMode::Active, false);
    // The previous tail has ended, so a new one has to be started for the forced change to
    // interrupt.
    p.setProcessingMode (ProcessingMode::TailSpillover);
    p.setProcessingState (ProcessingMode::Mute, true);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::Mute);
}

TEST (ProcessingModes, SwitchingModesMidStreamKeepsEveryBlockWhole)
{
    DelayProcessor<double> p (3);
    const std::vector<double> in = { 1, 2, 3, 4, 5, 6, 7, 8 };
    std::vector<double> out (8);

    p.processDoubleMono (in.data(), out.data(), 8);
    // The empty delay gives three zeros first and keeps 6, 7 and 8 inside for the next block it
    // processes.
    EXPECT_EQ (out, (std::vector<double> { 0, 0, 0, 1, 2, 3, 4, 5 }));
    p.setProcessingMode (ProcessingMode::Bypass);
    p.processDoubleMono (in.data(), out.data(), 8);
    EXPECT_EQ (out, in);
    // Back to active: the delay resumes with what it held (6, 7, 8).
    p.setProcessingMode (ProcessingMode::Active);
    p.processDoubleMono (in.data(), out.data(), 8);
    EXPECT_EQ (out, (std::vector<double> { 6, 7, 8, 1, 2, 3, 4, 5 }));
}

//==============================================================================
// Multichannel entries and configurations

TEST (ChannelConfigurations, MultichannelEntriesFollowTheConfiguration)
{
    // Mono input 0.5 on channel 0 and 0.25 on channel 1; a delay of 1 sample.
    const struct
    {
        // Each case gives the two outputs expected after three samples. The buffers start at 9, so
        // a 9 means the channel was left alone, while zeros mean it was cleared. Mono leaves the
        // right channel alone, both mono-to-stereo forms put delayed channel 0 on both sides, and
        // 7, which matches none of the named configurations, clears both.
        int configuration;
        std::vector<double> left, right;
    } cases[] = {
        { ChannelConfiguration::Mono, { 0, 0.5, 0.5 }, { 9, 9, 9 } },
        { ChannelConfiguration::MonoToStereoAlt, { 0, 0.5, 0.5 }, { 0, 0.5, 0.5 } },
        { ChannelConfiguration::MonoToStereo, { 0, 0.5, 0.5 }, { 0, 0.5, 0.5 } },
        { ChannelConfiguration::Stereo, { 0, 0.5, 0.5 }, { 0, 0.25, 0.25 } },
        { ChannelConfiguration::StereoAlt, { 9, 9, 9 }, { 9, 9, 9 } }, // the base stereo-alt kernel does nothing
        { 7, { 0, 0, 0 }, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        // A new processor per case starts with an empty delay, which is why the first processed
        // sample is 0 in the cases where the kernel runs.
        DelayProcessor<double> p (1);
        p.setChannelConfiguration (c.configuration);
        const std::vector<double> inLeft (3, 0.5), inRight (3, 0.25);
        std::vector<double> outLeft (3, 9.0), outRight (3, 9.0);
        const double* inputs[] = { inLeft.data(), inRight.data() };
        double* outputs[] = { outLeft.data(), outRight.data() };
        // The arguments after the pointer arrays are the input count, the output count and the
        // number of samples.
        p.processDoubleChannels (inputs, outputs, 2, 2, 3);
        EXPECT_EQ (outLeft, c.left) << c.configuration;
        EXPECT_EQ (outRight, c.right) << c.configuration;
    }
}

TEST (ChannelConfigurations, BypassCopiesTheChannelsBothHave)
{
    const std::vector<double> a (4, 1.0), b (4, 2.0), c (4, 3.0), d (4, 4.0);
    const double* inputs[] = { a.data(), b.data(), c.data(), d.data() };

    DelayProcessor<double> p (1, 4, 4);
    p.setChannelConfiguration (ChannelConfiguration::Stereo);
    p.setProcessingMode (ProcessingMode::Bypass);

    std::vector<std::vector<double>> out (4, std::vector<double> (4, 9.0));
    double* outputs[] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
    // Two inputs meet four outputs: the first two channels are copied, and outputs 2 and 3 have no
    // matching input and keep their 9s.
    p.processDoubleChannels (inputs, outputs, 2, 4, 4);
    EXPECT_EQ (out[0], a);
    EXPECT_EQ (out[1], b);
    EXPECT_EQ (out[2], std::vector<double> (4, 9.0));
    EXPECT_EQ (out[3], std::vector<double> (4, 9.0));

    // The same with the counts reversed: four inputs, but just two outputs to write.
    p.processDoubleChannels (inputs, outputs, 4, 2, 4);
    EXPECT_EQ (out[1], b);

    p.setProcessingMode (ProcessingMode::Mute);
    p.processDoubleChannels (inputs, outputs, 4, 4, 4);
    // Muting differs from bypass here: it clears all four outputs, including channels 2 and 3,
    // which the bypassed calls left at 9.
    for (const auto& channel : out)
        EXPECT_EQ (channel, std::vector<double> (4, 0.0));
}

TEST (ChannelConfigurations, TailStateWithBypassModeKeepsCopying)
{
    // The state decides the dispatched mode, here a tail, yet multichannel calls go on copying
    // because the mode underneath is still Bypass.
    DelayProcessor<double> p (1);
    p.setProcessingMode (ProcessingMode::Bypass);
    p.setProcessingState (ProcessingMode::MutedTail, false);
    EXPECT_EQ (p.getDispatchedMode(), ProcessingMode::MutedTail);
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::CopyChannels);
}

TEST (ChannelConfigurations, MonoEntriesUseTheChosenChannels)
{
    DelayProcessor<double> p (1, 2, 2);
    // Going to Bypass and back must lead to the mono dispatch again, where the channel indices set
    // next take effect.
    p.setProcessingMode (ProcessingMode::Bypass);
    p.setProcessingMode (ProcessingMode::Active);
    p.setInputChannelIndex (1);
    p.setOutputChannelIndex (1);
    const std::vector<double> a (2, 1.0), b (2, 2.0);
    std::vector<double> l (2, 9.0), r (2, 9.0);
    const double* inputs[] = { a.data(), b.data() };
    double* outputs[] = { l.data(), r.data() };
    p.processDoubleChannels (inputs, outputs, 2, 2, 2);
    // Input 1 carries 2.0 and goes to output 1 one sample late, giving 0 then 2. Output 0 is not
    // the chosen channel and keeps its 9s.
    EXPECT_EQ (l, std::vector<double> (2, 9.0));
    EXPECT_EQ (r, (std::vector<double> { 0.0, 2.0 }));

    // A channel index the call does not have gives silence instead of a stray read.
    p.setInputChannelIndex (5);
    p.processDoubleChannels (inputs, outputs, 2, 2, 2);
    // The left output was not the chosen one, yet it is cleared too: the silence is not limited to
    // the selected channel.
    EXPECT_EQ (l, std::vector<double> (2, 0.0));
}

// The hook reports configuration changes, including one made during bypass, but not mode changes:
// the log holds 3 and 2 although the mode changed twice as well.
TEST (ChannelConfigurations, AConfigurationChangeIsAnnounced)
{
    HookProcessor p;
    p.setChannelConfiguration (ChannelConfiguration::Stereo);
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::AsStereo);
    p.setProcessingMode (ProcessingMode::Bypass);
    p.setChannelConfiguration (ChannelConfiguration::MonoToStereo);
    // During bypass the new configuration is stored while calls go on copying; it decides the
    // dispatch once the mode returns to Active.
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::CopyChannels);
    p.setProcessingMode (ProcessingMode::Active);
    EXPECT_EQ (p.getChannelsDispatch(), AudioProcessor::ChannelsDispatch::AsMonoToStereo);
    EXPECT_EQ (p.dispatches, (std::vector<int> { 3, 2 }));
}

//==============================================================================
// Concurrency of the dispatch

namespace
{

// Active writes 1, bypass copies the input (2), mute writes 0.
class ConstantProcessor : public AudioProcessor
{
public:
    ConstantProcessor() : AudioProcessor (1, 1) {}
    using AudioProcessor::processMono;
    // Ignores its input, so a 1 in the output can come from this kernel alone. The using
    // declaration above keeps the base's other processMono overloads visible, which this override
    // would otherwise hide.
    void processMono (const float*, float* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = 1.0f;
    }
};

} // namespace

TEST (DispatchConcurrency, ModeChangesDuringProcessingAlwaysRunAWholeKernel)
{
    ConstantProcessor p;
    std::atomic<bool> stop { false };
    // Plays the part of a control thread, cycling through the three modes while the main thread
    // processes blocks.
    std::thread changer (
        [&]
        {
            const int modes[] = { ProcessingMode::Active, ProcessingMode::Bypass, ProcessingMode::Mute };
            for (int i = 0; i < 200000 && ! stop.load(); ++i)
                p.setProcessingMode (modes[i % 3]);
            stop.store (true);
        });

    const std::vector<float> in (64, 2.0f);
    std::vector<float> out (64);
    int mixedBlocks = 0;
    while (! stop.load())
    {
        p.processFloatMono (in.data(), out.data(), 64);
        // A whole block holds one value throughout: 1 from the kernel, 2 from the copy or 0 from
        // muting. A different value, or two values in one block, would mean that the mode changed
        // partway through or that samples went unwritten.
        const float first = out[0];
        if (first != 0.0f && first != 1.0f && first != 2.0f)
            ++mixedBlocks;
        for (float v : out)
            if (v != first)
                ++mixedBlocks;
    }
    // The other thread must be finished before the final comparison, or a mode change could fall
    // between the two getters.
    changer.join();
    EXPECT_EQ (mixedBlocks, 0);
    EXPECT_EQ (p.getDispatchedMode(), p.getEffectiveMode());
}

TEST (DispatchConcurrency, ATailEndingOnTheAudioThreadNeverLeavesAStaleDispatch)
{
    // The audio thread ends zero-length tails (-> Bypass) while another thread keeps
    // restarting them or switching to Active: whatever the interleaving, the dispatch
    // matches the stored mode once both are done.
    for (int round = 0; round < 20; ++round)
    {
        ConstantProcessor p;
        // With a length of zero, a tail is complete as soon as one block has run, so the audio
        // thread changes the mode itself as often as possible.
        p.setTailLength (0);
        p.setPendingMode (ProcessingMode::Bypass);
        std::atomic<bool> stop { false };
        std::thread changer (
            [&]
            {
                // Both threads write the mode here: this one starts tails or selects Active, while
                // the audio thread replaces an ended tail with Bypass. The risk is a dispatch
                // computed from a mode that the other thread has just replaced.
                for (int i = 0; i < 5000; ++i)
                    p.setProcessingMode (i % 2 == 0 ? ProcessingMode::MutedTail : ProcessingMode::Active);
                stop.store (true);
            });
        const std::vector<float> in (8, 2.0f);
        std::vector<float> out (8);
        while (! stop.load())
            p.processFloatMono (in.data(), out.data(), 8);
        changer.join();
        // Runs with no other thread left, so the comparison sees a settled state. It compares the
        // two modes with each other and does not name the one that must have won.
        p.processFloatMono (in.data(), out.data(), 8);
        EXPECT_EQ (p.getDispatchedMode(), p.getEffectiveMode()) << round;
    }
}
