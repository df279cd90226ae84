#pragma once

#include "host/HostScript.h"
#include "host/ProcessorRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Korvel::Host
{

enum class HostLayout
{
    mono,      // 1 in, 1 out
    stereo,    // 2 in, 2 out
    monoStereo // 1 in, 2 out
};

bool parseLayout (const juce::String& text, HostLayout& out);
juce::String layoutName (HostLayout layout);
juce::AudioProcessor::BusesLayout makeBusesLayout (HostLayout layout);

struct HostSettings
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    HostLayout layout = HostLayout::stereo;
    bool nonRealtime = true;
};

// Runs one processor the way a plug-in host does: layout, prepare, blocks of audio with
// MIDI and parameter changes, state save and restore.
//
// Parameter changes are sample accurate: a block is split at every change time, so the
// processor sees the new value from the exact sample on. MIDI events arrive in the block
// that holds their time, at the offset of that time within the block. After every block
// a processor built on the framework's audio application gets its message-thread turn
// (the host runs on the message thread), so work its audio side queued, such as a
// MIDI special action, takes effect from the next block.
class OfflineHost
{
public:
    OfflineHost (ProcessorRegistry::Factory factory, HostSettings settings);
    ~OfflineHost();

    // Creates a new instance, sets the layout and prepares it. Any earlier instance
    // is released first.
    juce::Result createInstance();
    juce::AudioProcessor* getProcessor() const { return processor.get(); }
    const HostSettings& getSettings() const { return settings; }

    juce::Result getState (juce::MemoryBlock& out);
    juce::Result setState (const juce::MemoryBlock& state);
    juce::Result saveStateToFile (const juce::File& file);
    juce::Result loadStateFromFile (const juce::File& file);

    // Save -> new instance -> restore: the running processor is replaced by a fresh one
    // holding the same state.
    juce::Result reloadInstance();

    // Processes `input` (channel counts are adapted to the input bus: mono is copied to
    // both sides, stereo is averaged to mono) and appends `tailSamples` of silence.
    // `output` gets the output bus channels and input length + tail samples.
    juce::Result process (const juce::AudioBuffer<float>& input, const HostScript& script,
                          juce::AudioBuffer<float>& output, juce::int64 tailSamples = 0);

    // Puts the next `length` frames of the input into `block` (one channel per file channel).
    using BlockReader = std::function<juce::Result (juce::AudioBuffer<float>& block, int length)>;
    // Takes the next `length` output frames (the output bus channels).
    using BlockWriter = std::function<juce::Result (const juce::AudioBuffer<float>& block, int length)>;

    // The same, streamed: the input comes block by block from `read` and the output goes to
    // `write`, so memory does not grow with the length. A failure of either ends the run.
    juce::Result process (int fileChannels, juce::int64 inputLength, const BlockReader& read, const HostScript& script,
                          const BlockWriter& write, juce::int64 tailSamples = 0);

    // Index of the parameter with this ID (or, failing that, this name); -1 when none.
    int findParameter (const juce::String& idOrName) const;

    int getNumReloads() const { return reloads; }

private:
    class PlayHead;

    juce::Result applyParameter (const HostEvent& event);
    void releaseInstance();

    ProcessorRegistry::Factory factory;
    HostSettings settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<PlayHead> playHead;
    int reloads = 0;
};

} // namespace Korvel::Host
