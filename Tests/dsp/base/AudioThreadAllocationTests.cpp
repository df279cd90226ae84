#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "TestProcessors.h"
#include "dsp/base/SpecializedAudioProcessorCrossfader.h"

// Counts the allocations made by this thread while counting is on, so that a test can
// show that the process entries never allocate once prepared.
namespace
{
thread_local bool countAllocations = false;
thread_local long allocations = 0;

void* allocate (std::size_t size)
{
    if (countAllocations)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countAllocations)
        ++allocations;
    const std::size_t a = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

using namespace Tavrin;

namespace
{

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

struct CountScope
{
    CountScope() { allocations = 0; countAllocations = true; }
    ~CountScope() { countAllocations = false; }
};

} // namespace

TEST (AudioThreadAllocations, TheCounterSeesAnAllocation)
{
    CountScope scope;
    int* volatile p = new int (1);
    delete p;
    EXPECT_EQ (allocations, 1);
}

TEST (AudioThreadAllocations, ProcessingInEveryModeAllocatesNothing)
{
    Doubler p;
    p.setMaximumBlockSize (256);
    p.setTailLength (300);
    p.setPendingMode (ProcessingMode::Active);
    std::vector<float> l (256, 0.5f), r (256, 0.25f);
    const float* inputs[] = { l.data(), r.data() };
    float* outputs[] = { l.data(), r.data() };

    CountScope scope;
    const int modes[] = { ProcessingMode::Active, ProcessingMode::Bypass, ProcessingMode::Mute,
                          ProcessingMode::MutedTail, ProcessingMode::TailSpillover };
    for (int mode : modes)
    {
        p.setProcessingMode (mode);
        for (int configuration = 0; configuration <= 4; ++configuration)
        {
            p.setChannelConfiguration (configuration);
            p.processFloatChannels (inputs, outputs, 2, 2, 256);
            p.processFloatMonoToStereo (l.data(), l.data(), r.data(), 256);
            p.processFloatStereoAlt (l.data(), r.data(), l.data(), r.data(), 256);
        }
    }
    EXPECT_EQ (allocations, 0);
}

TEST (AudioThreadAllocations, CrossfadesAllocateNothing)
{
    using Crossfader = SpecializedAudioProcessorCrossfader<float>;
    Crossfader f (std::make_unique<Tavrin::test::GainModule>(), std::make_unique<Tavrin::test::GainModule>());
    f.addQueuedParameter (1);
    f.setFadeLength (300);
    f.setMaximumBlockSize (128);
    std::vector<float> l (128, 1.0f), r (128, 1.0f);
    std::vector<double> d (128, 1.0);

    for (int round = 0; round < 4; ++round)
    {
        f.setParameterValue (1, 0.1f * static_cast<float> (round + 1)); // the setting thread may allocate
        CountScope scope;
        for (int b = 0; b < 4; ++b)
        {
            f.processFloatStereo (l.data(), r.data(), l.data(), r.data(), 128);
            f.processDoubleMono (d.data(), d.data(), 128);
        }
        EXPECT_EQ (allocations, 0) << round;
    }
    EXPECT_FALSE (f.isFading());
}
