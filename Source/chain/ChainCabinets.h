#pragma once

#include <memory>

namespace Tavrin
{

// The chain's two dual-slot cabinet stages, one per channel, behind a small interface: the
// cabinet engine's convolver and the oversampler name their instruction-set choices alike,
// so the chain units that hold the oversampler cannot see the cabinet headers.
class ChainCabinets
{
public:
    ChainCabinets();
    ~ChainCabinets();

    // Message thread, before audio runs; allocates the float scratch of one block.
    void prepare (float sampleRate, int maximumBlockSize);
    // Both slots of both channels on the built-in cabinet's microphone grid.
    void useBuiltInCabinet();
    void setSlotEnabled (int slot, bool enabled) noexcept;

    // Audio thread; count up to the prepared block size, longer calls run in pieces.
    void process (int channel, double* io, int count) noexcept;

private:
    struct Stages;
    std::unique_ptr<Stages> stages;
};

} // namespace Tavrin
