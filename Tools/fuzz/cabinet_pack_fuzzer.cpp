// Feeds arbitrary bytes to the cabinet pack loader as a ".kvc" archive. A pack it accepts must
// be playable: its grid exists and passed the engine's own checks.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/zip/ZipFile.h"
#include "neural_tracer/training/KorvelCabinetV2.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Tavrin::ZipFile pack (data, static_cast<int64_t> (size));
    Tavrin::KorvelCabinetV2 cabinet;
    if (cabinet.loadPack (pack).failed())
        return 0;
    const auto* grid = cabinet.getIRHandler();
    if (grid == nullptr)
        std::abort();
    return 0;
}
