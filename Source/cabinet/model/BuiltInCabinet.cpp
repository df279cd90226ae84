#include "cabinet/model/BuiltInCabinet.h"

#include "cabinet/model/CabinetModel.h"

namespace Tavrin
{

const BuiltInCabinet& BuiltInCabinet::get()
{
    static const BuiltInCabinet cabinet = []
    {
        BuiltInCabinet c;
        const CabinetModel model (sampleRate);
        c.table.resize (static_cast<std::size_t> (numResponses) * irLength);
        for (int z = 0; z < numZ; ++z)
            for (int a = 0; a < numAngles; ++a)
                for (int r = 0; r < numRadii; ++r)
                {
                    if (r == 0 && a > 0)
                        continue;
                    CabinetMicPosition p;
                    p.radius = static_cast<float> (r) / (numRadii - 1);
                    p.angle = static_cast<float> (a) / numAngles;
                    p.z = static_cast<float> (z);
                    const auto ir = model.impulseResponse (p, irLength);
                    std::copy (ir.begin(), ir.end(),
                               c.table.begin() + static_cast<std::ptrdiff_t> (responseIndex (r, a, z)) * irLength);
                }
        auto grid =
            std::make_shared<RadialIR3DCabinetProcessor::IRHandler> (numRadii, numAngles, numZ, irLength, sampleRate);
        for (int r = 0; r < numRadii; ++r)
            for (int a = 0; a < numAngles; ++a)
                for (int z = 0; z < numZ; ++z)
                    grid->slot (r, a, z) =
                        c.table.data() + static_cast<std::size_t> (responseIndex (r, a, z)) * irLength;
        c.grid = std::move (grid);
        return c;
    }();
    return cabinet;
}

} // namespace Tavrin
