/*
 * Turns the rows of the cabinet table into settings on two grid stages and two dual stages, one of
 * each per channel, and runs the chain's double blocks through them in single precision. The
 * setters write the same value to both channels, so left and right stay alike. Slot mode, slot
 * state and balance are also kept here for the observers. Call prepare before audio; the process
 * calls share one float scratch buffer, so they must run one after another, not side by side.
 */
#include "chain/ChainCabinets.h"
#include "chain/FloatStage.h"

#include "cabinet/model/BuiltInCabinet.h"
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "cabinet/stages/KorvelIRPostProcessorV2.h"
#include "neural_tracer/training/NeuralTraceCabinetManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace Tavrin
{

namespace
{
// What a row of a cabinet slot moves, in the order of the chain's table.
enum RowKind
{
    // The order is the table's: a row is slot times 10 plus kind, so row 13 is MicAngle of the
    // second slot.
    MicX = 0,
    MicY,
    MicZ,
    MicAngle,
    Resonance,
    HighPass,
    LowPass,
    Level,
    Phase,
    SlotStatus,
    rowsPerSlot
};
// With ten kinds per slot this is row 20, the one after both slots.
constexpr int balanceRow = 2 * rowsPerSlot;

using Grid = RadialIR4DCabinetProcessor::IRHandler;
} // namespace

struct ChainCabinets::Stages
{
    KorvelIRPostProcessor<float> grid[2];
    KorvelIRPostProcessorV2<float> dual[2];
    // Holds 512 floats from the start and only grows, so it is not empty even before prepare.
    std::vector<float> scratch = std::vector<float> (512, 0.0f);
    std::shared_ptr<Grid> builtInGrid;
    // What the chain last set (the stages keep theirs to themselves).
    std::atomic<int> slotMode[numSlots] { 0, 0 };
    std::atomic<bool> slotEnabled[numSlots] { true, true };
    std::atomic<float> balance { 0.5f };
};

ChainCabinets::ChainCabinets() : stages (std::make_unique<Stages>()) {}

ChainCabinets::~ChainCabinets()
{
    // Stops the rebuild workers while every stage still exists; only then does the Stages object
    // go.
    for (auto& g : stages->grid)
        g.release();
    for (auto& d : stages->dual)
        d.release();
}

void ChainCabinets::prepare (float sampleRate, int maximumBlockSize)
{
    for (int c = 0; c < 2; ++c)
    {
        for (AudioComponent* s : std::initializer_list<AudioComponent*> { &stages->grid[c], &stages->dual[c] })
        {
            // The rate goes first, and a block size of 0 or less leaves the stages at the size
            // they had.
            s->setSampleRate (sampleRate);
            if (maximumBlockSize > 0)
                s->setMaximumBlockSize (maximumBlockSize);
        }
    }
    // From the initial 512, a block size of 256 changes nothing and 1024 replaces the buffer.
    // Replacing moves the memory, so no block may be running.
    if (maximumBlockSize > static_cast<int> (stages->scratch.size()))
        stages->scratch.assign (static_cast<size_t> (maximumBlockSize), 0.0f);
}

void ChainCabinets::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        stages->grid[c].reset();
        stages->dual[c].reset();
    }
}

void ChainCabinets::setGridParameter (int row, float value, float partner)
{
    if (row < 0 || row >= Phase)
        return; // only the first slot's microphone and voice reach the grid cabinet
    for (auto& g : stages->grid)
    {
        Quorel& q = g.getCabinet();
        switch (row)
        {
            case MicX:
                q.setParameterValue (Quorel::X, value);
                q.setParameterValue (Quorel::Y, partner);
                break;
            case MicY:
                q.setParameterValue (Quorel::X, partner);
                q.setParameterValue (Quorel::Y, value);
                break;
            case MicZ: q.setParameterValue (Quorel::Z, value); break;
            // The angle is not sent to the cabinet here; it sets how much of the stage's angle
            // filter is blended in.
            case MicAngle: g.setAngleBlend (value); break;
            case Resonance: q.setParameterValue (Quorel::Resonance, value); break;
            case HighPass: q.setParameterValue (Quorel::HPF, value); break;
            case LowPass: q.setParameterValue (Quorel::LPF, value); break;
            // Level gets past the check above and ends here, without effect on the grid cabinet.
            default: break;
        }
    }
}

