/*
 * Builds the shared built-in cabinet once by pointing each grid slot into the tabulated responses,
 * without copying samples.
 */
#include "cabinet/model/BuiltInCabinet.h"

#include "BuiltInCabinetResponses.inc"

#include <iterator>

namespace Tavrin
{

static_assert (std::size (BuiltInCabinetResponses::table)
                   == std::size_t (BuiltInCabinet::numResponses) * BuiltInCabinet::irLength,
               "the tabulated built-in cabinet has the table's layout");

const BuiltInCabinet& BuiltInCabinet::get()
{
    // Initialisation of a function's static is thread-safe, so concurrent first callers wait for
    // one build.
    static const BuiltInCabinet cabinet = []
    {
        BuiltInCabinet c;
        c.table = BuiltInCabinetResponses::table;
        auto grid =
            std::make_shared<RadialIR3DCabinetProcessor::IRHandler> (numRadii, numAngles, numZ, irLength, sampleRate);
        // At radius 0 all angles share the centre response, so 64 slots use 50 responses. Slot (2,
        // 1, 1) takes response 30.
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
