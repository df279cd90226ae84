#include "WaveNetModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tavrin
{

namespace
{
struct CheckedCount
{
    uint64_t value = 0;

    CheckedCount& add (uint64_t v)
    {
        if (__builtin_add_overflow (value, v, &value))
            throw std::runtime_error ("Model sizes are too large");
        return *this;
    }
};

uint64_t product (uint64_t a, uint64_t b)
{
    uint64_t r;
    if (__builtin_mul_overflow (a, b, &r))
        throw std::runtime_error ("Model sizes are too large");
    return r;
}

bool approximatelyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float d = std::fabs (a - b);
    return d <= std::numeric_limits<float>::min() || d <= 1.1920929e-07f * std::max (std::fabs (a), std::fabs (b));
}
} // namespace

//==============================================================================
void NeuralGainSmoother::setTarget (float v) noexcept
{
    // A gain of 0 or below (or NaN) would make the geometric step ln 0: keep a tiny positive one.
    if (! (v >= 1.0e-6f))
        v = 1.0e-6f;
    if (v > 1.0e6f)
        v = 1.0e6f;
    if (approximatelyEqual (v, target))
        return;
    if (rampLength <= 0)
    {
        current = target = v;
        remaining = 0;
        return;
    }
    target = v;
    remaining = rampLength;
    stepFactor =
        std::exp ((std::log (std::fabs (v)) - std::log (std::fabs (current))) / static_cast<float> (rampLength));
}

void NeuralGainSmoother::apply (float* x, uint64_t n) noexcept
{
    if (remaining <= 0)
    {
        for (uint64_t i = 0; i < n; ++i)
            x[i] *= target;
        return;
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        if (remaining > 0)
        {
            --remaining;
            current = remaining == 0 ? target : current * stepFactor;
        }
        x[i] *= remaining == 0 ? target : current;
    }
}

//==============================================================================
uint64_t neuralIrBlockSize (uint64_t taps) noexcept
{
    uint64_t b = 1;
    while (b * 2 <= taps && b < 256)
        b *= 2;
    return b;
}

void checkModelSampleRate (double sampleRate)
{
    // The runner's resamplers count whole input and output samples.
    if (! (sampleRate >= WaveNetLimits::minSampleRate && sampleRate <= WaveNetLimits::maxSampleRate)
        || std::trunc (sampleRate) != sampleRate)
        throw std::runtime_error ("Unsupported model sample rate");
}

void checkWaveNetWeight (uint64_t index, double value)
{
    if (std::fabs (value) <= WaveNetLimits::maxWeight)
        return;
    char text[160];
    std::snprintf (text, sizeof (text),
                   "Model weights are out of range: weight %llu is %g, where trained weights stay within %g of 0",
                   static_cast<unsigned long long> (index), value, WaveNetLimits::maxWeight);
    throw std::runtime_error (text);
}

std::string weightsMismatch (uint64_t held, uint64_t needed)
{
    return "Parameter weights mismatch: the model holds " + std::to_string (held) + " weights where "
           + std::to_string (needed) + " are needed";
}

