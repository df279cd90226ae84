/*
 * Runs a stack of dilated causal convolution layers on blocks of frames, with a choice of plain
 * and anti-aliased tanh. Each layer convolves its input buffer, mixes in the condition, activates
 * the result in z, adds z to a shared head sum and passes input plus a 1x1 product of z to the
 * next layer's buffer. Those buffers hold past input in front of the current block. For each block
 * the caller makes room, sizes the layers' z to the frame count, rewinds, processes and then
 * advances, in that order.
 */
#include "WaveNetLayer.h"

#include "NeuralKernels.h"
#include "SmallGemm.h"
#include "TanhAntiderivatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Tavrin
{

Conv1x1::Conv1x1 (int64_t in, int64_t out, bool withBias) : inChannels (in), outChannels (out), doBias (withBias)
{
    // Column-major, out by in, so apply can hand it to smallGemm as a packed A.
    weight.resize (static_cast<uint64_t> (out), static_cast<uint64_t> (in), 1);
    if (withBias)
        bias.resize (static_cast<uint64_t> (out), 1, 1);
}

void Conv1x1::apply (const float* input, float* output, int64_t frames) const
{
    // Beta 0 overwrites the output. Input and output must not overlap, because the plain product
    // clears an output column before it reads the input.
    smallGemm (outChannels, frames, inChannels, weight.data, outChannels, input, 0.0f, inChannels, output, outChannels);
    if (doBias && frames > 0)
        for (int64_t j = 0; j < frames; ++j)
            for (int64_t o = 0; o < outChannels; ++o)
                output[j * outChannels + o] += bias.data[o];
}

void applyStatelessActivation (uint32_t kind, float* x, size_t count)
{
    if (kind == FastTanh)
    {
        NeuralKernels::active().fastTanh (x, count);
        return;
    }
    // Every kind but FastTanh ends here as a plain tanh, the anti-aliased ones included, since
    // they need per-channel state that this function does not have.
    for (size_t i = 0; i < count; ++i)
        x[i] = std::tanh (x[i]);
}

//==============================================================================
WaveNetLayer::WaveNetLayer (int64_t conditionSize, int64_t channels, int64_t kernel, int64_t dil)
    : inChannels (channels)
    , outChannels (channels)
    , kernelSize (kernel)
    , dilation (dil)
    , inputMixin (conditionSize, channels, false)
    , oneByOne (channels, channels, true)
{
    const auto c = static_cast<uint64_t> (channels);
    convWeight.resize (c, c, static_cast<uint64_t> (kernel));
    convBias.resize (c, 1, 1);
    prevInput.resize (c, 1, 1);
    logCoshHistory.resize (c, 2);
    inputDelta.resize (c, 1, 1);
    // Second-order state holds one column per channel: the last two inputs, the antiderivative at
    // the last input and the last first-order quotient.
    for (auto* a : { &x1, &x2, &f2Prev, &d1Prev, &f2Block })
        a->resize (c, 1);
    fastStates.assign (c, {});
    scalarStates.assign (c, {});
}

// Resets the activation state only. Past convolution input lives in the layer array's buffers and
// is not touched here.
void WaveNetLayer::clearState()
{
    for (auto& s : fastStates)
        s = {};
    for (auto& s : scalarStates)
        s = {};
    prevInput.zero();
    logCoshHistory.resize (static_cast<uint64_t> (inChannels), 2);
    logCoshHistory.zero();
    for (auto* a : { &x1, &x2, &f2Prev, &d1Prev })
        a->zero();
}

void WaveNetLayer::resizeForFrames (uint64_t frames)
{
    // The activation state starts again from a previous input of 0. Of the block buffers only
    // the first column of logCoshHistory is read before it is written, so only it is cleared.
    const auto c = static_cast<uint64_t> (inChannels);
    z.resize (c, frames, 1);
    for (auto& s : fastStates)
        s = {};
    for (auto& s : scalarStates)
        s = {};
    // Column 0 is the state; the rest is sized (and written) by a dealiasing block.
    logCoshHistory.resize (c, 1);
    inputDelta.resize (c, 1, 1);
    prevInput.zero();
    for (uint64_t o = 0; o < c; ++o)
        logCoshHistory.data[o] = 0.0;
    // Shrunk to one column and left out of the clearing below, because activateDealiaser2 sizes
    // and fills it before reading it.
    f2Block.resize (c, 1);
    for (auto* a : { &x1, &x2, &f2Prev, &d1Prev })
        a->zero();
}

// Computes one block of this layer. Frame j reads input columns from inputStart + j - span up to
// inputStart + j, so the caller must keep span columns of history before inputStart. The head sum
// is added to, not replaced; output may be null when nobody needs the residual.
void WaveNetLayer::process (const FloatArray& input, const FloatArray& condition, FloatArray& headInput,
                            FloatArray* output, int64_t inputStart, int64_t outputStart, uint32_t kind)
{
    const int64_t n = static_cast<int64_t> (condition.dim1);
    const int64_t c = inChannels;
    // Reach into the past: kernel size 3 with dilation 4 gives 8 columns.
    const int64_t span = dilation * (kernelSize - 1);
    if (n <= 0)
        return;
    // The unrolled kernels check nothing, so every range is checked here before any write.
    if (input.dim0 != static_cast<uint64_t> (c) || z.dim0 != static_cast<uint64_t> (c)
        || z.dim1 != static_cast<uint64_t> (n))
        throw std::runtime_error ("Cannot copy from tensor with different shape");
    // The first test keeps the oldest tap inside the buffer, the second the newest frame.
    if (inputStart - span < 0 || inputStart + n > static_cast<int64_t> (input.dim1))
        throw std::runtime_error ("Invalid view range 1");
    if (condition.dim0 != static_cast<uint64_t> (inputMixin.inChannels))
        throw std::runtime_error ("Cannot copy from tensor with different shape");
    if (output != nullptr
        && (outputStart < 0 || outputStart + n > static_cast<int64_t> (output->dim1)
            || output->dim0 != static_cast<uint64_t> (c)))
        throw std::runtime_error ("Invalid view range 1");

    const auto& kernels = NeuralKernels::active();
    const bool packedInput = input.stride0 == 1 && input.stride1 == c && condition.isPacked();
    // Fused means that convolution, mixing and tanh happen in one kernel pass, which is arranged
    // only for a single condition channel. The other activations carry state from frame to frame
    // and run afterwards.
    const bool fused = packedInput && inputMixin.inChannels == 1 && kind == FastTanh;

    NeuralKernels::ConvArgs conv;
    conv.channels = c;
    conv.kernelSize = kernelSize;
    conv.dilation = dilation;
    conv.weight = convWeight.data;
    conv.bias = convBias.data;
    conv.mixin = inputMixin.weight.data;
    conv.condition = condition.data;
    conv.input = input.column (static_cast<uint64_t> (inputStart));
    conv.z = z.data;
    conv.frames = n;
    conv.activate = fused;
    // With the fast tanh the kernel also sums z into the head in the same pass.
    const bool headFits = headInput.sameShape (z) && headInput.isPacked();
    // A head of another shape or layout gets null, so the kernel never sums into it.
    conv.head = fused && headFits ? headInput.data : nullptr;
    // Records whether z is already in the head, so that the steps below do not add it twice.
    bool headDone = false;

    // When convolve returns false the general path takes over. It fills z with the bias first, so
    // nothing left in z from before can leak into the result.
    if (packedInput && inputMixin.inChannels == 1 && kernels.convolve (conv))
        headDone = conv.head != nullptr;
    else
    {
        for (int64_t j = 0; j < n; ++j)
            for (int64_t o = 0; o < c; ++o)
                z.data[j * c + o] = convBias.data[o];
        // Slice k reads the input dilation * (kernelSize - 1 - k) frames back. With kernel size 3
        // and dilation 4 the slices read 8, 4 and 0 frames back, so the last slice weighs the
        // current frame.
        for (int64_t k = 0; k < kernelSize; ++k)
            smallGemm (c, n, c, convWeight.data + k * convWeight.stride2, c,
                       input.column (static_cast<uint64_t> (inputStart + dilation * (k + 1 - kernelSize))), 1.0f,
                       input.stride1, z.data, c);
        smallGemm (c, n, inputMixin.inChannels, inputMixin.weight.data, c, condition.data, 1.0f, inputMixin.inChannels,
                   z.data, c);
        // The general path must apply the tanh itself here, because the activation below is
        // skipped for a fused block.
        if (fused)
            kernels.fastTanh (z.data, z.size());
    }
    if (! fused)
        activate (kind);

    if (! headInput.sameShape (z))
        throw std::runtime_error ("Cannot add tensor with different shape");

    NeuralKernels::ResidualArgs res;
    res.channels = c;
    res.weight = oneByOne.weight.data;
    res.bias = oneByOne.bias.data;
    res.input = conv.input;
    res.z = z.data;
    // Null tells the kernel that the head already holds this layer's z.
    res.head = headDone ? nullptr : headInput.data;
    res.output = output != nullptr ? output->column (static_cast<uint64_t> (outputStart)) : nullptr;
    res.frames = n;
    // A true return means the head sum and the residual output are both finished; otherwise the
    // steps below do them one by one.
    if (packedInput && headInput.isPacked() && (output == nullptr || output->stride1 == c) && kernels.residual (res))
        return;

    if (! headDone)
        headInput.add (z);
    if (output == nullptr)
        return;
    auto outView = FloatArray::view (*output, outputStart, outputStart + n);
    // The input is copied first so that the product, with beta 1, adds onto it: output = input + W
    // z + bias.
    outView.copyFrom (FloatArray::view (input, inputStart, inputStart + n));
    smallGemm (c, n, c, oneByOne.weight.data, c, z.data, 1.0f, c, outView.data, outView.stride1);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t o = 0; o < c; ++o)
            outView.at (static_cast<uint64_t> (o), static_cast<uint64_t> (j)) += oneByOne.bias.data[o];
}

