#include "neural_tracer/training/ModelConfigurations.h"

#include <vector>

#include "neural_tracer/training/ModelJson.h"

namespace Tavrin
{
namespace ModelConfigurations
{
namespace
{
struct Shape
{
    const char* name;
    const char* displayName;
    int channels1, head1, channels2, kernel;
    bool longDilations; // up to 1024 instead of 512
    bool feathered;     // the small nets' second array starts at 128
    int preIr, postIr;
};

const Shape shapes[count] = {
    { "EWA_FEATHER", "Feather", 8, 4, 4, 3, false, true, 0, 0 },
    { "EWA_LIGHT", "Light", 12, 6, 6, 3, false, true, 0, 0 },
    { "EWA_STANDARD", "Standard", 16, 8, 8, 3, false, false, 0, 0 },
    { "EWA_STANDARD_WITH_IR", "Standard with IR", 16, 8, 8, 3, false, false, 0, 128 },
    { "EWA_STANDARD_WITH_LONG_IR", "Standard with Long IR", 16, 8, 8, 3, false, false, 0, 1024 },
    { "EWA_LONG", "Long", 16, 8, 8, 3, true, false, 0, 0 },
    { "EWA_HEAVY", "Heavy", 24, 12, 12, 3, false, false, 0, 0 },
    { "EWA_LONGANDHEAVY", "Long and Heavy", 24, 12, 12, 3, true, false, 0, 0 },
    { "EWA_DEEP", "Deep", 16, 8, 8, 6, false, false, 0, 0 },
    { "EWA_STANDARD_WITH_PRE_IR", "Standard with Pre IR", 16, 8, 8, 3, false, false, 128, 0 },
    { "EWA_STANDARD_WITH_PRE_AND_POST_IR", "Standard with Pre and Post IR", 16, 8, 8, 3, false, false, 128, 128 },
};

std::vector<int> powersOfTwo (int from, int to)
{
    std::vector<int> d;
    for (int v = from; v <= to; v *= 2)
        d.push_back (v);
    return d;
}
} // namespace

const char* getName (int index) { return index >= 0 && index < count ? shapes[index].name : nullptr; }
const char* getDisplayName (int index) { return index >= 0 && index < count ? shapes[index].displayName : nullptr; }

nlohmann::json getConfig (int index)
{
    const Shape& s = shapes[index >= 0 && index < count ? index : standardIndex];
    const int top = s.longDilations ? 1024 : 512;
    std::vector<int> first = s.feathered ? powersOfTwo (1, 64) : powersOfTwo (1, top);
    std::vector<int> second = powersOfTwo (1, top);
    if (s.feathered)
        second.insert (second.begin(), { 128, 256, 512 });

    nlohmann::json config = nlohmann::json::object();
    config["layers"] =
        nlohmann::json::array ({ makeLayerArrayConfig (1, 1, s.channels1, s.head1, s.kernel, first, false),
                                 makeLayerArrayConfig (s.channels1, 1, s.channels2, 1, s.kernel, second, true) });
    config["head_scale"] = 0.02;
    config["head"] = nullptr;
    if (s.preIr != 0)
        config["pre_ir_size"] = s.preIr;
    if (s.postIr != 0)
        config["post_ir_size"] = s.postIr;
    return config;
}

int findIndex (const std::string& name)
{
    for (int i = 0; i < count; ++i)
        if (name == shapes[i].name)
            return i;
    return standardIndex;
}
} // namespace ModelConfigurations
} // namespace Tavrin