void ChainCabinets::setDualParameter (int row, float value, float partner)
{
    if (row == balanceRow)
    {
        // The balance belongs to no slot, so it is handled before the row is split; 20 / 10 would
        // give slot 2, which does not exist.
        stages->balance.store (value);
        for (auto& d : stages->dual)
            d.setBalance (value);
        return;
    }
    if (row < 0 || row > balanceRow)
        return;
    const int slot = row / rowsPerSlot;
    const int kind = row % rowsPerSlot;
    if (kind == SlotStatus)
    {
        // The status arrives as a float: 0.5 and above switch the slot on. It goes through the
        // setter so that the chain's own copy follows.
        setSlotEnabled (slot, value >= 0.5f);
        return;
    }
    for (auto& d : stages->dual)
    {
        Quorel4& q = d.getInternalCabinet (slot);
        auto& ir = d.getExternalIR (slot);
        switch (kind)
        {
            case MicX:
                q.setParameterValue (Quorel4::X, value);
                q.setParameterValue (Quorel4::Y, partner);
                break;
            case MicY:
                q.setParameterValue (Quorel4::X, partner);
                q.setParameterValue (Quorel4::Y, value);
                break;
            case MicZ: q.setParameterValue (Quorel4::Z, value); break;
            // Here the angle is the fourth axis of the grid, not a blend as in the grid cabinet.
            case MicAngle: q.setParameterValue (Quorel4::W, value); break;
            case Resonance:
                // From here on each row goes to the internal cabinet and the external IR alike, so
                // a slot keeps its voicing when its mode changes.
                q.setParameterValue (Quorel4::Resonance, value);
                ir.setParameterValue (Vastel<float, 1, InstructionSet::Vector128>::Resonance, value);
                break;
            case HighPass:
                q.setParameterValue (Quorel4::HPF, value);
                ir.setParameterValue (Vastel<float, 1, InstructionSet::Vector128>::HPFFrequency, value);
                break;
            case LowPass:
                q.setParameterValue (Quorel4::LPF, value);
                ir.setParameterValue (Vastel<float, 1, InstructionSet::Vector128>::LPFFrequency, value);
                break;
            case Level:
                q.setParameterValue (Quorel4::Level, value);
                ir.setParameterValue (Vastel<float, 1, InstructionSet::Vector128>::InputLevel, value);
                break;
            case Phase:
                q.setParameterValue (Quorel4::Phase, value);
                ir.setParameterValue (Vastel<float, 1, InstructionSet::Vector128>::Phase, value);
                break;
            default: break;
        }
    }
}

void ChainCabinets::setSlotEnabled (int slot, bool enabled) noexcept
{
    // The index is used as it comes: slot must be 0 or 1. An observer can see the new state just
    // before the stages do.
    stages->slotEnabled[slot].store (enabled);
    for (auto& d : stages->dual)
        d.setSlotEnabled (slot, enabled);
}

void ChainCabinets::setSlotMode (int slot, int mode) noexcept
{
    stages->slotMode[slot].store (mode);
    for (auto& d : stages->dual)
        d.setSlotMode (slot, mode);
}

namespace
{
void setActive (AudioProcessor& stage, bool active)
{
    const int mode = active ? ProcessingMode::Active : ProcessingMode::Bypass;
    // The mode is set only when it differs, so repeated calls with the same state do not reach
    // setProcessingMode.
    if (stage.getProcessingMode() != mode)
        stage.setProcessingMode (mode);
}
} // namespace

void ChainCabinets::setNonRealtime (bool offline) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        stages->grid[c].setNonRealtime (offline);
        stages->dual[c].setNonRealtime (offline);
    }
}

void ChainCabinets::settle()
{
    for (auto& g : stages->grid)
        g.getCabinet().getCrossfade().settle();
    // Includes slots that play their external IR, so a later switch to the internal cabinet does
    // not start in an old fade.
    for (auto& d : stages->dual)
        for (int slot = 0; slot < numSlots; ++slot)
            d.getInternalCabinet (slot).getCrossfade().settle();
}

void ChainCabinets::setGridActive (bool active)
{
    for (auto& g : stages->grid)
        setActive (g, active);
}

void ChainCabinets::setDualActive (bool active)
{
    for (auto& d : stages->dual)
        setActive (d, active);
}

Result ChainCabinets::setExternalImpulseResponse (int slot, const String& path)
{
    String key;
    Vastel<float, 1, InstructionSet::Vector128>::makeSlotKey (key, "IRPath");
    for (auto& d : stages->dual)
        if (Result r = d.getExternalIR (slot).setMetadataValue (key, Variant (path)); r.failed())
            return r; // the left stage refuses first, so neither channel changed
    return Result::ok();
}

