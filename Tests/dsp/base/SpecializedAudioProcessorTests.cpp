#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

#include "TestProcessors.h"
#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/base/TemporaryBufferHolder.h"

using namespace Tavrin;
using Tavrin::test::DelayProcessor;
using Tavrin::test::GainModule;

namespace
{

bool isAligned16 (const void* p) { return reinterpret_cast<uintptr_t> (p) % 16 == 0; }

// Runs a mode switch's blend to its end (10 ms at the processors' first rate).
void blendThrough (AudioProcessor& p)
{
    std::vector<float> x (441, 0.5f);
    p.processFloatMono (x.data(), x.data(), static_cast<int> (x.size()));
}

// Doubles in double precision, so a float call that reached it was converted both ways.
class DoublingProcessor : public SpecializedAudioProcessor<double>
{
public:
    DoublingProcessor() : SpecializedAudioProcessor<double> (2, 2) {}
    using AudioProcessor::processMono;
    using AudioProcessor::processStereo;
    void processMono (const double* input, double* output, int n) override
    {
        ++doubleCalls;
        for (int i = 0; i < n; ++i)
            output[i] = 2.0 * input[i];
    }
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] = 2.0 * inLeft[i];
            outRight[i] = -inRight[i];
        }
    }
    int doubleCalls = 0;
};

} // namespace

TEST (SampleTypeDispatch, ADoubleProcessorAnswersFloatCallsInEveryMode)
{
    DoublingProcessor p;
    p.setMaximumBlockSize (64);
    const std::vector<float> in = { 0.1f, -0.3f, 1.0f / 3.0f, 1e-30f };
    std::vector<float> out (4);

    p.processFloatMono (in.data(), out.data(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)],
                   static_cast<float> (2.0 * static_cast<double> (in[static_cast<size_t> (i)])));
    EXPECT_EQ (p.doubleCalls, 1);

    p.setProcessingMode (ProcessingMode::Bypass);
    blendThrough (p);
    p.processFloatMono (in.data(), out.data(), 4);
    EXPECT_EQ (out, in); // widened and narrowed back exactly

    p.setProcessingMode (ProcessingMode::Mute);
    blendThrough (p);
    p.processFloatMono (in.data(), out.data(), 4);
    EXPECT_EQ (out, std::vector<float> (4, 0.0f));
}

// A switch to or from a mode that only copies or silences moves the output in a straight
// line over 5 ms, whichever block sizes carry it, both channels alike, whether the call is of
// the module's own sample type (in place, as the chain calls its stages) or converted; between
// two modes that both run the module's state it is immediate, so no state runs twice.
template <typename Sample>
void checkSwitchesBlend()
{
    DoublingProcessor p; // at 44.1 kHz: the blend takes 221 samples
    p.setMaximumBlockSize (64);
    std::vector<Sample> left (300, 1), right (300, 1);
    auto render = [&p, &left, &right] (int mode)
    {
        p.setProcessingMode (mode);
        std::fill (left.begin(), left.end(), Sample (1));
        std::fill (right.begin(), right.end(), Sample (1));
        for (int at = 0, n = 7; at < 300; at += n, n = n * 3 % 61 + 1)
        {
            const int count = std::min (n, 300 - at);
            if constexpr (std::is_same_v<Sample, double>)
                p.processDoubleStereo (left.data() + at, right.data() + at, left.data() + at, right.data() + at, count);
            else
                p.processFloatStereo (left.data() + at, right.data() + at, left.data() + at, right.data() + at, count);
        }
    };
    render (ProcessingMode::Active);
    EXPECT_EQ (left[0], Sample (2)); // the first call has nothing to blend from
    const struct
    {
        int mode;
        double fromLeft, toLeft, fromRight, toRight;
    } switches[] = {
        { ProcessingMode::Bypass, 2.0, 1.0, -1.0, 1.0 },
        { ProcessingMode::Mute, 1.0, 0.0, 1.0, 0.0 },
        { ProcessingMode::Active, 0.0, 2.0, 0.0, -1.0 },
    };
    for (const auto& s : switches)
    {
        render (s.mode);
        for (int i = 0; i < 221; ++i)
        {
            const double f = static_cast<double> (i + 1) / 221.0;
            EXPECT_NEAR (left[(size_t)i], s.fromLeft + (s.toLeft - s.fromLeft) * f, 1e-5) << s.mode << " at " << i;
            EXPECT_NEAR (right[(size_t)i], s.fromRight + (s.toRight - s.fromRight) * f, 1e-5) << s.mode;
        }
        for (size_t i = 221; i < 300; ++i)
            ASSERT_TRUE (left[i] == Sample (s.toLeft) && right[i] == Sample (s.toRight)) << s.mode << " at " << i;
    }
    // Active to a tail mode runs the kernels once: immediate.
    render (ProcessingMode::MutedTail);
    EXPECT_EQ (left[0], Sample (0));
}