// Replaces z by its activation in place. FastTanh arrives here only when the block was not fused;
// an unknown kind gets the plain tanh.
void WaveNetLayer::activate (uint32_t kind)
{
    switch (kind)
    {
        case FastTanh: NeuralKernels::active().fastTanh (z.data, z.size()); return;
        case XTanhDealiaser1: activateDealiaser1(); return;
        case XTanhDealiaser2: activateDealiaser2(); return;
        case FastXTanhDealiaser1: activateFastDealiaser1(); return;
        case ScalarXTanhDealiaser2: activateScalarDealiaser2(); return;
        default:
            if (! z.isPacked())
                throw std::runtime_error ("XTanhDealiaser0: input is not contiguous");
            for (uint64_t i = 0, s = z.size(); i < s; ++i)
                z.data[i] = std::tanh (z.data[i]);
            return;
    }
}

// First-order anti-aliasing: each output is the mean of tanh between the previous and the current
// input, (F(x) - F(previous x)) / (x - previous x) with F = ln cosh. From 0 to 1 that gives about
// 0.434, where plain tanh gives 0.762.
void WaveNetLayer::activateDealiaser1()
{
    if (! z.isPacked())
        throw std::runtime_error ("XTanhDealiaser1: input is not contiguous");
    const uint64_t c = z.dim0, n = z.dim1;
    // Leading columns stay: column 0 of the history keeps the previous block's state.
    if (! inputDelta.sameShape (z))
        inputDelta.resize (c, n, 1);
    if (logCoshHistory.dim0 != c || logCoshHistory.dim1 != n + 1)
        logCoshHistory.resize (c, n + 1);
    // The first frame's difference reaches back into the previous block, so it must be taken
    // before prevInput is replaced.
    for (uint64_t o = 0; o < c; ++o)
        inputDelta.data[o] = z.data[o] - prevInput.data[o];
    // Saves the raw last frame now, as the loop that writes the outputs overwrites z.
    for (uint64_t o = 0; o < c; ++o)
        prevInput.data[o] = z.data[(n - 1) * c + o];
    // Shifted by one column: frame t lands in column t + 1, behind the state in column 0.
    for (uint64_t i = 0; i < c * n; ++i)
        logCoshHistory.data[c + i] = logCosh (z.data[i]);
    // All differences are taken before any output is written, while z still holds raw input.
    for (uint64_t i = c; i < c * n; ++i)
        inputDelta.data[i] = z.data[i] - z.data[i - c];
    for (uint64_t i = 0; i < c * n; ++i)
    {
        const float d = inputDelta.data[i];
        // For nearly equal inputs the quotient would be rounding noise over a tiny divisor, so
        // tanh at the midpoint, x - d / 2, is used instead.
        if (std::fabs (d) >= 1e-5f)
            z.data[i] = static_cast<float> ((logCoshHistory.data[i + c] - logCoshHistory.data[i]) / d);
        else
            z.data[i] = std::tanh (z.data[i] - d / 2.0f);
    }
    // Carries the last frame's ln cosh over as the state for the next block.
    for (uint64_t o = 0; o < c; ++o)
        logCoshHistory.data[o] = logCoshHistory.data[n * c + o];
}

