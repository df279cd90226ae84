#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "neural_tracer/training/CoreShare.h"
#include "support/BusyCores.h"

using namespace Tavrin;

#if defined(__linux__)

// A thread in an item that gets a third of its core at best is moved onto the caller's core, once,
// and has its own cores back when the item ends; a thread in no item is not moved.
TEST (CoreShare, ASlowThreadIsMovedForItsItemAndGivenItsCoresBack)
{
    const auto cores = KorvelTest::allowedCores (2);
    if (cores.size() < 2)
        GTEST_SKIP() << "needs 2 cores";
    const int a = cores[0], b = cores[1];
    const cpu_set_t both = KorvelTest::coreSet ({ a, b }), onlyB = KorvelTest::coreSet ({ b });

    CoreShare idle;
    EXPECT_FALSE (idle.moveToCallersCore());

    CoreShare share;
    std::atomic<int> stage { 0 };
    cpu_set_t during {}, after {};
    bool owned = true;
    {
        const KorvelTest::BusyCores load ({ a, a, b, b });
        const KorvelTest::PinnedThread caller (onlyB);
        std::thread worker (
            [&]
            {
                pthread_setaffinity_np (pthread_self(), sizeof (both), &both);
                share.beginRun();
                share.beginItem();
                stage = 1;
                while (stage.load() < 2)
                    ;
                pthread_getaffinity_np (pthread_self(), sizeof (during), &during);
                share.endItem();
                pthread_getaffinity_np (pthread_self(), sizeof (after), &after);
                owned = share.ownedItsCore();
            });
        while (stage.load() < 1)
            std::this_thread::yield();
        bool moved = false;
        for (int i = 0; i < 400 && ! moved; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            moved = share.moveToCallersCore();
        }
        EXPECT_TRUE (moved);
        EXPECT_FALSE (share.moveToCallersCore()) << "moved again in the same item";
        stage = 2;
        worker.join();
    }
    EXPECT_TRUE (CPU_EQUAL (&during, &onlyB));
    EXPECT_TRUE (CPU_EQUAL (&after, &both));
    EXPECT_FALSE (owned);
}

#endif
