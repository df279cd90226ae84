#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Tavrin::juce_ext
{

// Keeps the audio thread out of a processor while a control thread rebuilds it as a whole (a
// state restored, a program loaded), without the audio thread ever waiting or locking.
//
// The control thread asks; the audio thread fades its output out over the next blocks, then
// plays silence and touches nothing of the processor until the control thread lets go, and
// fades in again. When no block is running and none has started since the processor was
// prepared, or for a while (a prepared host that does not play), the control thread takes the
// processor at once and no fade is made.
// Holds nest and several control threads may hold at once; the last to let go reopens.
class AudioThreadHold
{
public:
    enum class Block
    {
        play, // the processor is the audio thread's; its output may still be fading in or out
        held  // silence: the processor is a control thread's
    };

    // While no block runs (preparing): the length of the fades; and nothing has played since,
    // so a hold before the first block is taken at once.
    void prepare (int fadeSamples) noexcept;

    // Audio thread, around each block. A held block touches nothing of the processor.
    Block beginBlock() noexcept;
    // The block's output, scaled by the fade; held blocks are cleared.
    void applyFade (float* const* channels, int numChannels, int numSamples) noexcept;
    void endBlock (int numSamples) noexcept;

    // Control threads. hold() returns once no block touches the processor; a block running
    // fades out first, unless no block has started for `idleAfter`.
    void hold (std::chrono::microseconds idleAfter);
    void release();
    // This thread holds this processor (nested holds of other processors hide it).
    bool isHeldByThisThread() const noexcept;

    // Blocks the audio thread played silent because a control thread held the processor.
    int64_t getNumHeldBlocks() const noexcept { return heldBlocks.load (std::memory_order_relaxed); }
    // Times a control thread took the processor (after a fade or at once); nested holds count once.
    int64_t getNumHolds() const noexcept { return holds.load (std::memory_order_relaxed); }

    // For the duration of a scope, on control threads; engaged only when asked.
    class Scope
    {
    public:
        Scope (AudioThreadHold& hold, bool engage, std::chrono::microseconds idleAfter);
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        AudioThreadHold* held = nullptr;
        const AudioThreadHold* previous = nullptr;
    };

private:
    enum State : int
    {
        open,   // playing
        asked,  // a control thread waits; the next block starts the fade out
        fading, // the audio thread fades out
        closed, // held: silence; the blocks after it fade in
    };

    std::atomic<int> state { open };
    std::atomic<bool> inBlock { false };
    std::atomic<int64_t> blocksStarted { 0 };
    std::atomic<int64_t> heldBlocks { 0 };
    std::atomic<int64_t> holds { 0 };
    std::atomic<bool> played { false };

    // Control threads: how many hold.
    std::mutex holders;
    int numHolders = 0;

    // Audio thread only.
    Block current = Block::play;
    float gain = 1.0f;
    float step = 1.0f / 256.0f;
    bool fadingOut = false;
    bool faded = false;
};

} // namespace Tavrin::juce_ext
