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

    buffer.publish (Coefficients::filledWith (1.0));
    buffer.publish (Coefficients::filledWith (2.0));
    EXPECT_TRUE (buffer.hasUnread());
    EXPECT_TRUE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[5], 2.0);
    EXPECT_FALSE (buffer.take());
    EXPECT_EQ (buffer.getCurrent().values[5], 2.0);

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
                for (int i = 0; i < 20000; ++i)
                    buffer.modify ([&] (Coefficients& c) { c = Coefficients::filledWith (next.fetch_add (1)); });
            });
    for (auto& w : writers)
        w.join();
    running.store (false);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
    buffer.take();
    EXPECT_EQ (buffer.getCurrent().values[0], 40000.0);
}