uint64_t checkWaveNetConfiguration (const std::vector<WaveNetLayerArrayParams>& params, uint64_t postIrSize,
                                    uint64_t preIrSize, float sampleRate)
{
    checkModelSampleRate (sampleRate);
    if (params.empty())
        throw std::runtime_error ("Model has no layer arrays");
    if (params.size() > WaveNetLimits::maxLayerArrays)
        throw std::runtime_error ("Model has too many layer arrays");
    if (preIrSize > WaveNetLimits::maxImpulseResponse || postIrSize > WaveNetLimits::maxImpulseResponse)
        throw std::runtime_error ("Model impulse response is too long");

    CheckedCount weights;
    CheckedCount history;
    weights.add (preIrSize);
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        if (i > 0 && p.channels != params[i - 1].head_size)
            throw std::runtime_error ("layer channels mismatch");
        if (p.dilations.empty())
            throw std::runtime_error ("Model layer array has no layers");
        if (p.dilations.size() > WaveNetLimits::maxLayersPerArray)
            throw std::runtime_error ("Model layer array has too many layers");
        if (p.channels == 0 || p.channels > WaveNetLimits::maxChannels)
            throw std::runtime_error ("Model channel count is out of range");
        if (p.kernel_size == 0 || p.kernel_size > WaveNetLimits::maxKernelSize)
            throw std::runtime_error ("Model kernel size is out of range");
        if (p.condition_size != 1)
            throw std::runtime_error ("Model condition size must be 1");
        if (p.input_size == 0 || (i == 0 && p.input_size != 1) || (i > 0 && p.input_size > params[i - 1].channels))
            throw std::runtime_error ("Model input size does not fit the layer array before it");
        if (p.head_size == 0 || p.head_size > WaveNetLimits::maxChannels)
            throw std::runtime_error ("Model head size is out of range");
        if (i + 1 == params.size() && p.head_size != 1)
            throw std::runtime_error ("Model last head size must be 1");

        uint64_t rf = 0;
        for (auto d : p.dilations)
        {
            if (d > WaveNetLimits::maxReceptiveField)
                throw std::runtime_error ("Model receptive field is too long");
            rf += (p.kernel_size - 1) * d;
            if (rf > WaveNetLimits::maxReceptiveField)
                throw std::runtime_error ("Model receptive field is too long");
        }
        const uint64_t c = p.channels, k = p.kernel_size;
        weights.add (c * p.input_size);
        const uint64_t perLayer = c * c * k + c + c * p.condition_size + c * c + c;
        weights.add (product (perLayer, p.dilations.size()));
        weights.add (p.head_size * c + (p.head_bias ? p.head_size : 0));
        history.add (product (c * (WaveNetLimits::historyColumns + rf), p.dilations.size()));
    }
    weights.add (1).add (postIrSize);
    if (history.value > WaveNetLimits::maxHistoryFloats)
        throw std::runtime_error ("Model is too large");
    return weights.value;
}

//==============================================================================
WaveNetModel::WaveNetModel (const std::vector<WaveNetLayerArrayParams>& params, uint64_t postIr_,
                            const std::vector<float>& weights, uint64_t preIr_, float configHeadScale, float fs)
    : postIrSize (postIr_)
    , preIrSize (preIr_)
    , headScale (configHeadScale)
    , sampleRate (fs)
{
    // Everything a file can get wrong is refused here, before any tensor is sized.
    const uint64_t expected = checkWaveNetConfiguration (params, postIrSize, preIrSize, fs);
    if (expected != weights.size())
        throw std::runtime_error (weightsMismatch (weights.size(), expected));
    // Weights far beyond any trained model's would make the blocks overflow to infinity.
    for (size_t i = 0; i < weights.size(); ++i)
        checkWaveNetWeight (i, weights[i]);

    inputRamp.rampLength = outputRamp.rampLength = static_cast<int32_t> (std::floor (0.05 * fs));

    const double k = std::tan (47.12388980384689 / static_cast<double> (fs));
    const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    b0 = norm;
    b1 = -2.0 * norm;
    b2 = norm;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - std::sqrt (2.0) * k + k * k) * norm;

    if (postIrSize > 0)
        postIr = std::make_unique<NeuralIrConvolver>();
    if (preIrSize > 0)
        preIr = std::make_unique<NeuralIrConvolver>();

    layerArrays.reserve (params.size());
    headArrays.reserve (params.size() + 1);
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        layerArrays.emplace_back (static_cast<int64_t> (p.input_size), static_cast<int64_t> (p.condition_size),
                                  static_cast<int64_t> (p.head_size), static_cast<int64_t> (p.channels),
                                  static_cast<int64_t> (p.kernel_size), p.dilations, p.head_bias);
        if (i + 1 < params.size())
            layerArrayOutputs.emplace_back (p.channels, 512, 1);
        if (i == 0)
            headArrays.emplace_back (p.channels, 512, 1);
        headArrays.emplace_back (p.head_size, 512, 1);
    }
    headOutput.resize (512, 1, 1);

    const float* w = weights.data();
    auto fill = [&w] (FloatArray& t)
    {
        // Row by row of the output, input channel next, tap innermost.
        for (uint64_t o = 0; o < t.dim0; ++o)
            for (uint64_t in = 0; in < t.dim1; ++in)
                for (uint64_t tap = 0; tap < t.dim2; ++tap)
                    t.at (o, in, tap) = *w++;
    };
    auto fillVector = [&w] (FloatArray& t, uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i)
            t.data[i] = *w++;
    };

    if (preIr)
    {
        preIr->init (neuralIrBlockSize (preIrSize), w, preIrSize);
        w += preIrSize;
    }
    for (size_t i = 0; i < layerArrays.size(); ++i)
    {
        auto& array = layerArrays[i];
        fill (array.rechannel.weight);
        for (auto& layer : array.layers)
        {
            fill (layer.convWeight);
            fillVector (layer.convBias, static_cast<uint64_t> (layer.inChannels));
            fill (layer.inputMixin.weight);
            fill (layer.oneByOne.weight);
            fillVector (layer.oneByOne.bias, static_cast<uint64_t> (layer.inChannels));
            layer.clearState();
        }
        fill (array.headRechannel.weight);
        if (array.headRechannel.doBias)
            fillVector (array.headRechannel.bias, static_cast<uint64_t> (array.headRechannel.outChannels));
    }
    headScale = *w++;
    {
        auto& head = layerArrays.back().headRechannel;
        for (uint64_t i = 0; i < head.weight.size(); ++i)
            head.weight.data[i] *= headScale;
        if (head.doBias)
            for (uint64_t i = 0; i < head.bias.size(); ++i)
                head.bias.data[i] *= headScale;
    }
    if (postIr)
    {
        postIr->init (neuralIrBlockSize (postIrSize), w, postIrSize);
        w += postIrSize;
    }

    gateAttack = 1.0f - std::exp (-1000.0f / (4.0f * fs));
    gateRelease = 1.0f - std::exp (-1000.0f / (9.0f * fs));
    gateThreshold = std::pow (10.0f, -92.0f / 20.0f);
}