namespace
{
// One step of the second-order anti-aliased tanh. The block form and the scalar form differ
// only in the threshold of the first two tests and in how they evaluate ln cosh at a midpoint.
template <class MidLogCosh>
double secondOrderStep (double x, double f2x, double& x1, double& x2, double& f2Prev, double& d1Prev, double eps,
                        MidLogCosh&& midLogCosh)
{
    // First-order quotient of the second antiderivative F2. When x is close to x1 its limit, ln
    // cosh at the midpoint, takes its place.
    const double d1 = std::fabs (x - x1) >= eps ? (f2x - f2Prev) / (x - x1) : midLogCosh ((x + x1) / 2.0);
    double y;
    // Twice the change in d1 over x - x2. From an all-zero state, x = 1 gives d1 = F2(1), about
    // 0.1526, and y about 0.305.
    if (std::fabs (x - x2) >= eps)
        y = (d1 - d1Prev) * 2.0 / (x - x2);
    else
    {
        // Here x has returned close to x2, as in a signal alternating between two values. The
        // limit is expanded around the midpoint m, and when m is also close to x1 a plain tanh
        // between the two remains.
        const double m = (x + x2) / 2.0;
        const double delta = m - x1;
        if (std::fabs (delta) >= 1e-5)
            y = (midLogCosh (m) + (f2Prev - logCoshIntegral (m)) / delta) * 2.0 / delta;
        else
            y = std::tanh ((m + x1) / 2.0);
    }
    d1Prev = d1;
    // x2 must take the old x1 before x1 is replaced; f2Prev always belongs to x1.
    x2 = x1;
    x1 = x;
    f2Prev = f2x;
    return y;
}
} // namespace

