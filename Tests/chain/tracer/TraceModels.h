#pragma once

#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/ModelJson.h"

#include <random>
#include <string>

namespace ChainFixtures
{

// A trace model of one of the predefined configurations with seeded random weights: the same
// text for the same seed.
inline std::string modelText (int configIndex, unsigned seed)
{
    using nlohmann::json;
    const json config = Tavrin::ModelConfigurations::getConfig (configIndex);
    Tavrin::TrainedModelRecord record;
    record.headScale = 0.02f;
    for (const auto& layer : config["layers"])
        record.layerConfigs.push_back (layer);
    const json described { { "version", "0.5.0" }, { "architecture", "WaveNet" }, { "config", config } };
    const uint64_t n = Tavrin::checkModelConfiguration (described);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> weight (-0.1f, 0.1f);
    for (uint64_t i = 0; i < n; ++i)
        record.weights.push_back (weight (random));
    record.weights[n - 1] = record.headScale;
    return Tavrin::makeModelJson (record).dump();
}

// A standard-size trace model (the default configuration of a local trace).
inline std::string standardModelText (unsigned seed)
{
    return modelText (Tavrin::ModelConfigurations::standardIndex, seed);
}

// The compensation data of a trace that needs none: a one-tap unit filter.
inline Tavrin::String unitCompensation()
{
    const float tap = 1.0f;
    return Tavrin::CompensationData::encode (48000.0f, &tap, 1);
}

} // namespace ChainFixtures
