/*
 * Drives the delay line and the dry/wet mixer built on it with impulses, ramps and noise, checking
 * where the signal comes out and where the read and write positions stand. The helpers run samples
 * through a line and find the first nonzero output, whose index is the measured delay. Allocation
 * is watched through counters in SampleMemory, which can also make a set number of coming
 * allocations fail. Those counters outlive a single test, so tests compare counts taken before and
 * after, and the failure test disarms at its end.
 */
#include "dsp/delay/DelayLine.h"
#include "dsp/delay/DelayMixer.h"
#include "dsp/delay/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{
// Works for float and double lines alike: decltype finds the sample type without processing a
// sample, the input is cast to it, and the result widens to double without loss.
template <typename Line>
std::vector<double> run (Line& line, const std::vector<double>& input)
{
    std::vector<double> out;
    for (double x : input)
        out.push_back ((double)line.processSample ((decltype (line.processSample (0)))x));
    return out;
}

std::vector<double> impulse (int length, int at = 0)
{
    std::vector<double> v ((size_t)length, 0.0);
    v[(size_t)at] = 1.0;
    return v;
}

// Compares with exact zero, so even a tiny leftover in the ring counts as output. Silence gives
// -1, which no expected delay equals.
int firstNonZero (const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return (int)i;
    return -1;
}

// Ring positions must always describe the delay: read = write - delay (mod capacity).
template <typename T>
void expectConsistent (const DelayLine<T>& line)
{
    // The capacity must be strictly larger, because a delay equal to it would put the read
    // position on the write position, just as a delay of 0 does. The check below adds the capacity
    // since % keeps a negative sign: write 441, delay 882 and capacity 1764 give -441, then 1323.
    ASSERT_GT (line.getCapacity(), line.getDelaySamples());
    EXPECT_EQ (((line.getWriteIndex() - line.getDelaySamples()) % line.getCapacity() + line.getCapacity())
                   % line.getCapacity(),
               line.getReadIndex());
}
} // namespace

TEST (DelayLine, ConstructionAndImpulseAtIntegerDelay)
{
    DelayLine<double> line (441, 44100.0f);
    EXPECT_EQ (line.getCapacity(), 882);
    EXPECT_EQ (line.getReadIndex(), 0);
    EXPECT_EQ (line.getWriteIndex(), 441);
    EXPECT_EQ (line.getDelaySamples(), 441);

    const auto out = run (line, impulse (2000, 3));
    EXPECT_EQ (firstNonZero (out), 3 + 441);
    EXPECT_EQ (out[444], 1.0);
}

TEST (DelayLine, ChangesWithinCapacityMoveTheReadPosition)
{
    DelayLine<double> line (441, 44100.0f);
    EXPECT_TRUE (line.setDelay (DelayLine<double>::Milliseconds, 10.0));
    EXPECT_EQ (line.getDelaySamples(), 441);

    // Both ends of the range are covered: 0 reads the sample just written, and 881 is the longest
    // delay a ring of 882 can tell apart from 0.
    for (int d : { 0, 1, 100, 881 })
    {
        ASSERT_TRUE (line.setDelay (DelayLine<double>::Samples, d));
        expectConsistent (line);
        // Positions are checked before this reset, as setDelay left them. The reset then empties
        // the ring, so the first nonzero output belongs to this pass's impulse.
        line.reset();
        const auto out = run (line, impulse (1000));
        EXPECT_EQ (firstNonZero (out), d) << d;
    }
    EXPECT_EQ (line.getCapacity(), 882);
}

