#pragma once

// The product's WaveNet configurations as NAM JSON with fixed random weights, for the
// benchmarks that load or run them.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace KorvelBench
{

struct Shape
{
    uint64_t inputSize, channels, headSize;
    std::vector<uint64_t> dilations;
    bool headBias;
};

inline std::vector<uint64_t> powers (int n)
{
    std::vector<uint64_t> d;
    for (int i = 0; i < n; ++i)
        d.push_back (uint64_t (1) << i);
    return d;
}

inline std::vector<uint64_t> longSecond()
{
    std::vector<uint64_t> d { 128, 256, 512 };
    for (auto v : powers (10))
        d.push_back (v);
    return d;
}

struct Config
{
    const char* name;
    std::vector<Shape> arrays;
};

inline const std::vector<Config>& configs()
{
    static const std::vector<Config> c {
        { "EWA_STANDARD", { { 1, 16, 8, powers (10), false }, { 16, 8, 1, powers (10), true } } },
        { "EWA_LIGHT", { { 1, 12, 6, powers (7), false }, { 12, 6, 1, longSecond(), true } } },
        { "EWA_FEATHER", { { 1, 8, 4, powers (7), false }, { 8, 4, 1, longSecond(), true } } },
        // The public NAM trainer's nano shape: the smallest layers a user brings in.
        { "NAM_NANO", { { 1, 4, 2, powers (10), false }, { 4, 2, 1, powers (10), true } } },
    };
    return c;
}

inline nlohmann::json modelJson (const Config& c, double rate = 48000.0)
{
    nlohmann::json layers = nlohmann::json::array();
    uint64_t count = 1;
    for (auto& a : c.arrays)
    {
        layers.push_back ({ { "input_size", a.inputSize },
                            { "condition_size", 1 },
                            { "channels", a.channels },
                            { "head_size", a.headSize },
                            { "kernel_size", 3 },
                            { "dilations", a.dilations },
                            { "activation", "Tanh" },
                            { "gated", false },
                            { "head_bias", a.headBias } });
        const uint64_t ch = a.channels;
        count += ch * a.inputSize + a.headSize * ch + (a.headBias ? a.headSize : 0)
                 + a.dilations.size() * (ch * ch * 3 + ch + ch + ch * ch + ch);
    }
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-0.2f, 0.2f);
    std::vector<float> w (count);
    for (auto& v : w)
        v = u (rng);
    return { { "version", "0.5.1" },
             { "architecture", "WaveNet" },
             { "samplerate", rate },
             { "config", { { "layers", layers }, { "head_scale", 0.02 } } },
             { "weights", w } };
}

} // namespace KorvelBench
