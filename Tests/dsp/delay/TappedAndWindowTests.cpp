/*
 * Checks a delay line with several fractional taps, a sliding window of the latest samples, and a
 * resizable aligned array of doubles. The tapped line is compared with a plain reference that
 * keeps the whole input history and interpolates in it. The window is compared with the tail of
 * the stream fed to it, oldest sample first. Allocation failures are armed through SampleMemory
 * just before the call meant to meet them, to show what state remains.
 */
#include "dsp/delay/AlignedDoubleBuffer.h"
#include "dsp/delay/CircularBuffer.h"
#include "dsp/delay/FractionalTappedDelayLine.h"
#include "dsp/delay/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{
// Linear interpolation between the input d samples back and the one before it, where 0
// samples back is the input of this very call.
double tapReference (const std::vector<double>& history, double c)
{
    // Samples from before the first input count as 0, like a ring that starts silent. The current
    // input must already be in the history when this is called, since k = 0 means its last
    // element.
    auto back = [&] (int k) { return k < (int)history.size() ? history[history.size() - 1 - (size_t)k] : 0.0; };
    const int d = (int)c;
    // A delay of 1.25 gives 0.75 of the sample one step back and 0.25 of the one two steps back.
    return back (d) + (back (d + 1) - back (d)) * (c - d);
}
} // namespace

TEST (FractionalTappedDelayLine, TapBetweenSamplesInterpolates)
{
    FractionalTappedDelayLine<double> line (100, 1000.0f); // 1 sample per millisecond
    // At 1000 Hz, 1.25 ms are 1.25 samples, so the impulse is split over outputs 1 and 2 with
    // weights that add up to 1.
    ASSERT_TRUE (line.addTap (1.25, 1.0));
    EXPECT_EQ (line.getLine().getCapacity(), 200);

    std::vector<double> out;
    for (double x : { 1.0, 0.0, 0.0, 0.0 })
        out.push_back (line.processSample (x));
    EXPECT_DOUBLE_EQ (out[0], 0.0);
    EXPECT_DOUBLE_EQ (out[1], 0.75); // one step back
    EXPECT_DOUBLE_EQ (out[2], 0.25); // two steps back
    EXPECT_DOUBLE_EQ (out[3], 0.0);
}

TEST (FractionalTappedDelayLine, ManyTapsMatchTheInterpolationFormula)
{
    const float rate = 48000.0f;
    FractionalTappedDelayLine<double> line (2400, rate);
    std::vector<double> delays, gains;
    for (int j = 0; j < 37; ++j) // grows the tap tables twice
    {
        // The last tap lies at 49.333 ms, about 2368 samples, still inside the line's 2400. The
        // steps give fractional positions, and the gains change sign so that swapped taps would
        // not cancel out unnoticed.
        const double ms = 0.013 + j * 1.37;
        const double gain = (j % 2 ? -1.0 : 1.0) / (1 + j);
        ASSERT_TRUE (line.addTap (ms, gain));
        delays.push_back (rate * ms / 1000.0);
        gains.push_back (gain);
    }
    ASSERT_EQ (line.getNumTaps(), 37);
    // The low four address bits must be zero, which means the table starts on a 16-byte boundary
    // even after it has grown.
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (line.getTapDelays()) & 15u), 0u);

    std::vector<double> history;
    // 6000 samples exceed a ring of twice 2400, so the taps are also read across the wrap.
    for (int n = 0; n < 6000; ++n)
    {
        const double x = std::sin (0.01 * n) + 0.3 * std::sin (0.173 * n);
        history.push_back (x);
        double expected = 0.0;
        for (size_t j = 0; j < delays.size(); ++j)
            expected += tapReference (history, delays[j]) * gains[j];
        ASSERT_NEAR (line.processSample (x), expected, 1e-12) << n;
    }
}

TEST (FractionalTappedDelayLine, TapsOutsideTheRingStayInside)
{
    FractionalTappedDelayLine<double> line (10, 1000.0f); // ring of 20
    ASSERT_TRUE (line.addTap (-3.0, 1.0));                // stored as 0
    ASSERT_TRUE (line.addTap (500.0, 1.0));               // beyond the ring: read at its far end
    EXPECT_EQ (line.getTapDelays()[0], 0.0);

    std::vector<double> history;
    for (int n = 0; n < 100; ++n)
    {
        const double x = n + 1.0;
        history.push_back (x);
        // A tap reads two neighbouring samples, and in a ring of 20 the oldest is 19 back, so the
        // farthest tap position is 18. At n = 20 the input 21 plus the value 3 from 18 steps back
        // gives 24.
        const double expected = x + tapReference (history, 18.0);
        ASSERT_DOUBLE_EQ (line.processSample (x), expected) << n;
    }
}

TEST (FractionalTappedDelayLine, FailedTapGrowthAddsNothing)
{
    FractionalTappedDelayLine<double> line (100, 1000.0f);
    for (int j = 0; j < 16; ++j)
        ASSERT_TRUE (line.addTap (j, 1.0));
    // 16 taps fit without growing, so the failure is armed only now and meets the growth for the
    // 17th. The retry must land in slot 16, which shows that the failed call left no half-added
    // tap.
    SampleMemory::failNextAllocations (1);
    EXPECT_FALSE (line.addTap (20.0, 1.0));
    EXPECT_EQ (line.getNumTaps(), 16);
    EXPECT_TRUE (line.addTap (20.0, 1.0));
    EXPECT_EQ (line.getNumTaps(), 17);
    EXPECT_EQ (line.getTapDelays()[16], 20.0);
}