TEST (DelayLine, GrowthDoublesTheRingAndStartsSilent)
{
    DelayLine<double> line (441, 44100.0f);
    // 500 ones exceed the 441 samples of delay, so nonzero signal is still stored when the ring
    // grows. Had growth kept it, output would appear well before index 892.
    run (line, std::vector<double> (500, 1.0));

    ASSERT_TRUE (line.setDelay (DelayLine<double>::Milliseconds, 20.0));
    EXPECT_EQ (line.getDelaySamples(), 882);
    EXPECT_EQ (line.getCapacity(), 1764);
    EXPECT_EQ (line.getReadIndex(), 441 - 882 + 1764);
    EXPECT_EQ (line.getWriteIndex(), 441);

    // The stored signal is dropped: silence, then the new input 882 samples late.
    const auto out = run (line, impulse (2000, 10));
    EXPECT_EQ (firstNonZero (out), 10 + 882);
}

TEST (DelayLine, UnitsAndValuesThatDoNotFit)
{
    DelayLine<double> line (441, 44100.0f);
    EXPECT_TRUE (line.setDelay (DelayLine<double>::Seconds, 0.005));
    EXPECT_EQ (line.getDelaySamples(), 221); // ceil(220.5)

    const double bad[] = { -5.0, std::numeric_limits<double>::quiet_NaN(), 1e12, -1e300 };
    for (double value : bad)
    {
        // Sets a valid delay first, so a bad value that was merely ignored would leave 100 and
        // fail. Note that 1e12, too large for an int, ends at 0 and not at the longest delay.
        line.setDelay (DelayLine<double>::Samples, 100);
        line.setDelay (DelayLine<double>::Samples, value);
        EXPECT_EQ (line.getDelaySamples(), 0) << value;
    }

    // Any other unit means a delay of 0: the input comes straight back.
    line.setDelay (DelayLine<double>::Samples, 100);
    line.setDelay (3, 250.0);
    EXPECT_EQ (line.getDelaySamples(), 0);
    const std::vector<double> ramp { 0.1, 0.2, 0.3, -0.4 };
    EXPECT_EQ (run (line, ramp), ramp);
}

TEST (DelayLine, SampleRateChangeKeepsTheDuration)
{
    DelayLine<double> line (441, 44100.0f);
    // 441 samples at 44100 Hz last 10 ms, which is 480 samples at 48000 Hz. Going back must give
    // 441 again, so rounding may not add a sample on the round trip.
    line.setSampleRate (48000.0f);
    EXPECT_EQ (line.getDelaySamples(), 480);
    line.setSampleRate (44100.0f);
    EXPECT_EQ (line.getDelaySamples(), 441);

    DelayMixer<float> mixer;
    mixer.setSampleRate (48000.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 480);
    mixer.setSampleRate (44100.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 441);
    expectConsistent (mixer);
}

TEST (DelayLine, ReservedLineNeverAllocatesOnDelayChanges)
{
    DelayLine<double> reserved (441, 44100.0f);
    DelayLine<double> plain (441, 44100.0f);
    ASSERT_TRUE (reserved.reserve (44100));
    EXPECT_EQ (reserved.getReservedDelay(), 44100);

    // The delays rise and fall on purpose. 882 is already one more than the first ring can hold,
    // while 100 and 3 must shrink the delay without shrinking the ring.
    const int delays[] = { 882, 5000, 20000, 100, 44100, 3 };
    std::vector<std::pair<int, int>> geometry; // capacity and read index of the growing line
    for (int d : delays)
    {
        plain.setDelay (DelayLine<double>::Samples, d);
        geometry.emplace_back (plain.getCapacity(), plain.getReadIndex());
    }

    const double* storage = reserved.getBuffer();
    // Taken after the reservation and after the plain line has done its growing, since both
    // allocate and would otherwise be counted against the reserved line.
    const long long before = SampleMemory::allocationAttempts();
    for (size_t k = 0; k < std::size (delays); ++k)
    {
        ASSERT_TRUE (reserved.setDelay (DelayLine<double>::Samples, delays[k]));
        // Same ring geometry as the growing line, hence the same output.
        EXPECT_EQ (reserved.getCapacity(), geometry[k].first);
        EXPECT_EQ (reserved.getReadIndex(), geometry[k].second);
        expectConsistent (reserved);
    }

    // Beyond the reservation: clamped, reported, still no allocation.
    EXPECT_FALSE (reserved.setDelay (DelayLine<double>::Seconds, 10.0));
    EXPECT_EQ (reserved.getDelaySamples(), 44100);
    expectConsistent (reserved);
    EXPECT_EQ (SampleMemory::allocationAttempts(), before);
    EXPECT_EQ (reserved.getBuffer(), storage);

    // Nothing has been written to this line yet, so no reset is needed. The 44200 inputs run just
    // past index 44100, where the impulse is due.
    const auto out = run (reserved, impulse (44200));
    EXPECT_EQ (firstNonZero (out), 44100);
}

