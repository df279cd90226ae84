#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "cabinet/convolver/FFTConvolver.h"

namespace Tavrin
{

// How an owner replaces its impulse response while audio runs. A loading thread builds a
// whole new convolver and posts it; the audio thread takes it at the start of its next
// block (commit) and hands the one it replaces back for the loader to free. Only the audio
// thread moves `current`, so a second load before a commit never touches a convolver in
// use: it replaces the convolver still waiting. The audio thread never allocates or frees.
//
// Loading threads (message thread, a rebuild worker, set-up calls with audio stopped) are
// serialised by a mutex only they take.
class ConvolverDoubleBuffer
{
public:
    using Convolver = FFTConvolver<float, InstructionSet::Vector128>;

    // Starts as an identity (the unit impulse, block 64).
    ConvolverDoubleBuffer();
    ~ConvolverDoubleBuffer();

    ConvolverDoubleBuffer (const ConvolverDoubleBuffer&) = delete;
    ConvolverDoubleBuffer& operator= (const ConvolverDoubleBuffer&) = delete;

    // Loading threads. Builds a convolver of this IR with the block size set last and
    // posts it. False when memory ran out (nothing changes then).
    bool load (const float* ir, int length, float threshold);
    bool loadUnitImpulse() { return load (unitImpulse, unitImpulseLength, 0.0f); }
    // Posts a convolver built elsewhere (a rebuild worker). Null is ignored.
    void post (std::unique_ptr<Convolver> convolver);
    // Rebuilds the last loaded IR with a new block size and posts it.
    bool setBlockSize (int blockSize);
    int getBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }
    // The partition length used for a host block size and an IR: the block size rounded up
    // to a power of two, but never so short that the per-block spectral sums of a long IR
    // outweigh the FFTs (at least 16 from 256 taps, for host blocks of one sample). The
    // convolver stays zero-latency with partitions longer than the calls: it transforms the
    // partial block again on every call.
    static int partitionSizeFor (int hostBlockSize, int irLength) noexcept;
    // The trimmed IR loaded last (what the audio thread plays once it committed).
    std::vector<float> getLoadedImpulseResponse() const;
    // Frees the convolver the audio thread handed back, if any.
    void collectGarbage();
    // True while a posted convolver waits for the audio thread.
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

    // Audio thread (or set-up with audio stopped). Takes a posted convolver; true when it did.
    bool commit() noexcept;
    Convolver& getCurrent() noexcept { return *current; }
    void process (const float* in, float* out, int count) noexcept { current->process (in, out, count); }
    void record (const float* in, int count) noexcept { current->record (in, count); }
    void reset() noexcept { current->reset(); }

private:
    void postLocked (std::unique_ptr<Convolver> convolver);

    Convolver* current;                          // audio thread
    std::atomic<Convolver*> pending { nullptr }; // loader -> audio
    std::atomic<Convolver*> retired { nullptr }; // audio -> loader
    std::atomic<int> blockSize { 64 };
    mutable std::mutex loaderMutex;
    std::vector<float> loaded; // under loaderMutex
};

} // namespace Tavrin
