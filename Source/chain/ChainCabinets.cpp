#include "chain/ChainCabinets.h"
#include "chain/FloatStage.h"

#include "cabinet/model/BuiltInCabinet.h"
#include "cabinet/stages/KorvelIRPostProcessorV2.h"

#include <algorithm>
#include <vector>

namespace Tavrin
{

struct ChainCabinets::Stages
{
    KorvelIRPostProcessorV2<float> channels[2];
    std::vector<float> scratch;
    std::shared_ptr<RadialIR4DCabinetProcessor::IRHandler> grid;
};

ChainCabinets::ChainCabinets() : stages (std::make_unique<Stages>()) {}

ChainCabinets::~ChainCabinets() = default;

void ChainCabinets::prepare (float sampleRate, int maximumBlockSize)
{
    for (auto& c : stages->channels)
    {
        c.setSampleRate (sampleRate);
        c.setMaximumBlockSize (maximumBlockSize);
    }
    stages->scratch.assign (static_cast<size_t> (std::max (maximumBlockSize, 1)), 0.0f);
}

void ChainCabinets::useBuiltInCabinet()
{
    // A four-axis grid over the built-in responses, laid out as a pack's.
    auto grid = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (4, 2, 4, 3, 2048, 48000.0f);
    const auto& cabinet = BuiltInCabinet::get();
    for (size_t i = 0; i < grid->table.size(); ++i)
        grid->table[i] = cabinet.table.data() + (i % 50) * 2048;
    stages->grid = grid;
    for (auto& c : stages->channels)
        for (int slot = 0; slot < 2; ++slot)
        {
            (void)c.setCabinetHandler (slot, grid); // a grid the stage refuses leaves the slot as it was
            c.setSlotEnabled (slot, true);
        }
}

void ChainCabinets::setSlotEnabled (int slot, bool enabled) noexcept
{
    for (auto& c : stages->channels)
        c.setSlotEnabled (slot, enabled);
}

void ChainCabinets::process (int channel, double* io, int count) noexcept
{
    auto& c = stages->channels[channel];
    runAsFloat (stages->scratch, io, count, [&c] (float* f, int n) { c.processFloatMono (f, f, n); });
}

} // namespace Tavrin
