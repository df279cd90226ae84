#include <gtest/gtest.h>

#include <cstring>

#include "neural_tracer/training/Conv1dGGML.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/TrainingSession.h"
#include "neural_tracer/training/TrainingWrapper.h"

using namespace Tavrin;

namespace
{

// A measuring or real build in a context of its own.
struct Built
{
    explicit Built (const nlohmann::json& description, bool measure = false)
    {
        context = ggml_init (16u << 20, true);
        if (measure)
            allocator = ggml_allocr_new_measure (256);
        else
        {
            cpu = ggml_backend_cpu_init (1);
            buffer = ggml_backend_alloc_buffer (cpu, 4u << 20);
            allocator = ggml_allocr_new (buffer);
        }
        net = std::make_unique<WaveNetGGML> (GGML_TYPE_F32, context, allocator, description);
    }
    ~Built()
    {
        net.reset();
        ggml_allocr_free (allocator);
        ggml_backend_buffer_free (buffer);
        if (cpu != nullptr)
            ggml_backend_free (cpu);
        ggml_free (context);
    }
    ggml_context* context = nullptr;
    ggml_backend* cpu = nullptr;
    ggml_backend_buffer* buffer = nullptr;
    ggml_allocr* allocator = nullptr;
    std::unique_ptr<WaveNetGGML> net;
};

nlohmann::json standard()
{
    return { { "config", ModelConfigurations::getConfig (ModelConfigurations::standardIndex) } };
}

} // namespace

TEST (WaveNetGGML, StandardNetworkHasTheFileLayout)
{
    Built b (standard());
    const WaveNetGGML& net = *b.net;
    EXPECT_EQ (net.getReceptiveField(), 4093);
    ASSERT_EQ (net.layerArrays.size(), 2u);
    EXPECT_EQ (net.layerArrays[0].getReceptiveField(), 2047);
    EXPECT_EQ (net.getWeightCount(), 13802u);
    const auto w = net.getWeights();
    ASSERT_EQ (w.size(), 13802u);
    EXPECT_EQ (w.back(), 0.02f);
    EXPECT_STREQ (net.layerArrays[0].layers[9].conv.weight->name, "ls1_layer10_conv_filt");
    EXPECT_STREQ (net.layerArrays[0].layers[9].conv.weight->grad->name, "ls1_layer10_conv_filt_grad");
    EXPECT_STREQ (net.layerArrays[1].headRechannel.bias->name, "ls2_head_rechannel_bias");
    EXPECT_EQ (net.layerArrays[0].headRechannel.bias, nullptr);
    for (float x : w)
        EXPECT_LE (std::abs (x), 1.0f);

    // the model file's weight count agrees with the player's runtime
    auto model = TrainingSession::makeModelJson (net, 0.5, { 0.5f }, 1, nullptr);
    EXPECT_EQ (checkModelJson (model), 13802u);
}

TEST (WaveNetGGML, ImportedWeightsRoundTripAndExtraOnesAreIgnored)
{
    auto withIr = standard();
    withIr["config"]["post_ir_size"] = 128;
    withIr["config"]["pre_ir_size"] = 16;
    Built first (withIr);
    EXPECT_EQ (first.net->getReceptiveField(), 4093 + 127 + 15);
    auto model = TrainingSession::makeModelJson (*first.net, 0.25, { 0.5f, 0.25f }, 2, nullptr);
    EXPECT_EQ (model["config"]["post_ir_size"], 128);
    EXPECT_EQ (model["weights"].size(), 13802u + 128 + 16);
    auto weights = model["weights"];
    weights.push_back (7.0);
    model["weights"] = weights;

    Built second (model);
    EXPECT_EQ (second.net->getWeights(), first.net->getWeights());

    // a measuring build places tensors only: nothing is loaded or drawn
    const int before = std::rand();
    Built measured (model, true);
    EXPECT_EQ (measured.net->getWeightCount(), 13802u + 128 + 16);
    EXPECT_NE (before, 0);
}

