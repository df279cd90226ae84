#include "framework/juce_ext/AudioThreadHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// A control thread holding the audio thread out of a processor: the output fades out, stays
// silent while held and fades in again, never stepping; a hold while nothing plays is taken
// at once and leaves the output alone.
namespace
{
using Tavrin::juce_ext::AudioThreadHold;
using namespace std::chrono_literals;

constexpr int block = 32;
constexpr int fade = 100;

// One block of a constant 1, as the processor would leave it, through the hold.
bool playBlock (AudioThreadHold& hold, std::vector<float>& out)
{
    float samples[block];
    float* channels[] = { samples };
    const bool held = hold.beginBlock() == AudioThreadHold::Block::held;
    std::fill (samples, samples + block, held ? 0.5f : 1.0f); // a held block must not reach the output
    hold.applyFade (channels, 1, block);
    hold.endBlock (block);
    out.insert (out.end(), samples, samples + block);
    return held;
}

TEST (AudioThreadHold, FadesOutHoldsSilentAndFadesInWithoutAStep)
{
    AudioThreadHold hold;
    hold.prepare (fade);
    std::atomic<bool> playing { true };
    std::vector<float> out;
    std::vector<bool> heldBlocks;
    std::thread audio (
        [&]
        {
            while (playing.load())
            {
                heldBlocks.push_back (playBlock (hold, out));
                std::this_thread::sleep_for (100us);
            }
        });
    std::this_thread::sleep_for (20ms);
    std::atomic<bool> inside { false };
    {
        // Nested and from two threads: the processor opens only when the last lets go.
        const AudioThreadHold::Scope outer (hold, true, 1s);
        EXPECT_TRUE (hold.isHeldByThisThread());
        std::thread other (
            [&]
            {
                const AudioThreadHold::Scope second (hold, true, 1s);
                inside.store (hold.isHeldByThisThread());
            });
        other.join();
        {
            const AudioThreadHold::Scope inner (hold, true, 1s);
            std::this_thread::sleep_for (10ms);
        }
        const auto heldSoFar = hold.getNumHeldBlocks();
        std::this_thread::sleep_for (10ms);
        EXPECT_GT (hold.getNumHeldBlocks(), heldSoFar) << "let go before the outer hold ended";
    }
    EXPECT_TRUE (inside.load());
    EXPECT_FALSE (hold.isHeldByThisThread());
    std::this_thread::sleep_for (20ms);
    playing.store (false);
    audio.join();

    ASSERT_FALSE (out.empty());
    EXPECT_GT (hold.getNumHeldBlocks(), 0);
    EXPECT_FALSE (heldBlocks.back());
    EXPECT_EQ (out.back(), 1.0f);
    float lowest = 1.0f;
    for (size_t i = 1; i < out.size(); ++i)
    {
        lowest = std::min (lowest, out[i]);
        ASSERT_LE (std::abs (out[i] - out[i - 1]), 1.0f / fade + 1.0e-6f) << "a step at sample " << i;
    }
    EXPECT_EQ (lowest, 0.0f);
}

TEST (AudioThreadHold, AHoldWhileNothingPlaysIsTakenAtOnceWithoutAFade)
{
    AudioThreadHold hold;
    hold.prepare (fade);
    {
        // Nothing has played since the preparation: no waiting at all.
        const auto start = std::chrono::steady_clock::now();
        const AudioThreadHold::Scope scope (hold, true, 1h);
        EXPECT_LT (std::chrono::steady_clock::now() - start, 10min);
    }
    std::vector<float> out;
    playBlock (hold, out); // a host that played once, then stopped
    {
        const AudioThreadHold::Scope scope (hold, true, 5ms);
    }
    out.clear();
    EXPECT_FALSE (playBlock (hold, out));
    for (float x : out)
        EXPECT_EQ (x, 1.0f);

    // Not engaged: nothing is held.
    {
        const AudioThreadHold::Scope scope (hold, false, 5ms);
        EXPECT_FALSE (hold.isHeldByThisThread());
        EXPECT_FALSE (playBlock (hold, out));
    }
}

} // namespace