TEST (DelayLine, ReservationFollowsTheSampleRate)
{
    DelayLine<double> line (441, 44100.0f);
    ASSERT_TRUE (line.reserve (441 * 4)); // 40 ms
    // The reservation is kept as a duration: 1764 samples at 44100 Hz are 40 ms, or 3840 samples
    // at 96000 Hz. The larger storage has to be in place when this call returns, because the count
    // below starts after it.
    ASSERT_TRUE (line.setSampleRate (96000.0f));
    EXPECT_EQ (line.getReservedDelay(), 3840);

    const long long before = SampleMemory::allocationAttempts();
    EXPECT_TRUE (line.setDelay (DelayLine<double>::Milliseconds, 40.0));
    EXPECT_EQ (line.getDelaySamples(), 3840);
    EXPECT_EQ (SampleMemory::allocationAttempts(), before);
}

TEST (DelayLine, FailedAllocationsAreReportedAndTheLineKeepsWorking)
{
    {
        // Growth that finds no memory: clamped to what the ring holds.
        DelayLine<double> line (441, 44100.0f);
        // Arms one failure, which the growth to 5000 then uses up. The ring of 882 stays, so the
        // delay ends at 881, one less than the capacity.
        SampleMemory::failNextAllocations (1);
        EXPECT_FALSE (line.setDelay (DelayLine<double>::Samples, 5000));
        EXPECT_TRUE (line.hasAllocationFailed());
        EXPECT_EQ (line.getDelaySamples(), 881);
        EXPECT_EQ (line.getCapacity(), 882);
        expectConsistent (line);
        EXPECT_EQ (firstNonZero (run (line, impulse (1000))), 881);
    }
    {
        // Construction without memory: a pass-through line, never a null buffer.
        SampleMemory::failNextAllocations (1);
        // The failure is armed before the constructor runs, as the constructor allocates. With the
        // delay at 0 the sample 0.5 comes straight back.
        DelayLine<float> line (441, 44100.0f);
        EXPECT_TRUE (line.hasAllocationFailed());
        EXPECT_NE (line.getBuffer(), nullptr);
        EXPECT_EQ (line.processSample (0.5f), 0.5f);
        line.reset();
        EXPECT_TRUE (line.setDelay (DelayLine<float>::Samples, 10)); // memory is back
        expectConsistent (line);
    }
    {
        // A reservation that fails keeps the storage it has and still never allocates later.
        DelayLine<double> line (441, 44100.0f);
        // After the failed reservation the limit is what the present ring holds, 881. The later
        // request for 50000 is clamped to it without even trying to allocate, hence the unchanged
        // attempt count.
        SampleMemory::failNextAllocations (1);
        EXPECT_FALSE (line.reserve (100000));
        EXPECT_EQ (line.getReservedDelay(), 881);
        const long long before = SampleMemory::allocationAttempts();
        EXPECT_FALSE (line.setDelay (DelayLine<double>::Samples, 50000));
        EXPECT_EQ (line.getDelaySamples(), 881);
        EXPECT_EQ (SampleMemory::allocationAttempts(), before);
    }
    // Clears a failure that might still be armed, so that it cannot hit an allocation in a later
    // test.
    SampleMemory::failNextAllocations (0);
}