void WaveNetLayer::activateDealiaser2()
{
    if (! z.isPacked())
        throw std::runtime_error ("XTanhDealiaser2: input is not contiguous");
    const uint64_t c = z.dim0, n = z.dim1;
    if (f2Block.dim0 != c || f2Block.dim1 != n)
        f2Block.resize (c, n);
    // Evaluated for the whole block first, since the loop below overwrites z frame by frame.
    for (uint64_t i = 0; i < c * n; ++i)
        f2Block.data[i] = logCoshIntegral (z.data[i]);
    // Slightly below the 1e-5 that the scalar form passes, so the two forms can take different
    // branches right at the threshold.
    constexpr double eps = 9.99999974737875e-06;
    for (uint64_t t = 0; t < n; ++t)
        for (uint64_t ch = 0; ch < c; ++ch)
        {
            const double y = secondOrderStep (z.data[t * c + ch], f2Block.data[t * c + ch], x1.data[ch], x2.data[ch],
                                              f2Prev.data[ch], d1Prev.data[ch], eps, logCosh);
            z.data[t * c + ch] = static_cast<float> (y);
        }
}

// Single-precision form of the first-order method, one channel at a time. It goes through z.at and
// so does not need z to be packed.
void WaveNetLayer::activateFastDealiaser1()
{
    for (uint64_t ch = 0; ch < z.dim0; ++ch)
    {
        auto& s = fastStates[ch];
        for (uint64_t t = 0; t < z.dim1; ++t)
        {
            float& v = z.at (ch, t);
            const float x = v;
            const float e = fastExp (-2.0f * x);
            // ln cosh x written as ln(e^(-2x) + 1) + x - ln 2; at x = 0 the logarithm and ln 2
            // cancel.
            const float f1 = fastLog (e + 1.0f) + x - 0.6931472f;
            const float y = std::fabs (x - s.x1) < 1e-5f ? std::tanh ((s.x1 + x) / 2.0f) : (f1 - s.f1Prev) / (x - s.x1);
            // The state keeps the raw input x, not the output that replaces it in z.
            s.x1 = x;
            s.f1Prev = f1;
            v = y;
        }
    }
}

// Second-order method one sample at a time, with the antiderivative computed as it goes and the
// state held per channel across blocks.
void WaveNetLayer::activateScalarDealiaser2()
{
    for (uint64_t ch = 0; ch < z.dim0; ++ch)
    {
        auto& s = scalarStates[ch];
        for (uint64_t t = 0; t < z.dim1; ++t)
        {
            float& v = z.at (ch, t);
            const double x = v;
            const double y = secondOrderStep (x, logCoshIntegral (x), s.x1, s.x2, s.f2Prev, s.d1Prev, 1e-5,
                                              [] (double m) { return std::log (std::cosh (m)); });
            v = static_cast<float> (y);
        }
    }
}

