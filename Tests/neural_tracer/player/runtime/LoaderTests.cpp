#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NeuralFixtures;
using nlohmann::json;

namespace
{
const std::vector<ArrayShape> shape { { 1, 1, 2, 2, 2, { 1, 2 }, false }, { 2, 1, 2, 1, 2, { 1 }, true } };

json valid() { return namJson (shape, randomWeights (weightCount (shape), 2)); }

std::string refusal (const json& j)
{
    try
    {
        Tavrin::loadNamModel (j);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "accepted";
}
} // namespace

namespace
{
std::string unsupported (const std::string& version)
{
    return "Model config is an unsupported version (\"" + version
           + "\"): the files read are those of versions 0.5.0 to 0.5.x";
}

std::string outOfRange (int index, const std::string& value)
{
    return "Model weights are out of range: weight " + std::to_string (index) + " is " + value
           + ", where trained weights stay within 10000 of 0";
}
} // namespace

// Every refusal names what is wrong in the file's own terms: a key by its place in the file,
// never the JSON library's internals.
TEST (NamModelLoader, RefusalTextsInTheirOrder)
{
    struct Case
    {
        const char* what;
        std::function<void (json&)> change;
        std::string text;
    };
    const std::vector<Case> cases {
        { "0.5.0", [] (json& j) { j["version"] = "0.5.0"; }, "accepted" },
        { "0.5.2", [] (json& j) { j["version"] = "0.5.2"; }, "accepted" },
        { "0.6.0", [] (json& j) { j["version"] = "0.6.0"; }, unsupported ("0.6.0") },
        { "0.5 text", [] (json& j) { j["version"] = "0.5"; }, unsupported ("0.5") },
        { "a long version", [] (json& j) { j["version"] = std::string (40, '7') + "\n"; },
          unsupported ("7777777777777777...") },
        { "0.5 number", [] (json& j) { j["version"] = 0.5; }, "Model key version is a number, not text" },
        { "lower-case architecture", [] (json& j) { j["architecture"] = "wavenet"; }, "Unrecognized architecture" },
        { "architecture before weights",
          [] (json& j)
          {
              j["architecture"] = "wavenet";
              j["weights"] = "none";
          },
          "Unrecognized architecture" },
        { "gated false", [] (json& j) { j["config"]["layers"][0]["gated"] = false; }, "accepted" },
        { "gated 0", [] (json& j) { j["config"]["layers"][0]["gated"] = 0; }, "accepted" },
        { "gated absent", [] (json& j) { j["config"]["layers"][0].erase ("gated"); }, "accepted" },
        { "gated true", [] (json& j) { j["config"]["layers"][1]["gated"] = true; },
          "Current implementation does not support gated layers" },
        { "activation lower case", [] (json& j) { j["config"]["layers"][0]["activation"] = "tanh"; },
          "Current implementation only supports Tanh activation" },
        { "activation absent", [] (json& j) { j["config"]["layers"][0].erase ("activation"); },
          "Current implementation only supports Tanh activation" },
        { "head_bias 1", [] (json& j) { j["config"]["layers"][0]["head_bias"] = 1; },
          "Model key config.layers[0].head_bias is a number, not a boolean" },
        { "channels absent", [] (json& j) { j["config"]["layers"][0].erase ("channels"); },
          "Model key config.layers[0].channels is missing" },
        { "channels null", [] (json& j) { j["config"]["layers"][1]["channels"] = nullptr; },
          "Model key config.layers[1].channels is null, not a number" },
        { "dilations text", [] (json& j) { j["config"]["layers"][0]["dilations"] = "1"; },
          "Model key config.layers[0].dilations is text, not a list" },
        { "a dilation text", [] (json& j) { j["config"]["layers"][0]["dilations"][1] = "2"; },
          "Model key config.layers[0].dilations[1] is text, not a number" },
        { "layers object",
          [] (json& j) {
              j["config"]["layers"] = { { "a", 1 } };
          },
          "Model key config.layers is an object, not a list" },
        { "entry number", [] (json& j) { j["config"]["layers"][0] = 3; },
          "Model key config.layers[0] is a number, not an object" },
        { "config a list", [] (json& j) { j["config"] = json::array(); }, "Model key config is a list, not an object" },
        { "layers empty", [] (json& j) { j["config"]["layers"] = json::array(); }, "Model has no layer arrays" },
        { "layers absent", [] (json& j) { j["config"].erase ("layers"); }, "Model has no layer arrays" },
        { "head_scale absent", [] (json& j) { j["config"].erase ("head_scale"); },
          "Model key config.head_scale is missing" },
        { "negative channels", [] (json& j) { j["config"]["layers"][0]["channels"] = -2; },
          "Model key config.layers[0].channels is negative" },
        { "huge fractional size", [] (json& j) { j["config"]["layers"][0]["kernel_size"] = 1e30; },
          "Model sizes are out of range" },
        { "root not an object", [] (json& j) { j = json::array ({ 1 }); }, "The model file is a list, not an object" },
        { "samplerate 0", [] (json& j) { j["samplerate"] = 0; }, "Unsupported model sample rate" },
        { "samplerate 44100.5", [] (json& j) { j["samplerate"] = 44100.5; }, "Unsupported model sample rate" },
        { "sample_rate 44100.5", [] (json& j) { j["sample_rate"] = 44100.5; }, "Unsupported model sample rate" },
        { "samplerate text", [] (json& j) { j["samplerate"] = "48000"; },
          "Model key samplerate is text, not a number" },
        { "a weight text", [] (json& j) { j["weights"][2] = "0.1"; }, "Model key weights[2] is text, not a number" },
        { "weights an object", [] (json& j) { j["weights"] = json::object(); },
          "Model key weights is an object, not a list" },
        { "weight beyond float range", [] (json& j) { j["weights"][3] = 1e39; }, outOfRange (3, "1e+39") },
        { "weight 1e20", [] (json& j) { j["weights"][0] = -1e20; }, outOfRange (0, "-1e+20") },
        { "weight just past the bound", [] (json& j) { j["weights"][5] = 10000.001; }, outOfRange (5, "10000") },
        { "weight at the bound", [] (json& j) { j["weights"][5] = -10000.0; }, "accepted" },
        { "a weight too many", [] (json& j) { j["weights"].push_back (0.1); },
          "Parameter weights mismatch: the model holds " + std::to_string (weightCount (shape) + 1) + " weights where "
              + std::to_string (weightCount (shape)) + " are needed" },
    };
    for (const auto& c : cases)
    {
        auto j = valid();
        c.change (j);
        EXPECT_EQ (refusal (j), c.text) << c.what;
    }
    for (const char* key : { "version", "architecture", "config", "weights" })
    {
        auto j = valid();
        j.erase (key);
        EXPECT_EQ (refusal (j), std::string ("Model key ") + key + " is missing") << key;
    }
}

TEST (NamModelLoader, ConversionsAndDefaults)
{
    auto j = valid();
    j["config"]["layers"][1]["kernel_size"] = 2.9; // reads as 2
    j["config"]["layers"][0]["input_size"] = true; // reads as 1
    const json before = j;
    auto model = Tavrin::loadNamModel (j);
    EXPECT_EQ (j, before); // absent keys read from copies
    EXPECT_EQ (model->getSampleRate(), 48000.0f);
    EXPECT_EQ (model->layerArrays[1].layers[0].kernelSize, 2);
    EXPECT_EQ (model->preIr, nullptr);
    EXPECT_EQ (model->postIr, nullptr);
    j["samplerate"] = 44100;
    j["config"]["pre_ir_size"] = 0;
    EXPECT_EQ (Tavrin::loadNamModel (j)->getSampleRate(), 44100.0f);

    // Twice the same file: two independent models with the same weights.
    auto a = Tavrin::loadNamModel (before), b = Tavrin::loadNamModel (before);
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (a->layerArrays[0].layers[1].convWeight.storage, b->layerArrays[0].layers[1].convWeight.storage);
    // The head scale of the weights is multiplied into the last head; the configuration's is not used.
    const auto w = before["weights"].get<std::vector<float>>();
    const float scale = w[w.size() - 1];
    const auto& head = a->layerArrays[1].headRechannel;
    EXPECT_FLOAT_EQ (head.bias.data[0], w[w.size() - 2] * scale);
}

// Files as the public format's writers make them: "sample_rate" in place of "samplerate",
// metadata beside the model, patch versions of 0.5, and architectures the runtime cannot play.
TEST (NamModelLoader, OutsideFilesLoadOrAreRefusedForWhatTheyAre)
{
    auto outside = [] (const char* version, json sampleRate)
    {
        auto j = valid();
        j["version"] = version;
        j["sample_rate"] = sampleRate;
        j["metadata"] = { { "date", { { "year", 2024 } } }, { "loudness", -12.5 }, { "gain", nullptr } };
        return j;
    };
    const json lstm = { { "version", "0.5.4" },
                        { "architecture", "LSTM" },
                        { "config", { { "input_size", 1 }, { "hidden_size", 16 }, { "num_layers", 1 } } },
                        { "sample_rate", 48000 },
                        { "weights", std::vector<float> (1185, 0.1f) } };
    // The public trainer's newest export: per-layer kernel sizes and activations as objects.
    auto newest = [] (const char* version)
    {
        auto j = valid();
        j["version"] = version;
        j["sample_rate"] = 48000;
        for (auto& layer : j["config"]["layers"])
        {
            layer["kernel_sizes"] = json::array ({ layer["kernel_size"], layer["kernel_size"] });
            layer.erase ("kernel_size");
            layer["activation"] = { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } };
        }
        return j;
    };
    // A container holds whole models (with their own weights) and none at its top.
    const json container = { { "version", "0.6.0" },
                             { "architecture", "SlimmableContainer" },
                             { "config",
                               { { "submodels", json::array ({ { { "max_value", 1.0 }, { "model", valid() } } }) } } },
                             { "sample_rate", 48000 } };
    struct Case
    {
        const char* what;
        json file;
        std::string text;
        float rate;
    };
    const std::vector<Case> cases {
        { "0.5.0 at 48 kHz", outside ("0.5.0", 48000), "accepted", 48000.0f },
        { "0.5.1 at 44.1 kHz", outside ("0.5.1", 44100), "accepted", 44100.0f },
        { "0.5.2", outside ("0.5.2", 48000.0), "accepted", 48000.0f },
        { "0.5.3", outside ("0.5.3", 44100.0), "accepted", 44100.0f },
        { "0.5.4 at 44.1 kHz", outside ("0.5.4", 44100), "accepted", 44100.0f },
        { "0.5.4, rate unknown", outside ("0.5.4", nullptr), "accepted", 48000.0f },
        { "0.5.12", outside ("0.5.12", 96000), "accepted", 96000.0f },
        { "0.6.0", outside ("0.6.0", 48000), unsupported ("0.6.0"), 0.0f },
        { "0.5.4 with a suffix", outside ("0.5.4-beta", 48000), unsupported ("0.5.4-beta"), 0.0f },
        { "0.5.", outside ("0.5.", 48000), unsupported ("0.5."), 0.0f },
        { "1.0.0", outside ("1.0.0", 48000), unsupported ("1.0.0"), 0.0f },
        { "sample_rate as text", outside ("0.5.4", "44100"), "Model key sample_rate is text, not a number", 0.0f },
        { "the newest layout", newest ("0.7.0"), unsupported ("0.7.0"), 0.0f },
        { "the newest layout relabelled", newest ("0.5.4"), "Model key config.layers[0].kernel_size is missing", 0.0f },
        { "LSTM", lstm, "Unrecognized architecture", 0.0f },
        { "container", container, "Unrecognized architecture", 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (refusal (c.file), c.text) << c.what;
        if (c.text == "accepted")
        {
            EXPECT_EQ (Tavrin::loadNamModel (c.file)->getSampleRate(), c.rate) << c.what;
        }
    }
    // Our own key wins where both are present.
    auto both = outside ("0.5.4", 44100);
    both["samplerate"] = 48000.0;
    EXPECT_EQ (Tavrin::loadNamModel (both)->getSampleRate(), 48000.0f);
    EXPECT_EQ (Tavrin::namModelSampleRate (json::object()), 48000.0f);
}
