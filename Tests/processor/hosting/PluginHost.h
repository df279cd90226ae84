#pragma once

// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting and runs them the
// way a host does: audio on a thread of its own, automation applied before each block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The bundles' paths come from the build; without the plug-in formats there is nothing to host.
#ifndef KORVEL_TEST_VST3_BUNDLE
#define KORVEL_TEST_WITHOUT_BUNDLES 1
#define KORVEL_TEST_VST3_BUNDLE ""
#define KORVEL_TEST_LV2_BUNDLE ""
#define KORVEL_TEST_LV2_URI ""
#define KORVEL_TEST_WEBGPU_RUNTIME ""
#define KORVEL_TEST_STANDALONE ""
#else
#define KORVEL_TEST_WITHOUT_BUNDLES 0
#endif

#define KORVEL_SKIP_WITHOUT_BUNDLES()                                                                                  \
    if (KORVEL_TEST_WITHOUT_BUNDLES)                                                                                   \
    GTEST_SKIP() << "built without the plug-in formats (KORVEL_PLUGIN_FORMATS=OFF)"

namespace HostingTest
{

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif

// Why the LV2 cases do not run under ThreadSanitizer: what it reports there is not this test's.
constexpr const char* lv2UnderThreadSanitizer =
    "LV2 is not run under ThreadSanitizer: JUCE's LV2 host shares one worker between instances "
    "without a lock, and JUCE's LV2 wrapper calls the framework's 10 ms timer on a message thread of "
    "its own while the host makes and destroys the processor on another (to mend in the framework)";

enum class Format
{
    vst3,
    lv2
};

std::string nameOf (Format format);

// Only the plug-in's own 180 host parameters, in slot order; the format layer may add others
// (the VST3 wrapper's bypass) after them.
constexpr int numHostParameters = 180;

// A new instance of the built plug-in, prepared for the rate and the largest block, or null
// with the reason in `error`. Like JUCE's own host, it enables every bus first unless told
// not to (as Ardour does, which takes the buses the plug-in says are active).
std::unique_ptr<juce::AudioPluginInstance> createInstance (Format format, double rate, int maximumBlock,
                                                           juce::String& error, bool enableAllBuses = true);

const juce::PluginDescription* descriptionOf (Format format);

// The instance's parameters of the 180 host slots, in slot order: the VST3 lists them first in
// slot order, the LV2 host in an order of its own, matched here by name against the VST3.
std::vector<juce::AudioProcessorParameter*> hostSlots (juce::AudioPluginInstance& instance, Format format);

// What JUCE 7.0.5 itself does on the audio thread per block, apart from the plug-in's processor:
// its VST3 wrapper copies the input bus's channel map (one allocation) and takes the callback
// lock, and its VST3 host takes four locks of its own; its LV2 wrapper takes the callback lock.
// The counts must equal these exactly, so anything of ours shows as more.
struct PerBlock
{
    int allocations;
    int locks;
};
PerBlock juceOwnWorkPerBlock (Format format);

struct Render
{
    juce::AudioBuffer<float> output;
    // Counted on the audio thread over every block after the first `warmUpBlocks`.
    int64_t allocations = 0;
    int64_t locks = 0;
    int blocks = 0;
    int countedBlocks = 0;
    // The same counts block by block (the warm-up blocks count nothing).
    std::vector<int> blockAllocations, blockLocks;
};

// Called on the audio thread before each block with its first sample and its length.
using BeforeBlock = std::function<void (int start, int length)>;

// Runs `input` (its channels repeated or dropped to the instance's inputs) through the instance
// on a new thread, in blocks whose sizes cycle through `blockSizes`. The output holds the
// instance's output channels. The instance must be prepared for the largest of the sizes.
// `meanwhile` runs over and over on the calling thread (the message thread) until the audio
// is done, as a host's window would.
Render render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
               const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock = {}, int warmUpBlocks = 2,
               const std::function<void()>& meanwhile = {});

// Deterministic white noise at the given peak.
juce::AudioBuffer<float> noise (int channels, int samples, float peak, int64_t seed);

// Largest magnitude, or infinity when any sample is not finite.
float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1);
double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1);
bool allFinite (const juce::AudioBuffer<float>& buffer);

} // namespace HostingTest
