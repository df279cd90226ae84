/*
 * Wraps a neural trace player and a cabinet manager in free functions, so that callers hold only a
 * base player reference or a manager pointer. The player comes back as a unique_ptr, while the
 * manager is a raw pointer with its own delete function. The static asserts stop the build when
 * the parameter numbers used here drift from the player's enum.
 */
#include "processor/TraceUnits.h"

#include "neural_tracer/player/NeuralTracePlayer.h"
#include "neural_tracer/training/NeuralTraceCabinetManager.h"

namespace Korvel
{

static_assert (previewGateThresholdIndex == Tavrin::NeuralTracePlayer::NamPlayerGateThreshold);
static_assert (TraceParameter::firstPlayerParameter + TraceParameter::gain == Tavrin::NeuralTracePlayer::Gain);
static_assert (TraceParameter::firstPlayerParameter + TraceParameter::cabLowPass
               == Tavrin::NeuralTracePlayer::CabLPFFrequency);

std::unique_ptr<Tavrin::ProgrammableSpecializedAudioProcessor<double>> makeTracePreviewPlayer()
{
    return std::make_unique<Tavrin::NeuralTracePlayer> ("Neural Tracer Preview Player");
}

Tavrin::Result matchTracePreview (Tavrin::ProgrammableSpecializedAudioProcessor<double>& player,
                                  const Tavrin::File& whiteNoise, const Tavrin::File& processed,
                                  const Tavrin::File& unprocessed)
{
    // The cast is unchecked: the player must really be a NeuralTracePlayer, as the one from
    // makeTracePreviewPlayer is. Another subclass of the base would be undefined behaviour.
    return static_cast<Tavrin::NeuralTracePlayer&> (player).match (whiteNoise, processed, unprocessed);
}

// The caller owns the returned manager and ends it with deleteTraceCabinetManager.
Tavrin::NeuralTraceCabinetManager* makeTraceCabinetManager()
{
    return new Tavrin::NeuralTraceCabinetManager (Tavrin::NeuralTraceCabinetManager::getDefaultCabinetsFolder());
}

void deleteTraceCabinetManager (Tavrin::NeuralTraceCabinetManager* manager) { delete manager; }

void waitForTraceCabinets (Tavrin::NeuralTraceCabinetManager& manager) { manager.waitForRequests(); }

} // namespace Korvel
