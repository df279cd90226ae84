#pragma once

#include "neural_tracer/player/NamModelLoader.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace NeuralFixtures
{

struct ArrayShape
{
    uint64_t inputSize, conditionSize, channels, headSize, kernelSize;
    std::vector<uint64_t> dilations;
    bool headBias;
};

inline std::vector<uint64_t> powersOfTwo (int count)
{
    std::vector<uint64_t> d;
    for (int i = 0; i < count; ++i)
        d.push_back (uint64_t (1) << i);
    return d;
}

inline std::vector<ArrayShape> standardShape()
{
    return { { 1, 1, 16, 8, 3, powersOfTwo (10), false }, { 16, 1, 8, 1, 3, powersOfTwo (10), true } };
}

inline std::vector<ArrayShape> featherShape()
{
    std::vector<uint64_t> second { 128, 256, 512 };
    for (auto d : powersOfTwo (10))
        second.push_back (d);
    return { { 1, 1, 8, 4, 3, powersOfTwo (7), false }, { 8, 1, 4, 1, 3, second, true } };
}

inline uint64_t weightCount (const std::vector<ArrayShape>& shape, uint64_t preIr = 0, uint64_t postIr = 0)
{
    uint64_t n = preIr + 1 + postIr;
    for (auto& a : shape)
    {
        const uint64_t c = a.channels;
        n += c * a.inputSize + a.headSize * c + (a.headBias ? a.headSize : 0);
        n += a.dilations.size() * (c * c * a.kernelSize + c + c * a.conditionSize + c * c + c);
    }
    return n;
}

inline std::vector<float> randomWeights (uint64_t count, uint32_t seed, float range = 0.3f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-range, range);
    std::vector<float> w (count);
    for (auto& v : w)
        v = u (rng);
    return w;
}

inline nlohmann::json namJson (const std::vector<ArrayShape>& shape, const std::vector<float>& weights,
                               uint64_t preIr = 0, uint64_t postIr = 0)
{
    nlohmann::json layers = nlohmann::json::array();
    for (auto& a : shape)
        layers.push_back ({ { "input_size", a.inputSize },
                            { "condition_size", a.conditionSize },
                            { "channels", a.channels },
                            { "head_size", a.headSize },
                            { "kernel_size", a.kernelSize },
                            { "dilations", a.dilations },
                            { "activation", "Tanh" },
                            { "gated", false },
                            { "head_bias", a.headBias } });
    nlohmann::json config = { { "layers", layers }, { "head_scale", 0.02 }, { "head", nullptr } };
    if (preIr > 0)
        config["pre_ir_size"] = preIr;
    if (postIr > 0)
        config["post_ir_size"] = postIr;
    return { { "version", "0.5.1" }, { "architecture", "WaveNet" }, { "config", config }, { "weights", weights } };
}

// A straightforward double-precision evaluation of the same network, sample by sample, with
// exact tanh, the two gain glides, the pre/post FIRs and the 15 Hz high-pass (gate off).
class ReferenceWaveNet
{
public:
    ReferenceWaveNet (const std::vector<ArrayShape>& s, const std::vector<float>& w, uint64_t preIr, uint64_t postIr,
                      double fs)
        : shape (s)
    {
        size_t at = 0;
        auto take = [&] (size_t n)
        {
            std::vector<double> v (w.begin() + long (at), w.begin() + long (at + n));
            at += n;
            return v;
        };
        pre = take (preIr);
        for (auto& a : shape)
        {
            Array array;
            const size_t c = a.channels;
            array.rechannel = take (c * a.inputSize);
            for (size_t l = 0; l < a.dilations.size(); ++l)
            {
                Layer layer;
                layer.conv = take (c * c * a.kernelSize);
                layer.convBias = take (c);
                layer.mixin = take (c * a.conditionSize);
                layer.oneByOne = take (c * c);
                layer.oneByOneBias = take (c);
                array.layers.push_back (layer);
            }
            array.head = take (a.headSize * c);
            if (a.headBias)
                array.headBias = take (a.headSize);
            arrays.push_back (array);
        }
        const double headScale = w[at++];
        for (auto& v : arrays.back().head)
            v *= headScale;
        for (auto& v : arrays.back().headBias)
            v *= headScale;
        post = take (postIr);
        const double k = std::tan (M_PI * 15.0 / fs);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
        b0 = norm, b1 = -2 * norm, b2 = norm, a1 = 2 * (k * k - 1) * norm,
        a2 = (1 - std::sqrt (2.0) * k + k * k) * norm;
        inputSmoother.rampLength = outputSmoother.rampLength = int32_t (std::floor (0.05 * fs));
    }

