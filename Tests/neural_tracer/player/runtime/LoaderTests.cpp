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

TEST (NamModelLoader, RefusalTextsInTheirOrder)
{
    const std::string t302 = "[json.exception.type_error.302] ";
    const std::string t305 = "[json.exception.type_error.305] ";
    struct Case
    {
        const char* what;
        std::function<void (json&)> change;
        std::string text;
    };
    const std::vector<Case> cases {
        { "0.5.0", [] (json& j) { j["version"] = "0.5.0"; }, "accepted" },
        { "0.5.2", [] (json& j) { j["version"] = "0.5.2"; }, "accepted" },
        { "0.6.0", [] (json& j) { j["version"] = "0.6.0"; }, "Model config is an unsupported version" },
        { "0.5 text", [] (json& j) { j["version"] = "0.5"; }, "Model config is an unsupported version" },
        { "0.5 number", [] (json& j) { j["version"] = 0.5; }, t302 + "type must be string, but is number" },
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
          t302 + "type must be boolean, but is number" },
        { "channels absent", [] (json& j) { j["config"]["layers"][0].erase ("channels"); },
          t302 + "type must be number, but is null" },
        { "dilations text", [] (json& j) { j["config"]["layers"][0]["dilations"] = "1"; },
          t302 + "type must be array, but is string" },
        { "layers object",
          [] (json& j) {
              j["config"]["layers"] = { { "a", 1 } };
          },
          t305 + "cannot use operator[] with a numeric argument with object" },
        { "entry number", [] (json& j) { j["config"]["layers"][0] = 3; },
          t305 + "cannot use operator[] with a string argument with number" },
        { "layers empty", [] (json& j) { j["config"]["layers"] = json::array(); }, "Model has no layer arrays" },
        { "layers absent", [] (json& j) { j["config"].erase ("layers"); }, "Model has no layer arrays" },
        { "head_scale absent", [] (json& j) { j["config"].erase ("head_scale"); },
          t302 + "type must be number, but is null" },
        { "negative channels", [] (json& j) { j["config"]["layers"][0]["channels"] = -2; },
          "Model channel count is out of range" },
        { "huge fractional size", [] (json& j) { j["config"]["layers"][0]["kernel_size"] = 1e30; },
          "Model sizes are out of range" },
        { "root not an object", [] (json& j) { j = json::array ({ 1 }); },
          t305 + "cannot use operator[] with a string argument with array" },
        { "samplerate 0", [] (json& j) { j["samplerate"] = 0; }, "Unsupported model sample rate" },
        { "weight beyond float range", [] (json& j) { j["weights"][3] = 1e39; }, "Model weights are not finite" },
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
        EXPECT_NE (refusal (j), "accepted") << key;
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
        { "0.6.0", outside ("0.6.0", 48000), "Model config is an unsupported version", 0.0f },
        { "0.5.4 with a suffix", outside ("0.5.4-beta", 48000), "Model config is an unsupported version", 0.0f },
        { "0.5.", outside ("0.5.", 48000), "Model config is an unsupported version", 0.0f },
        { "1.0.0", outside ("1.0.0", 48000), "Model config is an unsupported version", 0.0f },
        { "sample_rate as text", outside ("0.5.4", "44100"),
          "[json.exception.type_error.302] type must be number, but is string", 0.0f },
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