WaveNetModel::~WaveNetModel() = default;

uint64_t WaveNetModel::getMaxFrames() const noexcept
{
    int64_t rf = 0;
    for (auto& a : layerArrays)
        rf = std::max (rf, a.receptiveField());
    return static_cast<uint64_t> (WaveNetLimits::historyColumns - static_cast<uint64_t> (rf));
}

void WaveNetModel::reserveFrames (uint64_t maxFrames)
{
    maxFrames = std::min (maxFrames, getMaxFrames());
    auto reserve = [maxFrames] (auto& t, uint64_t rows) { t.reserve (rows * maxFrames); };
    reserve (modelInput, 1);
    reserve (gateDetector, 1);
    reserve (headOutput, 1);
    for (auto& t : headArrays)
        reserve (t, t.dim0);
    for (auto& t : layerArrayOutputs)
        reserve (t, t.dim0);
    for (auto& a : layerArrays)
    {
        a.reserveFrames (maxFrames);
        for (auto& l : a.layers)
            reserve (l.z, static_cast<uint64_t> (l.inChannels));
    }
}

uint64_t WaveNetModel::getMemoryBytes() const noexcept
{
    uint64_t floats = 0, doubles = 0;
    for (auto& a : layerArrays)
    {
        for (auto& b : a.layerBuffers)
            floats += b.storage.capacity();
        for (auto& l : a.layers)
        {
            floats += l.convWeight.storage.capacity() + l.z.storage.capacity() + l.inputDelta.storage.capacity();
            doubles += l.logCoshHistory.storage.capacity() + l.f2Block.storage.capacity();
        }
    }
    for (auto& t : headArrays)
        floats += t.storage.capacity();
    for (auto& t : layerArrayOutputs)
        floats += t.storage.capacity();
    return floats * sizeof (float) + doubles * sizeof (double);
}

