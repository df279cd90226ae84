// Feeds arbitrary bytes as "Settings.json": the store either reads it or keeps it aside and
// starts afresh, and what it leaves on disk is a settings object it reads again cleanly.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "library/PluginGlobalSettings.h"
#include "processor/KorvelProfilerAudioProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::filesystem::remove_all (KorvelFuzz::scratch() / "settings");
    const auto path = KorvelFuzz::writeScratch ("settings/Settings.json", data, size);
    {
        Korvel::PluginGlobalSettings settings (KorvelFuzz::fileOf (path));
        (void)settings.getLoadResult();
    }
    (void)Korvel::KorvelProfilerAudioProcessor::readPayloadKey (KorvelFuzz::fileOf (path));
    Korvel::PluginGlobalSettings again (KorvelFuzz::fileOf (path));
    if (again.getLoadResult().failed())
        std::abort();
    return 0;
}