TEST (DelayLine, CopyStateAndReset)
{
    DelayLine<double> a (100, 44100.0f), b (100, 44100.0f);
    std::vector<double> ramp;
    for (int i = 0; i < 150; ++i)
        ramp.push_back (i + 1.0);
    // After 150 inputs the line has put out 1 to 50 and still holds 51 to 150. Those stored
    // values, along with both positions, are what the copy has to carry over.
    run (a, ramp);

    ASSERT_TRUE (b.copyStateFrom (a));
    std::vector<double> more (300, 0.0);
    EXPECT_EQ (run (a, more), run (b, more));

    // A larger source ring than this line can hold is refused and changes nothing.
    DelayLine<double> big (1000, 44100.0f);
    // The source ring has 2000 samples against 200 here. The refusal must leave the capacity
    // alone, not grow the ring to fit.
    EXPECT_FALSE (b.copyStateFrom (big));
    EXPECT_EQ (b.getCapacity(), 200);

    a.reset();
    // 450 samples have moved the positions on; a reset returns them to the layout of a new line,
    // with read at 0 and write one delay ahead.
    EXPECT_EQ (a.getReadIndex(), 0);
    EXPECT_EQ (a.getWriteIndex(), 100);
    for (double y : run (a, more))
        EXPECT_EQ (y, 0.0);
}

