// A binary left out of the ThreadSanitizer tree fails here if one of its tests starts a thread
// after all: ctest runs each test in a process of its own, so the failure names the test.
#include <gtest/gtest.h>

extern "C" int korvelThreadsStarted (void);

namespace
{
class NoThreadStarted : public ::testing::Environment
{
public:
    void SetUp() override { atStart = korvelThreadsStarted(); }

    void TearDown() override
    {
        EXPECT_EQ (korvelThreadsStarted() - atStart, 0)
            << "threads started in a binary whose files say they start none (KORVEL_ONE_THREAD_FILE): "
               "ThreadSanitizer never runs it, so take the mark off the file that starts them";
    }

private:
    int atStart = 0;
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new NoThreadStarted);
} // namespace
