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
// Blocks until the packs asked for so far are loaded and handed to the chain.
void waitForTraceCabinets (Tavrin::NeuralTraceCabinetManager& manager);
void deleteTraceCabinetManager (Tavrin::NeuralTraceCabinetManager* manager);

} // namespace Korvel
