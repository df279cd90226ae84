#include "framework/juce_ext/support/TestApplication.h"

#include <atomic>
#include <thread>

using namespace BridgeTest;

// A value read on one thread while another replaces it must arrive whole: the getters
// hand out copies, never a reference into the map the writer changes. Meant for the
// ThreadSanitizer and AddressSanitizer builds, which see a reference read after the lock.
TEST_F (BridgeFixture, MetadataReadsWhileAnotherThreadReplacesTheValues)
{
    TestApplication app;
    app.addBank ("Factory", { "Clean" });
    app.programLoaded();

    const String texts[] = { String ("a long text that needs its own buffer, first of two"),
                             String ("a long text that needs its own buffer, second of two") };
    std::atomic<bool> stop { false };
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                app.storeSecondMetadataValue ("Preview", Variant (texts[i & 1]));
                app.storeSessionMetadataValue ("Theme", Variant (texts[(i + 1) & 1]));
            }
            stop.store (true);
        });

    int64_t seen = 0;
    while (! stop.load())
    {
        const Variant second = app.getSecondMetadataValue ("Preview");
        const Variant session = app.getSessionMetadataValue ("Theme");
        if (second.isString())
            seen += second.getString().length();
        if (session.isString())
            seen += session.getString().length();
    }
    writer.join();
    EXPECT_EQ (app.getSecondMetadataValue ("Preview").getString(), texts[1]);
    EXPECT_GE (seen, 0);
}
