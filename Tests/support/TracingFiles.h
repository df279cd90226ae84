#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cabinet/model/CabinetPack.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"

namespace KorvelTest
{

inline void writeWav (const std::filesystem::path& path, const std::vector<float>& x, int rate)
{
    const auto bytes = Tavrin::makeFloatWav (x.data(), static_cast<int> (x.size()), rate);
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

// 20 s of noise after a short silence at 24 kHz (segments of 4096), and a soft drive of it.
struct TracingFiles
{
    TemporaryFolder folder;
    std::string reference = folder.path ("TracerTone.wav").string();
    std::string processed = folder.path ("processed.wav").string();
    std::string tooShort = folder.path ("short.wav").string();

    TracingFiles()
    {
        const int n = 20 * 24000, onset = 12000;
        auto noise = Signals::noise (n, 3, 0.4f);
        std::vector<float> x (n, 0.0f), y (n, 0.0f);
        for (int i = onset; i < n; ++i)
            x[i] = static_cast<float> (noise[i]);
        x[onset] = 0.9f;
        for (int i = 7; i < n; ++i)
            y[i] = 0.5f * std::tanh (2.0f * x[i - 7]);
        writeWav (reference, x, 24000);
        writeWav (processed, y, 24000);
        writeWav (tooShort, std::vector<float> (y.begin(), y.begin() + 24000), 24000);
    }
};

inline nlohmann::json smallNetwork (int epochs)
{
    nlohmann::json layer = { { "input_size", 1 },      { "condition_size", 1 }, { "channels", 4 },
                             { "head_size", 1 },       { "kernel_size", 3 },    { "dilations", { 1, 2, 4 } },
                             { "activation", "Tanh" }, { "gated", false },      { "head_bias", true } };
    return { { "config", { { "layers", { layer } }, { "head_scale", 0.5 }, { "head", nullptr } } },
             { "override_stopping_criteria", { { "minimum_epochs", epochs }, { "maximum_epochs", epochs } } } };
}

} // namespace KorvelTest
