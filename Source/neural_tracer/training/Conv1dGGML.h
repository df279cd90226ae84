#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml.h"

// The trainable WaveNet on the tensor engine. Its configuration keys and flat weight order
// are those of the NAM model files the player reads, so a trained model plays as written.

namespace Tavrin
{

// Loads the first values into the tensor (first index slowest, fourth fastest) and drops
// them from the front of the list. Throws std::runtime_error when too few are left.
void importTensorValues (std::span<const float>& values, ggml_tensor* tensor);
// The tensor's elements in the same order, appended to out.
void exportTensorValues (const ggml_tensor* tensor, std::vector<float>& out);

// One 1-D convolution's parameters: weight (out, in, kernel) and optionally bias (1, out, 1).
class Conv1dGGML
{
public:
    Conv1dGGML (ggml_context* context, ggml_allocr* allocator, ggml_type type, const std::string& prefix,
                int inChannels, int outChannels, int kernelSize, int dilation, bool hasBias);

    // Right-aligned, stride 1, no padding; outputLength <= 0 keeps every full position.
    ggml_tensor* forward (ggml_tensor* x, ggml_tensor* inject = nullptr, bool fusedTanh = false,
                          int outputLength = 0) const;

    ggml_context* context;
    std::string name;
    int inChannels, outChannels, kernelSize, dilation;
    bool hasBias;
    ggml_tensor* weight = nullptr;
    ggml_tensor* bias = nullptr;

private:
    ggml_tensor* newParameter (ggml_allocr* allocator, ggml_type type, int64_t e0, int64_t e1, int64_t e2,
                               const std::string& tensorName, float bound);
};

// A WaveNet layer: dilated convolution with the condition mixed in, tanh, residual 1x1.
class LayerGGML
{
public:
    LayerGGML (ggml_context* context, ggml_allocr* allocator, ggml_type type, const std::string& name,
               int conditionSize, int channels, int kernelSize, int dilation);

    ggml_context* context;
    std::string name;
    Conv1dGGML conv, inputMixer, conv1x1;
};

// A stack of layers between its input and head projections.
class LayerArrayGGML
{
public:
    LayerArrayGGML (ggml_context* context, ggml_allocr* allocator, ggml_type type, const std::string& name,
                    const nlohmann::json& description);

    int64_t getReceptiveField() const;
    // (head output, new x)
    std::pair<ggml_tensor*, ggml_tensor*> forward (ggml_tensor* x, ggml_tensor* condition, ggml_tensor* headIn,
                                                   bool hasHeadIn) const;

    ggml_context* context;
    std::string name;
    Conv1dGGML rechannel, headRechannel;
    std::vector<LayerGGML> layers;
    nlohmann::json config;
};

class WaveNetGGML
{
public:
    // Builds from a model description ({"config": ..., optionally "weights"}). Against a
    // measuring allocator it only places tensors: no values, no random draws.
    WaveNetGGML (ggml_type type, ggml_context* context, ggml_allocr* allocator, const nlohmann::json& description);

    // (N, 1, B) in, (N - R + 1, 1, B) out; describes graph nodes only.
    ggml_tensor* forward (ggml_tensor* input) const;
    int64_t getReceptiveField() const;

    // Every parameter and the head scale, in the flat weight order of the model file.
    std::vector<float> getWeights() const;
    std::vector<nlohmann::json> getLayerConfigs() const;
    float getHeadScale() const { return ggml_get_f32_1d (headScale); }
    int getPreIrSize() const { return preIR ? preIR->kernelSize : 0; }
    int getPostIrSize() const { return postIR ? postIR->kernelSize : 0; }
    // The weight count a description of this shape carries.
    uint64_t getWeightCount() const;

    ggml_context* context;
    ggml_tensor* headScale = nullptr;
    std::unique_ptr<Conv1dGGML> postIR;
    std::unique_ptr<Conv1dGGML> preIR;
    std::vector<LayerArrayGGML> layerArrays;

private:
    template <class Visit>
    void visitInWeightOrder (Visit&& visit) const;
};

// Checks a configuration against what the network can build (keys, types, shapes) before any
// tensor exists. Throws std::runtime_error with a text for the user.
void checkTrainableConfiguration (const nlohmann::json& config);

} // namespace Tavrin
