#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp/delay/DelayLine.h"
#include "effects/delay/FilteredPingPongDelayEffect.h"
#include "effects/reverb/MultiReverb.h"
#include "effects/space/SpaceReverbV1.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;

namespace
{

constexpr int block = 64;

struct Module
{
    const char* name;
    std::function<std::unique_ptr<TailSpilloverProcessor>()> make;
    int dryLevel, tailSpillover; // parameter indices
};

std::unique_ptr<TailSpilloverProcessor> reverb (int algorithm)
{
    auto r = std::make_unique<MultiReverb>();
    r->setParameterValue (MultiReverb::Algorithm, (2 * algorithm + 1) / 6.0f);
    r->setParameterValue (MultiReverb::Time, 0.8f);
    return r;
}

using Delay = FilteredPingPongDelayEffect<double>;

const Module modules[] = {
    { "long plate", [] { return reverb (0); }, MultiReverb::DryLevel, MultiReverb::TailSpillover },
    { "plate", [] { return reverb (1); }, MultiReverb::DryLevel, MultiReverb::TailSpillover },
    { "hall", [] { return reverb (2); }, MultiReverb::DryLevel, MultiReverb::TailSpillover },
    { "delay",
      []
      {
          auto d = std::make_unique<Delay> ("Delay", 0.01, 1000.0, 44100.0f);
          d->setParameterValue (1, 0.3f);
          return std::unique_ptr<TailSpilloverProcessor> (std::move (d));
      },
      Delay::DryLevel, Delay::TailSpillover },
    { "space reverb", [] { return std::unique_ptr<TailSpilloverProcessor> (std::make_unique<SpaceReverbV1>()); },
      SpaceReverbV1::DryLevel, SpaceReverbV1::TailSpillover },
};

std::unique_ptr<TailSpilloverProcessor> prepared (const Module& m, float rate)
{
    auto p = m.make();
    p->setSampleRate (rate);
    p->setMaximumBlockSize (block);
    return p;
}

void runBlock (TailSpilloverProcessor& p, const double* inLeft, const double* inRight, double* outLeft,
               double* outRight)
{
    p.processDoubleStereo (inLeft, inRight, outLeft, outRight, block);
}

// Runs on a thread of its own, as a host's parameter thread: what it clears there.
long long clearedBy (const std::function<void()>& work)
{
    long long cleared = -1;
    std::thread t (
        [&]
        {
            const long long before = DelayClearScope::clearedOnThisThread();
            work();
            cleared = DelayClearScope::clearedOnThisThread() - before;
        });
    t.join();
    return cleared;
}

} // namespace

// Switching an effect off and on again (its own Status, or the outer state of the effects
// switch) clears nothing on the setting thread; the audio thread clears a bounded amount per
// block, passes its input while it does, and then plays as a fresh module: no old tail.
KORVEL_SLOW ("TailSpillover.SwitchingOnClearsOnTheAudioThreadInBoundedSteps");
TEST (TailSpillover, SwitchingOnClearsOnTheAudioThreadInBoundedSteps)
{
    const bool outerStates[] = { false, true };
    for (const float rate : { 48000.0f, 192000.0f })
        for (const auto& m : modules)
            for (const bool outer : outerStates)
            {
                SCOPED_TRACE (std::string (m.name) + (outer ? " (effects switch)" : " (status)") + " at "
                              + std::to_string ((int)rate));
                auto p = prepared (m, rate);
                auto fresh = prepared (m, rate);
                const int played = (int)rate; // a second: every memory holds signal
                const auto noiseLeft = Sig::noise (played, 3), noiseRight = Sig::noise (played, 4);
                std::vector<double> outLeft (block), outRight (block);
                for (int i = 0; i + block <= played; i += block)
                    runBlock (*p, &noiseLeft[(size_t)i], &noiseRight[(size_t)i], outLeft.data(), outRight.data());

                EXPECT_EQ (clearedBy (
                               [&]
                               {
                                   if (outer)
                                   {
                                       p->setProcessingState (ProcessingMode::Bypass, false);
                                       p->setProcessingState (ProcessingMode::Active, false);
                                   }
                                   else
                                   {
                                       p->setParameterValue (0, 0.0f);
                                       p->setParameterValue (0, 1.0f);
                                   }
                               }),
                           0);
                ASSERT_TRUE (p->isClearPending());

                // Until the clear is done the module passes its input; no block clears more
                // than its share.
                int blocks = 0;
                size_t at = 0;
                while (p->isClearPending())
                {
                    const long long before = DelayClearScope::clearedOnThisThread();
                    at = (size_t)(blocks * block) % (size_t)(played - block);
                    runBlock (*p, &noiseLeft[at], &noiseRight[at], outLeft.data(), outRight.data());
                    const long long cleared = DelayClearScope::clearedOnThisThread() - before;
                    ASSERT_LE (cleared, TailSpilloverProcessor::clearSamplesPerSample * block);
                    if (p->isClearPending())
                    {
                        for (int i = 0; i < block; ++i)
                            ASSERT_EQ (outLeft[(size_t)i], noiseLeft[at + (size_t)i]);
                    }
                    ASSERT_LT (++blocks, 100000);
                }
                EXPECT_GT (blocks, 1); // the memory took more than one block's share

                // The reference: the same module settled on silence (its parameter changes
                // done), then reset whole, then given the block that finished the clear.
                const std::vector<double> silence ((size_t)block, 0.0);
                for (int i = 0; i + block <= played; i += block)
                    runBlock (*fresh, silence.data(), silence.data(), outLeft.data(), outRight.data());
                fresh->reset();
                // The block that finished the clear ran the kernels on its input.
                runBlock (*fresh, &noiseLeft[at], &noiseRight[at], outLeft.data(), outRight.data());

                // The impulse comes, and the two are compared, once the module that passed its
                // input has taken it up again (the space reverb's dry catches up with its
                // pre-delays within 10 ms).
                const int settled = ((int)(0.01 * rate) / block + 1) * block;
                const auto in = Sig::impulse ((int)rate / 2, settled);
                std::vector<double> l (block), r (block), fl (block), fr (block);
                for (size_t i = 0; i + block <= in.size(); i += block)
                {
                    runBlock (*p, &in[i], &in[i], l.data(), r.data());
                    runBlock (*fresh, &in[i], &in[i], fl.data(), fr.data());
                    if (i < (size_t)settled)
                        continue;
                    ASSERT_EQ (l, fl) << "at " << i;
                    ASSERT_EQ (r, fr) << "at " << i;
                }
            }
}

