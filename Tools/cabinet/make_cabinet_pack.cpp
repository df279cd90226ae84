// Writes a ".kvc" cabinet pack from the cabinet model.
//
//   korvel_cabinet_pack <output.kvc> [nc na nd nr ns sr]
//
// Without the counts it writes the default cabinet "4x12 Cali V30 - Dyn 57": 4 radii x
// 2 sides x 4 distances x 3 tilts of 2048 samples at 48 kHz. The output is deterministic.

#include <cstdio>
#include <cstdlib>

#include "cabinet/model/CabinetPack.h"

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 8)
    {
        std::fprintf (stderr, "usage: %s <output.kvc> [nc na nd nr ns sr]\n", argv[0]);
        return 2;
    }
    Tavrin::CabinetPackSettings settings;
    if (argc == 8)
    {
        settings.numRadii = std::atoi (argv[2]);
        settings.numAngles = std::atoi (argv[3]);
        settings.numZ = std::atoi (argv[4]);
        settings.numW = std::atoi (argv[5]);
        settings.irLength = std::atoi (argv[6]);
        settings.sampleRate = static_cast<float> (std::atof (argv[7]));
    }
    const Tavrin::Result result = Tavrin::writeCabinetPack (Tavrin::File (argv[1]), settings);
    if (result.failed())
    {
        std::fprintf (stderr, "%s\n", result.getMessage().toRawUTF8());
        return 1;
    }
    return 0;
}
