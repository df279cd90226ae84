#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cabinet/grids/RadialIRGrids.h"
#include "core/text/Result.h"
#include "dsp/audiofile/AudioFile.h"

namespace Tavrin
{

class ZipFile;

// One cabinet pack (".kvc"): a zip of "Config.json", grid IRs named by their position
// ("P_Z00_AR01_W02.wav") and an optional "Filter.wav", read into a four-axis IR grid.
// The cabinet owns the decoded samples the grid points into.
//
// Everything the grid engine relies on is checked before the grid is handed out: a pack
// that does not fill a playable grid fails to load, so the engine never reads outside an
// IR or the slot table.
class KorvelCabinetV2
{
public:
    using Grid = RadialIR4DCabinetProcessor::IRHandler;

    KorvelCabinetV2();
    virtual ~KorvelCabinetV2();

    KorvelCabinetV2 (const KorvelCabinetV2&) = delete;
    KorvelCabinetV2& operator= (const KorvelCabinetV2&) = delete;

    // Reads the pack into this cabinet; the archive is borrowed for the call. On success the
    // status keeps its construction text, "Not initialized".
    Result loadPack (ZipFile& pack);

    // Two characters of a file name read as a decimal int, the way a text stream would:
    // leading blanks skipped, a sign accepted, stopping at the first non-digit; 0 when
    // there is no digit.
    static int32_t parseIndex (const char* twoCharacters) noexcept;

    const Grid* getIRHandler() const noexcept { return irHandler.get(); }
    const Result& getStatus() const noexcept { return status; }

    // Largest values a pack may declare; beyond them the pack is refused before anything
    // is allocated for it.
    static constexpr int maxCount = 64;                        // per axis
    static constexpr int maxSlots = 1 << 16;                   // nc * na * nd * nr
    static constexpr int maxIRLength = 1 << 20;                // "ns"
    static constexpr int64_t maxIRBytes = int64_t (256) << 20; // all IR files of a pack
    static constexpr float maxSample = 1000.0f;                // |IR sample|, +60 dB
    static constexpr float maxLevelDb = 96.0f;                 // |rgl|, |zgl|, |wgl|, |ggv|
    static constexpr float maxGainDb = 24.0f;                  // ggv and the slopes together
    static constexpr float maxDistance = 100.0f;               // zmin, zmax in metres

private:
    Result fail (const char* message);

    std::vector<std::unique_ptr<AudioFile>> irFiles; // including files that failed to decode
    std::unique_ptr<Grid> irHandler;
    Result status;
};

} // namespace Tavrin
