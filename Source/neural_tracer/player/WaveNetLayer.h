#pragma once

#include "FloatArray.h"

#include <cstdint>
#include <vector>

namespace Tavrin
{

enum ActivationKind : int
{
    FastTanh = 0,
    XTanhDealiaser1 = 1,
    XTanhDealiaser2 = 2,
    XTanhDealiaser0 = 3,
    FastXTanhDealiaser1 = 4,
    ScalarXTanhDealiaser2 = 5
};

struct Conv1x1
{
    Conv1x1() = default;
    Conv1x1 (int64_t in, int64_t out, bool withBias);

    // output (out, n) = weight input (+ bias); output columns at output, packed.
    void apply (const float* input, float* output, int64_t frames) const;

    int64_t inChannels = 0;
    int64_t outChannels = 0;
    FloatArray weight { 1, 1, 1 };
    FloatArray bias { 1, 1, 1 };
    bool doBias = false;
};

class WaveNetLayer
{
public:
    WaveNetLayer (int64_t conditionSize, int64_t channels, int64_t kernelSize, int64_t dilation);

    void process (const FloatArray& input, const FloatArray& condition, FloatArray& headInput, FloatArray* output,
                  int64_t inputStart, int64_t outputStart, uint32_t kind);

    // Rule A: after the weights are loaded.
    void clearState();
    // Rule B: a new frame count. The dealiasing kinds' block buffers are sized by their first
    // block at that count; the player's kind never needs them.
    void resizeForFrames (uint64_t frames);

    struct FastState
    {
        float x1 = 0.0f, f1Prev = 0.0f;
    };
    struct ScalarState
    {
        double x1 = 0.0, x2 = 0.0, f2Prev = 0.0, d1Prev = 0.0;
    };

    FloatArray convWeight;
    FloatArray convBias;
    int64_t inChannels, outChannels, kernelSize, dilation;
    Conv1x1 inputMixin;
    Conv1x1 oneByOne;
    FloatArray z { 1, 1, 1 };
    FloatArray prevInput;
    DoubleArray logCoshHistory;
    FloatArray inputDelta { 1, 1, 1 };
    DoubleArray x1, x2, f2Prev, d1Prev, f2Block;
    std::vector<FastState> fastStates;
    std::vector<ScalarState> scalarStates;

    // Activates z in place with one kind, keeping that kind's state.
    void activate (uint32_t kind);

private:
    void activateDealiaser1();
    void activateDealiaser2();
    void activateFastDealiaser1();
    void activateScalarDealiaser2();
};

class WaveNetLayerArray
{
public:
    WaveNetLayerArray (int64_t inputSize, int64_t conditionSize, int64_t headSize, int64_t channels, int64_t kernelSize,
                       const std::vector<uint64_t>& dilations, bool headBias);

    void process (const float* layerInputs, const FloatArray& condition, FloatArray& headInputs,
                  FloatArray* layerOutputs, FloatArray& headOutputs, uint32_t kind);

    int64_t receptiveField() const noexcept { return rf; }
    int64_t channels() const noexcept { return numChannels; }

    // Layer buffer i holds the history its layer reads back (that layer's span) and room for
    // at least this many columns after it; blocks up to the room run without allocating.
    uint64_t getFrameRoom() const noexcept { return frameRoom; }
    // Makes room for blocks of up to frames columns (twice that, so that rewinds stay rare),
    // keeping the history.
    void reserveFrames (uint64_t frames);
    // Before a block of frames columns: a buffer whose room runs out moves its history back
    // to its front.
    void rewindFor (uint64_t frames) noexcept;
    // After the block.
    void advance (uint64_t frames) noexcept;

    static constexpr uint64_t initialFrameRoom = 1024;

    // Column of each layer buffer at which the current block begins.
    std::vector<uint64_t> bufferStarts;
    Conv1x1 rechannel;
    std::vector<FloatArray> layerBuffers;
    std::vector<WaveNetLayer> layers;
    Conv1x1 headRechannel;

private:
    uint64_t span (size_t layer) const noexcept
    {
        return static_cast<uint64_t> (layers[layer].dilation * (layers[layer].kernelSize - 1));
    }

    int64_t numChannels;
    int64_t rf = 0;
    uint64_t frameRoom = 0;
};

// Applies one activation kind to a packed run of floats (kinds without state only: 0 and 3).
void applyStatelessActivation (uint32_t kind, float* x, size_t count);

} // namespace Tavrin
