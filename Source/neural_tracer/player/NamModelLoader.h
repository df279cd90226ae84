#pragma once

#include "WaveNetModel.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace Tavrin
{

// Builds a model from NAM model JSON (WaveNet, versions "0.5.x", Tanh, no gated layers).
// Throws std::runtime_error for what the runtime cannot play and nlohmann-json's type errors
// for values of the wrong kind; nothing is left allocated then.
std::unique_ptr<WaveNetModel> loadNamModel (const nlohmann::json& root);

// Whether a model file of this "version" has the layout the loader reads ("0.5.0", "0.5.4" ...).
bool isSupportedNamVersion (const std::string& version);

// The model's rate: "samplerate", else the public format's "sample_rate" (null: unknown),
// else 48000. Throws the library's type error for a value that is not a number.
float namModelSampleRate (const nlohmann::json& root);

// The layer-array description of one "layers" entry: the five sizes in this order, then
// head_bias, which must be a real JSON boolean.
WaveNetLayerArrayParams makeLayerArrayParams (const nlohmann::json& inputSize, const nlohmann::json& conditionSize,
                                              const nlohmann::json& headSize, const nlohmann::json& channels,
                                              const nlohmann::json& kernelSize, const std::vector<uint64_t>& dilations,
                                              const nlohmann::json& headBias);

// A JSON number (or boolean) as an unsigned size, as the library converts it, but refusing
// fractional values that do not fit instead of converting them with undefined behaviour.
uint64_t namSizeFromJson (const nlohmann::json& value);

} // namespace Tavrin