TEST (SampleTypeDispatch, SwitchesBlendOverAFewMilliseconds)
{
    {
        SCOPED_TRACE ("float calls into a double module");
        checkSwitchesBlend<float>();
    }
    {
        SCOPED_TRACE ("calls of the module's own type");
        checkSwitchesBlend<double>();
    }
}

TEST (SampleTypeDispatch, AFloatProcessorAnswersDoubleCalls)
{
    GainModule p (0.25f);
    p.setMaximumBlockSize (16);
    const std::vector<double> in = { 1.0, -2.0, 0.5 };
    std::vector<double> left (3), right (3);
    p.processDoubleStereo (in.data(), in.data(), left.data(), right.data(), 3);
    EXPECT_EQ (left, (std::vector<double> { 0.25, -0.5, 0.125 }));
    EXPECT_EQ (right, (std::vector<double> { 0.5, -1.0, 0.25 }));

    // Mono to stereo through the base kernel: mono into the left, copied to the right.
    p.processDoubleMonoToStereo (in.data(), left.data(), right.data(), 3);
    EXPECT_EQ (right, left);
    EXPECT_EQ (left, (std::vector<double> { 0.25, -0.5, 0.125 }));
}

TEST (SampleTypeDispatch, MultichannelFloatEntriesReachTheDoubleKernels)
{
    DoublingProcessor p;
    p.setMaximumBlockSize (8);
    p.setChannelConfiguration (ChannelConfiguration::Stereo);
    const std::vector<float> a = { 1.0f, 2.0f }, b = { 3.0f, 4.0f };
    std::vector<float> l (2), r (2);
    const float* inputs[] = { a.data(), b.data() };
    float* outputs[] = { l.data(), r.data() };
    p.processFloatChannels (inputs, outputs, 2, 2, 2);
    EXPECT_EQ (l, (std::vector<float> { 2.0f, 4.0f }));
    EXPECT_EQ (r, (std::vector<float> { -3.0f, -4.0f }));
}

