#pragma once

#include "FloatArray.h"
#include "NeuralIrConvolver.h"
#include "WaveNetLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin
{

struct WaveNetLayerArrayParams
{
    uint64_t input_size = 0;
    uint64_t condition_size = 0;
    uint64_t head_size = 0;
    uint64_t channels = 0;
    uint64_t kernel_size = 0;
    std::vector<uint64_t> dilations;
    bool head_bias = false;
};

// Limits on what a model file may ask for; generous for every trained configuration, small
// enough that no file can make the process allocate gigabytes or stall the audio thread.
struct WaveNetLimits
{
    static constexpr uint64_t maxLayerArrays = 8;
    static constexpr uint64_t maxLayersPerArray = 64;
    static constexpr uint64_t maxChannels = 64;
    static constexpr uint64_t maxKernelSize = 16;
    static constexpr uint64_t maxReceptiveField = 32768;
    static constexpr uint64_t maxImpulseResponse = 16384;
    static constexpr uint64_t maxHistoryFloats = uint64_t (96) << 20; // 384 MB of layer buffers
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr uint64_t historyColumns = 65536;
    // Trained weights are of the order of 1 (the head scale 0.02, the largest a few tens at
    // most): this leaves three orders of magnitude. Every predefined configuration with all its
    // weights at it still plays finite samples at full scale and the highest input gain, where
    // weights of 1e20 overflow a float within two layers.
    static constexpr double maxWeight = 1.0e4;
};

// The multiplicative gain glide of the model's input and output.
struct NeuralGainSmoother
{
    float current = 0.001f;
    float target = 0.001f;
    int32_t remaining = 0;
    float stepFactor = 0.0f;
    int32_t rampLength = 0;

    void setTarget (float v) noexcept;
    void apply (float* x, uint64_t n) noexcept;
};

class WaveNetModel
{
public:
    WaveNetModel (const std::vector<WaveNetLayerArrayParams>& params, uint64_t postIrSize,
                  const std::vector<float>& weights, uint64_t preIrSize, float headScale, float sampleRate);
    ~WaveNetModel();

    WaveNetModel (const WaveNetModel&) = delete;
    WaveNetModel& operator= (const WaveNetModel&) = delete;

    // Makes every block buffer large enough for blocks up to maxFrames, so that later frame-count
    // changes within it never allocate (call before handing the model to the audio thread).
    // Only the player's activation kind (FastTanh) is covered: the dealiasing kinds size their
    // own buffers at their first block of a frame count.
    void reserveFrames (uint64_t maxFrames);

    float getSampleRate() const noexcept { return sampleRate; }
    // The largest block that runNeuralBlock accepts.
    uint64_t getMaxFrames() const noexcept;
    // Bytes held by the model's tensors.
    uint64_t getMemoryBytes() const noexcept;

    uint64_t lastFrameCount = 0;
    uint64_t postIrSize = 0;
    uint64_t preIrSize = 0;
    std::vector<WaveNetLayerArray> layerArrays;
    std::unique_ptr<NeuralIrConvolver> postIr;
    std::unique_ptr<NeuralIrConvolver> preIr;
    std::vector<FloatArray> layerArrayOutputs;
    FloatArray modelInput { 1, 1, 1 };
    FloatArray gateDetector { 1, 1, 1 };
    std::vector<FloatArray> headArrays;
    float headScale = 0.0f;
    FloatArray headOutput;
    float gateAttack = 0.0f, gateRelease = 0.0f;
    float gateGain = 1.0f;
    float gateThreshold = 0.0f;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double w1 = 0, w2 = 0;
    NeuralGainSmoother inputRamp, outputRamp;

private:
    float sampleRate;
};

// Throws "Unsupported model sample rate" unless the rate is a whole number of Hz the runner
// converts from and to.
void checkModelSampleRate (double sampleRate);

// Throws unless weight `index` lies within WaveNetLimits::maxWeight of zero.
void checkWaveNetWeight (uint64_t index, double value);

// The refusal of a weight list that is not as long as the configuration needs.
std::string weightsMismatch (uint64_t held, uint64_t needed);

// Checks a configuration against the runtime's rules and limits and returns the number of
// weights it needs; throws std::runtime_error on a refusal. Allocates nothing.
uint64_t checkWaveNetConfiguration (const std::vector<WaveNetLayerArrayParams>& params, uint64_t postIrSize,
                                    uint64_t preIrSize, float sampleRate);

// The block size the pre and post filters run with: min (256, the largest power of two <= taps).
uint64_t neuralIrBlockSize (uint64_t taps) noexcept;

void runNeuralBlock (WaveNetModel& model, const double* input, double* output, uint64_t frameCount,
                     uint32_t activationKind, bool gateEnabled, float inputGain, float outputGain,
                     float gateThresholdDb);

} // namespace Tavrin
