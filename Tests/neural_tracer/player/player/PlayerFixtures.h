#pragma once

#include <string>
#include <vector>

#include "../runtime/NeuralFixtures.h"
#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/player/NeuralTracePlayer.h"

namespace PlayerFixtures
{

// A small WaveNet at 48 kHz unless a rate is given.
inline std::string modelText (uint32_t seed = 1, double sampleRate = 0.0)
{
    using namespace NeuralFixtures;
    const std::vector<ArrayShape> shape { { 1, 1, 4, 2, 3, { 1, 2, 4 }, false }, { 4, 1, 2, 1, 3, { 1, 2 }, true } };
    auto json = namJson (shape, randomWeights (weightCount (shape), seed, 0.5f));
    if (sampleRate > 0.0)
        json["samplerate"] = sampleRate;
    return json.dump();
}

inline Tavrin::String unitCompensation (float rate = 48000.0f)
{
    const float one = 1.0f;
    return Tavrin::CompensationData::encode (rate, &one, 1);
}

// A player prepared at 48 kHz with blocks of up to 256 samples.
inline void prepare (Tavrin::NeuralTracePlayer& player, float rate = 48000.0f, int block = 256)
{
    player.setSampleRate (rate);
    player.setMaximumBlockSize (block);
}

// Sets a trace type and its compensation in the order the processor does.
inline void setTrace (Tavrin::NeuralTracePlayer& player, const char* type, const Tavrin::String& compensation = {})
{
    player.setMetadataValue ("TraceType", Tavrin::Variant (type));
    player.setMetadataValue ("CompensationSpectrum", Tavrin::Variant (compensation));
}

inline std::vector<double> runMono (Tavrin::NeuralTracePlayer& player, const std::vector<double>& in, int block = 256)
{
    std::vector<double> out (in.size());
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), in.size() - at));
        player.processDoubleMono (in.data() + at, out.data() + at, n);
    }
    return out;
}

} // namespace PlayerFixtures