Result ChainCabinets::loadCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name)
{
    std::shared_ptr<const Grid> grid = manager.shareCabinet (name);
    // A null grid must stop here: setCabinetHandler takes null as the transparent cabinet and
    // would replace what plays.
    if (grid == nullptr)
        return Result::fail ("The cabinet " + name + " could not be loaded");
    // The stages share the cabinet: their rebuild worker may read it after the manager goes.
    for (auto& d : stages->dual)
        if (Result r = d.setCabinetHandler (slot, grid); r.failed())
            return r;
    return Result::ok();
}

void ChainCabinets::requestCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name)
{
    Stages* s = stages.get();
    // The callback can run after this call has returned, so it takes the name by value. The stages
    // go in as a raw pointer, which keeps nothing alive.
    manager.requestCabinet (slot, name,
                            [s, name] (int readySlot, std::shared_ptr<const Grid> grid)
                            {
                                // A refusal in one channel is printed and the other channel is
                                // still tried; there is no caller left to hand a Result to.
                                for (auto& d : s->dual)
                                    if (d.setCabinetHandler (readySlot, grid).failed())
                                        std::printf ("The cabinet %s could not be installed\n", name.toRawUTF8());
                            });
}

void ChainCabinets::clearCabinet (int slot)
{
    for (auto& d : stages->dual)
        (void)d.setCabinetHandler (slot, nullptr); // the transparent cabinet is always valid
}

void ChainCabinets::useBuiltInCabinet()
{
    // A four-axis grid over the built-in responses, laid out as a pack's.
    auto grid = std::make_shared<Grid> (4, 2, 4, 3, 2048, 48000.0f);
    const auto& cabinet = BuiltInCabinet::get();
    // Entries point into the built-in table and copy nothing, so that table has to outlive the
    // grid. The responses are 2048 samples apart and repeat after 50: entry 52 points at response
    // 2, 4096 samples in.
    for (size_t i = 0; i < grid->table.size(); ++i)
        grid->table[i] = cabinet.table.data() + (i % 50) * 2048;
    stages->builtInGrid = grid;
    for (auto& d : stages->dual)
        for (int slot = 0; slot < numSlots; ++slot)
        {
            (void)d.setCabinetHandler (slot, grid); // a grid the stage refuses leaves the slot as it was
            // Only the enabled state changes. A slot in external mode keeps playing its IR until
            // its mode is set to 0.
            d.setSlotEnabled (slot, true);
        }
    for (auto& e : stages->slotEnabled)
        e.store (true);
}

void ChainCabinets::processGrid (int channel, double* io, int count) noexcept
{
    auto& g = stages->grid[channel];
    // Checked before the conversion, so a bypassed block keeps its double precision.
    if (g.getProcessingMode() != ProcessingMode::Bypass)
        runAsFloat (stages->scratch, io, count, [&g] (float* f, int n) { g.processFloatMono (f, f, n); });
}

void ChainCabinets::processDual (int channel, double* io, int count) noexcept
{
    auto& d = stages->dual[channel];
    // Input and output are the same buffer here; the dual stage's processMono copies its input
    // before it writes.
    if (d.getProcessingMode() != ProcessingMode::Bypass)
        runAsFloat (stages->scratch, io, count, [&d] (float* f, int n) { d.processFloatMono (f, f, n); });
}

AudioProcessor& ChainCabinets::getGridStage (int channel) noexcept { return stages->grid[channel]; }
AudioProcessor& ChainCabinets::getDualStage (int channel) noexcept { return stages->dual[channel]; }
ProgrammableComponent& ChainCabinets::getGridCabinet (int channel) noexcept
{
    return stages->grid[channel].getCabinet();
}
ProgrammableComponent& ChainCabinets::getInternalCabinet (int channel, int slot) noexcept
{
    return stages->dual[channel].getInternalCabinet (slot);
}
ProgrammableComponent& ChainCabinets::getExternalImpulseResponse (int channel, int slot) noexcept
{
    return stages->dual[channel].getExternalIR (slot);
}
float ChainCabinets::getGridAngleBlend (int channel) const noexcept { return stages->grid[channel].getAngleBlend(); }
int ChainCabinets::getSlotMode (int slot) const noexcept { return stages->slotMode[slot].load(); }
bool ChainCabinets::isSlotEnabled (int slot) const noexcept { return stages->slotEnabled[slot].load(); }
float ChainCabinets::getBalance() const noexcept { return stages->balance.load(); }

} // namespace Tavrin
