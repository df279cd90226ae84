#include "NamModelLoader.h"

#include <cmath>
#include <stdexcept>
#include <string>

#if defined(JSON_DIAGNOSTICS) && JSON_DIAGNOSTICS
#error "The loader's refusals expect nlohmann-json's plain error texts: build without JSON_DIAGNOSTICS"
#endif

namespace Tavrin
{

using nlohmann::json;

uint64_t namSizeFromJson (const json& value)
{
    if (value.is_number_float())
    {
        const double v = value.get<double>();
        if (! (v > -1.0 && v < 18446744073709551616.0))
            throw std::runtime_error ("Model sizes are out of range");
        return static_cast<uint64_t> (v);
    }
    // The library reads a boolean as a number everywhere except into its own unsigned type.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return value.get<uint64_t>();
}

WaveNetLayerArrayParams makeLayerArrayParams (const json& inputSize, const json& conditionSize, const json& headSize,
                                              const json& channels, const json& kernelSize,
                                              const std::vector<uint64_t>& dilations, const json& headBias)
{
    WaveNetLayerArrayParams p;
    p.input_size = namSizeFromJson (inputSize);
    p.condition_size = namSizeFromJson (conditionSize);
    p.head_size = namSizeFromJson (headSize);
    p.channels = namSizeFromJson (channels);
    p.kernel_size = namSizeFromJson (kernelSize);
    if (! headBias.is_boolean())
        throw json::type_error::create (302, std::string ("type must be boolean, but is ") + headBias.type_name(),
                                        &headBias);
    p.head_bias = headBias.get<bool>();
    p.dilations = dilations;
    return p;
}

bool isSupportedNamVersion (const std::string& version)
{
    // "0.5." and a decimal patch number: every 0.5 file has the layout the runtime plays.
    static const std::string prefix = "0.5.";
    if (version.size() <= prefix.size() || version.size() > prefix.size() + 6 || version.rfind (prefix, 0) != 0)
        return false;
    for (size_t i = prefix.size(); i < version.size(); ++i)
        if (version[i] < '0' || version[i] > '9')
            return false;
    return true;
}

float namModelSampleRate (const json& root)
{
    if (root.contains ("samplerate"))
        return root.at ("samplerate").get<float>();
    // The public format's own key; its writers leave it null when the rate is not known.
    if (root.contains ("sample_rate") && ! root.at ("sample_rate").is_null())
        return root.at ("sample_rate").get<float>();
    return 48000.0f;
}

std::unique_ptr<WaveNetModel> loadNamModel (const json& root)
{
    if (! root.is_object())
        throw json::type_error::create (
            305, std::string ("cannot use operator[] with a string argument with ") + root.type_name(), &root);

    // The architecture first: an LSTM or a container of another version is refused for what
    // it is, and a container need not hold the weights at its top.
    if (root.at ("architecture").get<std::string>() != "WaveNet")
        throw std::runtime_error ("Unrecognized architecture");
    if (! isSupportedNamVersion (root.at ("version").get<std::string>()))
        throw std::runtime_error ("Model config is an unsupported version");
    json config = root.at ("config");
    const auto weights = root.at ("weights").get<std::vector<float>>();

    // Keys are read from copies, so that asking for an absent one never changes a caller's value.
    std::vector<WaveNetLayerArrayParams> params;
    json layers = config["layers"];
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (params.size() >= WaveNetLimits::maxLayerArrays)
            throw std::runtime_error ("Model has too many layer arrays");
        json entry = layers[i];
        json dilationsValue = entry["dilations"];
        if (! dilationsValue.is_array())
            throw json::type_error::create (
                302, std::string ("type must be array, but is ") + dilationsValue.type_name(), &dilationsValue);
        if (dilationsValue.size() > WaveNetLimits::maxLayersPerArray)
            throw std::runtime_error ("Model layer array has too many layers");
        std::vector<uint64_t> dilations;
        dilations.reserve (dilationsValue.size());
        for (const auto& d : dilationsValue)
            dilations.push_back (namSizeFromJson (d));
        params.push_back (makeLayerArrayParams (entry["input_size"], entry["condition_size"], entry["head_size"],
                                                entry["channels"], entry["kernel_size"], dilations,
                                                entry["head_bias"]));
        if (entry["gated"] == true)
            throw std::runtime_error ("Current implementation does not support gated layers");
        if (entry["activation"] != "Tanh")
            throw std::runtime_error ("Current implementation only supports Tanh activation");
    }
    const float headScale = config["head_scale"].get<float>();
    const uint64_t postIrSize = config.contains ("post_ir_size") ? namSizeFromJson (config["post_ir_size"]) : 0;
    const uint64_t preIrSize = config.contains ("pre_ir_size") ? namSizeFromJson (config["pre_ir_size"]) : 0;
    return std::make_unique<WaveNetModel> (params, postIrSize, weights, preIrSize, headScale,
                                           namModelSampleRate (root));
}

} // namespace Tavrin
