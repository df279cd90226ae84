#include "neural_tracer/training/ModelJson.h"

#include <stdexcept>

#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "neural_tracer/training/TracingAudio.h"

namespace Tavrin
{

namespace
{
std::vector<double> widened (const std::vector<float>& v) { return std::vector<double> (v.begin(), v.end()); }
} // namespace

nlohmann::json makeLayerArrayConfig (int inputSize, int conditionSize, int channels, int headSize, int kernelSize,
                                     const std::vector<int>& dilations, bool headBias)
{
    return nlohmann::json { { "input_size", inputSize },   { "condition_size", conditionSize },
                            { "channels", channels },      { "head_size", headSize },
                            { "kernel_size", kernelSize }, { "dilations", dilations },
                            { "activation", "Tanh" },      { "gated", false },
                            { "head_bias", headBias } };
}

nlohmann::json makeModelJson (const TrainedModelRecord& r)
{
    nlohmann::json config = nlohmann::json::object();
    config["head"] = nullptr;
    config["head_scale"] = static_cast<double> (r.headScale);
    config["layers"] = nlohmann::json::array();
    for (const auto& layer : r.layerConfigs)
        config["layers"].push_back (layer);
    if (r.postIrSize != 0)
        config["post_ir_size"] = r.postIrSize;
    if (r.preIrSize != 0)
        config["pre_ir_size"] = r.preIrSize;

    nlohmann::json model = nlohmann::json::object();
    model["version"] = "0.5.0";
    model["architecture"] = "WaveNet";
    model["config"] = std::move (config);
    model["weights"] = widened (r.weights);
    model["validation_loss"] = static_cast<double> (r.validationLoss);
    model["validation_loss_history"] = widened (r.validationLossHistory);
    model["epochs"] = r.epochs;
    if (r.tracing != nullptr)
    {
        model["samplerate"] = r.tracing->sampleRate;
        model["ref_file_path"] = TraceMetadata::fileNameOnly (r.tracing->referencePath);
        model["proc_file_path"] = TraceMetadata::fileNameOnly (r.tracing->processedPath);
    }
    return model;
}

namespace
{
std::runtime_error unusable (const std::exception& e)
{
    return std::runtime_error (std::string ("The model file cannot be used: ") + e.what());
}
} // namespace

// The player's own reading, so that the check refuses what it would, in its words.
uint64_t checkModelConfiguration (const nlohmann::json& model)
{
    try
    {
        return readNamModel (model, false).neededWeights;
    }
    catch (const std::exception& e)
    {
        throw unusable (e);
    }
}

uint64_t checkModelJson (const nlohmann::json& model)
{
    try
    {
        return readNamModel (model).weights.size();
    }
    catch (const std::exception& e)
    {
        throw unusable (e);
    }
}

int64_t layerArrayReceptiveField (const nlohmann::json& layer)
{
    int64_t sum = 0;
    for (const auto& d : layer.at ("dilations"))
        sum += d.get<int64_t>();
    return (layer.at ("kernel_size").get<int64_t>() - 1) * sum + 1;
}

int64_t modelReceptiveField (const nlohmann::json& config)
{
    int64_t r = config.contains ("pre_ir_size") ? config["pre_ir_size"].get<int64_t>() : 1;
    for (const auto& layer : config.at ("layers"))
        r += layerArrayReceptiveField (layer) - 1;
    if (config.contains ("post_ir_size"))
        r += config["post_ir_size"].get<int64_t>() - 1;
    return r;
}

} // namespace Tavrin
