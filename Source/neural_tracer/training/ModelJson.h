#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tavrin
{

struct TracingAudioAnalysis;

// What the trained-model writer needs of a network and its session.
struct TrainedModelRecord
{
    float headScale = 0.0f;
    std::vector<nlohmann::json> layerConfigs; // one configuration object per layer array
    std::vector<float> weights;               // in the flat NAM weight order
    int32_t preIrSize = 0;                    // 0: no pre-IR filter
    int32_t postIrSize = 0;                   // 0: no post-IR filter
    float validationLoss = 0.0f;
    std::vector<float> validationLossHistory; // this session's epochs, oldest first
    uint64_t epochs = 0;
    const TracingAudioAnalysis* tracing = nullptr; // the session's prepared audio, if any
};

// The trained model as NAM-format JSON ("version" "0.5.0", keys sorted). The audio files are
// named without their folders: a trace goes to other people, local paths stay local.
nlohmann::json makeModelJson (const TrainedModelRecord& record);

// The configuration object of one layer array, with the nine keys the trainer and the
// player read.
nlohmann::json makeLayerArrayConfig (int inputSize, int conditionSize, int channels, int headSize, int kernelSize,
                                     const std::vector<int>& dilations, bool headBias);

// Checks model JSON from outside (a file, a download, a cloud result) before it seeds a
// trainer or a player, or is written anywhere: everything the player refuses (a version,
// configuration, rate or weight it would not play) is refused here with the player's own
// text after "The model file cannot be used: ". Returns the number of weights.
uint64_t checkModelJson (const nlohmann::json& model);

// The configuration alone (whatever "weights" holds): the number of weights it needs.
uint64_t checkModelConfiguration (const nlohmann::json& model);

// (kernel_size - 1) x (sum of dilations) + 1 of one layer array's configuration.
int64_t layerArrayReceptiveField (const nlohmann::json& layerConfig);
// The receptive field of a whole configuration ("config" of a model).
int64_t modelReceptiveField (const nlohmann::json& config);

} // namespace Tavrin
