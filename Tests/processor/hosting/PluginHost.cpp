/*
 * Keeps one JUCE session open for the whole test run, makes prepared plug-in instances from the
 * VST3 and LV2 bundles, and drives them on a separate audio thread. The global environment stores
 * a description of each bundle before the first test starts; createInstance turns one into an
 * instance, and render feeds it input block by block, counting allocations and locks around
 * processBlock. hostSlots gives both formats one parameter order by borrowing the names from a
 * VST3 instance. The buffer helpers make repeatable input and measure output.
 */
#include "PluginHost.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace HostingTest
{

namespace
{
// JUCE's message manager and the two formats live for the whole run, as in a host; the
// formats scan the built bundles once.
class Host : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Comes first because the formats below need JUCE running; TearDown releases the three in
        // the reverse order.
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        vst3 = std::make_unique<juce::VST3PluginFormat>();
        lv2 = std::make_unique<juce::LV2PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, KORVEL_TEST_VST3_BUNDLE);
        // With nothing found the description stays blank, which descriptionOf reports as null and
        // createInstance as an error.
        if (! found.isEmpty())
            vst3Description = *found[0];

        // Otherwise found[0] below could still be the VST3 entry.
        found.clear();
        const juce::File lv2Bundle (KORVEL_TEST_LV2_BUNDLE);
        // The LV2 plug-in is looked up by URI, not by path, so the folder holding the bundle has
        // to be searched first.
        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false,
                                    false);
        lv2->findAllTypesForFile (found, KORVEL_TEST_LV2_URI);
        if (! found.isEmpty())
            lv2Description = *found[0];
    }

    void TearDown() override
    {
        lv2.reset();
        vst3.reset();
        juce.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<juce::VST3PluginFormat> vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
    juce::PluginDescription vst3Description, lv2Description;
};

// Googletest owns and deletes the environment; this pointer only borrows it. SetUp has not run yet
// during static initialisation, so the descriptions are not available there.
Host* const host = static_cast<Host*> (::testing::AddGlobalTestEnvironment (new Host()));
} // namespace

std::vector<juce::AudioProcessorParameter*> hostSlots (juce::AudioPluginInstance& instance, Format format)
{
    auto& all = instance.getParameters();
    std::vector<juce::AudioProcessorParameter*> slots;
    if (format == Format::vst3)
    {
        for (int i = 0; i < std::min (numHostParameters, all.size()); ++i)
            slots.push_back (all[i]);
        return slots;
    }

    // Built once, on the first LV2 call. The inner hostSlots call asks for the VST3 and returns
    // above, so it never re-enters this initialiser. If the VST3 cannot be created, the list stays
    // empty for the rest of the run.
    static const std::vector<juce::String> names = []
    {
        std::vector<juce::String> n;
        juce::String error;
        if (auto reference = createInstance (Format::vst3, 48000.0, 512, error))
            for (auto* p : hostSlots (*reference, Format::vst3))
                n.push_back (p->getName (128));
        return n;
    }();
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : all)
        byName.emplace (p->getName (128), p);
    // A name the instance lacks is skipped, so the result is then shorter and the later slots move
    // up.
    for (const auto& name : names)
        if (const auto found = byName.find (name); found != byName.end())
            slots.push_back (found->second);
    return slots;
}

PerBlock juceOwnWorkPerBlock (Format format) { return format == Format::vst3 ? PerBlock { 1, 5 } : PerBlock { 0, 1 }; }

std::string nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

const juce::PluginDescription* descriptionOf (Format format)
{
    const auto& d = format == Format::vst3 ? host->vst3Description : host->lv2Description;
    return d.fileOrIdentifier.isEmpty() ? nullptr : &d;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (Format format, double rate, int maximumBlock,
                                                           juce::String& error)
{
    const auto* description = descriptionOf (format);
    if (description == nullptr)
    {
        error = "the " + juce::String (nameOf (format)) + " bundle was not found";
        return nullptr;
    }
    juce::AudioPluginFormat& f =
        format == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (*host->vst3) : *host->lv2;
    auto instance = f.createInstanceFromDescription (*description, rate, maximumBlock, error);
    if (instance != nullptr)
    {
        // Done before prepareToPlay, so that the instance is prepared with its final channel
        // counts.
        instance->enableAllBuses();
        instance->prepareToPlay (rate, maximumBlock);
    }
    return instance;
}

Render render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
               const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock, int warmUpBlocks,
               const std::function<void()>& meanwhile)
{
    const int ins = instance.getTotalNumInputChannels();
    const int outs = instance.getTotalNumOutputChannels();
    const int total = input.getNumSamples();
    // Needs at least one size, and sizes above zero: a block of zero samples would never move
    // start forward.
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());

    Render result;
    result.output.setSize (outs, total);
    result.output.clear();
    juce::AudioBuffer<float> work (std::max (std::max (ins, outs), 1), largest);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            int start = 0;
            for (size_t b = 0; start < total; ++b)
            {
                // Sizes 64 and 100 over 200 samples give blocks of 64, 100 and a last one of 36.
                const int n = std::min (blockSizes[b % blockSizes.size()], total - start);
                const bool counted = (int)b >= warmUpBlocks;
                // Automation is the host's own work: only the block itself is counted.
                if (beforeBlock)
                    beforeBlock (start, n);
                // A view of work's memory that is n samples long, so a short block never shows the
                // instance stale samples past its end.
                juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), n);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                {
                    // A mono input goes to every input channel; channels past the inputs start
                    // silent.
                    if (ch < ins && input.getNumChannels() > 0)
                        block.copyFrom (ch, 0, input, ch % input.getNumChannels(), start, n);
                    else
                        block.clear (ch, 0, n);
                }
                midi.clear();
                // Created after the automation and the filling of the block, so their cost stays
                // out of the counts.
                KorvelTest::AudioThreadGuard guard;
                instance.processBlock (block, midi);
                for (int ch = 0; ch < outs; ++ch)
                    result.output.copyFrom (ch, start, block, ch, 0, n);

                if (counted)
                {
                    result.allocations += guard.allocations();
                    result.locks += guard.locks();
                    ++result.countedBlocks;
                }
                ++result.blocks;
                start += n;
            }
            done = true;
        });
    while (meanwhile && ! done.load())
        meanwhile();
    // The audio thread alone writes result until this join, so no lock is needed to return it.
    audio.join();
    return result;
}

juce::AudioBuffer<float> noise (int channels, int samples, float peak, int64_t seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    // nextFloat lies in [0, 1), so 0.75 at peak 0.5 gives 0.25. The channels are filled in turn
    // from one sequence and therefore differ.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, peak * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
        {
            const float v = buffer.getSample (ch, i);
            // std::max would silently drop a NaN, since comparing with it is false.
            if (! std::isfinite (v))
                return std::numeric_limits<float>::infinity();
            peak = std::max (peak, std::abs (v));
        }
    return peak;
}

double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double)buffer.getSample (channel, i) * buffer.getSample (channel, i);
    // An empty range gives 0 instead of a division by zero.
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

bool allFinite (const juce::AudioBuffer<float>& buffer) { return std::isfinite (peakOf (buffer)); }

} // namespace HostingTest
