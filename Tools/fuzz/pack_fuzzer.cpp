// Feeds arbitrary bytes as one pack: bank (.kvt), picture (.kvp), info (.kvi) and index
// (.kvidx), cut from the input at the lengths its first six bytes give (three 16-bit lengths,
// big-endian; the index takes the rest). The library scans,
// loads and indexes it and decodes its picture; nothing crashes, hangs or swells.
#include <cstdint>
#include <filesystem>
#include <thread>

#include "FuzzSupport.h"
#include "library/KorvelProfilesManager.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: JUCE's shutdown at exit would race its own statics
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    size_t cut[4];
    const uint8_t* rest = data + 6;
    size_t left = size - 6;
    for (int i = 0; i < 3; ++i)
    {
        cut[i] = std::min (left, size_t ((data[2 * i] << 8) | data[2 * i + 1]));
        left -= cut[i];
    }
    cut[3] = left;
    const auto folder = KorvelFuzz::scratch() / "packs";
    std::filesystem::remove_all (folder);
    const char* names[] = { "packs/Pack.kvt", "packs/Pack.kvp", "packs/Pack.kvi", "packs/Pack.kvidx" };
    for (int i = 0; i < 4; ++i)
    {
        KorvelFuzz::writeScratch (names[i], rest, cut[i]);
        rest += cut[i];
    }
    Korvel::KorvelProfilesManager library (KorvelFuzz::fileOf (folder), 20001);
    for (int i = 0; i < 10000 && library.getIndexesState() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    for (int i = 0; i < library.getNumPacks(); ++i)
    {
        (void)library.loadPack (i);
        // The picture as the window asks for it.
        for (int wait = 0; wait < 100000 && library.getReference (i).pictureState.load() < 2; ++wait)
        {
            library.requestPicture (i);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }
    return 0;
}
