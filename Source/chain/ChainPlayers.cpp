/*
 * Builds the four neural trace players once and owns them through their module base, so only this
 * unit needs the concrete player type.
 */
#include "chain/ChainPlayers.h"

#include "neural_tracer/player/NeuralTracePlayer.h"

#include <string>

namespace Tavrin
{

ChainPlayers::ChainPlayers()
{
    for (int i = 0; i < numStompPlayers; ++i)
    {
        auto player = std::make_unique<NeuralTracePlayer> ("Neural Tracer Stomp " + std::to_string (i + 1) + " Player");
        (void)player->setMetadataValue ("TraceType", Variant (String ("Stomp"))); // a listed type
        players[i] = std::move (player);
    }
    players[ampPlayer] = std::make_unique<NeuralTracePlayer> ("Neural Tracer Amp Player");
}

ChainPlayers::~ChainPlayers() = default;

bool ChainPlayers::hasModel (int player) const noexcept
{
    // The downcast holds because the constructor fills each slot with a NeuralTracePlayer.
    return static_cast<NeuralTracePlayer&> (*players[player]).getRunner().hasModels();
}

} // namespace Tavrin
