#include <gtest/gtest.h>

#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/TracingAudio.h"

using namespace Tavrin;
using nlohmann::json;

namespace
{
json describe (const json& config)
{
    return json { { "version", "0.5.0" }, { "architecture", "WaveNet" }, { "config", config } };
}

std::string refusal (const json& model)
{
    try
    {
        checkModelJson (model);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return {};
}

// A written model for a configuration, with distinct weights and the head scale in its place.
TrainedModelRecord recordFor (const json& config, uint64_t epochs)
{
    TrainedModelRecord r;
    r.headScale = 0.02f;
    for (const auto& layer : config["layers"])
        r.layerConfigs.push_back (layer);
    r.preIrSize = config.value ("pre_ir_size", 0);
    r.postIrSize = config.value ("post_ir_size", 0);
    const uint64_t n = checkModelConfiguration (describe (config));
    for (uint64_t i = 0; i < n; ++i)
        r.weights.push_back (static_cast<float> (std::sin (0.37 * static_cast<double> (i))) * 0.1f);
    r.weights[n - 1 - static_cast<uint64_t> (r.postIrSize)] = r.headScale;
    r.validationLossHistory = { 0.5f, 0.25f, 0.125f };
    r.validationLoss = 0.125f;
    r.epochs = epochs;
    return r;
}
} // namespace

TEST (ModelConfigurations, TableMatchesTheRuntime)
{
    const struct
    {
        const char* name;
        const char* display;
        int kernel;
        uint64_t weights;
        int64_t receptiveField;
    } cases[] = {
        { "EWA_FEATHER", "Feather", 3, 0, 0 },
        { "EWA_STANDARD", "Standard", 3, 13802, 4093 },
        { "EWA_STANDARD_WITH_IR", "Standard with IR", 3, 13802 + 128, 4093 + 127 },
        { "EWA_STANDARD_WITH_PRE_IR", "Standard with Pre IR", 3, 13802 + 128, 4093 + 127 },
        { "EWA_DEEP", "Deep", 6, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const int index = ModelConfigurations::findIndex (c.name);
        EXPECT_STREQ (ModelConfigurations::getName (index), c.name);
        EXPECT_STREQ (ModelConfigurations::getDisplayName (index), c.display);
        const json config = ModelConfigurations::getConfig (index);
        EXPECT_EQ (config["layers"][0]["kernel_size"], c.kernel) << c.name;
        if (c.weights != 0)
        {
            EXPECT_EQ (checkModelConfiguration (describe (config)), c.weights) << c.name;
            EXPECT_EQ (modelReceptiveField (config), c.receptiveField) << c.name;
        }
    }
    EXPECT_EQ (ModelConfigurations::findIndex ("ewa_standard"), 2);
    EXPECT_EQ (ModelConfigurations::findIndex (""), 2);
    EXPECT_EQ (ModelConfigurations::getName (11), nullptr);
    EXPECT_EQ (ModelConfigurations::getConfig (-1), ModelConfigurations::getConfig (2));
    EXPECT_EQ (layerArrayReceptiveField (ModelConfigurations::getConfig (2)["layers"][0]), 2047);

    // Every predefined configuration is one the player can run.
    for (int i = 0; i < ModelConfigurations::count; ++i)
        EXPECT_NO_THROW (checkModelConfiguration (describe (ModelConfigurations::getConfig (i)))) << i;
    const json feather = ModelConfigurations::getConfig (0);
    EXPECT_EQ (feather["layers"][1]["dilations"], json ({ 128, 256, 512, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 }));
    EXPECT_EQ (feather["layers"][1]["input_size"], 8);
    EXPECT_EQ (feather["layers"][1]["channels"], 4);
    EXPECT_EQ (ModelConfigurations::getConfig (5)["layers"][0]["dilations"].size(), 11u);
}

TEST (ModelJson, WrittenModelHasTheNamFormAndPlays)
{
    TracingAudioAnalysis tracing;
    tracing.sampleRate = 48000.0;
    tracing.referencePath = "/home/someone/Documents/Zelv/Korvel Pell/Audio/TracerTone.wav";
    tracing.processedPath = "/home/someone/Recordings/my amp.wav";

    for (int index : { 0, 3 })
    {
        const json config = ModelConfigurations::getConfig (index);
        TrainedModelRecord record = recordFor (config, 50);
        record.tracing = &tracing;
        const json model = makeModelJson (record);
        const std::string text = model.dump();

        EXPECT_EQ (model["version"], "0.5.0");
        EXPECT_TRUE (model["config"]["head"].is_null());
        EXPECT_NE (text.find ("\"head\":null"), std::string::npos);
        EXPECT_NE (text.find ("\"head_scale\":0.019999999552965164"), std::string::npos);
        EXPECT_NE (text.find ("\"samplerate\":48000.0"), std::string::npos);
        EXPECT_EQ (model["ref_file_path"], "TracerTone.wav");
        EXPECT_EQ (model["proc_file_path"], "my amp.wav");
        EXPECT_EQ (text.find ("/home/"), std::string::npos) << "no local folder leaves the machine";
        EXPECT_EQ (model["epochs"], 50u);
        EXPECT_EQ (model["validation_loss_history"].size(), 3u);
        EXPECT_EQ (model["validation_loss_history"].back(), model["validation_loss"]);
        EXPECT_EQ (model["config"].contains ("post_ir_size"), index == 3);
        EXPECT_FALSE (model["config"].contains ("pre_ir_size"));

        // Keys in byte order, at the top, in the configuration and in each layer array.
        auto inOrder = [&] (std::initializer_list<const char*> keys)
        {
            std::size_t at = 0;
            for (const char* k : keys)
            {
                const std::size_t found = text.find (std::string ("\"") + k + "\":", at);
                if (found == std::string::npos)
                    return false;
                at = found;
            }
            return true;
        };
        EXPECT_TRUE (inOrder ({ "architecture", "config", "epochs", "proc_file_path", "ref_file_path", "samplerate",
                                "validation_loss", "validation_loss_history", "version", "weights" }));
        EXPECT_TRUE (inOrder ({ "head", "head_scale", "layers", "activation", "channels", "condition_size", "dilations",
                                "gated", "head_bias", "head_size", "input_size", "kernel_size" }));

        // The text reads back to the same floats and loads in the player.
        const json back = json::parse (text);
        const auto weights = back["weights"].get<std::vector<float>>();
        ASSERT_EQ (weights.size(), record.weights.size());
        for (std::size_t i = 0; i < weights.size(); i += 1)
            ASSERT_EQ (weights[i], record.weights[i]) << i;
        EXPECT_EQ (checkModelJson (back), record.weights.size());
        std::unique_ptr<WaveNetModel> played;
        ASSERT_NO_THROW (played = loadNamModel (back));
        ASSERT_NE (played, nullptr);
        EXPECT_FLOAT_EQ (played->headScale, 0.02f);
        EXPECT_EQ (played->postIrSize, index == 3 ? 128u : 0u);
    }

    // Without tracing data the audio keys are left out.
    const json bare = makeModelJson (recordFor (ModelConfigurations::getConfig (0), 0));
    EXPECT_FALSE (bare.contains ("samplerate") || bare.contains ("ref_file_path") || bare.contains ("proc_file_path"));
}

// The check refuses what the player would refuse or could not play finitely, in the player's
// words, and passes what it plays.
TEST (ModelJson, OutsideModelsAreCheckedBeforeUse)
{
    const json good = makeModelJson (recordFor (ModelConfigurations::getConfig (0), 0));
    auto with = [&] (const std::function<void (json&)>& change)
    {
        json m = good;
        change (m);
        return m;
    };
    auto allWeights = [&] (double value)
    {
        return with (
            [value] (json& m)
            {
                for (auto& w : m["weights"])
                    w = value;
            });
    };
    const struct
    {
        const char* what;
        json model;
        const char* text; // "" where it passes
    } cases[] = {
        { "as written", good, "" },
        { "array", json::array(), "The model file is a list, not an object" },
        { "other architecture", with ([] (json& m) { m["architecture"] = "LSTM"; }), "Unrecognized architecture" },
        { "the newest version", with ([] (json& m) { m["version"] = "0.7.0"; }),
          "Model config is an unsupported version (\"0.7.0\"): the files read are those of versions 0.5.0 to 0.5.x" },
        { "a later 0.5", with ([] (json& m) { m["version"] = "0.5.4"; }), "" },
        { "no config", with ([] (json& m) { m.erase ("config"); }), "Model key config is missing" },
        { "no layers", with ([] (json& m) { m["config"]["layers"] = json::array(); }), "Model has no layer arrays" },
        { "head bias as a number", with ([] (json& m) { m["config"]["layers"][0]["head_bias"] = 1; }),
          "Model key config.layers[0].head_bias is a number, not a boolean" },
        { "gated", with ([] (json& m) { m["config"]["layers"][1]["gated"] = true; }),
          "Current implementation does not support gated layers" },
        { "dilations not a list", with ([] (json& m) { m["config"]["layers"][0]["dilations"] = 4; }),
          "Model key config.layers[0].dilations is a number, not a list" },
        { "negative size", with ([] (json& m) { m["config"]["layers"][0]["channels"] = -3; }),
          "Model key config.layers[0].channels is negative" },
        { "head_scale text", with ([] (json& m) { m["config"]["head_scale"] = "x"; }),
          "Model key config.head_scale is text, not a number" },
        { "too few weights",
          with (
              [] (json& m) {
                  m["weights"] = json::array ({ 0.1, 0.2 });
              }),
          "Parameter weights mismatch: the model holds 2 weights where" },
        { "weight as text", with ([] (json& m) { m["weights"][7] = "w"; }),
          "Model key weights[7] is text, not a number" },
        { "no weights", with ([] (json& m) { m.erase ("weights"); }), "Model key weights is missing" },
        { "a weight too many", with ([] (json& m) { m["weights"].push_back (0.1); }), " weights where " },
        { "a rate between two whole ones", with ([] (json& m) { m["samplerate"] = 44100.5; }),
          "Unsupported model sample rate" },
        { "the public format's rate between two",
          with (
              [] (json& m)
              {
                  m.erase ("samplerate");
                  m["sample_rate"] = 44100.5;
              }),
          "Unsupported model sample rate" },
        { "a whole rate", with ([] (json& m) { m["samplerate"] = 44100.0; }), "" },
        // Finite, but far beyond a trained model's weights: blocks of them overflow to infinity.
        { "every weight 1e20", allWeights (1e20), "Model weights are out of range: weight 0 is 1e+20" },
        { "every weight the largest float", allWeights (3.4028234663852886e38), "weight 0 is 3.40282e+38" },
        { "one weight -1e20", with ([] (json& m) { m["weights"][3] = -1e20; }), "weight 3 is -1e+20" },
        { "beyond a float", with ([] (json& m) { m["weights"][3] = 1e300; }), "weight 3 is 1e+300" },
        { "just past the bound", with ([] (json& m) { m["weights"][3] = -10000.01; }), "weight 3 is -10000" },
        { "every weight at the bound", allWeights (10000.0), "" },
        { "every weight at minus the bound", allWeights (-10000.0), "" },
    };
    for (const auto& c : cases)
    {
        const std::string message = refusal (c.model);
        if (*c.text == '\0')
        {
            EXPECT_EQ (message, "") << c.what;
            continue;
        }
        EXPECT_EQ (message.rfind ("The model file cannot be used: ", 0), 0u) << c.what << ": " << message;
        EXPECT_NE (message.find (c.text), std::string::npos) << c.what << ": " << message;
        // The player refuses the same file with the same words.
        std::string played = "accepted";
        try
        {
            (void)loadNamModel (c.model);
        }
        catch (const std::exception& e)
        {
            played = e.what();
        }
        EXPECT_EQ ("The model file cannot be used: " + played, message) << c.what;
    }
}

// The bound leaves the product's own networks room to play: every predefined configuration with
// all its weights at the bound, of one sign or alternating, plays finite samples at full scale
// and the highest input gain the player gives (+20 dB and a trace's largest level factor).
TEST (ModelJson, NetworksWithWeightsAtTheBoundPlayFinite)
{
    std::vector<double> x (2048);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 64 < 32 ? 1.0 : -1.0;
    for (int index = 0; index < ModelConfigurations::count; ++index)
        for (const bool alternating : { false, true })
        {
            const json config = ModelConfigurations::getConfig (index);
            json model = makeModelJson (recordFor (config, 0));
            for (size_t i = 0; i < model["weights"].size(); ++i)
                model["weights"][i] = alternating && i % 2 == 1 ? -WaveNetLimits::maxWeight : WaveNetLimits::maxWeight;
            ASSERT_EQ (refusal (model), "") << index;
            auto played = loadNamModel (model);
            std::vector<double> y (x.size());
            double peak = 0.0;
            for (size_t at = 0; at < x.size(); at += 256)
            {
                runNeuralBlock (*played, x.data() + at, y.data() + at, 256, 0, false, 1.0e4f, 1.0f, -92.0f);
                for (size_t i = at; i < at + 256; ++i)
                {
                    ASSERT_TRUE (std::isfinite (y[i])) << ModelConfigurations::getName (index) << " " << alternating;
                    peak = std::max (peak, std::fabs (y[i]));
                }
            }
            EXPECT_LT (peak, 1.0e30) << "far inside a float's range"; // 6e19 at most
        }
}