TEST (SampleTypeDispatch, InPlaceAndLongerThanTheBlockSize)
{
    DoublingProcessor p;
    p.setMaximumBlockSize (16); // buffers of 16
    std::vector<float> buffer (100);
    for (int i = 0; i < 100; ++i)
        buffer[static_cast<size_t> (i)] = static_cast<float> (i);
    p.processFloatMono (buffer.data(), buffer.data(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (buffer[static_cast<size_t> (i)], 2.0f * static_cast<float> (i));
    EXPECT_EQ (p.doubleCalls, 7); // 6 x 16 + 4
}

namespace
{
// Copies in its active kernels: run through the dispatch, a converted call passes its samples
// through the module's sample type and back.
template <typename T>
class CopyingProcessor : public SpecializedAudioProcessor<T>
{
public:
    CopyingProcessor() : SpecializedAudioProcessor<T> (2, 2) { this->setMaximumBlockSize (8); }
    using AudioProcessor::processMono;
    using AudioProcessor::processStereo;
    void processMono (const T* input, T* output, int n) override { std::copy (input, input + n, output); }
    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n) override
    {
        std::copy (inLeft, inLeft + n, outLeft);
        std::copy (inRight, inRight + n, outRight);
    }
};

// The three shapes of a converted call, each writing two outputs (mono repeats its input).
template <typename U>
void runShapes (AudioProcessor& p, const std::vector<U>& x, std::vector<U>& a, std::vector<U>& b, int shape)
{
    const int n = static_cast<int> (x.size());
    if (shape == 0)
        for (int at = 0; at < n; at += 3) // calls of three: a piece at the end
        {
            p.processMonoEntry (x.data() + at, a.data() + at, std::min (3, n - at));
            p.processMonoEntry (x.data() + at, b.data() + at, std::min (3, n - at));
        }
    else if (shape == 1)
        p.processMonoToStereoEntry (ChannelConfiguration::MonoToStereo, x.data(), a.data(), b.data(), n);
    else
        p.processStereoEntry (ChannelConfiguration::Stereo, x.data(), x.data() + 1, a.data(), b.data(), n - 1);
}

// Bypassed, converted calls against the same calls through an active copying kernel, under
// each flushing of tiny values a host thread may have set: the bits must agree.
template <typename T, typename U>
void checkBypassRoundTrip (const std::vector<U>& x)
{
    const unsigned int kept = _mm_getcsr();
    for (const unsigned int flush : { 0u, 0x8000u, 0x0040u, 0x8040u }) // none, FTZ, DAZ, both
        for (int shape = 0; shape < 3; ++shape)
        {
            CopyingProcessor<T> bypassed, copying;
            bypassed.setProcessingMode (ProcessingMode::Bypass);
            blendThrough (bypassed);
            _mm_setcsr ((kept & ~0x8040u) | flush);
            std::vector<U> a (x.size()), b (x.size()), ra (x.size()), rb (x.size());
            runShapes (bypassed, x, a, b, shape);
            runShapes (copying, x, ra, rb, shape);
            _mm_setcsr (kept);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (std::memcmp (&a[i], &ra[i], sizeof (U)) == 0
                             && std::memcmp (&b[i], &rb[i], sizeof (U)) == 0)
                    << "flush " << flush << ", shape " << shape << ", sample " << i << ": " << a[i] << ", " << b[i]
                    << " against " << ra[i] << ", " << rb[i];
            if ((flush & 0x0040u) != 0 && std::is_same_v<U, float>)
            {
                EXPECT_EQ (ra[4], U (0)) << "the round trip flushes a subnormal input"; // so the case shows
            }
        }
}
} // namespace

// A bypassed module answers calls of the other sample type straight across, without its
// kernel's dispatch, but with the very values the round trip through its type gives.
TEST (SampleTypeDispatch, ABypassedConvertedCallKeepsTheRoundTripsValues)
{
    const float tiny = std::numeric_limits<float>::denorm_min() * 300.0f;
    {
        SCOPED_TRACE ("float calls into a double module");
        checkBypassRoundTrip<double> (std::vector<float> { 0.1f, -0.3f, 1.0f / 3.0f, 1e-30f, tiny, -tiny, -0.0f, 0.0f,
                                                           std::numeric_limits<float>::min(), -std::nanf (""),
                                                           std::numeric_limits<float>::infinity() });
    }
    {
        SCOPED_TRACE ("double calls into a float module");
        checkBypassRoundTrip<float> (std::vector<double> { 0.1, -1e-300, 1e-39, 1e39, -0.0, 1.0 / 3.0, 2.0 });
    }
}

TEST (SampleTypeDispatch, NoBuffersYetGivesSilenceNotACrash)
{
    DoublingProcessor p;
    const std::vector<float> in (4, 1.0f);
    std::vector<float> out (4, 9.0f);
    p.processFloatMono (in.data(), out.data(), 4);
    EXPECT_EQ (out, std::vector<float> (4, 0.0f));
    EXPECT_EQ (p.doubleCalls, 0);
}

TEST (ChannelBuffers, GrowToAPowerOfTwoAndNeverShrink)
{
    DelayProcessor<double> p (1, 2, 3);
    EXPECT_EQ (p.getBufferCapacity(), 0);
    const struct
    {
        int size, capacity, blockSize;
    } steps[] = { { 600, 1024, 600 }, { 1000, 1024, 1000 }, { 1025, 2048, 1025 }, { 0, 2048, 1025 }, { 16, 2048, 16 } };
    for (const auto& s : steps)
    {
        p.setMaximumBlockSize (s.size);
        EXPECT_EQ (p.getBufferCapacity(), s.capacity) << s.size;
        EXPECT_EQ (p.getMaximumBlockSize(), s.blockSize) << s.size;
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (isAligned16 (p.getInputBuffer (c)));
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE (isAligned16 (p.getOutputBuffer (c)));

    // Grown buffers are new and zeroed.
    p.getOutputBuffer (0)[5] = 7.0;
    p.setMaximumBlockSize (3000);
    EXPECT_EQ (p.getBufferCapacity(), 4096);
    EXPECT_EQ (p.getOutputBuffer (0)[5], 0.0);

    p.setNumOutputChannels (5);
    EXPECT_EQ (p.getNumOutputBuffers(), 5);
    EXPECT_EQ (p.getNumOutputChannels(), 3); // the processor's own count stays
    EXPECT_TRUE (isAligned16 (p.getOutputBuffer (4)));
    EXPECT_EQ (p.getBufferCapacity(), 4096);
}

TEST (ChannelBuffers, AlignedBlockBufferRules)
{
    EXPECT_EQ (AlignedBlockBuffer<float>::capacityFor (1), 1);
    EXPECT_EQ (AlignedBlockBuffer<float>::capacityFor (2), 2);
    EXPECT_EQ (AlignedBlockBuffer<float>::capacityFor (3), 4);
    EXPECT_EQ (AlignedBlockBuffer<float>::capacityFor (1024), 1024);
    EXPECT_EQ (AlignedBlockBuffer<float>::capacityFor ((1 << 30) + 1), 0);
    EXPECT_EQ (AlignedBlockBuffer<double>::byteSizeFor (3), 32u);

    AlignedBlockBuffer<float> b;
    EXPECT_TRUE (b.ensureCapacity (5));
    EXPECT_EQ (b.capacity(), 8);
    EXPECT_TRUE (isAligned16 (b.data()));
    float* first = b.data();
    EXPECT_TRUE (b.ensureCapacity (8));
    EXPECT_EQ (b.data(), first); // no reallocation within the capacity
    EXPECT_FALSE (b.ensureCapacity ((1 << 30) + 1));
    EXPECT_EQ (b.capacity(), 8); // a refused request keeps the buffer
}

TEST (ChannelBuffers, TemporaryBufferHolderKeepsContentsWhenGrowing)
{
    TemporaryBufferHolder<double, 2> holder (4);
    EXPECT_EQ (holder.getSize(), 4);
    EXPECT_EQ (holder.getCapacity(), 4);
    holder.getBuffer (1)[3] = 5.0;
    holder.resize (2);
    EXPECT_EQ (holder.getSize(), 2);
    EXPECT_EQ (holder.getCapacity(), 4);
    holder.resize (512);
    EXPECT_EQ (holder.getCapacity(), 512);
    EXPECT_EQ (holder.getBuffer (1)[3], 5.0);
    EXPECT_EQ (holder.getBuffer (0)[511], 0.0);
}

//==============================================================================

TEST (StatusParameter, ParameterZeroSwitchesTheModuleMode)
{
    GainModule m;
    EXPECT_EQ (m.getParameter (0).name, String ("Status"));
    EXPECT_EQ (m.getParameterDefaultValue (0), 1.0f);
    EXPECT_EQ (m.getProcessingMode(), ProcessingMode::Active);

    const struct
    {
        float value;
        int mode;
    } cases[] = { { 0.0f, ProcessingMode::Bypass },
                  { 0.5f, ProcessingMode::Active },
                  { 0.49f, ProcessingMode::Bypass },
                  { 1.0f, ProcessingMode::Active } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (m.setParameterValue (0, c.value));
        EXPECT_EQ (m.getProcessingMode(), c.mode) << c.value;
    }

    // Off: the float block passes unchanged.
    m.setParameterValue (0, 0.0f);
    m.setMaximumBlockSize (8);
    const std::vector<float> in = { 0.5f, -1.0f };
    std::vector<float> out (2);
    m.processFloatMono (in.data(), out.data(), 2);
    EXPECT_EQ (out, in);
    m.setParameterValue (0, 1.0f);
    blendThrough (m);
    m.processFloatMono (in.data(), out.data(), 2);
    EXPECT_EQ (out, (std::vector<float> { 0.25f, -0.5f }));
}

TEST (StatusParameter, DeletingThroughTheBaseDestroysTheModule)
{
    ProgrammableSpecializedAudioProcessor<float>* m = new GainModule();
    m->setMaximumBlockSize (256);
    delete m; // sanitizers see a leak or a bad free otherwise
    SpecializedAudioProcessor<double>* d = new DelayProcessor<double> (4);
    d->setMaximumBlockSize (256);
    delete d;
}