//==============================================================================
WaveNetLayerArray::WaveNetLayerArray (int64_t inputSize, int64_t conditionSize, int64_t headSize, int64_t channels,
                                      int64_t kernelSize, const std::vector<uint64_t>& dilations, bool headBias)
    : rechannel (inputSize, channels, false)
    , headRechannel (channels, headSize, headBias)
    , numChannels (channels)
{
    layers.reserve (dilations.size());
    for (auto d : dilations)
    {
        layers.emplace_back (conditionSize, channels, kernelSize, static_cast<int64_t> (d));
        // Each layer adds its own reach: kernel size 3 with dilations 1, 2 and 4 adds 2 + 4 + 8 =
        // 14.
        rf += (kernelSize - 1) * static_cast<int64_t> (d);
    }
    frameRoom = initialFrameRoom;
    layerBuffers.resize (layers.size());
    bufferStarts.resize (layers.size());
    for (size_t i = 0; i < layers.size(); ++i)
    {
        // Room for the history plus one block; the first block starts right behind the history.
        layerBuffers[i].resize (static_cast<uint64_t> (channels), span (i) + frameRoom, 1);
        bufferStarts[i] = span (i);
    }
}

// Grows the buffers for a longer block and never shrinks them. It may allocate, and it leaves the
// block starts alone.
void WaveNetLayerArray::reserveFrames (uint64_t frames)
{
    if (frames <= frameRoom)
        return;
    // Doubles the request up to 65536 so that slowly growing blocks do not resize each time: 3000
    // gives 6000, 50000 gives 65536 and 100000 stays 100000.
    frameRoom = std::max (frames, std::min<uint64_t> (2 * frames, 65536));
    // Column-major: more columns keep the history where it is.
    for (size_t i = 0; i < layerBuffers.size(); ++i)
        layerBuffers[i].resize (static_cast<uint64_t> (numChannels), span (i) + frameRoom, 1);
}

// Makes sure the next block fits behind each buffer's start. Call it before process; after a
// rewind any block of up to frameRoom frames fits.
void WaveNetLayerArray::rewindFor (uint64_t frames) noexcept
{
    for (size_t i = 0; i < layerBuffers.size(); ++i)
    {
        auto& buffer = layerBuffers[i];
        if (bufferStarts[i] + frames <= buffer.dim1)
            continue;
        const uint64_t s = span (i);
        // Moves the last span columns to the front. With span 8, 72 columns, start 56 and 32
        // frames, columns 48 to 55 go to 0 to 7 and the start becomes 8. Source and target may
        // overlap, hence memmove.
        if (s > 0)
            std::memmove (buffer.column (0), buffer.column (bufferStarts[i] - s),
                          static_cast<size_t> (s * buffer.dim0) * sizeof (float));
        bufferStarts[i] = s;
    }
}

// Turns the block just processed into history. Call it once after process with the same frame
// count, or the next block overwrites these frames.
void WaveNetLayerArray::advance (uint64_t frames) noexcept
{
    for (auto& start : bufferStarts)
        start += frames;
}

// Runs one block through the whole stack. headInputs is not cleared here, so whatever it holds on
// entry is part of the head output.
void WaveNetLayerArray::process (const float* layerInputs, const FloatArray& condition, FloatArray& headInputs,
                                 FloatArray* layerOutputs, FloatArray& headOutputs, uint32_t kind)
{
    const auto n = static_cast<int64_t> (condition.dim1);
    if (layers.empty() || n == 0)
        return;
    // Checks every buffer before the first write, so a block that does not fit leaves them all
    // unchanged.
    for (size_t i = 0; i < layerBuffers.size(); ++i)
        if (static_cast<int64_t> (bufferStarts[i]) + n > static_cast<int64_t> (layerBuffers[i].dim1))
            throw std::runtime_error ("Invalid view range 1");
    if (headOutputs.dim0 != static_cast<uint64_t> (headRechannel.outChannels)
        || headOutputs.dim1 != static_cast<uint64_t> (n))
        throw std::runtime_error ("Cannot copy from tensor with different shape");
    rechannel.apply (layerInputs, layerBuffers[0].column (bufferStarts[0]), n);
    const size_t count = layers.size();
    // Each layer writes into the next one's buffer at that buffer's own start; the starts differ
    // because the spans do.
    for (size_t i = 0; i + 1 < count; ++i)
        layers[i].process (layerBuffers[i], condition, headInputs, &layerBuffers[i + 1],
                           static_cast<int64_t> (bufferStarts[i]), static_cast<int64_t> (bufferStarts[i + 1]), kind);
    // The last layer has no following buffer, so it writes to the caller's array from column 0, or
    // nowhere if that is null.
    layers[count - 1].process (layerBuffers[count - 1], condition, headInputs, layerOutputs,
                               static_cast<int64_t> (bufferStarts[count - 1]), 0, kind);
    // Must come last, when every layer has added its z to the head sum.
    headRechannel.apply (headInputs.data, headOutputs.data, n);
}

} // namespace Tavrin
