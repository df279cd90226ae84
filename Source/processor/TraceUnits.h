#pragma once

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

#include <memory>

namespace Tavrin
{
class NeuralTraceCabinetManager;
} // namespace Tavrin

namespace Korvel
{

// The trace player and the cabinet packs, built in a unit of their own: their convolution
// headers and the chain's oversampler name their instruction sets alike and cannot meet.
inline constexpr int previewGateThresholdIndex = 16; // the player's "NamPlayerGateThreshold"

std::unique_ptr<Tavrin::ProgrammableSpecializedAudioProcessor<double>> makeTracePreviewPlayer();
Tavrin::NeuralTraceCabinetManager* makeTraceCabinetManager();
void deleteTraceCabinetManager (Tavrin::NeuralTraceCabinetManager* manager);
void requestTraceCabinet (Tavrin::NeuralTraceCabinetManager& manager, int slot, const Tavrin::String& name);

} // namespace Korvel
