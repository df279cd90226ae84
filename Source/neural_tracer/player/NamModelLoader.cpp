#include "NamModelLoader.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tavrin
{

using nlohmann::json;

namespace
{
const char* kindOf (const json& v)
{
    switch (v.type())
    {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "a list";
        case json::value_t::string: return "text";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::binary: return "binary data";
        default: return "a number";
    }
}

// A key's place in the file, as its writer would look for it: "config.layers[1].kernel_size".
struct Place
{
    std::string path;

    Place operator/ (const char* key) const { return Place { path.empty() ? key : path + "." + key }; }
    Place operator[] (size_t i) const { return Place { path + "[" + std::to_string (i) + "]" }; }

    [[noreturn]] void wrongKind (const json& v, const char* wanted) const
    {
        throw std::runtime_error ("Model key " + path + " is " + kindOf (v) + ", not " + wanted);
    }
};

const json& member (const json& object, const Place& at, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end())
        throw std::runtime_error ("Model key " + (at / key).path + " is missing");
    return *found;
}

// A number as the file means it: booleans read as 1 and 0, as the JSON library reads them.
double numberAt (const json& v, const Place& at)
{
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    if (! v.is_number())
        at.wrongKind (v, "a number");
    return v.get<double>();
}

// A size: fractions are truncated, as the JSON library converts them, negatives refused.
uint64_t sizeAt (const json& v, const Place& at)
{
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    if (v.is_number_integer() && v.get<int64_t>() < 0)
        throw std::runtime_error ("Model key " + at.path + " is negative");
    const double d = numberAt (v, at);
    if (! (d > -1.0 && d < 18446744073709551616.0))
        throw std::runtime_error ("Model sizes are out of range");
    return static_cast<uint64_t> (d);
}

const std::string& textAt (const json& v, const Place& at)
{
    if (! v.is_string())
        at.wrongKind (v, "text");
    return v.get_ref<const std::string&>();
}

// At most a few characters of outside text, printable, in a message.
std::string shown (const std::string& text)
{
    std::string out;
    for (const char c : text.substr (0, 16))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    return "\"" + out + (text.size() > 16 ? "...\"" : "\"");
}

WaveNetLayerArrayParams readLayerArray (const json& entry, const Place& at)
{
    if (! entry.is_object())
        at.wrongKind (entry, "an object");
    WaveNetLayerArrayParams p;
    const json& dilations = member (entry, at, "dilations");
    if (! dilations.is_array())
        (at / "dilations").wrongKind (dilations, "a list");
    if (dilations.size() > WaveNetLimits::maxLayersPerArray)
        throw std::runtime_error ("Model layer array has too many layers");
    for (size_t i = 0; i < dilations.size(); ++i)
        p.dilations.push_back (sizeAt (dilations[i], (at / "dilations")[i]));
    p.input_size = sizeAt (member (entry, at, "input_size"), at / "input_size");
    p.condition_size = sizeAt (member (entry, at, "condition_size"), at / "condition_size");
    p.head_size = sizeAt (member (entry, at, "head_size"), at / "head_size");
    p.channels = sizeAt (member (entry, at, "channels"), at / "channels");
    p.kernel_size = sizeAt (member (entry, at, "kernel_size"), at / "kernel_size");
    const json& headBias = member (entry, at, "head_bias");
    if (! headBias.is_boolean())
        (at / "head_bias").wrongKind (headBias, "a boolean");
    p.head_bias = headBias.get<bool>();
    if (const auto gated = entry.find ("gated"); gated != entry.end() && *gated == true)
        throw std::runtime_error ("Current implementation does not support gated layers");
    if (const auto activation = entry.find ("activation"); activation == entry.end() || *activation != "Tanh")
        throw std::runtime_error ("Current implementation only supports Tanh activation");
    return p;
}
} // namespace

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
    double rate = 48000.0;
    if (root.contains ("samplerate"))
        rate = numberAt (root.at ("samplerate"), Place { "samplerate" });
    // The public format's own key; its writers leave it null when the rate is not known.
    else if (root.contains ("sample_rate") && ! root.at ("sample_rate").is_null())
        rate = numberAt (root.at ("sample_rate"), Place { "sample_rate" });
    checkModelSampleRate (rate); // before it is narrowed to a float
    return static_cast<float> (rate);
}

