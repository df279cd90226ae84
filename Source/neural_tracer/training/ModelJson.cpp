#include "neural_tracer/training/ModelJson.h"

#include <cmath>
#include <stdexcept>

#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/WaveNetModel.h"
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
// Doubles below this in magnitude round to a finite float; at it they round to infinity.
constexpr double floatOverflow = 0x1.fffffep127 + 0x1p103;

std::runtime_error unusable (const std::exception& e)
{
    return std::runtime_error (std::string ("The model file cannot be used: ") + e.what());
}

uint64_t neededWeights (const nlohmann::json& model)
{
    if (! model.is_object())
        throw std::runtime_error ("not a JSON object");
    if (model.value ("architecture", std::string()) != "WaveNet")
        throw std::runtime_error ("not a WaveNet model");
    const auto& config = model.at ("config");
    const auto& layers = config.at ("layers");
    if (! layers.is_array() || layers.empty())
        throw std::runtime_error ("no layer arrays");
    std::vector<WaveNetLayerArrayParams> params;
    for (const auto& entry : layers)
    {
        if (! entry.is_object() || ! entry.at ("dilations").is_array())
            throw std::runtime_error ("a layer array is malformed");
        if (entry.value ("activation", std::string()) != "Tanh" || entry.value ("gated", false))
            throw std::runtime_error ("only Tanh layers without gating are supported");
        std::vector<uint64_t> dilations;
        for (const auto& d : entry.at ("dilations"))
            dilations.push_back (namSizeFromJson (d));
        params.push_back (makeLayerArrayParams (entry.at ("input_size"), entry.at ("condition_size"),
                                                entry.at ("head_size"), entry.at ("channels"), entry.at ("kernel_size"),
                                                dilations, entry.at ("head_bias")));
    }
    if (! config.at ("head_scale").is_number())
        throw std::runtime_error ("head_scale is not a number");
    const uint64_t post = config.contains ("post_ir_size") ? namSizeFromJson (config["post_ir_size"]) : 0;
    const uint64_t pre = config.contains ("pre_ir_size") ? namSizeFromJson (config["pre_ir_size"]) : 0;
    return checkWaveNetConfiguration (params, post, pre, namModelSampleRate (model));
}
} // namespace

uint64_t checkModelConfiguration (const nlohmann::json& model)
{
    try
    {
        return neededWeights (model);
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
        const uint64_t needed = neededWeights (model);
        // The player takes exactly these, as floats: anything else would be written, stored
        // or shared and then never play.
        if (! model.contains ("weights"))
            throw std::runtime_error ("it holds no weights");
        const auto& weights = model["weights"];
        if (! weights.is_array())
            throw std::runtime_error ("weights are not a list");
        if (weights.size() != needed)
            throw std::runtime_error ("it holds " + std::to_string (weights.size()) + " weights where "
                                      + std::to_string (needed) + " are needed");
        for (const auto& w : weights)
        {
            if (! w.is_number())
                throw std::runtime_error ("a weight is not a number");
            if (! (std::fabs (w.get<double>()) < floatOverflow))
                throw std::runtime_error ("a weight is not a finite 32-bit float");
        }
        return needed;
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
