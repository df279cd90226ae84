/*
 * Checks that processing performs no heap allocation, by counting allocations while a guard object
 * is alive. The first two tests check the guard itself, since a count of zero proves little if the
 * counter sees nothing. The others prepare processors and buffers first, open the guard, run
 * blocks and read the count before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

#include "TestProcessors.h"
#include "support/AudioThreadGuard.h"
#include "dsp/base/SpecializedAudioProcessorCrossfader.h"

using namespace Tavrin;

namespace
{

// Implements the double kernel, while the test calls the float entries, so whatever the base does
// between the two sample types is under the guard as well.
class Doubler : public SpecializedAudioProcessor<double>
{
public:
    Doubler() : SpecializedAudioProcessor<double> (2, 2) {}
    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = 2.0 * input[i];
    }
};


} // namespace

TEST (AudioThreadAllocations, TheCounterSeesAnAllocation)
{
    KorvelTest::AudioThreadGuard scope;
    // A compiler may remove a matching new and delete. Storing the pointer in a volatile variable
    // makes it observable, so the allocation has to stay.
    int* volatile p = new int (1);
    delete p;
    EXPECT_EQ (scope.allocations(), 1);
}

TEST (AudioThreadAllocations, TheGuardSeesALockOnlyOnItsOwnThread)
{
    if (! KorvelTest::AudioThreadGuard::countsLocks())
        GTEST_SKIP() << "this build's sanitizer intercepts locks itself";
    std::mutex mutex;
    KorvelTest::AudioThreadGuard scope;
    mutex.lock();
    mutex.unlock();
    // This thread locks the same mutex, but the guard lives on the test's thread, so the count
    // stays at the one lock taken above.
    std::thread other ([&] { std::lock_guard<std::mutex> l (mutex); });
    other.join();
    EXPECT_EQ (scope.locks(), 1);
}

TEST (AudioThreadAllocations, ProcessingInEveryModeAllocatesNothing)
{
    Doubler p;
    // Sizes and buffers are set up before the guard opens, so preparation may still allocate.
    p.setMaximumBlockSize (256);
    // Blocks are 256 samples long, so a tail of 300 is still running after the first call and ends
    // in the second. Both a running tail and its handover to Active are covered.
    p.setTailLength (300);
    p.setPendingMode (ProcessingMode::Active);
    std::vector<float> l (256, 0.5f), r (256, 0.25f);
    const float* inputs[] = { l.data(), r.data() };
    float* outputs[] = { l.data(), r.data() };

    KorvelTest::AudioThreadGuard scope;
    const int modes[] = { ProcessingMode::Active, ProcessingMode::Bypass, ProcessingMode::Mute,
                          ProcessingMode::MutedTail, ProcessingMode::TailSpillover };
    for (int mode : modes)
    {
        // The mode and configuration setters run under the guard too, so they must not allocate
        // either.
        p.setProcessingMode (mode);
        for (int configuration = 0; configuration <= 4; ++configuration)
        {
            p.setChannelConfiguration (configuration);
            p.processFloatChannels (inputs, outputs, 2, 2, 256);
            p.processFloatMonoToStereo (l.data(), l.data(), r.data(), 256);
            p.processFloatStereoAlt (l.data(), r.data(), l.data(), r.data(), 256);
        }
    }
    EXPECT_EQ (scope.allocations(), 0);
}

TEST (AudioThreadAllocations, CrossfadesAllocateNothing)
{
    using Crossfader = SpecializedAudioProcessorCrossfader<float>;
    Crossfader f (std::make_unique<Tavrin::test::GainModule>(), std::make_unique<Tavrin::test::GainModule>());
    f.addQueuedParameter (1);
    // A fade of 300 samples needs three calls of 128, and each round makes eight, so every fade
    // started here also ends under the guard.
    f.setFadeLength (300);
    f.setMaximumBlockSize (128);
    std::vector<float> l (128, 1.0f), r (128, 1.0f);
    std::vector<double> d (128, 1.0);

    for (int round = 0; round < 4; ++round)
    {
        f.setParameterValue (1, 0.1f * static_cast<float> (round + 1)); // the setting thread may allocate
        KorvelTest::AudioThreadGuard scope;
        // Float stereo and double mono calls alternate, so a fade begun by one entry is carried on
        // by the other.
        for (int b = 0; b < 4; ++b)
        {
            f.processFloatStereo (l.data(), r.data(), l.data(), r.data(), 128);
            f.processDoubleMono (d.data(), d.data(), 128);
        }
        EXPECT_EQ (scope.allocations(), 0) << round;
    }
    EXPECT_FALSE (f.isFading());
}
