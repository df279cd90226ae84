// Feeds arbitrary bytes to the NAM model loader as JSON text. Whatever it does not refuse
// must build a model that runs blocks; no input may crash, overflow or allocate without bound.
#include <cstdint>
#include <exception>
#include <vector>

#include "neural_tracer/player/NamModelLoader.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto json = nlohmann::json::parse (data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    try
    {
        auto model = Tavrin::loadNamModel (json);
        std::vector<double> block (64, 0.25);
        for (uint64_t n : { 64u, 1u, 64u, 0u })
            Tavrin::runNeuralBlock (*model, block.data(), block.data(), n, 0, true, 1.0f, 1.0f, -60.0f);
    }
    catch (const std::exception&)
    {
        // Refusals are the expected answer to most inputs.
    }
    return 0;
}
