#pragma once

#include <memory>

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

// The chain's four neural trace players: three stomp traces and the amp trace. Held behind
// this small interface because the players' cabinet headers and the oversampler's cannot
// meet in one unit; the chain reaches them through their module base.
class ChainPlayers
{
public:
    static constexpr int numStompPlayers = 3;
    static constexpr int ampPlayer = numStompPlayers; // the index of the amp player
    static constexpr int numPlayers = numStompPlayers + 1;

    ChainPlayers();
    ~ChainPlayers();

    // 0 to 2 the stomp players "Neural Tracer Stomp 1 Player" to 3, 3 the amp player.
    ProgrammableSpecializedAudioProcessor<double>& get (int player) noexcept { return *players[player]; }

    // Setting threads: whether the player holds a model (its last load succeeded).
    bool hasModel (int player) const noexcept;

private:
    std::unique_ptr<ProgrammableSpecializedAudioProcessor<double>> players[numPlayers];
};

} // namespace Tavrin
