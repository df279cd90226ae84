#pragma once

#include "WaveNetModel.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace Tavrin
{

// What a NAM model file describes, read and checked as the player plays it.
struct NamModelDescription
{
    std::vector<WaveNetLayerArrayParams> params;
    uint64_t postIrSize = 0;
    uint64_t preIrSize = 0;
    float headScale = 0.0f; // the configuration's; the one in the weights is what plays
    float sampleRate = 48000.0f;
    uint64_t neededWeights = 0;
    std::vector<float> weights; // empty when read without them
};

// Reads NAM model JSON (WaveNet, versions "0.5.x", Tanh, no gated layers) with every check the
// player makes, without building the network: what it refuses, loadNamModel refuses with the
// same text. A missing key or a value of the wrong kind is named by its place in the file
// ("config.layers[1].kernel_size"). Without weights it reads the configuration alone (the
// architecture, "config" and the rate), neither "version" nor "weights".
NamModelDescription readNamModel (const nlohmann::json& root, bool withWeights = true);

// Builds a model from NAM model JSON. Throws std::runtime_error for what the runtime cannot
// play; nothing is left allocated then.
std::unique_ptr<WaveNetModel> loadNamModel (const nlohmann::json& root);

// Whether a model file of this "version" has the layout the loader reads ("0.5.0", "0.5.4" ...).
bool isSupportedNamVersion (const std::string& version);

// The model's rate: "samplerate", else the public format's "sample_rate" (null: unknown),
// else 48000. Throws for a value that is not a number.
float namModelSampleRate (const nlohmann::json& root);

} // namespace Tavrin