TEST (CircularBuffer, PushKeepsOldestFirst)
{
    CircularBuffer<double> window (4);
    for (double x : { 1.0, 2.0, 3.0, 4.0, 5.0 })
        window.push (x);
    EXPECT_EQ (std::vector<double> (window.getData(), window.getData() + 4), (std::vector<double> { 2, 3, 4, 5 }));

    const double block[] = { 6, 7 };
    window.pushBlock (block, 2);
    EXPECT_EQ (std::vector<double> (window.getData(), window.getData() + 4), (std::vector<double> { 4, 5, 6, 7 }));

    const double whole[] = { 10, 11, 12, 13 };
    window.pushBlock (whole, 4);
    EXPECT_EQ (std::vector<double> (window.getData(), window.getData() + 4), (std::vector<double> { 10, 11, 12, 13 }));

    // A block longer than the window keeps its newest samples.
    const double longer[] = { 20, 21, 22, 23, 24, 25 };
    window.pushBlock (longer, 6);
    EXPECT_EQ (std::vector<double> (window.getData(), window.getData() + 4), (std::vector<double> { 22, 23, 24, 25 }));

    // Zero and negative lengths must leave the window as it is, so the oldest sample is still 22.
    window.pushBlock (longer, 0);
    window.pushBlock (longer, -3);
    EXPECT_EQ (window.getData()[0], 22.0);
}

// A long stream in blocks of every length up to past the window, against the stream's last
// samples: the window slides through its storage and moves back to its start many times.
TEST (CircularBuffer, LongStreamsInMixedBlocksKeepTheLatestSamples)
{
    for (const int size : { 1, 5, 64 })
    {
        CircularBuffer<double> window (size);
        std::vector<double> stream;
        for (int call = 0; call < 400; ++call)
        {
            // The lengths run from 1 to size + 3. For size 5, call 0 gives 1 sample and call 1
            // gives 8, more than the window holds.
            const int count = 1 + (call * 7) % (size + 3);
            std::vector<double> block ((size_t)count);
            for (double& x : block)
            {
                // The samples count 1, 2, 3 and so on, so a value names its place in the stream
                // and a slip by one position shows.
                x = (double)stream.size() + 1.0;
                stream.push_back (x);
            }
            // Every fifth block goes in sample by sample, so both ways of writing have to share
            // one position.
            if (call % 5 == 0)
                for (double x : block)
                    window.push (x);
            else
                window.pushBlock (block.data(), count);

            std::vector<double> expected ((size_t)size, 0.0);
            // Fills from the newest sample backwards; until the stream is as long as the window,
            // the front stays 0.
            for (int i = 0; i < size && i < (int)stream.size(); ++i)
                expected[(size_t)(size - 1 - i)] = stream[stream.size() - 1 - (size_t)i];
            ASSERT_EQ (std::vector<double> (window.getData(), window.getData() + size), expected)
                << "size " << size << ", call " << call;
        }
    }
}

TEST (CircularBuffer, NoMemoryGivesAnEmptyWindow)
{
    SampleMemory::failNextAllocations (1);
    CircularBuffer<double> window (1024);
    EXPECT_TRUE (window.hasAllocationFailed());
    EXPECT_EQ (window.getSize(), 0);
    // With size 0 there is nowhere to store a sample. These calls have no expectation of their
    // own: they just have to return.
    window.push (1.0);
    const double block[] = { 1, 2 };
    window.pushBlock (block, 2);
}

TEST (AlignedDoubleBuffer, ResizeKeepsValuesAndZeroesGrowth)
{
    AlignedDoubleBuffer a;
    ASSERT_TRUE (resizeAlignedDoubleBuffer (a, 3));
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (a.data) & 15u), 0u);
    for (int i = 0; i < 3; ++i)
        a.data[i] = i + 1.0;

    ASSERT_TRUE (resizeAlignedDoubleBuffer (a, 7));
    EXPECT_EQ (std::vector<double> (a.data, a.data + 7), (std::vector<double> { 1, 2, 3, 0, 0, 0, 0 }));
    ASSERT_TRUE (resizeAlignedDoubleBuffer (a, 2));
    EXPECT_EQ (std::vector<double> (a.data, a.data + 2), (std::vector<double> { 1, 2 }));

    SampleMemory::failNextAllocations (1);
    // A failed resize must keep the old storage, count and values, so the caller can go on using
    // the buffer.
    EXPECT_FALSE (resizeAlignedDoubleBuffer (a, 100));
    EXPECT_EQ (a.count, 2);
    EXPECT_EQ (a.data[1], 2.0);

    AlignedDoubleBuffer b;
    ASSERT_TRUE (assignAlignedDoubleBuffer (b, a));
    EXPECT_EQ (b.count, 2);
    // The copy owns separate storage, so that both buffers can later be resized or freed on their
    // own.
    EXPECT_NE (b.data, a.data);
    EXPECT_EQ (b.data[1], 2.0);
    // Assigning a buffer to itself must keep its values; releasing the target first would destroy
    // the source.
    ASSERT_TRUE (assignAlignedDoubleBuffer (b, b));
    EXPECT_EQ (b.data[0], 1.0);

    ASSERT_TRUE (resizeAlignedDoubleBuffer (a, 0));
    EXPECT_EQ (a.data, nullptr);
    ASSERT_TRUE (assignAlignedDoubleBuffer (b, a));
    EXPECT_EQ (b.count, 0);
    // By now this buffer has null data, so freeing must accept an empty one.
    freeAlignedDoubleBuffer (a);
    freeAlignedDoubleBuffer (b);
}