//==============================================================================
void runNeuralBlock (WaveNetModel& model, const double* input, double* output, uint64_t n, uint32_t kind,
                     bool gateEnabled, float inputGain, float outputGain, float gateThresholdDb)
{
    model.inputRamp.setTarget (inputGain);
    model.outputRamp.setTarget (outputGain);
    model.gateThreshold = std::pow (10.0f, gateThresholdDb / 20.0f);

    if (n != model.lastFrameCount)
    {
        // The limit is checked before anything is resized, so a refused block leaves the model
        // exactly as it was and the previous frame count keeps working.
        for (auto& array : model.layerArrays)
            if (! array.layers.empty()
                && n + static_cast<uint64_t> (array.receptiveField()) > WaveNetLimits::historyColumns)
                throw std::runtime_error ("Asked to accept a buffer that is too large");
        // Every block tensor is written whole before it is read (the first head input is cleared
        // every block), so resizing without clearing gives the same samples; at host rates other
        // than the model's the frame count changes nearly every block.
        model.modelInput.resize (1, n, 1);
        model.gateDetector.resize (1, n, 1);
        for (auto& t : model.headArrays)
            t.resize (t.dim0, n, 1);
        for (auto& t : model.layerArrayOutputs)
            t.resize (t.dim0, n, 1);
        model.headOutput.resize (n, 1, 1);
        for (auto& array : model.layerArrays)
        {
            array.reserveFrames (n);
            for (auto& layer : array.layers)
                layer.resizeForFrames (n);
        }
        model.lastFrameCount = n;
    }
    if (n == 0)
        return;

    for (auto& array : model.layerArrays)
        array.rewindFor (n);

    float* in = model.modelInput.data;
    for (uint64_t j = 0; j < n; ++j)
        model.gateDetector.data[j] = static_cast<float> (input[j]);
    std::memcpy (in, model.gateDetector.data, static_cast<size_t> (n) * sizeof (float));
    model.inputRamp.apply (in, n);
    if (model.preIr)
        model.preIr->process (in, in, static_cast<size_t> (n));

    model.headArrays[0].zero();
    const size_t count = model.layerArrays.size();
    for (size_t i = 0; i < count; ++i)
    {
        const float* layerInput = i == 0 ? in : model.layerArrayOutputs[i - 1].data;
        FloatArray* layerOutput = i + 1 < count ? &model.layerArrayOutputs[i] : nullptr;
        model.layerArrays[i].process (layerInput, model.modelInput, model.headArrays[i], layerOutput,
                                      model.headArrays[i + 1], kind);
    }
    float* net = model.headArrays[count].data;
    model.outputRamp.apply (net, n);
    if (model.postIr)
    {
        model.postIr->process (net, model.headOutput.data, static_cast<size_t> (n));
        net = model.headOutput.data;
    }
    for (uint64_t j = 0; j < n; ++j)
        output[j] = static_cast<double> (net[j]);
    for (auto& array : model.layerArrays)
        array.advance (n);

    if (gateEnabled)
    {
        const float threshold = model.gateThreshold;
        float g = model.gateGain;
        for (uint64_t j = 0; j < n; ++j)
        {
            const float open = std::fabs (model.gateDetector.data[j]) - threshold > 0.0f ? 1.0f : 0.0f;
            const float coefficient = open <= g ? model.gateRelease : model.gateAttack;
            g += (open - g) * coefficient;
            output[j] = output[j] * static_cast<double> (g);
        }
        model.gateGain = g;
    }

    double s1 = model.w1, s2 = model.w2;
    for (uint64_t j = 0; j < n; ++j)
    {
        const double w = output[j] - model.a1 * s1 - model.a2 * s2;
        output[j] = model.b0 * w + model.b1 * s1 + model.b2 * s2;
        s2 = s1;
        s1 = w;
    }
    // A non-finite sample (a NaN input passed through std::tanh) would stay in the recursion
    // for good; the layers forget it after their receptive field, so the filter starts again.
    if (! std::isfinite (s1) || ! std::isfinite (s2))
        s1 = s2 = 0.0;
    model.w1 = s1;
    model.w2 = s2;
}

} // namespace Tavrin