    std::vector<double> run (const std::vector<double>& input, float inputGain, float outputGain)
    {
        inputSmoother.setTarget (inputGain);
        outputSmoother.setTarget (outputGain);
        std::vector<double> out;
        for (double x : input)
        {
            float g = 1.0f;
            inputSmoother.apply (&g, 1);
            double v = double (float (x)) * g;
            if (! pre.empty())
                v = fir (preHistory, pre, v);
            double y = network (v);
            float h = 1.0f;
            outputSmoother.apply (&h, 1);
            y *= h;
            if (! post.empty())
                y = fir (postHistory, post, y);
            const double wv = y - a1 * w1 - a2 * w2;
            out.push_back (b0 * wv + b1 * w1 + b2 * w2);
            w2 = w1;
            w1 = wv;
            ++time;
        }
        return out;
    }

private:
    struct Layer
    {
        std::vector<double> conv, convBias, mixin, oneByOne, oneByOneBias;
        std::vector<std::vector<double>> history; // input column per time step
    };
    struct Array
    {
        std::vector<double> rechannel, head, headBias;
        std::vector<Layer> layers;
    };

    static double fir (std::vector<double>& history, const std::vector<double>& h, double x)
    {
        history.insert (history.begin(), x);
        history.resize (h.size(), 0.0);
        double acc = 0;
        for (size_t k = 0; k < h.size(); ++k)
            acc += h[k] * history[k];
        return acc;
    }

    double network (double x)
    {
        std::vector<double> layerIn { x };
        std::vector<double> headIn;
        for (size_t ai = 0; ai < arrays.size(); ++ai)
        {
            auto& a = arrays[ai];
            auto& s = shape[ai];
            const size_t c = s.channels;
            std::vector<double> cur (c, 0.0);
            for (size_t o = 0; o < c; ++o)
                for (size_t i = 0; i < s.inputSize; ++i)
                    cur[o] += a.rechannel[o * s.inputSize + i] * layerIn[i];
            if (ai == 0)
                headIn.assign (c, 0.0);
            for (size_t li = 0; li < a.layers.size(); ++li)
            {
                auto& l = a.layers[li];
                l.history.push_back (cur);
                const size_t d = s.dilations[li], K = s.kernelSize;
                std::vector<double> z (l.convBias);
                for (size_t k = 0; k < K; ++k)
                {
                    const size_t back = d * (K - 1 - k);
                    if (back >= l.history.size())
                        continue;
                    const auto& col = l.history[l.history.size() - 1 - back];
                    for (size_t o = 0; o < c; ++o)
                        for (size_t i = 0; i < c; ++i)
                            z[o] += l.conv[(o * c + i) * K + k] * col[i];
                }
                for (size_t o = 0; o < c; ++o)
                    z[o] = std::tanh (z[o] + l.mixin[o] * x);
                for (size_t o = 0; o < c; ++o)
                    headIn[o] += z[o];
                std::vector<double> next (cur);
                for (size_t o = 0; o < c; ++o)
                {
                    next[o] += l.oneByOneBias[o];
                    for (size_t i = 0; i < c; ++i)
                        next[o] += l.oneByOne[o * c + i] * z[i];
                }
                if (l.history.size() > 8192)
                    l.history.erase (l.history.begin(), l.history.begin() + 4096);
                cur = next;
            }
            std::vector<double> headOut (s.headSize, 0.0);
            for (size_t o = 0; o < s.headSize; ++o)
            {
                headOut[o] = a.headBias.empty() ? 0.0 : a.headBias[o];
                for (size_t i = 0; i < c; ++i)
                    headOut[o] += a.head[o * c + i] * headIn[i];
            }
            layerIn = cur;
            headIn = headOut;
        }
        return headIn[0];
    }

    std::vector<ArrayShape> shape;
    std::vector<Array> arrays;
    std::vector<double> pre, post, preHistory, postHistory;
    double b0, b1, b2, a1, a2, w1 = 0, w2 = 0;
    Tavrin::NeuralGainSmoother inputSmoother, outputSmoother;
    uint64_t time = 0;
};

} // namespace NeuralFixtures