TEST (DelayMixer, MixesDelayedAndDirectSignal)
{
    DelayMixer<float> mixer;
    EXPECT_FLOAT_EQ (mixer.getParameter (DelayMixer<float>::DelayTime), 10.0f);
    EXPECT_EQ (mixer.getParameter (DelayMixer<float>::DelaySamples), 441.0f);
    EXPECT_EQ (mixer.getParameter (DelayMixer<float>::Mix), 1.0f);
    EXPECT_EQ (mixer.getCapacity(), 882);

    // The output is 0.75 of the input plus 0.25 of the delayed signal, so a unit impulse gives
    // 0.75 at once and 0.25 three samples later.
    mixer.setParameter (DelayMixer<float>::Mix, 0.25f);
    mixer.setParameter (DelayMixer<float>::DelaySamples, 3.9f); // truncated to 3
    EXPECT_EQ (mixer.getDelaySamples(), 3);
    mixer.setParameter (7, 123.0f); // ignored

    const float in[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    const float expected[] = { 0.75f, 0.0f, 0.0f, 0.25f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (mixer.processSample (in[i]), expected[i]) << i;
}

TEST (DelayMixer, ZeroDelayPassesInputAndStoresOneSampleOfTime)
{
    DelayMixer<float> mixer;
    mixer.setParameter (DelayMixer<float>::Mix, 0.25f);
    mixer.setParameter (DelayMixer<float>::DelayTime, 0.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 0);
    // Reading the time back gives the length of one sample, about 0.0227 ms, although the delay in
    // use is 0. The stored time therefore stays above zero, also after the negative value further
    // down.
    EXPECT_FLOAT_EQ (mixer.getParameter (DelayMixer<float>::DelayTime), 1000.0f / 44100.0f);
    for (float x : { 0.3f, -0.8f, 0.125f })
        EXPECT_FLOAT_EQ (mixer.processSample (x), x);

    mixer.setParameter (DelayMixer<float>::DelayTime, 20.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 882);
    EXPECT_FLOAT_EQ (mixer.getParameter (DelayMixer<float>::DelayTime), 20.0f);
    EXPECT_EQ (mixer.getParameter (DelayMixer<float>::DelaySamples), 882.0f);

    mixer.setParameter (DelayMixer<float>::DelayTime, -4.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 0);
    EXPECT_GT (mixer.getParameter (DelayMixer<float>::DelayTime), 0.0f);
}

TEST (DelayMixer, AudioThreadChangesStayInsideTheReservation)
{
    DelayMixer<float> mixer;
    ASSERT_TRUE (mixer.reserve (4410)); // 100 ms at prepare time

    const long long before = SampleMemory::allocationAttempts();
    mixer.setParameter (DelayMixer<float>::DelayTime, 60.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 2646);
    // 500 ms would be 22050 samples. The delay stops at the reserved 4410, and the time parameter
    // is rewritten to match instead of keeping the request.
    mixer.setParameter (DelayMixer<float>::DelayTime, 500.0f);
    EXPECT_EQ (mixer.getDelaySamples(), 4410);
    EXPECT_FLOAT_EQ (mixer.getParameter (DelayMixer<float>::DelayTime), 100.0f); // what was really set
    mixer.setParameter (DelayMixer<float>::DelaySamples, 1e9f);
    EXPECT_EQ (mixer.getDelaySamples(), 4410);
    EXPECT_EQ (SampleMemory::allocationAttempts(), before);
    expectConsistent (mixer);
}

// A reset zeroes only what was written since the ring was last silent, and a bounded reset
// spread over several scopes ends exactly where a whole one does.
TEST (DelayLine, ResetClearsOnlyWhatWasWritten)
{
    const struct
    {
        const char* what;
        // cleared counts samples written before a first reset, written those after it, and budget
        // how many samples one scope may zero. With a delay of 100 the ring holds 200 and writing
        // starts at index 100, so 120 samples wrap and end at index 19.
        int delay, cleared, written, budget;
    } cases[] = {
        { "nothing written", 100, 0, 0, 0 },
        { "part of the ring", 100, 0, 150, 1000 },
        { "wrapped once, short of the start", 100, 150, 120, 1000 },
        { "wrapped once, past the start", 100, 150, 199, 1000 },
        { "the whole ring and more", 100, 0, 1000, 1000 },
        { "in pieces of 7", 100, 30, 450, 7 },
        { "in pieces of 64, wrapped", 100, 150, 130, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DelayLine<double> line (c.delay, 48000.0f);
        // Written samples before a clear that the reset must not count again.
        for (int i = 0; i < c.cleared; ++i)
            line.processSample (1.0);
        line.reset();
        std::vector<double> noise;
        // The values lie between 1 and 3 and so are never zero, which makes a cell that the reset
        // missed show up in the final scan.
        for (int i = 0; i < c.written; ++i)
            noise.push_back (std::sin (0.37 * i) + 2.0);
        run (line, noise);
        const int expected = std::min (c.written, line.getCapacity());
        EXPECT_EQ (line.getWrittenSamples(), expected);

        const long long before = DelayClearScope::clearedOnThisThread();
        int scopes = 0;
        for (bool finished = false; ! finished; ++scopes)
        {
            // The scope lives for one pass of the loop, so each pass starts with a fresh budget
            // and the reset carries on where the last one stopped. For 130 samples in pieces of
            // 64, the passes leave 66, 2 and 0.
            const DelayClearScope scope (c.budget);
            line.reset();
            finished = scope.isFinished();
            if (! finished)
            {
                EXPECT_EQ (line.getWrittenSamples(), expected - (scopes + 1) * c.budget);
            }
            // Ends the test if a reset makes no progress, which would otherwise loop forever.
            ASSERT_LT (scopes, 1000);
        }
        EXPECT_EQ (DelayClearScope::clearedOnThisThread() - before, expected);
        // Division rounded up: 200 samples in pieces of 7 take 29 scopes. The inner max avoids
        // dividing by a budget of 0, and the outer one counts the single scope needed even when
        // there is nothing to clear.
        EXPECT_EQ (scopes, std::max (1, (expected + c.budget - 1) / std::max (c.budget, 1)));
        EXPECT_EQ (line.getWrittenSamples(), 0);
        EXPECT_EQ (line.getReadIndex(), 0);
        EXPECT_EQ (line.getWriteIndex(), c.delay);
        for (int i = 0; i < line.getCapacity(); ++i)
            ASSERT_EQ (line.getBuffer()[i], 0.0) << i;
    }
}