NamModelDescription readNamModel (const json& root, bool withWeights)
{
    const Place top;
    if (root.is_discarded())
        throw std::runtime_error ("The model file is not JSON text");
    if (! root.is_object())
        throw std::runtime_error (std::string ("The model file is ") + kindOf (root) + ", not an object");

    // The architecture first: an LSTM or a container of another version is refused for what
    // it is, and a container need not hold the weights at its top.
    if (textAt (member (root, top, "architecture"), top / "architecture") != "WaveNet")
        throw std::runtime_error ("Unrecognized architecture");
    if (withWeights)
    {
        const std::string& version = textAt (member (root, top, "version"), top / "version");
        if (! isSupportedNamVersion (version))
            throw std::runtime_error ("Model config is an unsupported version (" + shown (version)
                                      + "): the files read are those of versions 0.5.0 to 0.5.x");
    }
    const json& config = member (root, top, "config");
    const Place configAt = top / "config";
    if (! config.is_object())
        configAt.wrongKind (config, "an object");
    const json* weights = nullptr;
    if (withWeights)
    {
        weights = &member (root, top, "weights");
        if (! weights->is_array())
            (top / "weights").wrongKind (*weights, "a list");
    }

    NamModelDescription d;
    // Absent or null: no layer arrays, which the configuration's check refuses.
    if (const auto layers = config.find ("layers"); layers != config.end() && ! layers->is_null())
    {
        const Place layersAt = configAt / "layers";
        if (! layers->is_array())
            layersAt.wrongKind (*layers, "a list");
        for (size_t i = 0; i < layers->size(); ++i)
        {
            if (d.params.size() >= WaveNetLimits::maxLayerArrays)
                throw std::runtime_error ("Model has too many layer arrays");
            d.params.push_back (readLayerArray ((*layers)[i], layersAt[i]));
        }
    }
    const double headScale = numberAt (member (config, configAt, "head_scale"), configAt / "head_scale");
    // Only kept until the weights' own head scale replaces it: a number beyond a float is not read.
    d.headScale = std::fabs (headScale) <= 3.0e38 ? static_cast<float> (headScale) : 0.0f;
    if (config.contains ("post_ir_size"))
        d.postIrSize = sizeAt (config.at ("post_ir_size"), configAt / "post_ir_size");
    if (config.contains ("pre_ir_size"))
        d.preIrSize = sizeAt (config.at ("pre_ir_size"), configAt / "pre_ir_size");
    d.sampleRate = namModelSampleRate (root);
    d.neededWeights = checkWaveNetConfiguration (d.params, d.postIrSize, d.preIrSize, d.sampleRate);

    if (weights != nullptr)
    {
        if (weights->size() != d.neededWeights)
            throw std::runtime_error (weightsMismatch (weights->size(), d.neededWeights));
        d.weights.reserve (weights->size());
        const Place weightsAt = top / "weights";
        for (size_t i = 0; i < weights->size(); ++i)
        {
            const double w = numberAt ((*weights)[i], weightsAt[i]);
            checkWaveNetWeight (i, w); // before it is narrowed to a float
            d.weights.push_back (static_cast<float> (w));
        }
    }
    return d;
}

std::unique_ptr<WaveNetModel> loadNamModel (const json& root)
{
    const NamModelDescription d = readNamModel (root);
    return std::make_unique<WaveNetModel> (d.params, d.postIrSize, d.weights, d.preIrSize, d.headScale, d.sampleRate);
}

} // namespace Tavrin
