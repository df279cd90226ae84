#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cabinet/model/CabinetPack.h"
#include "core/zip/ZipFile.h"
#include "support/ZipWriter.h"

namespace KorvelTest
{

// A float WAV of `frames` samples whose first sample is `mark` (so a slot shows which file
// filled it) followed by a decaying tail.
inline std::string markedWav (float mark, int frames = 64, int rate = 48000)
{
    std::vector<float> s (static_cast<std::size_t> (frames));
    for (int i = 0; i < frames; ++i)
        s[i] = i == 0 ? mark : mark * 0.5f / static_cast<float> (i + 1);
    const auto bytes = Tavrin::makeFloatWav (s.data(), frames, rate);
    return std::string (bytes.begin(), bytes.end());
}

inline std::string irName (int r, char side, int z, int w)
{
    char name[64];
    std::snprintf (name, sizeof (name), "P_Z%02d_A%c%02d_W%02d.wav", z, side, r, w);
    return name;
}

// The "Config.json" of a grid; irsExtra and renderText replace parts for hostile cases.
inline std::string packConfig (int nc, int na, int nd, int nr, int ns, const std::string& sr = "48000",
                               const std::string& render = R"({"sdd": true, "zmin": 0.05, "zmax": 0.3,
                                   "rgl": 2, "zgl": 6.5, "wgl": 1.5, "ggv": -3})")
{
    return "{\"IRs\": {\"nc\": " + std::to_string (nc) + ", \"na\": " + std::to_string (na)
           + ", \"nd\": " + std::to_string (nd) + ", \"nr\": " + std::to_string (nr)
           + ", \"ns\": " + std::to_string (ns) + ", \"sr\": " + sr + "}, \"Load\": {}, \"Render\": " + render + "}";
}

// The mark of slot (r, a, z, w): distinct for every slot of a grid up to 10 per axis.
inline float slotMark (int r, int a, int z, int w)
{
    return 0.001f * static_cast<float> (1000 * r + 100 * a + 10 * z + w + 1);
}

// A complete 3x2x2x2 pack, 64 samples at 48 kHz: the centre from "C" files, angle 0 from
// "R" and angle 1 from "L" files, with a "Filter.wav".
inline void addCompleteGrid (ZipWriter& zip, int nc = 3, int nd = 2, int nr = 2, int ns = 64)
{
    for (int z = 0; z < nd; ++z)
        for (int w = 0; w < nr; ++w)
        {
            zip.add (irName (0, 'C', z, w), markedWav (slotMark (0, 0, z, w), ns));
            for (int r = 1; r < nc; ++r)
            {
                zip.add (irName (r, 'R', z, w), markedWav (slotMark (r, 0, z, w), ns));
                zip.add (irName (r, 'L', z, w), markedWav (slotMark (r, 1, z, w), ns));
            }
        }
}

// Keeps the archive's bytes alive with the ZipFile over them.
struct OpenedPack
{
    explicit OpenedPack (const ZipWriter& zip)
        : bytes (zip.bytes())
        , zip (bytes.data(), static_cast<int64_t> (bytes.size()))
    {
    }
    std::vector<char> bytes;
    Tavrin::ZipFile zip;
};

} // namespace KorvelTest
