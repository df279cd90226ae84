// Feeds arbitrary bytes to the trained-model JSON checks of the trainer: they refuse what is no
// model, and never crash, overflow or loop on what they accept.
#include <cstdint>
#include <exception>

#include "neural_tracer/training/ModelJson.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto json = nlohmann::json::parse (data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    try
    {
        (void)Tavrin::checkModelJson (json);
        if (json.is_object() && json.contains ("config"))
            (void)Tavrin::modelReceptiveField (json["config"]);
    }
    catch (const std::exception&)
    {
        // Refusals are the expected answer to most inputs.
    }
    return 0;
}