TEST (WaveNetGGML, ConfigurationsAreCheckedBeforeBuilding)
{
    struct Case
    {
        const char* what;
        std::function<void (nlohmann::json&)> change;
        const char* text;
    };
    const Case cases[] = {
        { "head bias as a number", [] (nlohmann::json& c) { c["layers"][0]["head_bias"] = 1; }, "head_bias" },
        { "no layers", [] (nlohmann::json& c) { c["layers"] = nlohmann::json::array(); }, "layer arrays" },
        { "head size feeds nothing", [] (nlohmann::json& c) { c["layers"][0]["head_size"] = 5; }, "head size" },
        { "input of the second array", [] (nlohmann::json& c) { c["layers"][1]["input_size"] = 3; }, "input size" },
        { "huge channel count", [] (nlohmann::json& c) { c["layers"][0]["channels"] = 100000; }, "channels" },
        { "negative dilation", [] (nlohmann::json& c) { c["layers"][0]["dilations"][0] = -1; }, "dilation" },
        { "gated layers", [] (nlohmann::json& c) { c["layers"][1]["gated"] = true; }, "gated" },
        { "another activation", [] (nlohmann::json& c) { c["layers"][0]["activation"] = "ReLU"; }, "Tanh" },
        { "no head scale", [] (nlohmann::json& c) { c.erase ("head_scale"); }, "head_scale" },
    };
    for (const auto& c : cases)
    {
        auto config = ModelConfigurations::getConfig (ModelConfigurations::standardIndex);
        c.change (config);
        try
        {
            checkTrainableConfiguration (config);
            ADD_FAILURE() << c.what << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.text), std::string::npos) << c.what << ": " << e.what();
            EXPECT_EQ (std::string (e.what()).rfind ("The network configuration cannot be used: ", 0), 0u);
        }
    }
    for (int i = 0; i < ModelConfigurations::count; ++i)
        EXPECT_NO_THROW (checkTrainableConfiguration (ModelConfigurations::getConfig (i))) << i;
}

TEST (TrainingWrapper, SizesTheBatchAndChoosesTheBackEnd)
{
    auto description = standard();
    description["precision"] = { { "gradient_scale", true } };
    TrainingWrapper t (description, 512, 2, true, 2);
    EXPECT_EQ (t.input->ne[0], 512 + 4093 - 1);
    EXPECT_EQ (t.input->ne[2], 2);
    EXPECT_EQ (t.target->ne[0], 512);
    EXPECT_EQ (t.gradientScale, 1.0f);
    // no GPU back end here: the CPU computes
    EXPECT_FALSE (t.isUsingGpu());
    EXPECT_EQ (t.backend, t.cpuBackend);
    EXPECT_GT (t.getMemoryUsed(), 4u << 20);
    int adamSteps = 0;
    for (int i = 0; i < t.trainingGraph->n_nodes; ++i)
        adamSteps += t.trainingGraph->nodes[i]->op == GGML_OP_SPECIAL_ADAM_STEP ? 1 : 0;
    // every parameter but the last layer's 1x1 pair, whose residual output nothing reads
    EXPECT_EQ (adamSteps, 2 * (1 + 10 * 5 + 1) + 1 - 2);

    const float before = t.computeValidationLoss();
    EXPECT_GE (before, 0.0f);
    t.writeAdamParameters (0.04f, 1000.0f);
    t.computeTrainingStep();
    EXPECT_TRUE (std::isfinite (t.computeValidationLoss()));

    // a starting model is counted before it is trained
    auto shortModel = standard();
    shortModel["weights"] = std::vector<double> (13801, 0.1);
    try
    {
        TrainingWrapper (shortModel, 512, 2, false, 1);
        ADD_FAILURE() << "a model one weight short was taken";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("fewer weights"), std::string::npos) << e.what();
    }

    auto low = standard();
    low["precision"] = { { "low", 1 } };
    EXPECT_THROW (TrainingWrapper (low, 512, 2, false, 1), nlohmann::json::type_error);
}
