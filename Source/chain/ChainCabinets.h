#pragma once

#include <memory>

#include "core/text/Result.h"
#include "core/text/String.h"
#include "framework/programs/ProgrammableComponent.h"

namespace Tavrin
{

class AudioProcessor;
class NeuralTraceCabinetManager;

// The chain's cabinets, one of each per channel: the grid cabinet behind the modelled amp
// (a microphone over the built-in three-axis grid) and the dual-slot cabinet behind the
// neural amp (per slot a pack's four-axis grid or an external IR, mixed by a balance).
// Behind a small interface: the cabinet engine's convolver and the oversampler name their
// instruction-set choices alike, so the chain units that hold the oversampler cannot see
// the cabinet headers.
class ChainCabinets
{
public:
    static constexpr int numSlots = 2;
    // The cabinet slots of the chain's table, from "Cab Mic X Position" to "CabsBalance".
    static constexpr int numRows = 21;

    ChainCabinets();
    ~ChainCabinets();

    // Message thread, before audio runs; allocates the float scratch of one block.
    void prepare (float sampleRate, int maximumBlockSize);
    void reset();

    // Setting threads. A row of the cabinet table (0 "Cab Mic X Position" to 20
    // "CabsBalance"); partner is the current value of the other microphone axis of a row
    // that moves X or Y, which both go, X first.
    void setGridParameter (int row, float value, float partner);
    void setDualParameter (int row, float value, float partner);
    void setSlotEnabled (int slot, bool enabled) noexcept;
    // 0 the internal grid, 1 the external IR.
    void setSlotMode (int slot, int mode) noexcept;
    void setGridActive (bool active);
    // The host renders offline: blocks wait for pending microphone and grid rebuilds.
    void setNonRealtime (bool offline) noexcept;
    // Not while a block runs: every microphone, grid and rate rebuild asked for so far is
    // done and played without a fade, so audio that starts now plays what was set, the
    // same on every run.
    void settle();
    void setDualActive (bool active);

    // Message thread. An external IR for a slot of both channels (empty: the unit impulse).
    // The file is read and checked by the IR stage; a refusal keeps the IR that plays.
    Result setExternalImpulseResponse (int slot, const String& path);
    // The pack cabinet of that name from the manager in a slot of both channels, loaded on
    // this thread; a cabinet that does not load leaves the slot as it was. The stages share
    // the cabinet with the manager, so either may go first.
    Result loadCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name);
    // The same through the manager's worker: returns at once; the worker loads the pack and
    // installs its grid (a name that does not load: the transparent cabinet). The manager
    // must stop its worker (be destroyed) before this object goes.
    void requestCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name);
    // The transparent cabinet in a slot of both channels.
    void clearCabinet (int slot);
    // Both slots of both channels on a four-axis grid over the built-in responses.
    void useBuiltInCabinet();

    // Audio thread; any count, run in pieces of the prepared block. A bypassed stage leaves
    // the block untouched.
    void processGrid (int channel, double* io, int count) noexcept;
    void processDual (int channel, double* io, int count) noexcept;

    // Observers: the stages and the parameter tables the rows reach.
    AudioProcessor& getGridStage (int channel) noexcept;
    AudioProcessor& getDualStage (int channel) noexcept;
    ProgrammableComponent& getGridCabinet (int channel) noexcept;
    ProgrammableComponent& getInternalCabinet (int channel, int slot) noexcept;
    ProgrammableComponent& getExternalImpulseResponse (int channel, int slot) noexcept;
    float getGridAngleBlend (int channel) const noexcept;
    int getSlotMode (int slot) const noexcept;
    bool isSlotEnabled (int slot) const noexcept;
    float getBalance() const noexcept;

private:
    struct Stages;
    std::unique_ptr<Stages> stages;
};

} // namespace Tavrin
