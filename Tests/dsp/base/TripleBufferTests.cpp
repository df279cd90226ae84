/*
 * Checks a buffer that hands whole records from several writing threads to one reading thread. The
 * tests go from single-threaded rules to racing threads, and then to an owner whose knobs mark
 * parts of the record to be rebuilt. Values are chosen so that a mixed, stale or lost record shows
 * as a plain number. Where threads race, the reader's counts are collected in atomics and checked
 * after the joins, and the main thread takes only once no other reader is running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsp/base/TripleBuffer.h"
#include "support/AudioThreadGuard.h"

namespace
{
// Every field carries the same number, so a torn record shows as a mismatch.
struct Coefficients
{
    double values[24];
    bool isWhole() const noexcept
    {
        // The comparison is exact, which works because filledWith copies one number into all 24
        // slots; a NaN would count as torn.
        for (double v : values)
            if (v != values[0])
                return false;
        return true;
    }
    static Coefficients filledWith (double v)
    {
        Coefficients c;
        for (double& x : c.values)
            x = v;
        return c;
    }
};
} // namespace

TEST (TripleBuffer, TakesOnlyTheNewestRecordAndKeepsItUntilTheNext)
{
    Tavrin::TripleBuffer<Coefficients> buffer (Coefficients::filledWith (0.0));
    EXPECT_FALSE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[0], 0.0);

    // Two records go out with no take between them, so a single take must give 2.0 and the next
    // must report nothing new.
    buffer.publish (Coefficients::filledWith (1.0));
    buffer.publish (Coefficients::filledWith (2.0));
    EXPECT_TRUE (buffer.hasUnread());
    EXPECT_TRUE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[5], 2.0);
    EXPECT_FALSE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[5], 2.0);

    // The change is made on top of the newest record: slot 1 becomes 7.0 while slot 0 keeps the
    // 2.0 published before.
    buffer.modify ([] (Coefficients& c) { c.values[1] = 7.0; });
    ASSERT_TRUE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[0], 2.0);
    EXPECT_EQ (buffer.getCurrent().values[1], 7.0);
}

TEST (TripleBuffer, TheReaderNeverSeesATornRecordNorWaits)
{
    Tavrin::TripleBuffer<Coefficients> buffer (Coefficients::filledWith (0.0));
    std::atomic<bool> running { true };
    std::atomic<long> torn { 0 }, backwards { 0 }, allocations { 0 }, locks { 0 };

    std::thread reader (
        [&]
        {
            // Made on the reader's own thread, and read there before that thread ends.
            KorvelTest::AudioThreadGuard guard;
            double last = 0.0;
            while (running.load())
            {
                buffer.take();
                const Coefficients& c = buffer.getCurrent();
                if (! c.isWhole())
                    torn.fetch_add (1);
                if (c.values[0] < last)
                    backwards.fetch_add (1);
                last = c.values[0];
            }
            allocations.store (guard.allocations());
            locks.store (guard.locks());
        });
    std::thread writers[2];
    std::atomic<int> next { 1 };
    for (auto& w : writers)
        w = std::thread (
            [&]
            {
                // The number is drawn inside the callback, so numbers rise in the order the
                // modifications run. Drawn before the call, a writer holding a lower number could
                // go second, and the reader would rightly see the values step backwards.
                for (int i = 0; i < 20000; ++i)
                    buffer.modify ([&] (Coefficients& c) { c = Coefficients::filledWith (next.fetch_add (1)); });
            });
    for (auto& w : writers)
        w.join();
    // Cleared only after the writers have joined, so the reader keeps taking for as long as they
    // write.
    running.store (false);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    buffer.take();
    // Two writers make 20000 changes each, numbered from 1, so the last record carries 40000.
    EXPECT_EQ (buffer.getCurrent().values[0], 40000.0);
}

namespace
{
// An owner whose knobs drive the record: bit 0 fills every value of the coefficients from
// knob 0, bit 1 the extra field from knob 1.
struct Knobbed
{
    Coefficients coefficients = Coefficients::filledWith (0.0);
    double extra = 0.0;
    double fromModify = 0.0;
};

struct KnobOwner
{
    using Buffer = Tavrin::TripleBuffer<Knobbed>;

    KnobOwner() { buffer.setRebuild<&KnobOwner::rebuild> (*this); }

    void set (int knob, double value)
    {
        // The knob is stored before its part is marked, so a rebuild prompted by the mark finds
        // the new value. The shift gives the bits that rebuild tests: knob 0 marks 1 and knob 1
        // marks 2.
        knobs[knob].store (value);
        buffer.refresh (Buffer::Parts (1) << knob);
    }

    void rebuild (Knobbed& r, Buffer::Parts parts) noexcept
    {
        // The knob is loaded once and that number fills the whole array, so the record stays
        // uniform even if another thread moves the knob meanwhile. Fields whose bit is not set,
        // and fromModify, are left as they were.
        if ((parts & 1) != 0)
            r.coefficients = Coefficients::filledWith (knobs[0].load());
        if ((parts & 2) != 0)
            r.extra = knobs[1].load();
    }

    std::atomic<double> knobs[2] {};
    Buffer buffer;
};

// Holds the writers' flag on its own thread (inside a modify) until released.
struct BusyWriter
{
    // Returns only once the callback is running, so the caller knows the buffer is held from then
    // on.
    explicit BusyWriter (KnobOwner::Buffer& b)
        : thread (
            [this, &b]
            {
                b.modify (
                    [this] (Knobbed& r)
                    {
                        r.fromModify = 1.0;
                        holding.store (true);
                        while (! released.load())
                            std::this_thread::yield();
                    });
            })
    {
        while (! holding.load())
            std::this_thread::yield();
    }
    // Must be called once before destruction: destroying a std::thread that is still joinable ends
    // the program.
    void release()
    {
        released.store (true);
        thread.join();
    }

    std::atomic<bool> holding { false }, released { false };
    // Declared after the two flags so that they are initialised before the thread that uses them
    // starts.
    std::thread thread;
};
} // namespace

TEST (TripleBuffer, AutomationOnTheAudioThreadNeverWaitsAndArrivesByTheNextBlock)
{
    KnobOwner owner;
    owner.set (0, 3.0);
    ASSERT_TRUE (owner.buffer.take());
    EXPECT_EQ (owner.buffer.getCurrent().coefficients.values[7], 3.0);

    BusyWriter busy (owner.buffer);
    {
        KorvelTest::AudioThreadGuard guard;
        owner.set (0, 4.0); // the other writer holds the flag: marked, not waited for
        owner.set (1, 5.0);
        // Knob 0 moves twice while the buffer is held. Rebuilding reads the knob itself, so the
        // 4.0 is simply superseded and 6.0 is what must arrive.
        owner.set (0, 6.0);
        owner.buffer.take(); // this block: still held
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
        if (KorvelTest::AudioThreadGuard::countsLocks())
        {
            EXPECT_EQ (guard.mutexCalls(), 0) << "a try-lock or unlock on the audio thread";
        }
    }
    {
        // Free of other writers, the audio thread rebuilds at once, still without a mutex.
        KnobOwner free;
        // Made after the owner, so the counts cover only the set and the take.
        KorvelTest::AudioThreadGuard guard;
        free.set (0, 2.0);
        ASSERT_TRUE (free.buffer.take());
        EXPECT_EQ (free.buffer.getCurrent().coefficients.values[0], 2.0);
        if (KorvelTest::AudioThreadGuard::countsLocks())
        {
            EXPECT_EQ (guard.mutexCalls(), 0) << "a try-lock or unlock on the audio thread";
        }
    }
    EXPECT_TRUE (owner.buffer.hasPendingParts());
    // The reader still sees the record from before the hold, whole and unchanged.
    EXPECT_EQ (owner.buffer.getCurrent().coefficients.values[0], 3.0);
    busy.release();

    // The next block has the last values written, beside the other writer's own change.
    ASSERT_TRUE (owner.buffer.take());
    const Knobbed& r = owner.buffer.getCurrent();
    EXPECT_FALSE (owner.buffer.hasPendingParts());
    EXPECT_TRUE (r.coefficients.isWhole());
    EXPECT_EQ (r.coefficients.values[0], 6.0);
    EXPECT_EQ (r.extra, 5.0);
    // Written by the other writer's callback, so it shows that rebuilding the knob parts did not
    // discard that change.
    EXPECT_EQ (r.fromModify, 1.0);
}

TEST (TripleBuffer, AWholeRecordReplacesEveryChangeBeforeIt)
{
    KnobOwner owner;
    owner.set (1, 2.0);
    Knobbed whole;
    whole.extra = 9.0;
    // Knob 1 still stores 2.0, but its part was marked before this record, so the published 9.0
    // must stand.
    owner.buffer.publish (whole);
    owner.buffer.modify ([] (Knobbed& r) { r.fromModify = 4.0; });
    ASSERT_TRUE (owner.buffer.take());
    EXPECT_EQ (owner.buffer.getCurrent().extra, 9.0);
    EXPECT_EQ (owner.buffer.getCurrent().fromModify, 4.0);
    // A later mark counts again: only the extra field is rebuilt to 3.0, and fromModify keeps its
    // 4.0.
    owner.set (1, 3.0);
    ASSERT_TRUE (owner.buffer.take());
    EXPECT_EQ (owner.buffer.getCurrent().extra, 3.0);
    EXPECT_EQ (owner.buffer.getCurrent().fromModify, 4.0);
}

// Two automation writers move the same knob while a waiting writer keeps the mutex busy and
// the audio thread takes: no record is torn, the audio writer neither allocates nor locks,
// and once all have finished the record holds the value stored last.
TEST (TripleBuffer, ContendedWritersLeaveTheLastValueStored)
{
    KnobOwner owner;
    std::atomic<bool> running { true };
    std::atomic<long> torn { 0 }, allocations { 0 }, locks { 0 };

    std::thread audio (
        [&]
        {
            KorvelTest::AudioThreadGuard guard;
            for (int i = 1; running.load(); ++i)
            {
                // This thread stores positive numbers and the automation thread stores zero or
                // negative ones, so the two compete for one knob with different values.
                owner.set (0, static_cast<double> (i));
                owner.buffer.take();
                if (! owner.buffer.getCurrent().coefficients.isWhole())
                    torn.fetch_add (1);
            }
            allocations.store (guard.allocations());
            locks.store (guard.locks());
        });
    std::thread automation (
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                owner.set (0, -static_cast<double> (i));
        });
    std::thread waiting (
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                owner.buffer.modify ([i] (Knobbed& r) { r.fromModify = i; });
        });
    automation.join();
    waiting.join();
    // The audio thread is stopped last, so it contends with both other writers for their whole
    // run.
    running.store (false);
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    owner.buffer.take();
    EXPECT_FALSE (owner.buffer.hasPendingParts());
    // Either thread may have stored last, so the expected value is read from the knob rather than
    // fixed.
    EXPECT_EQ (owner.buffer.getCurrent().coefficients.values[0], owner.knobs[0].load());
    // The waiting writer's loop ends at i = 19999, and no knob rebuild touches this field.
    EXPECT_EQ (owner.buffer.getCurrent().fromModify, 19999.0);
}