// A module moves the input between its dry level and unity (the tail plays the input at unity)
// without a step, switched off into its tail or on again while it rings; at unity the space
// reverb's dry still goes from its pre-delays to the plain input.
TEST (TailSpillover, SwitchingIntoOrOutOfTheTailGlidesTheDry)
{
    constexpr float rate = 48000.0f;
    const int total = (int)rate / 2, off = total / 4 / block * block + 2 * block;
    const int on = off + (int)(0.05 * rate) / block * block, window = (int)(0.02 * rate);
    // The dry moves for a blend's length; what the kernels make of the input they hear again
    // (a hall's first reflections of the sine's onset) is the module's own sound.
    const int blend = (int)std::ceil ((GainRamp<double>::rampSeconds + 0.001) * rate);
    const auto x = Sig::sine (100.0, rate, total, 0.5);
    const struct
    {
        const char* name;
        int at;
        bool backOn;
        float dry;
    } switches[] = { { "off into the tail", off, false, 0.25f },
                     { "off into the tail at unity", off, false, 1.0f },
                     { "on during the tail", on, true, 0.25f } };
    for (const auto& c : switches)
        for (const auto& m : modules)
        {
            SCOPED_TRACE (std::string (m.name) + ", " + c.name);
            ASSERT_GT (std::abs (x[(size_t)c.at]), 0.25); // the switch comes where the dry has a level to move
            auto p = prepared (m, rate);
            p->setParameterValue (m.dryLevel, c.dry);
            p->setParameterValue (m.tailSpillover, 1.0f);
            ASSERT_EQ (p->getDryGain(), (double)c.dry);
            std::vector<double> l ((size_t)total), r ((size_t)total);
            for (int i = 0; i + block <= total; i += block)
            {
                if (i == off)
                {
                    p->setParameterValue (0, 0.0f);
                    ASSERT_EQ (p->getProcessingMode(), ProcessingMode::TailSpillover);
                }
                if (i == on && c.backOn)
                {
                    ASSERT_EQ (p->getProcessingMode(), ProcessingMode::TailSpillover);
                    p->setParameterValue (0, 1.0f);
                }
                runBlock (*p, &x[(size_t)i], &x[(size_t)i], &l[(size_t)i], &r[(size_t)i]);
            }
            const auto largestStep = [&] (int from, int to)
            {
                double s = 0.0;
                for (int i = from; i < to; ++i)
                    s = std::max (
                        { s, std::abs (l[(size_t)i] - l[(size_t)i - 1]), std::abs (r[(size_t)i] - r[(size_t)i - 1]) });
                return s;
            };
            const double steady =
                std::max (largestStep (c.at - window, c.at), largestStep (c.at + window, c.at + 2 * window));
            EXPECT_LT (largestStep (c.at, c.at + blend), 1.6 * steady);
        }
}
