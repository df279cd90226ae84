#pragma once

#include "core/io/File.h"
#include "core/text/Result.h"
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

// A trace program's parameters: the player's, one place down (the player's own "Status" first).
namespace TraceParameter
{
enum Index : int
{
    gain = 0,
    volume = 1,
    tonestackBass = 2,
    tonestackMiddle = 3,
    tonestackTreble = 4,
    powerampResonance = 5,
    powerampPresence = 6,
    powerampLevel = 7,
    cabMicX = 8,
    cabMicY = 9,
    cabMicZ = 10,
    cabMicAngle = 11,
    cabResonance = 12,
    cabHighPass = 13,
    cabLowPass = 14
};
inline constexpr int firstPlayerParameter = 1; // where gain lands in the player
} // namespace TraceParameter

std::unique_ptr<Tavrin::ProgrammableSpecializedAudioProcessor<double>> makeTracePreviewPlayer();
// The tone match of the preview player (one made by makeTracePreviewPlayer) against a
// recording: any thread; the player plays silence meanwhile.
Tavrin::Result matchTracePreview (Tavrin::ProgrammableSpecializedAudioProcessor<double>& player,
                                  const Tavrin::File& whiteNoise, const Tavrin::File& processed,
                                  const Tavrin::File& unprocessed);
Tavrin::NeuralTraceCabinetManager* makeTraceCabinetManager();
// Blocks until the packs asked for so far are loaded and handed to the chain.
void waitForTraceCabinets (Tavrin::NeuralTraceCabinetManager& manager);
void deleteTraceCabinetManager (Tavrin::NeuralTraceCabinetManager* manager);

} // namespace Korvel
